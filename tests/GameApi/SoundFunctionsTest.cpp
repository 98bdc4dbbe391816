/*
 * Tests the script sound and music functions over a loopback audio output that advances only when
 * the test calls Mix, so play positions move only between explicit mixes. SetUp saves the config
 * values, installs the loopback as the shared output, writes a tone wave and a Sounds.dat naming a
 * plain "tone" and a 3D "engine" on that wave, then loads them through CNAudio. TearDown undoes
 * this in reverse and restores the config. Tests drive the script functions through Eval and Eval1
 * and read the results back from each sound's buffer, while music runs on a fake player that
 * CPMusic gets from a factory lambda.
 */
#include <set>

#include "Core/PConfigManager.h"
#include "Formats/WaveWriter.h"
#include "GameApiFixture.h"
#include "Platform/Audio.h"
#include "Sound/NAudio.h"
#include "Sound/PMusic.h"

using namespace WaveBytes;

namespace {

// Stands in for the decoder: only what the music functions change is kept.
class FakePlayer : public Platform::IMusicPlayer {
public:
    int32_t RenderFile(const std::string&) override { return 0; }
    int32_t Run() override
    {
        running = true;
        return 0;
    }
    int32_t Stop() override
    {
        running = false;
        return 0;
    }
    int32_t SetPosition(double seconds) override
    {
        position = seconds;
        return 0;
    }
    int32_t GetState(Platform::MusicState& state) override
    {
        state = running ? Platform::MusicState::Running : Platform::MusicState::Stopped;
        return 0;
    }
    int32_t SetVolume(int32_t) override { return 0; }
    bool TakeEvent(Platform::MusicEvent&) override { return false; }

    // Set by Run, cleared by Stop and reported by GetState.
    bool running = false;
    // Starts at 1.0, not 0, so a later reading of 0.0 shows SetPosition(0) was called.
    double position = 1.0;
};

// Named sounds played for real on a loopback output that advances only when the test mixes.
class SoundFunctionsTest : public ::testing::Test, public GameApiFixture {
protected:
    void SetUp() override
    {
        // Saved so TearDown can put back any config values the audio code changes.
        m_saved = {Config::channels, Config::frequency, Config::bitrate, Config::soundVolume, Config::musicVolume};
        m_output = Platform::AudioOutput::OpenLoopback(44100);
        ASSERT_TRUE(m_output) << "the loopback device is not available";
        // Installed as the shared output before m_audio is made, so the named sounds render into
        // the loopback.
        Platform::AudioOutput::SetShared(m_output);
        CNSound::SetGlobalVolume(1.0f);
        CNSound::SetGlobalFrequencyScale(1.0f);
        const std::string tone = SineSamples16(22050, 440.0f, 22050, 0.5f);
        folder.Write("Data/Sounds/tone.wav", PcmWave(1, 22050, 16, tone));
        // One "name ; file" entry per line, and the third field marks engine as 3D. Both names use
        // the same wave.
        folder.Write("Data/Sounds/Sounds.dat", "tone ; tone.wav\nengine ; tone.wav ; 3D\n");
        m_audio = std::make_unique<CNAudio>();
        m_audio->Init(nullptr);
        ASSERT_TRUE(Sound("tone").IsValid());
        ASSERT_TRUE(Sound("engine").IsValid());
    }

    void TearDown() override
    {
        // Named sounds go first, then the audio object, and the shared output is cleared before
        // the loopback is freed.
        m_audio->ReleaseNamedSounds();
        m_audio.reset();
        CNSound::SetGlobalVolume(0.0f);
        Platform::AudioOutput::SetShared(nullptr);
        m_output.reset();
        Config::channels = m_saved.channels;
        Config::frequency = m_saved.frequency;
        Config::bitrate = m_saved.bitrate;
        Config::soundVolume = m_saved.soundVolume;
        Config::musicVolume = m_saved.musicVolume;
    }

    CPSmartPointer<CNSound> Sound(const std::string& name) { return m_audio->GetSound(name); }
    uint32_t Position(const std::string& name) { return Sound(name)->GetBuffer()->GetPlayPosition(); }
    void Mix(uint32_t frames)
    {
        // Two samples per frame, stereo. The mixed samples are thrown away, since only the advance
        // matters: 4410 frames at 44100 Hz is a tenth of a second.
        std::vector<int16_t> out(frames * 2u);
        m_output->Render(out.data(), frames);
    }
    Platform::Sound3DParams Params(const std::string& name)
    {
        Platform::Sound3DParams params;
        Sound(name)->GetBuffer()->Get3DParams(params);
        return params;
    }

    std::unique_ptr<CNAudio> m_audio;

private:
    struct {
        int32_t channels, frequency, bitrate;
        float soundVolume, musicVolume;
    } m_saved{};
    std::shared_ptr<Platform::AudioOutput> m_output;
};

} // namespace

