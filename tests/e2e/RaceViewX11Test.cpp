#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "GameProcess.h"
#include "Platform/Math.h"

// Race 1 of the sample campaign in the real program, as a player meets it: the title menu, a new
// profile, the garage's Start the race, then the throttle key (Up) held from the countdown to the
// race's end. Every frame the game's own script functions tell where the camera's eye is, where it
// looks, where the car is and where the windmill stands; once a second the screen is photographed,
// and every picture shows the car. The race starts in the view from behind the car along the road,
// which shows the windmill beside the start, its sails turning, and the sun ahead with its lens
// flare, which fades in over the countdown. The pictures of the title menu, the garage and the race
// go to DM_SCREENSHOT_DIR or screenshots/ (docs/ shows them).
namespace {

using namespace std::chrono_literals;

// The race is cut to this many seconds, so the run stays short however long the track is: it
// ends at the finish, when the time is up or when the car is wrecked.
constexpr int kRaceSeconds = 30;
// Seconds the cars stand on the grid before the start.
constexpr int kCountdown = 14;

// Ahead of the menu script, a probe: once a frame while a race's level exists, one line with the
// seconds the countdown has left, the race clock, the camera view, the camera's eye and look point,
// the car's position and the windmill's foot.
const char* const kProbe = R"(
local probe = io.open('frames.txt', 'w')
local NextFrame = Update
function Update()
    if Race ~= nil and IsRaceStarted() ~= nil then
        local ex, ey, ez, lx, ly, lz = GetCameraPositions()
        local x, y, z = GetPlayerPosition()
        local mx, my, mz = 0, 0, 0
        if Trackside ~= nil and Trackside.props[1] ~= nil then
            mx, my, mz = GetPosition(Trackside.props[1])
        end
        probe:write(string.format('%.3f %.3f %d %.3f %.3f %.3f %.3f %.3f %.3f %.3f %.3f %.3f %.3f %.3f %.3f\n',
                                  Race.CountdownLeft(), GetTime2(), GetCameraPlayer() or -1,
                                  ex, ey, ez, lx, ly, lz, x, y, z, mx, my, mz))
        probe:flush()
    end
    return NextFrame()
end
)";

