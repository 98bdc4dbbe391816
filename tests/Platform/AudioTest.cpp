/*
 * Checks the sound layer by mixing into a loopback output instead of a real device, so each test
 * can measure the exact stereo samples the mixer wrote. The fixture opens that output at 44100 Hz
 * with a SoundDevice on it for every test. MakeTone fills a mono 16-bit buffer through Lock and
 * Unlock, and Render pulls a block of frames and reduces it to per-channel RMS levels. Tests steer
 * sounds with Play, Stop, 3D parameters and the listener between renders and compare the levels.
 * The last tests cover refusal reasons, closing the shared output, the primary format and
 * volume-to-gain conversion.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Formats/WaveWriter.h"
#include "Platform/Audio.h"

using namespace Platform;

namespace {

// Sample rate of every loopback output here: one second of tone is kRate frames, so 4410 frames is
// a tenth of a second.
constexpr uint32_t kRate = 44100;

// Builds a PCM format whose derived fields agree with channels, rate and bit depth; Pcm(2, 22050,
// 16) gets blockAlign 2 * 16 / 8 = 4 bytes and avgBytesPerSec 22050 * 4 = 88200.
WaveFormat Pcm(uint16_t channels, uint32_t rate, uint16_t bits)
{
    WaveFormat f;
    f.formatTag = kWaveFormatPcm;
    f.channels = channels;
    f.samplesPerSec = rate;
    f.blockAlign = static_cast<uint16_t>(channels * bits / 8);
    f.avgBytesPerSec = rate * f.blockAlign;
    f.bitsPerSample = bits;
    return f;
}

// Root-mean-square level of each output channel over one rendered block, in 16-bit sample units.
struct Levels {
    double left = 0.0;
    double right = 0.0;
};

// Renders through a loopback device, so every test hears exactly what the mixer made.
class AudioLoopback : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_output = AudioOutput::OpenLoopback(kRate);
        // An ASSERT failing in SetUp ends the test before its body runs, so tests may use m_output
        // and m_device without checking them.
        ASSERT_TRUE(m_output) << "the loopback device is not available";
        ASSERT_EQ(SoundDevice::Create(m_output, m_device), kResultOk);
    }
    void TearDown() override
    {
        // The device is released before the fixture drops its reference to the output the device
        // was created on.
        m_device.reset();
        m_output.reset();
    }

    // Makes a one-channel 16-bit buffer holding a half-amplitude sine, frames samples long at 2
    // bytes each, and copies the samples in between Lock and Unlock. EXPECT stands in for ASSERT
    // because gtest's ASSERT macros only compile in functions returning void; on failure the
    // pointer comes back null and callers check it.
    std::unique_ptr<SoundBuffer> MakeTone(float hertz, uint32_t frames, bool is3D, uint32_t rate = kRate)
    {
        const std::string samples = WaveBytes::SineSamples16(rate, hertz, frames, 0.5f);
        const WaveFormat format = Pcm(1, rate, 16);
        std::unique_ptr<SoundBuffer> buffer;
        EXPECT_EQ(m_device->CreateBuffer(&format, static_cast<uint32_t>(samples.size()), is3D, buffer), kResultOk);
        if (buffer) {
            std::memcpy(buffer->Lock(), samples.data(), samples.size());
            EXPECT_EQ(buffer->Unlock(), kResultOk);
        }
        return buffer;
    }

    Levels Render(uint32_t frames)
    {
        // Interleaved stereo: frame i has its left sample at 2 * i and its right at 2 * i + 1.
        std::vector<int16_t> out(frames * 2u);
        m_output->Render(out.data(), frames);
        Levels levels;
        for (uint32_t i = 0; i < frames; ++i) {
            levels.left += double(out[2 * i]) * out[2 * i];
            levels.right += double(out[2 * i + 1]) * out[2 * i + 1];
        }
        // Mean of the squares, then the root; a constant 1000 on a channel gives a level of 1000.
        levels.left = std::sqrt(levels.left / frames);
        levels.right = std::sqrt(levels.right / frames);
        return levels;
    }

    std::shared_ptr<AudioOutput> m_output;
    std::unique_ptr<SoundDevice> m_device;
};

} // namespace

TEST_F(AudioLoopback, SoundToTheListenersSidePlaysOnThatSide)
{
    // The game's fixed listener: at the origin, top +z, facing -y; its right is then +x.
    ListenerParams listener;
    listener.top = {0.0f, 0.0f, 1.0f};
    listener.front = {0.0f, -1.0f, 0.0f};
    ASSERT_EQ(m_device->SetListener(listener), kResultOk);

    struct Case {
        float x;
        bool louderRight;
    };
    // Each iteration declares its own sound, destroyed when the iteration ends, so the second case
    // is not mixed with the first one's tone.
    for (const Case c : {Case{5.0f, true}, Case{-5.0f, false}}) {
        auto sound = MakeTone(440.0f, kRate, true);
        ASSERT_TRUE(sound);
        Sound3DParams params;
        ASSERT_EQ(sound->Get3DParams(params), kResultOk);
        params.position = {c.x, 0.0f, 0.0f};
        ASSERT_EQ(sound->Set3DParams(params), kResultOk);
        sound->Play(false);
        const Levels levels = Render(4410);
        // The pair must be clearly audible before the balance is judged; the louder side must then
        // exceed 1.5 times the other.
        EXPECT_GT(levels.left + levels.right, 100.0);
        if (c.louderRight)
            EXPECT_GT(levels.right, 1.5 * levels.left) << "x = " << c.x;
        else
            EXPECT_GT(levels.left, 1.5 * levels.right) << "x = " << c.x;
    }
}

TEST_F(AudioLoopback, ZeroMinimumDistanceStillHearsDistance)
{
    auto sound = MakeTone(440.0f, kRate, true);
    ASSERT_TRUE(sound);
    Sound3DParams params;
    sound->Get3DParams(params);
    // A minimum distance of 0 must still let level fall with distance rather than silence the
    // sound; looping keeps it sounding through every render.
    params.minDistance = 0.0f;
    params.maxDistance = 200.0f;
    sound->Play(true);

    params.position = {0.0f, 0.0f, 2.0f};
    sound->Set3DParams(params);
    // The first 1024 frames after each move are discarded, so the measured block holds only the
    // level at the new position.
    Render(1024);
    const Levels near = Render(4410);
    params.position = {0.0f, 0.0f, 40.0f};
    sound->Set3DParams(params);
    Render(1024);
    const Levels far = Render(4410);
    EXPECT_GT(far.left + far.right, 10.0) << "a minimum distance of 0 must not silence the sound";
    EXPECT_GT(near.left + near.right, 4.0 * (far.left + far.right));
}

TEST_F(AudioLoopback, TwoDimensionalSoundIgnoresTheListener)
{
    ListenerParams listener;
    // A listener this far along x would weaken or pan a positioned sound; a 2D buffer must ignore
    // it.
    listener.position = {1000.0f, 0.0f, 0.0f};
    ASSERT_EQ(m_device->SetListener(listener), kResultOk);
    auto sound = MakeTone(440.0f, kRate, false);
    ASSERT_TRUE(sound);
    Sound3DParams params;
    // A buffer made without 3D support has no 3D parameters, so the call gives a negative result.
    EXPECT_LT(sound->Get3DParams(params), 0);
    sound->Play(false);
    const Levels levels = Render(4410);
    EXPECT_GT(levels.left, 1000.0);
    // Equal within 5%: no panning is applied.
    EXPECT_NEAR(levels.left, levels.right, levels.left * 0.05);
}

TEST_F(AudioLoopback, StopPausesAndPlayResumes)
{
    auto sound = MakeTone(440.0f, kRate, false);
    ASSERT_TRUE(sound);
    sound->Play(false);
    Render(4410);
    EXPECT_EQ(sound->GetStatus(), SoundBuffer::kStatusPlaying);
    sound->Stop();
    // Read right after Stop; the position must then stay fixed through the later renders.
    const uint32_t stoppedAt = sound->GetPlayPosition();
    EXPECT_GT(stoppedAt, 0u);
    EXPECT_EQ(sound->GetStatus(), 0u);
    Render(441);  // the mixer fades a stopped voice out over a few samples
    const Levels silent = Render(4410);
    EXPECT_LT(silent.left, 1.0);
    EXPECT_EQ(sound->GetPlayPosition(), stoppedAt);

    // Play after Stop resumes from the stopped position, not from the start.
    sound->Play(false);
    Render(441);
    EXPECT_GT(sound->GetPlayPosition(), stoppedAt);

    // Rewinding a playing sound jumps back and keeps it playing.
    ASSERT_EQ(sound->SetPlayPosition(0), kResultOk);
    EXPECT_EQ(sound->GetStatus(), SoundBuffer::kStatusPlaying);
    EXPECT_LT(sound->GetPlayPosition(), stoppedAt);
}

TEST_F(AudioLoopback, FinishedOneShotPlaysAgainFromTheStart)
{
    // 2205 frames is 0.05 s; the 8820-frame render lasts four times that, so the one-shot ends and
    // its status drops to 0.
    auto sound = MakeTone(440.0f, 2205, false);
    ASSERT_TRUE(sound);
    sound->Play(false);
    Render(8820);
    EXPECT_EQ(sound->GetStatus(), 0u);

    sound->Play(false);
    EXPECT_EQ(sound->GetStatus(), SoundBuffer::kStatusPlaying);
    const Levels again = Render(441);
    EXPECT_GT(again.left, 1000.0);
    // Restarted from the beginning: the bound 441 * 2 = 882 allows two bytes per mono 16-bit frame
    // rendered.
    EXPECT_LE(sound->GetPlayPosition(), 441u * 2u);

    // Play on a playing sound does not restart it; it only takes the looping flag.
    Render(441);
    const uint32_t before = sound->GetPlayPosition();
    sound->Play(true);
    // The position may only have moved forward, never back to zero, and the status gains the
    // looping flag alongside playing.
    EXPECT_GE(sound->GetPlayPosition(), before);
    EXPECT_EQ(sound->GetStatus(), SoundBuffer::kStatusPlaying | SoundBuffer::kStatusLooping);
}

TEST_F(AudioLoopback, OutOfRangeVolumeAndFrequencyKeepTheOldValue)
{
    // Made at 22050 Hz so a frequency of 0 can be seen returning to the buffer's own rate.
    auto sound = MakeTone(440.0f, 2205, false, 22050);
    ASSERT_TRUE(sound);
    struct Case {
        int32_t volume;
        int32_t result;
        int32_t kept;
    };
    // Accepted volumes run from -10000 to 0; 1 and -10001 are refused, leaving -437 from the first
    // case in place.
    for (const Case c : {Case{-437, kResultOk, -437}, Case{1, kResultInvalidArgument, -437},
                         Case{-10001, kResultInvalidArgument, -437}, Case{-10000, kResultOk, -10000}}) {
        EXPECT_EQ(sound->SetVolume(c.volume), c.result) << c.volume;
        EXPECT_EQ(sound->GetVolume(), c.kept) << c.volume;
    }
    struct FrequencyCase {
        uint32_t hz;
        int32_t result;
        uint32_t kept;
    };
    // 11025 is taken; 99 and 200001 are refused and keep 11025; 0 is taken and restores the
    // buffer's own 22050.
    for (const FrequencyCase c :
         {FrequencyCase{11025, kResultOk, 11025}, FrequencyCase{99, kResultInvalidArgument, 11025},
          FrequencyCase{200001, kResultInvalidArgument, 11025}, FrequencyCase{0, kResultOk, 22050}}) {
        EXPECT_EQ(sound->SetFrequency(c.hz), c.result) << c.hz;
        EXPECT_EQ(sound->GetFrequency(), c.kept) << c.hz;
    }
}

// Compressed formats are refused, as the sound layer the game was written against refused them,
// and every refusal says why.
TEST_F(AudioLoopback, RejectsBuffersItCannotPlayAndSaysWhy)
{
    struct Case {
        const char* name;
        WaveFormat format;
        uint32_t bytes;
        const char* reason;
    };
    // Starts from a valid mono PCM format and changes only the tag, so the tag alone decides the
    // refusal.
    const auto tagged = [](uint16_t tag, uint16_t bits) {
        WaveFormat f = Pcm(1, 22050, bits);
        f.formatTag = tag;
        return f;
    };
    // Two channels of 16-bit samples need 4-byte blocks, so 3 makes the format inconsistent.
    WaveFormat badAlign = Pcm(2, 22050, 16);
    badAlign.blockAlign = 3;
    WaveFormat unknownExtensible = tagged(kWaveFormatExtensible, 16);
    unknownExtensible.extra.assign(22, 0);
    const Case cases[] = {
        {"ADPCM", tagged(2, 4), 4000, "Microsoft ADPCM (format tag 2) is compressed"},
        {"mu-law", tagged(7, 8), 4000, "mu-law (format tag 7) is compressed"},
        {"an unknown tag", tagged(0x1234, 16), 4000, "format tag 4660 is compressed or unknown"},
        {"extensible naming nothing known", unknownExtensible, 4000, "names no known sample format"},
        {"48-bit integers", Pcm(1, 22050, 48), 4000, "48-bit PCM"},
        {"16-bit floats", tagged(kWaveFormatIeeeFloat, 16), 4000, "16-bit floating-point"},
        {"no channels", Pcm(0, 22050, 16), 4000, "no channels"},
        {"block alignment", badAlign, 4000, "a block of 3 bytes does not hold 2 channels of 16-bit samples"},
        {"rate", Pcm(1, 50, 16), 4000, "a rate of 50 samples a second"},
        {"too small", Pcm(1, 22050, 16), 2, "a buffer of 2 bytes"},
    };
    // Each refusal must give a negative result, leave the out pointer empty and put the expected
    // phrase somewhere in the reason.
    for (const Case& c : cases) {
        std::unique_ptr<SoundBuffer> buffer;
        std::string why;
        EXPECT_LT(m_device->CreateBuffer(&c.format, c.bytes, false, buffer, &why), 0) << c.name;
        EXPECT_FALSE(buffer) << c.name;
        EXPECT_NE(why.find(c.reason), std::string::npos) << c.name << ": " << why;
    }
    std::unique_ptr<SoundBuffer> buffer;
    EXPECT_EQ(m_device->CreateBuffer(nullptr, 4000, false, buffer), kResultInvalidArgument);
}

// At the program's end the shared output closes though a buffer still holds it, so the audio
// library finds no device open at exit. A buffer freed afterwards leaves the library alone: its
// names may belong to the next output's sounds by then.
TEST_F(AudioLoopback, ABufferOfAClosedOutputLeavesTheNextOutputsSoundsAlone)
{
    // Makes the fixture's output the shared one, so CloseShared below closes it while the held
    // buffer is still alive.
    AudioOutput::SetShared(m_output);
    std::unique_ptr<SoundBuffer> held = MakeTone(440.0f, kRate / 10, false);
    ASSERT_TRUE(held);
    AudioOutput::CloseShared();
    EXPECT_FALSE(m_output->IsOpen());

    auto next = AudioOutput::OpenLoopback(kRate);
    ASSERT_TRUE(next);
    std::unique_ptr<SoundDevice> device;
    ASSERT_EQ(SoundDevice::Create(next, device), kResultOk);
    const std::string samples = WaveBytes::SineSamples16(kRate, 440.0f, kRate, 0.5f);
    const WaveFormat format = Pcm(1, kRate, 16);
    std::unique_ptr<SoundBuffer> tone;
    ASSERT_EQ(device->CreateBuffer(&format, static_cast<uint32_t>(samples.size()), false, tone), kResultOk);
    std::memcpy(tone->Lock(), samples.data(), samples.size());
    ASSERT_EQ(tone->Unlock(), kResultOk);
    ASSERT_EQ(tone->Play(false), kResultOk);
    // The old buffer is released only now, while the new tone plays; that release must not stop
    // the new output's sound.
    held.reset();
    std::vector<int16_t> out(2u * 2048u);
    next->Render(out.data(), 2048);
    EXPECT_TRUE(std::any_of(out.begin(), out.end(), [](int16_t v) { return v > 1000; })) << "the next output's tone plays on";
    tone.reset();
    device.reset();
    AudioOutput::CloseShared();  // the next Shared opens the default device, as before the test
}

TEST(AudioPrimaryFormat, AcceptsOnlyAConsistentPcmFormat)
{
    auto output = AudioOutput::OpenLoopback(kRate);
    ASSERT_TRUE(output);
    std::unique_ptr<SoundDevice> device;
    ASSERT_EQ(SoundDevice::Create(output, device), kResultOk);
    EXPECT_EQ(device->SetPrimaryFormat(Pcm(2, 44100, 16)), kResultOk);
    WaveFormat zeroBits = Pcm(2, 22050, 0);
    // Zero bits per sample is refused and the earlier 16-bit format stays.
    EXPECT_EQ(device->SetPrimaryFormat(zeroBits), kResultUnsupportedFormat);
    EXPECT_EQ(device->GetPrimaryFormat().bitsPerSample, 16);

    std::unique_ptr<SoundDevice> none;
    // With no output no device is made, and the out pointer stays empty.
    EXPECT_EQ(SoundDevice::Create(nullptr, none), kResultNoDevice);
    EXPECT_FALSE(none);
}

TEST(AudioVolume, HundredthsOfDecibelToGain)
{
    // Volumes are hundredths of a decibel: -2000 is -20 dB, giving 10^(-20 / 20) = 0.1, and -600
    // is -6 dB, giving about 0.501187.
    EXPECT_FLOAT_EQ(VolumeToGain(0), 1.0f);
    EXPECT_NEAR(VolumeToGain(-2000), 0.1f, 1e-6);
    EXPECT_NEAR(VolumeToGain(-600), 0.501187f, 1e-5);
}
