// WAVE files: the reader, then a sound made from the file on a loopback output, as the sound
// cache makes them.
#include <memory>

#include "FuzzTarget.h"
#include "Platform/Audio.h"
#include "Sound/NSound.h"
#include "Sound/NWaveFile.h"

// Writes each input as a WAVE file and opens it with the reader; a refused file or sound buffer
// must give a reason. It then reads the samples in pieces of up to 4096 bytes, checks that their
// total matches the size the reader reports and stays within the input's size, and plays the file
// as a 2D and a 3D sound on the device made once in FuzzSetUp over a loopback output.
const FuzzLimits kFuzzLimits{.maxInput = 256 * 1024};

namespace {
std::unique_ptr<Platform::SoundDevice> g_device;
}

void FuzzSetUp()
{
    auto output = Platform::AudioOutput::OpenLoopback(22050);
    if (!output || Platform::SoundDevice::Create(output, g_device) < 0)
        Fuzz::Fail("no loopback output");
    Platform::AudioOutput::SetShared(output);
}

void FuzzOne(const uint8_t* data, size_t size)
{
    Fuzz::WriteFile("Data/Sounds/fuzz.wav", data, size);
    CNWaveFile wave;
    if (wave.Open("Data\\Sounds\\fuzz.wav", nullptr, CNWaveFile::kModeRead) < 0) {
        if (wave.GetError().empty())
            Fuzz::Fail("a refused file does not say why");
        return;
    }
    std::unique_ptr<Platform::SoundBuffer> buffer;
    std::string why;
    if (g_device->CreateBuffer(wave.GetFormat(), wave.GetSize(), false, buffer, &why) < 0 && why.empty())
        Fuzz::Fail("a refused sound does not say why");
    // The buffer only tests the format and size; it is dropped before reading.
    buffer.reset();
    if (wave.GetSize() > size)
        Fuzz::Fail("more sample bytes than the file holds");
    std::vector<uint8_t> samples(4096);
    uint32_t got = 0;
    size_t total = 0;
    // Stops on a read error or an empty read.
    while (wave.Read(samples.data(), static_cast<uint32_t>(samples.size()), &got) >= 0 && got > 0)
        total += got;
    if (total != wave.GetSize())
        Fuzz::Fail("read a different count of sample bytes than the size given");
    for (int mode : {CNSound::kMode2D, CNSound::kMode3D}) {
        CNSound sound(g_device.get(), "Data\\Sounds\\fuzz.wav", mode);
        sound.Play(0, 0);
        sound.Stop();
    }
}