TEST_F(SoundFunctionsTest, NoRestartOptionCountsOnlyAsABoolean)
{
    EXPECT_EQ(Eval1("return PlaySpecialSound3D('engine', 1, 2, 3, true, true)"), "true");
    EXPECT_TRUE(Sound("engine")->IsPlaying());
    Mix(4410);
    const uint32_t played = Position("engine");
    ASSERT_GT(played, 0u);

    // A second call while the sound plays returns false and keeps its position, yet the new
    // position (4, 5, 6) is still applied.
    EXPECT_EQ(Eval1("return PlaySpecialSound3D('engine', 4, 5, 6, true, true)"), "false");
    EXPECT_EQ(Position("engine"), played);
    EXPECT_EQ(Params("engine").position.x, 4.0f) << "the position is set before the test";

    // With 1 in place of true the option is not taken, so the sound restarts from 0 and the call
    // returns true.
    EXPECT_EQ(Eval1("return PlaySpecialSound3D('engine', 0, 0, 0, true, 1)"), "true");
    EXPECT_EQ(Position("engine"), 0u);
    EXPECT_TRUE(Sound("engine")->IsPlaying());

    // An unknown name still returns true but nothing plays.
    EXPECT_EQ(Eval1("return PlaySpecialSound3D('nothing', 0, 0, 0)"), "true");
    EXPECT_EQ(Eval1("return IsSpecialSoundPlaying('nothing')"), "false");
    EXPECT_EQ(Eval1("return IsSpecialSoundPlaying('engine')"), "true");
}

TEST_F(SoundFunctionsTest, StoppedSoundResumesAndPlayingSoundRestarts)
{
    for (const char* play : {"PlaySpecialSound('tone')", "PlaySpecialSound3D('tone', 0, 0, 0)"}) {
        // Each pass starts from silence, so the previous pass's position does not carry over.
        Eval("StopSounds()");
        Eval(play);
        Mix(4410);
        Eval("StopSpecialSound('tone')");
        const uint32_t stopped = Position("tone");
        ASSERT_GT(stopped, 0u) << play;
        EXPECT_EQ(Eval1("return IsSpecialSoundPlaying('tone')"), "false");
        // Playing a stopped sound resumes where it stopped.
        Eval(play);
        EXPECT_EQ(Position("tone"), stopped) << play;
        EXPECT_TRUE(Sound("tone")->IsPlaying());
        Mix(4410);
        // Playing a sound that is still playing rewinds it to 0.
        Eval(play);
        EXPECT_EQ(Position("tone"), 0u) << play;
    }
}

TEST_F(SoundFunctionsTest, VelocityNeedsAllThreeNumbers)
{
    struct Case {
        const char* call;
        float vx, vy, vz;
    } const cases[] = {
        {"UpdateSoundPosition('engine', 1, 2, 3, 4, 5, 6)", 4.0f, 5.0f, 6.0f},
        {"UpdateSoundPosition('engine', 1, 2, 3, 4, 5)", 0.0f, 0.0f, 0.0f},
        {"UpdateSoundPosition('engine', 1, 2, 3, 4, '5', 6)", 0.0f, 0.0f, 0.0f},
        {"UpdateSoundPosition('engine', 1, 2, 3)", 0.0f, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        // Every value is set to 9 first, so a velocity of 0 shows the call cleared it rather than
        // left it. The position is set in every case.
        Eval("UpdateSoundPosition('engine', 9, 9, 9, 9, 9, 9)");
        Eval(c.call);
        const Platform::Sound3DParams params = Params("engine");
        EXPECT_EQ(params.position.x, 1.0f) << c.call;
        EXPECT_EQ(params.position.z, 3.0f) << c.call;
        EXPECT_EQ(params.velocity.x, c.vx) << c.call;
        EXPECT_EQ(params.velocity.y, c.vy) << c.call;
        EXPECT_EQ(params.velocity.z, c.vz) << c.call;
    }
    // An unknown name and a call with no arguments must only not raise an error.
    Eval("UpdateSoundPosition('nothing', 1, 2, 3) UpdateSoundPosition()");
}

TEST_F(SoundFunctionsTest, StopSoundsStopsTableAndLoadedSounds)
{
    // The loader keeps nothing: the sound is the test's to free.
    CNSound* loose = m_audio->CreateSound("tone.wav", false, true).Get();
    ASSERT_TRUE(loose && loose->IsValid());
    // Looping outside the named table, so the test shows StopSounds also stops loaded sounds.
    loose->Play(0, kSoundPlayLooping);
    Eval("PlaySpecialSound('tone') PlaySpecialSound3D('engine', 0, 0, 0, true)");
    Mix(4410);
    Eval("StopSounds()");
    EXPECT_FALSE(Sound("tone")->IsPlaying());
    EXPECT_FALSE(Sound("engine")->IsPlaying());
    // Unlike StopSpecialSound, StopSounds rewinds the sound to 0.
    EXPECT_EQ(Position("tone"), 0u);
    EXPECT_FALSE(loose->IsPlaying());
    delete loose;
}

TEST_F(SoundFunctionsTest, MusicPlaysOnceNamesAndStops)
{
    folder.Write("Data/Music/theme.ogg", "not decoded by the fake");
    FakePlayer* player = nullptr;
    // CPMusic owns the player the factory makes, and the lambda keeps a raw pointer so the test
    // can inspect it. The pointer stays null until music first plays.
    CPMusic music([&player] {
        auto made = std::make_unique<FakePlayer>();
        player = made.get();
        return made;
    });
    Eval("PlayMusicNoLoop('theme.ogg')");
    ASSERT_TRUE(player);
    EXPECT_TRUE(player->running);
    EXPECT_FALSE(music.IsLooping());
    EXPECT_EQ(Eval1("return GetMusicName()"), "'theme.ogg'");
    Eval("StopPlayingMusic()");
    EXPECT_FALSE(player->running);
    // 0.0 rather than the starting 1.0 shows that stopping rewound the music.
    EXPECT_EQ(player->position, 0.0);
}
