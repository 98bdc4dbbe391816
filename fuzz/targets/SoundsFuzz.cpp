// Sounds.dat: the named sounds, made from the sample sounds on a loopback output.
#include <memory>
#include <set>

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
    std::set<CNSound*> sounds;
    for (const auto& [name, sound] : audio.GetNamedSounds()) {
        audio.PlaySound(name, false);
        if (sound.IsValid())
            sounds.insert(sound.Get());
    }
    // The emptied table's sounds belong to nobody (the game lets them go at exit): freed here, or
    // every input would leave its sounds playing on the loopback output, which never mixes.
    audio.ReleaseNamedSounds();
    for (CNSound* sound : sounds)
        delete sound;
}
