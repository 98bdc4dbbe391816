/*
 * Tests CNAudio, the sound manager, on top of the loopback output. SetUp saves the Config settings
 * the tests change and writes four wave files built from one 440 Hz sine; each test then writes a
 * Sounds.dat table through StartWithTable, which builds a CNAudio and calls Init so that the table
 * is read. Tests check the table entries, play sounds into the loopback output and render it to
 * measure position, loudness and side, and check the primary format and the volumes against
 * Config. TearDown releases the named sounds and drops the manager before the loopback device is
 * torn down, then restores Config.
 */
#include <gtest/gtest.h>

#include <set>

#include "Core/PConfigManager.h"
#include "Formats/WaveWriter.h"
#include "LoopbackAudio.h"
#include "Sound/NAudio.h"

using namespace WaveBytes;

namespace {

class SoundManager : public LoopbackAudio {
protected:
    void SetUp() override
    {
        LoopbackAudio::SetUp();
        // Config fields are globals shared by every test, so their values are saved before any
        // test changes them.
        m_saved = {Config::channels, Config::frequency, Config::bitrate, Config::soundVolume, Config::musicVolume};
        const std::string tone = SineSamples16(22050, 440.0f, 22050, 0.5f);
        m_folder.Write("Data/Sounds/tone.wav", PcmWave(1, 22050, 16, tone));
        // The first 400 bytes of the tone, which is 200 samples of 16-bit mono.
        m_folder.Write("Data/Sounds/click.wav", PcmWave(1, 22050, 16, tone.substr(0, 400)));
        // Stored in lower case under sub, while the table says Sub\Mono.wav; the test expects the
        // Upper entry to load anyway, with its path kept as the table writes it.
        m_folder.Write("Data/Sounds/sub/mono.wav", PcmWave(1, 22050, 16, tone));
        // The mono tone bytes read as two channels, so the file holds half as many frames.
        m_folder.Write("Data/Sounds/stereo.wav", PcmWave(2, 22050, 16, tone));
    }

    void TearDown() override
    {
        // Named sounds are released while the manager still exists and before the base TearDown
        // resets the device they were made on.
        if (m_audio) {
            m_audio->ReleaseNamedSounds();
            m_audio.reset();
        }
        Config::channels = m_saved.channels;
        Config::frequency = m_saved.frequency;
        Config::bitrate = m_saved.bitrate;
        Config::soundVolume = m_saved.soundVolume;
        Config::musicVolume = m_saved.musicVolume;
        LoopbackAudio::TearDown();
    }

    CNAudio& StartWithTable(const std::string& table)
    {
        // The table has to be written before Init, because Init reads it.
        m_folder.Write("Data/Sounds/Sounds.dat", table);
        m_audio = std::make_unique<CNAudio>();
        m_audio->Init(nullptr);
        return *m_audio;
    }

    struct Settings {
        int32_t channels;
        int32_t frequency;
        int32_t bitrate;
        float soundVolume;
        float musicVolume;
    } m_saved{};
    std::unique_ptr<CNAudio> m_audio;
};

// Seven entries after the comment line: the mode field is matched without regard to case (3D, 3d),
// the later dup replaces the earlier one, and the missing file and the blank file leave names that
// hold no sound.
const char* const kTable = "// name ; file ; mode\n"
                           "tone ; tone.wav\n"
                           "Upper ; Sub\\Mono.wav ; 3D\n"
                           "dup ; tone.wav ; 3d\n"
                           "dup ; click.wav\n"
                           "missing ; nofile.wav\n"
                           "blank ; ; 3d\n"
                           "stereo3d ; stereo.wav ; 3d\n";

} // namespace