// The sample data with the probe ahead of the menu script and race 1 cut short. The race's trucks
// wait in the lane nearer the camera, and as the car passes one the truck stands between them for
// a moment: their sources stay shut here, and the uaz keeps its super weapon, whose flash whitens
// the screen for a second, so what the pictures check is the track itself. The cars, dropped onto
// the grid as the level loads, stand for a longer countdown, so that they stand still a while
// however slowly the frames come (the physics simulates at most a tenth of a second a frame).
class RaceViewFolder : public SampleGameFolder {
public:
    RaceViewFolder()
    {
        std::string racing = Read("Data/Scripts/racing.lua");
        const size_t countdown = racing.find("Race.countdown = 5");
        EXPECT_NE(countdown, std::string::npos) << "the cars stand for five seconds";
        if (countdown != std::string::npos)
            racing.replace(countdown, 18, "Race.countdown = " + std::to_string(kCountdown));
        Write("Data/Scripts/racing.lua", racing);
        std::string uaz = Read("Data/Scripts/uaz_gun.lua");
        const size_t charges = uaz.find("super = 1");
        EXPECT_NE(charges, std::string::npos) << "the uaz keeps a super-weapon charge";
        if (charges != std::string::npos)
            uaz.replace(charges, 9, "super = 0");
        Write("Data/Scripts/uaz_gun.lua", uaz);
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
    Vec3 eye, look, car, mill;
};

std::vector<Frame> ReadFrames(const std::string& text)
{
    std::vector<Frame> frames;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream in(line);
        Frame f;
        in >> f.countdown >> f.raceTime >> f.view >> f.eye.x >> f.eye.y >> f.eye.z >> f.look.x >> f.look.y >>
            f.look.z >> f.car.x >> f.car.y >> f.car.z >> f.mill.x >> f.mill.y >> f.mill.z;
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
    {"the view the race starts in, from behind the car", [](const Frame& f) { return f.view == 2; }},
    // The road runs along +x; the car holds its heading within 36 degrees of it.
    {"the eye is behind the car", [](const Frame& f) { return f.eye.x < f.car.x; }},
    {"the camera looks along the road",
     [](const Frame& f) {
         const Vec3 d = f.look - f.eye;
         return d.x > 0.0f && std::fabs(std::atan2(d.y, d.x)) <= 40.0f * kDegreesToRadians;
     }},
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

// The countdown's seconds left at the latest at the two pictures of the standing cars, long after
// the cars landed on the grid (when the frames come at a usual pace) and the lens flare faded in
// (over some five seconds), and before the start.
constexpr float kEarlyCountdown = 6.0f;
constexpr float kLateCountdown = 4.5f;
// The windmill's hub above its foot (its tower is 9 tall), how far around it on the screen its
// wooden tower and sails show dark against the sky, and how many pixels there are dark and change
// as the sails turn.
constexpr float kHubHeight = 8.5f;
constexpr int kSails = 45;
constexpr int kDarkPixels = 200;
constexpr int kTurnedPixels = 40;
// The lens flare's spots lie on the line from the sun through the screen's centre, the second 18
// fiftieths of the way (a glow some 60 pixels across): it stands this much brighter than the sky
// beside it.
constexpr float kSecondSpot = 18.0f / 50.0f;
constexpr int kSpotBrighter = 20;

// A binary PPM picture's pixels, 8 bits a channel; empty when the file is no such picture. The X
// tools write one or two bytes a channel. The size goes to the pointers given.
std::vector<uint8_t> ReadPpm(const std::filesystem::path& file, int* widthOut = nullptr, int* heightOut = nullptr)
{
    std::ifstream in(file, std::ios::binary);
    std::string magic;
    int width = 0, height = 0, maximum = 0;
    in >> magic >> width >> height >> maximum;
    if (widthOut && heightOut) {
        *widthOut = width;
        *heightOut = height;
    }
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

struct Pixel {
    int x = 0;
    int y = 0;
};

// Where a world point shows in a window of the size, seen from the frame's camera (its field of view
// the car description's first, vertical, 60 degrees); x -1 when it is behind the eye.
Pixel Project(const Frame& f, const Vec3& point, int width, int height)
{
    const Vec3 ahead = Vec3Normalize(f.look - f.eye);
    // Left-handed: with +z up, the driver's right of a heading along +x is +y.
    const Vec3 right = Vec3Normalize(Vec3Cross(Vec3(0.0f, 0.0f, 1.0f), ahead));
    const Vec3 up = Vec3Cross(ahead, right);
    const Vec3 d = point - f.eye;
    const float depth = Vec3Dot(d, ahead);
    if (depth <= 0.0f)
        return {-1, -1};
    const float t = std::tan(30.0f * kDegreesToRadians);
    const float aspect = static_cast<float>(width) / static_cast<float>(height);
    return {static_cast<int>(width * 0.5f * (1.0f + Vec3Dot(d, right) / depth / (t * aspect))),
            static_cast<int>(height * 0.5f * (1.0f - Vec3Dot(d, up) / depth / t))};
}

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;
    int Brightness(int x, int y) const
    {
        const size_t at = 3 * (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x));
        return (rgb[at] * 3 + rgb[at + 1] * 6 + rgb[at + 2]) / 10;
    }
};
// The player's car is painted red: lit or in shade, red stands well above green and blue. Nothing
// else that fills this many pixels on the track is red.
bool CarRed(int r, int g, int b) { return r >= 100 && r > 2 * g && r > 2 * b; }
// Most of the car: seen from behind it takes some 5,000 pixels of the 1024x768 window, in the tunnel's
// shade some 4,500.
constexpr size_t kCarPixels = 3500;

} // namespace

