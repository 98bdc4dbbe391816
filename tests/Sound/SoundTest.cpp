#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Fixtures/WaveWriter.h"
#include "LoopbackAudio.h"
#include "Sound/NSound.h"
#include "Sound/NSoundCache.h"

using namespace WaveBytes;

namespace {
const std::string kTonePath = "Data\\Sounds\\tone.wav";

class SoundBuffers : public LoopbackAudio {
protected:
    void SetUp() override
    {
        LoopbackAudio::SetUp();
        m_folder.Write("Data/Sounds/tone.wav", PcmWave(1, 22050, 16, SineSamples16(22050, 1000.0f, 22050, 0.5f)));
    }
};
} // namespace

TEST(SoundVolumeLaw, SettingToHundredthsOfDecibel)
{
    struct Case {
        float volume;
        int32_t expected;
    };
    for (const Case c : {Case{1.0f, 0}, Case{0.5f, -437}, Case{0.0f, -7000}, Case{0.75f, -27}, Case{3.0f, -10000},
                        Case{3.4e38f, -10000}, Case{-3.4e38f, -10000}, Case{NAN, -10000}})
        EXPECT_EQ(VolumeSettingToHundredthsOfDb(c.volume), c.expected) << c.volume;
}

TEST_F(SoundBuffers, GlobalVolumeReachesEveryLiveSound)
{
    CNSound a(m_device.get(), kTonePath, CNSound::kMode2D);
    CNSound b(m_device.get(), kTonePath, CNSound::kMode3D);
    ASSERT_TRUE(a.IsValid());
    ASSERT_TRUE(b.IsValid());
    for (const float volume : {0.0f, 0.5f, 1.0f}) {
        CNSound::SetGlobalVolume(volume);
        EXPECT_EQ(a.GetBuffer()->GetVolume(), VolumeSettingToHundredthsOfDb(volume));
        EXPECT_EQ(b.GetBuffer()->GetVolume(), VolumeSettingToHundredthsOfDb(volume));
    }
    // A sound made later starts at the current volume.
    CNSound c(m_device.get(), kTonePath, CNSound::kMode2D);
    EXPECT_EQ(c.GetBuffer()->GetVolume(), 0);
}

TEST_F(SoundBuffers, FrequencyScales)
{
    CNSound playing(m_device.get(), kTonePath, CNSound::kMode2D);
    ASSERT_TRUE(playing.IsValid());
    EXPECT_EQ(playing.GetBaseFrequency(), 22050u);
    playing.Play(0, kSoundPlayLooping);
    EXPECT_EQ(playing.GetBuffer()->GetFrequency(), 22050u);

    CNSound::SetGlobalFrequencyScale(0.5f);
    EXPECT_EQ(playing.GetBuffer()->GetFrequency(), 11025u);
    CNSound later(m_device.get(), kTonePath, CNSound::kMode2D);
    later.Play(0, 0);
    EXPECT_EQ(later.GetBuffer()->GetFrequency(), 11025u);

    // The engine pitch ignores the global scale.
    playing.SetFrequencyScale(2.0f);
    EXPECT_EQ(playing.GetBuffer()->GetFrequency(), 44100u);
}

TEST_F(SoundBuffers, SlowMotionHalvesThePitch)
{
    CNSound tone(m_device.get(), kTonePath, CNSound::kMode2D);
    ASSERT_TRUE(tone.IsValid());
    tone.Play(0, kSoundPlayLooping);
    EXPECT_NEAR(MeasureHertz(RenderLeft(kRate / 2)), 1000.0, 20.0);
    CNSound::SetGlobalFrequencyScale(0.5f);
    RenderLeft(1024);
    EXPECT_NEAR(MeasureHertz(RenderLeft(kRate / 2)), 500.0, 20.0);
}

TEST_F(SoundBuffers, LiveListHoldsValidSoundsInCreationOrder)
{
    const size_t before = CNSound::GetLiveSounds().size();
    auto* first = new CNSound(m_device.get(), kTonePath, CNSound::kMode2D);
    CNSound missing(m_device.get(), "Data\\Sounds\\missing.wav", CNSound::kMode2D);
    CNSound noDevice(nullptr, kTonePath, CNSound::kMode2D);
    CNSound second(m_device.get(), kTonePath, CNSound::kMode3D);
    EXPECT_FALSE(missing.IsValid());
    EXPECT_FALSE(noDevice.IsValid());
    std::vector<CNSound*> live(CNSound::GetLiveSounds().begin() + before, CNSound::GetLiveSounds().end());
    EXPECT_EQ(live, (std::vector<CNSound*>{first, &second}));

    delete first;
    live.assign(CNSound::GetLiveSounds().begin() + before, CNSound::GetLiveSounds().end());
    EXPECT_EQ(live, (std::vector<CNSound*>{&second}));

    // Operations on an invalid sound do nothing.
    EXPECT_EQ(missing.Play(0, 0), 0);
    EXPECT_FALSE(missing.IsPlaying());
    EXPECT_EQ(missing.GetClassName(), "CNSound_Data\\Sounds\\missing.wav");
}