TEST_F(SoundManager, ReadsTheNamedSounds)
{
    CNAudio& audio = StartWithTable(kTable);
    EXPECT_EQ(CNAudio::GetInstance(), &audio);
    const CNAudio::NamedSounds& table = audio.GetNamedSounds();
    // Seven entries, with dup counted once, give 6 names.
    EXPECT_EQ(table.size(), 6u);

    struct Expected {
        const char* name;
        const char* path;  // empty: the entry exists but holds no sound
        int mode;
    };
    const Expected expected[] = {
        {"tone", "Data\\Sounds\\tone.wav", CNSound::kMode2D},
        {"Upper", "Data\\Sounds\\Sub\\Mono.wav", CNSound::kMode3D},
        {"dup", "Data\\Sounds\\click.wav", CNSound::kMode2D},
        {"missing", "", 0},
        {"blank", "", 0},
        {"stereo3d", "Data\\Sounds\\stereo.wav", CNSound::kMode3D},  // mixed down to be placed in space
    };
    for (const Expected& e : expected) {
        const auto found = table.find(e.name);
        ASSERT_NE(found, table.end()) << e.name;
        if (e.path[0] == '\0') {
            EXPECT_FALSE(found->second.IsValid()) << e.name;
            continue;
        }
        ASSERT_TRUE(found->second.IsValid()) << e.name;
        EXPECT_EQ(found->second->GetPath(), e.path) << e.name;
        EXPECT_EQ(found->second->GetMode(), e.mode) << e.name;
    }
}

TEST_F(SoundManager, UnknownNamesGiveNoneAndAreRemembered)
{
    CNAudio& audio = StartWithTable(kTable);
    const size_t before = audio.GetNamedSounds().size();
    // An unknown name yields an empty pointer and is added to the table once; the second lookup
    // adds nothing.
    EXPECT_FALSE(audio.GetSound("nope").IsValid());
    EXPECT_FALSE(audio.GetSound("nope").IsValid());
    EXPECT_EQ(audio.GetNamedSounds().size(), before + 1);

    // Playing a missing name or an empty entry does nothing, and adds nothing.
    audio.PlaySound("other", false);
    // The size stays at before + 1, so PlaySound does not add names the way GetSound does.
    audio.PlaySound("missing", true);
    EXPECT_EQ(audio.GetNamedSounds().size(), before + 1);
}

TEST_F(SoundManager, PlaySoundRestartsAOneShotThatIsPlaying)
{
    CNAudio& audio = StartWithTable(kTable);
    CPSmartPointer<CNSound> tone = audio.GetSound("tone");
    ASSERT_TRUE(tone.IsValid());
    audio.PlaySound("tone", false);
    RenderLeft(8000);
    const uint32_t playedTo = tone->GetBuffer()->GetPlayPosition();
    EXPECT_GE(playedTo, 8000u);  // 8000 frames at twice the rate of the 16-bit mono file

    // Without looping, playing a sound that is already playing restarts it from the beginning.
    audio.PlaySound("tone", false);
    EXPECT_TRUE(tone->IsPlaying());
    EXPECT_LT(tone->GetBuffer()->GetPlayPosition(), playedTo);

    // With looping on it only carries on.
    RenderLeft(4000);
    const uint32_t looping = tone->GetBuffer()->GetPlayPosition();
    audio.PlaySound("tone", true);
    // With looping, a sound that is already playing keeps its position.
    EXPECT_GE(tone->GetBuffer()->GetPlayPosition(), looping);
}

TEST_F(SoundManager, PlacesOnlyThreeDimensionalSounds)
{
    CNAudio& audio = StartWithTable(kTable);
    CPSmartPointer<CNSound> placed = audio.GetSound("Upper");
    CPSmartPointer<CNSound> flat = audio.GetSound("tone");
    // Only the 3D sound takes the position and distances; calls on the 2D sound and on an empty
    // pointer change nothing.
    audio.SetPositionVelocity(placed, Vec3(1, 2, 3), Vec3(4, 5, 6));
    audio.SetMinMaxDistance(placed, 0.0f, 200.0f);
    audio.SetPositionVelocity(flat, Vec3(1, 2, 3), Vec3(4, 5, 6));
    audio.SetPositionVelocity(CPSmartPointer<CNSound>(), Vec3(1, 2, 3), Vec3());

    Platform::Sound3DParams params;
    ASSERT_EQ(placed->GetBuffer()->Get3DParams(params), 0);
    EXPECT_EQ(params.position.z, 3.0f);
    EXPECT_EQ(params.velocity.x, 4.0f);
    EXPECT_EQ(params.minDistance, 0.0f);
    EXPECT_EQ(params.maxDistance, 200.0f);
    // A 2D buffer has no 3D parameters, so the read fails.
    EXPECT_LT(flat->GetBuffer()->Get3DParams(params), 0);
}