TEST(RaceViewX11, RaceOneStartsInTheViewAlongTheRoadWithTheWindmillAndTheFlareAndNoPictureWashesOut)
{
    const std::string shots = ScreenshotDir();
    RaceViewFolder folder;
    const pid_t game = folder.Start({"DM_LAUNCHER_ANSWER=1000"});
    ASSERT_GT(game, 0);

    // `grab N` photographs the window into grab-N.ppm in the game's folder, for the test to read.
    const std::string grab = "grab() { eval \"$(xdotool getwindowgeometry --shell \"$id\")\"; "
                             "xwd -silent -root | xwdtopnm 2>/dev/null | "
                             "pamcut -left \"$X\" -top \"$Y\" -width \"$WIDTH\" -height \"$HEIGHT\" > grab-$1.ppm; }; ";
    // `standing S` waits until the probe's last frame has at most S seconds of the countdown left and
    // the car has stood still over the last 0.7 s of it (frames come slowly under load, and the
    // physics simulates at most a tenth of a second a frame while the countdown runs on the clock);
    // it fails once the start is half a second away. `snap NAME` takes the screen as it is and notes
    // the countdown's seconds left (the picture is cut out of it once the race is over).
    const std::string countdown =
        R"sh(standing() { for i in $(seq 1200); do [ -s frames.txt ] || { sleep 0.05; continue; }; )sh"
        R"sh(awk -v s="$1" '{ c[NR] = $1; z[NR] = $12 } END { last = c[NR]; if (last <= 0.5) exit 2; )sh"
        R"sh(if (last > s) exit 1; lo = hi = z[NR]; n = 0; )sh"
        R"sh(for (i = NR; i >= 1 && c[i] <= last + 0.7; i--) { )sh"
        R"sh(lo = z[i] < lo ? z[i] : lo; hi = z[i] > hi ? z[i] : hi; n++ } )sh"
        R"sh(exit !(n >= 3 && i >= 1 && hi - lo < 0.01) }' frames.txt; r=$?; )sh"
        R"sh([ $r -eq 0 ] && return 0; [ $r -eq 2 ] && return 1; sleep 0.05; done; return 1; }; )sh"
        R"sh(snap() { tail -n 1 frames.txt | cut -d' ' -f1 > "$1".at; xwd -silent -root > "$1".xwd; }; )sh"
        R"sh(cut_out() { eval "$(xdotool getwindowgeometry --shell "$id")"; )sh"
        R"sh(xwdtopnm < "$1".xwd 2>/dev/null | )sh"
        R"sh(pamcut -left "$X" -top "$Y" -width "$WIDTH" -height "$HEIGHT" > "$1".ppm; }; )sh";
    // The second picture a second and more after the first, so that the sails have turned.
    const std::string standLate = "standing $(awk -v e=\"$(cat countdown-early.at)\" -v s=" +
                                  std::to_string(kLateCountdown) + " 'BEGIN { print e - 1.2 < s ? e - 1.2 : s }')";
    const std::string ended = "'race 1 \\(finished\\|time\\|wrecked\\)'";
    const int played = Play(
        PlayHelpers(shots) + grab + countdown + "game_window; seen 'screen title' 1 || exit 3; sleep 1; shot title; "
        "step Down 'focus new' || exit 4; step Return 'screen profile' || exit 4; "
        "xdotool type --delay 100 cam; sleep 0.5; step Return 'profile CAM made' || exit 5; "
        "seen 'screen shop' 1 || exit 5; sleep 1; shot garage; "
        "step Down 'focus start' || exit 6; race_start 1 || exit 6; "
        // The throttle held through the countdown, as a player waiting for the start holds it.
        "xdotool keydown Up; "
        // Once the picture has come up from black, and again just before the start.
        "standing " + std::to_string(kEarlyCountdown) + " || exit 8; snap countdown-early; " +
        standLate + " || exit 9; snap countdown-late; shot start; n=0; "
        "while ! grep -q " + ended + " stderr.txt && [ $n -lt " + std::to_string(kRaceSeconds + 30) + " ]; do "
        // A picture taken as the race ended may show the results: it is dropped.
        "grab $n; grep -q " + ended + " stderr.txt && rm -f grab-$n.ppm; [ $n -eq 12 ] && shot race; "
        "n=$((n+1)); sleep 1; done; "
        "xdotool keyup Up; cut_out countdown-early; cut_out countdown-late; "
        "pnmtopng countdown-early.ppm > '" + shots + "/countdown-early.png'; "
        "pnmtopng countdown-late.ppm > '" + shots + "/countdown-late.png'; "
        "grep -q " + ended + " stderr.txt || exit 7");
    kill(game, SIGTERM);
    const int exitCode = WaitForExit(game, 60s);
    const std::string log = folder.Read("stderr.txt");
    // 8 or 9: the car never stood still for a picture before the start.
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

    // The windmill and the lens flare in the starting view, in the two pictures of the cars
    // standing on the grid (the camera stands with them): the windmill stands dark against the sky
    // where its hub shows from the camera, its sails turning between the pictures, and the flare's
    // spots shine on the line from the sun (the brightest of the sky) through the screen's centre.
    int width = 0, height = 0, lateWidth = 0, lateHeight = 0;
    Picture early{0, 0, ReadPpm(folder.Path() / "countdown-early.ppm", &width, &height)};
    Picture late{0, 0, ReadPpm(folder.Path() / "countdown-late.ppm", &lateWidth, &lateHeight)};
    ASSERT_FALSE(early.rgb.empty());
    ASSERT_FALSE(late.rgb.empty());
    ASSERT_EQ(lateWidth, width);
    ASSERT_EQ(lateHeight, height);
    early.width = late.width = width;
    early.height = late.height = height;
    // The seconds the countdown had left at the two pictures.
    const float earlyAt = std::stof("0" + folder.Read("countdown-early.at"));
    const float lateAt = std::stof("0" + folder.Read("countdown-late.at"));
    ASSERT_GT(earlyAt, lateAt);
    ASSERT_GT(lateAt, 0.0f) << "the second picture was taken before the start";
    float lowest = 1e9f, highest = -1e9f;
    for (const Frame& f : frames) {
        if (f.countdown >= lateAt && f.countdown <= earlyAt) {
            lowest = std::min(lowest, f.car.z);
            highest = std::max(highest, f.car.z);
        }
    }
    ASSERT_LT(highest - lowest, 0.02f) << "the car moved between the pictures of the countdown";
    const auto standing = std::find_if(frames.begin(), frames.end(), [&](const Frame& f) {
        return f.countdown > 0.0f && f.countdown <= lateAt;
    });
    ASSERT_NE(standing, frames.end());
    const Pixel hub = Project(*standing, standing->mill + Vec3(0.0f, 0.0f, kHubHeight), width, height);
    ASSERT_TRUE(hub.x >= kSails && hub.x < width - kSails && hub.y >= kSails && hub.y < height - kSails)
        << "the windmill's hub shows out of the starting view, at " << hub.x << ", " << hub.y;
    int dark = 0, turned = 0;
    for (int y = hub.y - kSails; y <= hub.y + kSails; ++y) {
        for (int x = hub.x - kSails; x <= hub.x + kSails; ++x) {
            dark += late.Brightness(x, y) <= 90;
            turned += std::abs(late.Brightness(x, y) - early.Brightness(x, y)) >= 30;
        }
    }
    // The sky's brightest: the sun (the race display's corner and the countdown's figures, large in
    // the middle of the screen, left out).
    const auto inSky = [&](int x, int y) {
        const bool figures = std::abs(x - width / 2) <= width / 6 && std::abs(y - height / 2) <= height / 5;
        return y < height * 45 / 100 && !(x < width / 4 && y < height / 5) && !figures;
    };
    int brightest = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (inSky(x, y))
                brightest = std::max(brightest, late.Brightness(x, y));
    long sunX = 0, sunY = 0, sunPixels = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (inSky(x, y) && late.Brightness(x, y) >= brightest - 5) {
                sunX += x;
                sunY += y;
                ++sunPixels;
            }
        }
    }
    const Pixel sun{static_cast<int>(sunX / sunPixels), static_cast<int>(sunY / sunPixels)};
    const Pixel spot{sun.x + static_cast<int>(kSecondSpot * static_cast<float>(width / 2 - sun.x)),
                     sun.y + static_cast<int>(kSecondSpot * static_cast<float>(height / 2 - sun.y))};
    ASSERT_TRUE(spot.x >= 60 && spot.x < width - 60) << "the flare's second spot at " << spot.x << ", " << spot.y;
    const int brighter = late.Brightness(spot.x, spot.y) -
                         (late.Brightness(spot.x - 60, spot.y) + late.Brightness(spot.x + 60, spot.y)) / 2;
    std::printf("the pictures at %.2f and %.2f s of the countdown; the windmill's hub at %d, %d: %d dark pixels, "
                "%d turned; the sun at %d, %d, the flare's second spot at %d, %d %d brighter than the sky beside it\n",
                earlyAt, lateAt, hub.x, hub.y, dark, turned, sun.x, sun.y, spot.x, spot.y, brighter);
    EXPECT_GE(dark, kDarkPixels) << "no windmill where its hub shows in the starting view";
    EXPECT_GE(turned, kTurnedPixels) << "the windmill's sails do not turn in the starting view";
    EXPECT_GE(brighter, kSpotBrighter) << "no lens flare in the starting view";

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