TEST_F(SoundBuffers, CacheGivesANewSoundForEveryRequest)
{
    m_folder.Write("Data/Sounds/stereo.wav", PcmWave(2, 22050, 16, std::string(400, '\0')));
    CNSoundCache cache(m_device.get());
    EXPECT_EQ(CNSoundCache::GetInstance(), &cache);
    CPSmartPointer<CNSound> a = cache.GetSound("tone.wav", true, false);
    CPSmartPointer<CNSound> b = cache.GetSound("tone.wav", true, true);
    ASSERT_TRUE(a.IsValid());
    ASSERT_TRUE(b.IsValid());
    EXPECT_NE(a.Get(), b.Get());
    Platform::Sound3DParams params;
    ASSERT_EQ(a->GetBuffer()->Get3DParams(params), 0);
    EXPECT_EQ(params.minDistance, 1.0f);
    EXPECT_EQ(params.maxDistance, 1000.0f);

    const size_t live = CNSound::GetLiveSounds().size();
    EXPECT_FALSE(cache.GetSound("missing.wav", false, false).IsValid());
    EXPECT_FALSE(cache.GetSound("stereo.wav", true, false).IsValid()) << "a stereo sound cannot be placed in 3D";
    CPSmartPointer<CNSound> stereo = cache.GetSound("stereo.wav", false, false);
    EXPECT_TRUE(stereo.IsValid());
    EXPECT_EQ(CNSound::GetLiveSounds().size(), live + 1);

    // Sounds belong to whoever asked for them.
    const std::vector<CNSound*> made = {a.Get(), b.Get(), stereo.Get()};
    a = nullptr;
    b = nullptr;
    stereo = nullptr;
    for (CNSound* sound : made)
        delete sound;
}

namespace {

// One second of a 1000 Hz tone in the given sample type, on every channel.
std::string ToneSamples(uint16_t channels, uint16_t bits, bool real)
{
    std::string out;
    for (uint32_t i = 0; i < 22050; ++i) {
        const double v = 0.5 * std::sin(2.0 * 3.14159265358979 * 1000.0 * i / 22050.0);
        for (uint16_t c = 0; c < channels; ++c) {
            if (real) {
                const float f = static_cast<float>(v);
                char bytes[4];
                std::memcpy(bytes, &f, 4);
                out.append(bytes, 4);
            } else if (bits == 8) {
                out += static_cast<char>(static_cast<uint8_t>(128 + std::lround(v * 127)));
            } else {
                out += Le16(static_cast<uint16_t>(static_cast<int16_t>(std::lround(v * 32767))));
            }
        }
    }
    return out;
}

// An extensible header: the 16 fields with tag 0xFFFE, then 22 extra bytes naming the sub-format.
std::string ExtensibleFmt(uint16_t subFormat, uint16_t channels, uint16_t bits)
{
    std::string fields = FmtFields(0xFFFE, channels, 22050, bits);
    const std::string tail("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 14);
    return fields + Le16(22) + Le16(bits) + Le32(channels == 1 ? 4 : 3) + Le16(subFormat) + tail;
}

} // namespace

// Extensible PCM passed the reader and was refused by the sound layer; float files with a 16-byte
// header were refused by the reader.
TEST_F(SoundBuffers, ExtensibleAndFloatingPointFilesPlay)
{
    struct Case {
        const char* name;
        std::string fmt;
        uint16_t channels, bits;
        bool real;
    };
    const Case cases[] = {
        {"extensible 16-bit mono", ExtensibleFmt(1, 1, 16), 1, 16, false},
        {"extensible 8-bit stereo", ExtensibleFmt(1, 2, 8), 2, 8, false},
        {"float with a 16-byte header", FmtFields(3, 1, 22050, 32), 1, 32, true},
        {"extensible float stereo", ExtensibleFmt(3, 2, 32), 2, 32, true},
    };
    for (const Case& c : cases) {
        m_folder.Write("Data/Sounds/kind.wav",
                       Riff(Chunk("fmt ", c.fmt) + Chunk("data", ToneSamples(c.channels, c.bits, c.real))));
        CNSound sound(m_device.get(), "Data\\Sounds\\kind.wav", CNSound::kMode2D);
        ASSERT_TRUE(sound.IsValid()) << c.name;
        sound.Play(0, 0);
        EXPECT_NEAR(MeasureHertz(RenderLeft(22050)), 1000.0, 20.0) << c.name;
        sound.Stop();
    }
    // An extensible header naming no known sub-format is not played.
    std::string unknown = ExtensibleFmt(1, 1, 16);
    unknown.back() = 0;
    m_folder.Write("Data/Sounds/kind.wav", Riff(Chunk("fmt ", unknown) + Chunk("data", ToneSamples(1, 16, false))));
    EXPECT_FALSE(CNSound(m_device.get(), "Data\\Sounds\\kind.wav", CNSound::kMode2D).IsValid());
}
