// Sounds.dat: the named sounds, made from the sample sounds on a loopback output.
#include <memory>

#include "FuzzTarget.h"
#include "Platform/Audio.h"
#include "Sound/NAudio.h"

const FuzzLimits kFuzzLimits{};

void FuzzSetUp()
{
    Fuzz::CopySample("Data/Sounds");
    Platform::AudioOutput::SetShared(Platform::AudioOutput::OpenLoopback(22050));
}

void FuzzOne(const uint8_t* data, size_t size)
{
    Fuzz::WriteFile("Data/Sounds/Sounds.dat", data, size);
    CNAudio audio;
    audio.Init(nullptr);
    for (const auto& [name, sound] : audio.GetNamedSounds())
        audio.PlaySound(name, false);
    audio.ReleaseNamedSounds();
}
