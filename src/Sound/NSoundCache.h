#pragma once
#include <string>

#include "Core/PSmartPointer.h"
#include "Sound/NSound.h"

// Makes sounds from the WAVE files of Data\Sounds. It keeps none: every request loads a new
// buffer, so two requests for one file give two sounds that can play at the same time.
class CNSoundCache {
public:
    explicit CNSoundCache(Platform::SoundDevice* device);
    virtual ~CNSoundCache();
    static CNSoundCache* GetInstance();

    // file is relative to Data\Sounds. None when the file cannot be loaded. 3D sounds start
    // with the distances 1 and 1000. forceNew changes nothing: every sound is new.
    CPSmartPointer<CNSound> GetSound(const std::string& file, bool is3D, bool forceNew);
    // Holds no sounds, so there is nothing to stop.
    void StopAll() {}

private:
    Platform::SoundDevice* m_device;
};
