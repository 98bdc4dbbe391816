#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "GameProcess.h"
#include "Platform/Math.h"

// Race 1 of the sample campaign in the real program, as a player meets it: the title menu, a new
// profile, the garage's Start the race, then the throttle key (Up) held from the countdown to the
// race's end. Every frame the game's own script functions tell where the chase camera's eye is,
// where it looks and where the car is; once a second the screen is photographed, and every picture
// shows the car. The pictures of the title menu, the garage and the race go to DM_SCREENSHOT_DIR
// or screenshots/ (docs/ shows them).
namespace {

using namespace std::chrono_literals;

// The race is cut to this many seconds, so the run stays short however long the track is: it
// ends at the finish, when the time is up or when the car is wrecked.
constexpr int kRaceSeconds = 30;

// Ahead of the menu script, a probe: once a frame while a race's level exists, one line with the
// seconds the countdown has left, the race clock, the camera view, the chase camera's eye and
// look point and the car's position.
const char* const kProbe = R"(
local probe = io.open('frames.txt', 'w')
local NextFrame = Update
function Update()
    if Race ~= nil and IsRaceStarted() ~= nil then
        local ex, ey, ez, lx, ly, lz = GetCameraPositions()
        local x, y, z = GetPlayerPosition()
        probe:write(string.format('%.3f %.3f %d %.3f %.3f %.3f %.3f %.3f %.3f %.3f %.3f %.3f\n',
                                  Race.CountdownLeft(), GetTime2(), GetCameraPlayer() or -1,
                                  ex, ey, ez, lx, ly, lz, x, y, z))
        probe:flush()
    end
    return NextFrame()
end
)";

// The sample data with the probe ahead of the menu script and race 1 cut short. The race's trucks
// wait in the lane nearer the camera, and as the car passes one the truck stands between them for
// a moment: their sources stay shut here, so what the pictures check is the track itself.
class RaceViewFolder : public SampleGameFolder {
public:
    RaceViewFolder()
    {
        std::string mission = Read("Data/Levels/mission1.txt");
        for (const char* source : {"west convoy 1", "east depot 1"}) {
            const size_t at = mission.find(source);
            EXPECT_NE(at, std::string::npos) << "race 1's mission has the source " << source;
            if (at != std::string::npos)
                mission[at + std::string(source).size() - 1] = '0';
        }
        Write("Data/Levels/mission1.txt", mission);
        Write("Data/Scripts/main.lua", kProbe + Read("Data/Scripts/main.lua"));
        Write("Data/Scripts/campaign.lua", Read("Data/Scripts/campaign.lua") +
                                               "\nCampaign[1].timeLimit = math.min(Campaign[1].timeLimit, " +
                                               std::to_string(kRaceSeconds) + ")\n");
    }
};

struct Frame {
    float countdown = 0.0f;
    float raceTime = 0.0f;
    int view = -1;
    Vec3 eye, look, car;
};

std::vector<Frame> ReadFrames(const std::string& text)
{
    std::vector<Frame> frames;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream in(line);
        Frame f;
        in >> f.countdown >> f.raceTime >> f.view >> f.eye.x >> f.eye.y >> f.eye.z >> f.look.x >> f.look.y >>
            f.look.z >> f.car.x >> f.car.y >> f.car.z;
        if (in)
            frames.push_back(f);
    }
    return frames;
}

// What every frame must show. The camera starts at the car when the level loads and eases out to
// its distance by a step a frame (a long frame counts as a tenth of a second), so the checks start
// with the last 3.5 s of the countdown and not before the race's tenth frame: a first frame that
// takes seconds (the driver compiling its shaders, with no cache to read them from) leaves the
// eye near the car for a moment of the countdown.
constexpr float kSettledCountdown = 3.5f;
constexpr size_t kSettledFrames = 10;

struct FrameCheck {
    const char* what;
    bool (*holds)(const Frame&);
};

