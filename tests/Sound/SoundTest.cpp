#include <gtest/gtest.h>

#include <algorithm>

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
    for (const Case c : {Case{1.0f, 0}, Case{0.5f, -437}, Case{0.0f, -7000}, Case{0.75f, -27}})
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
