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
    for (const auto& entry : audio.GetNamedSounds())
        audio.PlaySound(entry.first, false);
    // Releasing the table frees its sounds; left playing on the loopback output, which never
    // mixes, every input's sounds would pile up.
    audio.ReleaseNamedSounds();
}
