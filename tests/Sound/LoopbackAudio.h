#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "Fixtures/TempDir.h"
#include "Platform/Audio.h"
#include "Sound/NSound.h"

// A data folder and a loopback output installed as the game's output, so sounds are built for
// real and what they play can be rendered and measured. The sound globals are put back after.
class LoopbackAudio : public ::testing::Test {
protected:
    static constexpr uint32_t kRate = 44100;

    void SetUp() override
    {
        m_output = Platform::AudioOutput::OpenLoopback(kRate);
        ASSERT_TRUE(m_output) << "the loopback device is not available";
        Platform::AudioOutput::SetShared(m_output);
        ASSERT_EQ(Platform::SoundDevice::Create(m_output, m_device), 0);
        CNSound::SetGlobalVolume(1.0f);
        CNSound::SetGlobalFrequencyScale(1.0f);
    }

    void TearDown() override
    {
        CNSound::SetGlobalVolume(0.0f);
        CNSound::SetGlobalFrequencyScale(1.0f);
        m_device.reset();
        Platform::AudioOutput::SetShared(nullptr);
        m_output.reset();
    }

    // Left-channel samples of the next frames.
    std::vector<int16_t> RenderLeft(uint32_t frames)
    {
        std::vector<int16_t> out(frames * 2u);
        m_output->Render(out.data(), frames);
        std::vector<int16_t> left(frames);
        for (uint32_t i = 0; i < frames; ++i)
            left[i] = out[2 * i];
        return left;
    }

    // The pitch of a pure tone, from its zero crossings.
    static double MeasureHertz(const std::vector<int16_t>& samples)
    {
        int crossings = 0;
        for (size_t i = 1; i < samples.size(); ++i)
            crossings += (samples[i - 1] < 0) != (samples[i] < 0) ? 1 : 0;
        return crossings / 2.0 / (double(samples.size()) / kRate);
    }

    TempDataFolder m_folder;
    std::shared_ptr<Platform::AudioOutput> m_output;
    std::unique_ptr<Platform::SoundDevice> m_device;
};