const FrameCheck kFrameChecks[] = {
    {"the eye is 3 to 60 units from the car",
     [](const Frame& f) {
         const float d = Vec3Length(f.eye - f.car);
         return d >= 3.0f && d <= 60.0f;
     }},
    {"the eye is at most 1 unit below the car", [](const Frame& f) { return f.eye.z >= f.car.z - 1.0f; }},
    {"the camera looks level or down", [](const Frame& f) { return f.look.z <= f.eye.z + 1e-3f; }},
    {"the chase camera's first view", [](const Frame& f) { return f.view == 0; }},
    // Level1's road runs along +x at y = 40 between banks whose inner faces stand 10 either side of
    // it (Data/Descriptions/level1.xml); a car against a bank has its centre inside, tilted half a
    // unit over at most.
    {"the car is inside the track's corridor", [](const Frame& f) { return std::fabs(f.car.y - 40.0f) <= 10.5f; }},
};

std::string Describe(const Frame& f)
{
    std::ostringstream out;
    out << "countdown " << f.countdown << " race time " << f.raceTime << " view " << f.view << ": eye (" << f.eye.x
        << ", " << f.eye.y << ", " << f.eye.z << ") look (" << f.look.x << ", " << f.look.y << ", " << f.look.z
        << ") car (" << f.car.x << ", " << f.car.y << ", " << f.car.z << ")";
    return out.str();
}

// A binary PPM picture's pixels, 8 bits a channel; empty when the file is no such picture. The X
// tools write one or two bytes a channel.
std::vector<uint8_t> ReadPpm(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::string magic;
    int width = 0, height = 0, maximum = 0;
    in >> magic >> width >> height >> maximum;
    in.get();
    if (!in || magic != "P6" || (maximum != 255 && maximum != 65535) || width <= 0 || height <= 0)
        return {};
    const size_t bytes = maximum > 255 ? 2 : 1;
    const size_t channels = static_cast<size_t>(width) * static_cast<size_t>(height) * 3;
    std::vector<uint8_t> raw(channels * bytes);
    if (!in.read(reinterpret_cast<char*>(raw.data()), static_cast<std::streamsize>(raw.size())))
        return {};
    std::vector<uint8_t> rgb(channels);
    for (size_t i = 0; i < channels; ++i)
        rgb[i] = raw[i * bytes];  // the high byte of a two-byte channel
    return rgb;
}

// How many pixels of a picture a test passes.
size_t CountPixels(const std::vector<uint8_t>& rgb, bool (*passes)(int r, int g, int b))
{
    size_t count = 0;
    for (size_t i = 0; i + 2 < rgb.size(); i += 3)
        count += passes(rgb[i], rgb[i + 1], rgb[i + 2]) ? 1 : 0;
    return count;
}

bool NearWhite(int r, int g, int b) { return r >= 224 && g >= 224 && b >= 224; }
// The player's car is painted red: lit or in shade, red stands well above green and blue. Nothing
// else that fills this many pixels on the track is red.
bool CarRed(int r, int g, int b) { return r >= 100 && r > 2 * g && r > 2 * b; }
// Most of the car: in the chase camera's first view it takes some 7,500 to 9,500 pixels of the
// 1024x768 window; half hidden behind a roof, some 3,000.
constexpr size_t kCarPixels = 5000;

} // namespace

