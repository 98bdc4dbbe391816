#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <tuple>

#include "Formats/WaveWriter.h"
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
    CPSmartPointer<CNSound> placed = cache.GetSound("stereo.wav", true, false);
    EXPECT_TRUE(placed.IsValid()) << "a stereo sound is mixed down to be placed in 3D";
    CPSmartPointer<CNSound> stereo = cache.GetSound("stereo.wav", false, false);
    EXPECT_TRUE(stereo.IsValid());
    EXPECT_EQ(CNSound::GetLiveSounds().size(), live + 2);

    // Sounds belong to whoever asked for them.
    const std::vector<CNSound*> made = {a.Get(), b.Get(), placed.Get(), stereo.Get()};
    a = nullptr;
    b = nullptr;
    placed = nullptr;
    stereo = nullptr;
    for (CNSound* sound : made)
        delete sound;
}

namespace {

// One second of a 1000 Hz tone (at half the full scale unless told), in the given sample type, on
// the channels whose bits are set in `carrying` (the others silent).
std::string ToneSamples(uint16_t channels, uint16_t bits, bool real, uint32_t carrying = ~0u, double amplitude = 0.5)
{
    std::string out;
    for (uint32_t i = 0; i < 22050; ++i) {
        const double tone = amplitude * std::sin(2.0 * 3.14159265358979 * 1000.0 * i / 22050.0);
        for (uint16_t c = 0; c < channels; ++c) {
            const double v = (carrying >> c) & 1u ? tone : 0.0;
            if (real && bits == 64) {
                out.append(reinterpret_cast<const char*>(&v), 8);
            } else if (real) {
                const float f = static_cast<float>(v);
                out.append(reinterpret_cast<const char*>(&f), 4);
            } else if (bits == 8) {
                out += static_cast<char>(static_cast<uint8_t>(128 + std::lround(v * 127)));
            } else {
                // Left-justified in its bytes, as the format stores integers of any width.
                const auto full = static_cast<uint32_t>(static_cast<int32_t>(std::lround(v * 2147483647.0)));
                out += (Le32(full)).substr(4 - bits / 8);
            }
        }
    }
    return out;
}

// An extensible header: the 16 fields with tag 0xFFFE, then 22 extra bytes naming the valid bits,
// the speakers of the channels and the sub-format.
std::string ExtensibleFmt(uint16_t subFormat, uint16_t channels, uint16_t bits, uint32_t speakers = 0,
                          uint16_t validBits = 0)
{
    std::string fields = FmtFields(0xFFFE, channels, 22050, bits);
    const std::string tail("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 14);
    const uint32_t mask = speakers ? speakers : channels == 1 ? 4 : 3;
    return fields + Le16(22) + Le16(validBits ? validBits : bits) + Le32(mask) + Le16(subFormat) + tail;
}

// The root mean square of each side of the next frames, over full scale.
std::pair<double, double> SideLevels(Platform::AudioOutput& output, uint32_t frames)
{
    std::vector<int16_t> out(frames * 2u);
    output.Render(out.data(), frames);
    double left = 0.0, right = 0.0;
    for (uint32_t i = 0; i < frames; ++i) {
        left += double(out[2 * i]) * out[2 * i];
        right += double(out[2 * i + 1]) * out[2 * i + 1];
    }
    return {std::sqrt(left / frames) / 32768.0, std::sqrt(right / frames) / 32768.0};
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

// Every integer and floating-point layout the WAVE reader takes plays, converted for the mixer:
// 24 and 32-bit integers, 64-bit floats, more than two channels (mixed down by the side of their
// speakers, a side's level the average of its channels). Each plays as loud, on each side, as a
// 16-bit file the mixer takes as it is, holding what the conversion should make.
TEST_F(SoundBuffers, EveryPcmLayoutTheReaderTakesPlays)
{
    constexpr uint32_t kFrontLeft = 0x1, kFrontRight = 0x2, kBackLeft = 0x10, kBackRight = 0x20;
    const std::string mono = PcmWave(1, 22050, 16, ToneSamples(1, 16, false));
    const std::string both = PcmWave(2, 22050, 16, ToneSamples(2, 16, false));
    const std::string leftOnly = PcmWave(2, 22050, 16, ToneSamples(2, 16, false, 0x1));
    const std::string rightOnly = PcmWave(2, 22050, 16, ToneSamples(2, 16, false, 0x2));
    struct Case {
        const char* name;
        std::string fmt;
        std::string samples;
        std::string reference;
    };
    const Case cases[] = {
        {"24-bit mono", FmtFields(1, 1, 22050, 24), ToneSamples(1, 24, false), mono},
        {"32-bit integer stereo", FmtFields(1, 2, 22050, 32), ToneSamples(2, 32, false), both},
        {"64-bit float mono", FmtFields(3, 1, 22050, 64), ToneSamples(1, 64, true), mono},
        {"64-bit float stereo, the tone on the right", FmtFields(3, 2, 22050, 64), ToneSamples(2, 64, true, 0x2),
         rightOnly},
        // Front left, front right, back left, back right; the tone on both left speakers.
        {"four channels of 24 bits in 32", ExtensibleFmt(1, 4, 32, kFrontLeft | kFrontRight | kBackLeft | kBackRight, 24),
         ToneSamples(4, 32, false, 0x5), leftOnly},
        // Front left, front right, centre, low frequency, back left, back right: the tone on the
        // front left alone is a quarter of the left side's four channels (the centre ones count on
        // both sides).
        {"5.1 of 16 bits, the tone front left", FmtFields(1, 6, 22050, 16), ToneSamples(6, 16, false, 0x1),
         PcmWave(2, 22050, 16, ToneSamples(2, 16, false, 0x1, 0.125))},
    };
    const auto levels = [this](const std::string& file) {
        m_folder.Write("Data/Sounds/kind.wav", file);
        CNSound sound(m_device.get(), "Data\\Sounds\\kind.wav", CNSound::kMode2D);
        EXPECT_TRUE(sound.IsValid());
        sound.Play(0, 0);
        const auto heard = SideLevels(*m_output, 11025);
        const double hertz = MeasureHertz(RenderLeft(11025));
        sound.Stop();
        RenderLeft(4096);  // the stopped sound fades out before the next is measured
        return std::make_tuple(heard.first, heard.second, hertz);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto [left, right, hertz] = levels(Riff(Chunk("fmt ", c.fmt) + Chunk("data", c.samples)));
        const auto [wantLeft, wantRight, wantHertz] = levels(c.reference);
        EXPECT_GT(std::max(wantLeft, wantRight), 0.05) << "the reference is heard";
        EXPECT_NEAR(left, wantLeft, 0.005);
        EXPECT_NEAR(right, wantRight, 0.005);
        if (wantLeft > 0.05) {
            EXPECT_NEAR(hertz, wantHertz, 20.0);
        }
    }
}

// Only one channel can be placed in space: a stereo file of 24-bit samples made a 3D sound is
// mixed down to mono, and placed to the listener's right it plays on the right.
TEST_F(SoundBuffers, ThreeDimensionalSoundOfManyChannelsIsPlacedAsOne)
{
    m_folder.Write("Data/Sounds/wide.wav",
                   Riff(Chunk("fmt ", FmtFields(1, 2, 22050, 24)) + Chunk("data", ToneSamples(2, 24, false, 0x1))));
    CNSound sound(m_device.get(), "Data\\Sounds\\wide.wav", CNSound::kMode3D);
    ASSERT_TRUE(sound.IsValid());
    Platform::Sound3DParams params;
    ASSERT_EQ(sound.GetBuffer()->Get3DParams(params), 0);
    params.position = {5.0f, 0.0f, 0.0f};
    ASSERT_EQ(sound.GetBuffer()->Set3DParams(params), 0);
    sound.Play(0, 0);
    const auto [left, right] = SideLevels(*m_output, 11025);
    EXPECT_GT(right, 0.01) << "the tone, though only on the file's left channel, is heard";
    EXPECT_GT(right, 2.0 * left);
    EXPECT_EQ(sound.GetBuffer()->GetPlayPosition() % 6, 0u) << "positions count whole stored frames";
}

// A compressed file is refused, and the refusal names the format; a file the reader refuses
// gives the reader's reason.
TEST_F(SoundBuffers, RefusedFilesSayWhyOnStderr)
{
    m_folder.Write("Data/Sounds/mulaw.wav",
                   Riff(Chunk("fmt ", FmtFields(7, 1, 8000, 8) + Le16(0)) + Chunk("data", std::string(800, '\x7F'))));
    m_folder.Write("Data/Sounds/nodata.wav", Riff(Chunk("fmt ", FmtFields(1, 1, 8000, 8))));
    const struct {
        const char* file;
        const char* said;
    } cases[] = {
        {"mulaw.wav", "Data/Sounds/mulaw.wav does not load: mu-law (format tag 7) is compressed"},
        {"nodata.wav", "Data/Sounds/nodata.wav does not load: no \"data\" chunk; the sound stays silent"},
    };
    for (const auto& c : cases) {
        testing::internal::CaptureStderr();
        CNSound sound(m_device.get(), std::string("Data\\Sounds\\") + c.file, CNSound::kMode2D);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(sound.IsValid()) << c.file;
        EXPECT_NE(said.find(c.said), std::string::npos) << said;
    }
}