TEST_F(SoundManager, FixedListenerHearsASoundToItsRightOnTheRight)
{
    CNAudio& audio = StartWithTable(kTable);
    // The listener the game sets once at start-up.
    audio.SetListenerPosition(Vec3(0, 0, 0), Vec3(0, 0, 0));
    audio.SetListenerOrientation(Vec3(0, 0, 1), Vec3(0, -1, 0));
    CPSmartPointer<CNSound> placed = audio.GetSound("Upper");
    audio.SetPositionVelocity(placed, Vec3(10, 0, 0), Vec3());
    placed->Play(0, kSoundPlayLooping);

    // 4410 interleaved stereo frames, a tenth of a second at 44100; even indexes are left, odd
    // ones right.
    std::vector<int16_t> out(4410 * 2);
    m_output->Render(out.data(), 4410);
    double left = 0.0;
    double right = 0.0;
    for (size_t i = 0; i < out.size(); i += 2) {
        left += std::fabs(double(out[i]));
        right += std::fabs(double(out[i + 1]));
    }
    // The sound at x = 10 must come out on the right more than half as loud again as on the left.
    EXPECT_GT(right, 1.5 * left);
}

TEST_F(SoundManager, PrimaryFormatFollowsTheSettings)
{
    struct Case {
        int32_t bits;
        uint16_t blockAlign;
        uint32_t bytesPerSecond;
    };
    // blockAlign is channels times bytes per sample (2 × 2 = 4, 2 × 1 = 2), and bytes per second
    // is 44100 × blockAlign (176400, 88200).
    for (const Case c : {Case{16, 4, 176400}, Case{8, 2, 88200}}) {
        Config::channels = 2;
        Config::frequency = 44100;
        Config::bitrate = c.bits;
        // A local manager rather than m_audio, so each case is destroyed at the end of its pass
        // and TearDown does not see it.
        CNAudio audio;
        audio.Init(nullptr);
        ASSERT_NE(audio.GetDevice(), nullptr);
        EXPECT_EQ(audio.GetDevice()->GetPrimaryFormat().blockAlign, c.blockAlign) << c.bits;
        EXPECT_EQ(audio.GetDevice()->GetPrimaryFormat().avgBytesPerSec, c.bytesPerSecond) << c.bits;
    }
}

TEST_F(SoundManager, RefusedPrimaryFormatStillLoadsTheTable)
{
    // A bitrate of 0 makes the primary format be refused, yet the named sounds still load.
    Config::bitrate = 0;
    CNAudio& audio = StartWithTable(kTable);
    EXPECT_TRUE(audio.GetSound("tone").IsValid());
}

TEST_F(SoundManager, VolumesGoToTheSettingsAndTheSounds)
{
    Config::soundVolume = 0.5f;
    CNAudio& audio = StartWithTable(kTable);
    CPSmartPointer<CNSound> tone = audio.GetSound("tone");
    // 0.5 gives -437 hundredths of a decibel, the same law the music task uses.
    EXPECT_EQ(tone->GetBuffer()->GetVolume(), -437);
    // Setting the volume writes Config and reaches sounds that already exist.
    audio.SetSoundVolume(1.0f);
    EXPECT_EQ(Config::soundVolume, 1.0f);
    EXPECT_EQ(tone->GetBuffer()->GetVolume(), 0);
    audio.SetMusicVolume(0.25f);
    EXPECT_EQ(Config::musicVolume, 0.25f);
}

TEST_F(SoundManager, WithoutADeviceItRunsSilent)
{
    // With no shared output, Init fails both inside StartWithTable and here, and every later call
    // must simply do nothing.
    Platform::AudioOutput::SetShared(nullptr);
    CNAudio& audio = StartWithTable(kTable);
    EXPECT_LT(audio.Init(nullptr), 0);
    EXPECT_EQ(audio.GetLoader(), nullptr);
    EXPECT_FALSE(audio.CreateSound("tone.wav", false, false).IsValid());
    EXPECT_FALSE(audio.GetSound("tone").IsValid());
    audio.PlaySound("tone", false);
    audio.SetListenerPosition(Vec3(), Vec3());
}