TEST(RaceViewX11, TheChaseCameraFollowsRaceOneFromAboveAndNoPictureWashesOut)
{
    const std::string shots = ScreenshotDir();
    RaceViewFolder folder;
    const pid_t game = folder.Start({"DM_LAUNCHER_ANSWER=1000"});
    ASSERT_GT(game, 0);

    // `grab N` photographs the window into grab-N.ppm in the game's folder, for the test to read.
    const std::string grab = "grab() { eval \"$(xdotool getwindowgeometry --shell \"$id\")\"; "
                             "xwd -silent -root | xwdtopnm 2>/dev/null | "
                             "pamcut -left \"$X\" -top \"$Y\" -width \"$WIDTH\" -height \"$HEIGHT\" > grab-$1.ppm; }; ";
    const std::string ended = "'race 1 \\(finished\\|time\\|wrecked\\)'";
    const int played = Play(
        PlayHelpers(shots) + grab + "game_window; seen 'screen title' 1 || exit 3; sleep 1; shot title; "
        "step Down 'focus new' || exit 4; step Return 'screen profile' || exit 4; "
        "xdotool type --delay 100 cam; sleep 0.5; step Return 'profile CAM made' || exit 5; "
        "seen 'screen shop' 1 || exit 5; sleep 1; shot garage; "
        "step Down 'focus start' || exit 6; step Return 'race 1 started' || exit 6; "
        // The throttle held through the countdown, as a player waiting for the start holds it.
        "xdotool keydown Up; n=0; "
        "while ! grep -q " + ended + " stderr.txt && [ $n -lt " + std::to_string(kRaceSeconds + 30) + " ]; do "
        "grab $n; [ $n -eq 12 ] && shot race; n=$((n+1)); sleep 1; done; "
        "xdotool keyup Up; grep -q " + ended + " stderr.txt || exit 7");
    kill(game, SIGTERM);
    const int exitCode = WaitForExit(game, 60s);
    const std::string log = folder.Read("stderr.txt");
    EXPECT_EQ(played, 0) << "see the exit codes in the play; the game said:\n" << log;
    EXPECT_EQ(exitCode, 0) << log;
    EXPECT_EQ(log.find("is not a live"), std::string::npos) << log;

    const std::vector<Frame> frames = ReadFrames(folder.Read("frames.txt"));
    std::vector<Frame> checked;
    for (size_t i = kSettledFrames; i < frames.size(); ++i) {
        if (frames[i].countdown <= kSettledCountdown)
            checked.push_back(frames[i]);
    }
    ASSERT_GE(checked.size(), 10u) << "the probe saw the race\n" << log;
    EXPECT_TRUE(std::any_of(checked.begin(), checked.end(), [](const Frame& f) { return f.raceTime > 3.0f; }))
        << "the race ran";
    EXPECT_GT(checked.back().car.x, checked.front().car.x + 20.0f)
        << "the throttle held through the countdown drove the car along the track";
    for (const FrameCheck& check : kFrameChecks) {
        const auto failing = std::find_if(checked.begin(), checked.end(), [&](const Frame& f) { return !check.holds(f); });
        EXPECT_EQ(failing, checked.end()) << check.what << " fails in "
                                          << std::count_if(checked.begin(), checked.end(),
                                                           [&](const Frame& f) { return !check.holds(f); })
                                          << " of " << checked.size() << " frames, first at "
                                          << (failing == checked.end() ? "" : Describe(*failing));
    }
    // The track runs along +x and the eye stands to one side of it: the side never changes, so
    // the picture never flips.
    const bool left = checked.front().eye.y > checked.front().car.y;
    for (const Frame& f : checked)
        ASSERT_EQ(f.eye.y > f.car.y, left) << "the eye crossed the track at " << Describe(f);

    int grabs = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) {
        if (entry.path().extension() != ".ppm")
            continue;
        const std::vector<uint8_t> rgb = ReadPpm(entry.path());
        ASSERT_FALSE(rgb.empty()) << entry.path() << " is no picture";
        const size_t pixels = rgb.size() / 3;
        EXPECT_LE(CountPixels(rgb, NearWhite), pixels / 2) << entry.path().filename() << " is washed out";
        // The first two grabs fall in the level's loading and the camera's easing out from the car;
        // from then on nothing of the track (a wall, a bank, the tunnel) hides the car.
        if (entry.path().stem() != "grab-0" && entry.path().stem() != "grab-1") {
            EXPECT_GE(CountPixels(rgb, CarRed), kCarPixels) << entry.path().filename() << ": the car is out of sight";
        }
        ++grabs;
    }
    EXPECT_GE(grabs, 5) << "a grab a second through the race";
}
