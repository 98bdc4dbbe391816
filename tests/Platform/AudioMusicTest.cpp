#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <thread>

#include "Formats/WaveWriter.h"
#include "Platform/Audio.h"
#include "Platform/Music.h"

using namespace Platform;

namespace {

constexpr uint32_t kRate = 44100;
const std::string kTrack = std::string(DM_SOURCE_DIR) + "/data/Data/Music/theme.ogg";

struct Heard {
    uint32_t frames = 0;
    double peak = 0.0;
    int completions = 0;
};

// Renders the loopback output in small steps, giving the feeder thread time to keep up, until the
// player reports the end or the wall-clock limit passes.
Heard RenderUntilComplete(AudioOutput& output, IMusicPlayer& player, double limitSeconds)
{
    Heard heard;
    std::vector<int16_t> block(2048 * 2);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(limitSeconds);
    while (std::chrono::steady_clock::now() < deadline) {
        output.Render(block.data(), 2048);
        heard.frames += 2048;
        for (int16_t s : block)
            heard.peak = std::max(heard.peak, std::fabs(double(s)));
        MusicEvent event;
        while (player.TakeEvent(event))
            heard.completions += event == MusicEvent::Complete ? 1 : 0;
        if (heard.completions > 0)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return heard;
}

} // namespace

TEST(AudioMusic, OggTrackPlaysToItsEndAndReportsCompleteOnce)
{
    auto output = AudioOutput::OpenLoopback(kRate);
    ASSERT_TRUE(output);
    auto player = CreateMusicPlayer(output);
    ASSERT_TRUE(player);
    ASSERT_EQ(player->RenderFile(kTrack), kResultOk);
    MusicState state;
    player->GetState(state);
    EXPECT_EQ(state, MusicState::Stopped);

    ASSERT_EQ(player->Run(), kResultOk);
    const Heard first = RenderUntilComplete(*output, *player, 30.0);
    EXPECT_EQ(first.completions, 1);
    EXPECT_GT(first.peak, 1000.0) << "the track decoded to silence";
    // The track lasts 4 seconds; it must not end before it was heard.
    EXPECT_GE(first.frames, 4u * kRate - 8192u);

    // Still "running" after the end, and the end is not reported again.
    player->GetState(state);
    EXPECT_EQ(state, MusicState::Running);
    std::vector<int16_t> block(2048 * 2);
    for (int i = 0; i < 20; ++i) {
        output->Render(block.data(), 2048);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    MusicEvent event;
    EXPECT_FALSE(player->TakeEvent(event));

    // Stop, rewind and run again: the track plays once more and ends once more.
    ASSERT_EQ(player->Stop(), kResultOk);
    player->GetState(state);
    EXPECT_EQ(state, MusicState::Stopped);
    ASSERT_EQ(player->SetPosition(0.0), kResultOk);
    ASSERT_EQ(player->Run(), kResultOk);
    const Heard second = RenderUntilComplete(*output, *player, 30.0);
    EXPECT_EQ(second.completions, 1);
    EXPECT_GE(second.frames, 4u * kRate - 8192u);
}

TEST(AudioMusic, FilesThatCannotBePlayedAreRejected)
{
    auto output = AudioOutput::OpenLoopback(kRate);
    ASSERT_TRUE(output);
    auto player = CreateMusicPlayer(output);
    ASSERT_TRUE(player);
    const std::string text = ::testing::TempDir() + "not-music.ogg";
    std::ofstream(text) << "this is not a music file\n";
    EXPECT_EQ(player->RenderFile(::testing::TempDir() + "no-such-track.ogg"), kResultFileNotFound);
    EXPECT_EQ(player->RenderFile(text), kResultBadData);
    EXPECT_EQ(player->Run(), kResultInvalidCall);
    std::remove(text.c_str());
    // A track without a single frame could only end and restart every frame.
    const std::string empty = ::testing::TempDir() + "empty-track.wav";
    std::ofstream(empty, std::ios::binary) << WaveBytes::PcmWave(1, 22050, 16, "");
    EXPECT_EQ(player->RenderFile(empty), kResultBadData);
    std::remove(empty.c_str());

    EXPECT_FALSE(CreateMusicPlayer(nullptr)) << "no output, no music";
}
