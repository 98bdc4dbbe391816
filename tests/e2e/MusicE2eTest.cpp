#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>

#include "GameProcess.h"

// The music in the real game, heard: OpenAL's wave writer takes the place of the sound card and
// writes everything the game plays into a file, which must hold the tune in the title menu and
// in a race, and silence when the options' music volume is 0. The sounds are turned down to 0 so
// that only the music is heard.
namespace {

using namespace std::chrono_literals;

// The loudest sample of a WAVE file's data, from 0 to 1; -1 when the file cannot be read. The
// writer's sizes may still read 0 when it did not finish, so the data runs to the file's end.
double Peak(const std::string& wave)
{
    if (wave.size() < 12 || wave.compare(0, 4, "RIFF") != 0 || wave.compare(8, 4, "WAVE") != 0)
        return -1.0;
    uint16_t format = 0, bits = 0;
    size_t at = 12;
    while (at + 8 <= wave.size()) {
        uint32_t size = 0;
        std::memcpy(&size, wave.data() + at + 4, 4);
        const std::string id = wave.substr(at, 4);
        at += 8;
        if (id == "fmt " && at + 16 <= wave.size()) {
            std::memcpy(&format, wave.data() + at, 2);
            std::memcpy(&bits, wave.data() + at + 14, 2);
            // An extensible header names the sample format in its sub-format's first two bytes.
            if (format == 0xFFFE && at + 26 <= wave.size())
                std::memcpy(&format, wave.data() + at + 24, 2);
        } else if (id == "data") {
            break;
        }
        at += size;
    }
    double peak = 0.0;
    if (format == 1 && bits == 16) {
        for (; at + 2 <= wave.size(); at += 2) {
            int16_t s = 0;
            std::memcpy(&s, wave.data() + at, 2);
            peak = std::max(peak, std::fabs(s / 32768.0));
        }
    } else if (format == 3 && bits == 32) {
        for (; at + 4 <= wave.size(); at += 4) {
            float s = 0.0f;
            std::memcpy(&s, wave.data() + at, 4);
            peak = std::max(peak, static_cast<double>(std::fabs(s)));
        }
    } else {
        return -1.0;
    }
    return peak;
}

// What is heard as the tune: the loudest sample above this.
constexpr double kHeard = 0.05;

// Runs the game in the folder until it says `mark`, listens to what it plays for `atLeast`, and
// on until the tune is heard for at most `limit` (the music starts with the first frame drawn
// after the mark, seconds later in a slow build such as the thread sanitizer's), and ends it
// (closing the sound card); the loudest sample of what it played, and how long it listened.
double PlayAndListen(SampleGameFolder& folder, const std::string& mark, std::chrono::milliseconds atLeast,
                     std::chrono::milliseconds limit, std::chrono::milliseconds* listened = nullptr)
{
    folder.Write("alsoft.conf", "[wave]\nfile = " + (folder.Path() / "heard.wav").string() + "\n");
    const pid_t game = folder.Start({"ALSOFT_DRIVERS=wave", "ALSOFT_CONF=" + (folder.Path() / "alsoft.conf").string()});
    EXPECT_GT(game, 0);
    if (game <= 0)
        return -1.0;
    const bool said = WaitForSaid(folder, mark, 300s);
    const auto start = std::chrono::steady_clock::now();
    const auto elapsed = [&] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    };
    while (elapsed() < limit && (elapsed() < atLeast || Peak(folder.Read("heard.wav")) <= kHeard))
        std::this_thread::sleep_for(250ms);
    if (listened)
        *listened = elapsed();
    kill(game, SIGTERM);
    EXPECT_EQ(WaitForExit(game, 60s), 0) << folder.Read("stderr.txt");
    EXPECT_EQ(folder.Read("stderr.txt").find("not closed"), std::string::npos)
        << "the sound card is closed before the audio library cleans up at exit:\n" << folder.Read("stderr.txt");
    EXPECT_TRUE(said) << "never said \"" << mark << "\"\n" << folder.Read("stderr.txt");
    return Peak(folder.Read("heard.wav"));
}

void Configure(SampleGameFolder& folder, const std::string& musicVolume)
{
    folder.SetConfig("startmenu", "0");
    folder.SetConfig("screenWidth", "640");
    folder.SetConfig("screenHeight", "480");
    folder.SetConfig("soundVolume", "0");
    folder.SetConfig("musicVolume", musicVolume);
}

} // namespace

// The silent run listens as long as the tune took to be heard, and four seconds more.
TEST(MusicE2e, TheTitleMenuPlaysItsTuneAtTheMusicVolume)
{
    auto heardAfter = 0ms;
    for (const char* volume : {"1", "0"}) {
        SCOPED_TRACE(std::string("music volume ") + volume);
        SampleGameFolder folder;
        Configure(folder, volume);
        const bool loud = std::string(volume) == "1";
        const double peak = loud ? PlayAndListen(folder, "menu: screen title", 4s, 120s, &heardAfter)
                                 : PlayAndListen(folder, "menu: screen title", heardAfter + 4s, heardAfter + 4s);
        ASSERT_GE(peak, 0.0) << "the wave writer's file";
        if (loud)
            EXPECT_GT(peak, kHeard) << "the tune is heard";
        else
            EXPECT_LT(peak, 0.005) << "the music is silent at volume 0";
    }
}

// The race script of the menus begins the campaign's first race and runs it: the race's tune
// plays in place of the menus'.
TEST(MusicE2e, ARacePlaysTheRaceTune)
{
    SampleGameFolder folder;
    Configure(folder, "1");
    folder.Write("Data/Scripts/main.lua",
                 "dofile('Data/Scripts/campaign.lua') dofile('Data/Scripts/racing.lua')\n"
                 "InitPlayer() Race.Begin(1)\n"
                 "io.stderr:write('race music: ' .. GetMusicName() .. '\\n')\n"
                 "while true do Race.Step() Update() end\n");
    const double peak = PlayAndListen(folder, "race music: race.ogg", 4s, 120s);
    ASSERT_GE(peak, 0.0) << "the wave writer's file";
    EXPECT_GT(peak, kHeard) << "the race's tune is heard";
}
