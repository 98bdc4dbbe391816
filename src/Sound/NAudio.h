#pragma once
#include <memory>
#include <string>
#include <unordered_map>

#include "Core/PSmartPointer.h"
#include "Platform/Audio.h"
#include "Platform/Math.h"
#include "Sound/NSound.h"
#include "Sound/NSoundCache.h"

// The sound manager: the sound device, its primary format and listener, the sound loader, the
// named sounds of Data\Sounds\Sounds.dat and the two volume settings.
class CNAudio {
public:
    using NamedSounds = std::unordered_map<std::string, CPSmartPointer<CNSound>>;

    CNAudio();
    virtual ~CNAudio();
    static CNAudio* GetInstance();

    // Volumes, device, loader, primary format, listener, then Sounds.dat. With no device the
    // game runs silent: no loader, every request for a sound gives none.
    int32_t Init(void* window);

    CPSmartPointer<CNSound> CreateSound(const std::string& file, bool is3D, bool forceNew);
    // The named sound, or none; a name not in the table gets an empty entry.
    CPSmartPointer<CNSound> GetSound(const std::string& name);
    // Plays a named sound; a one-shot that is playing starts again from the beginning. A missing
    // name, or one whose file could not be loaded, does nothing.
    void PlaySound(const std::string& name, bool loop);

    void SetListenerPosition(const Vec3& position, const Vec3& velocity);
    void SetListenerOrientation(const Vec3& top, const Vec3& front);
    // For 3D sounds only; a 2D sound or none is left as it is.
    void SetPositionVelocity(const CPSmartPointer<CNSound>& sound, const Vec3& position, const Vec3& velocity);
    void SetMinMaxDistance(const CPSmartPointer<CNSound>& sound, float minDistance, float maxDistance);

    // Store into the settings and apply: to every live sound, and to the music.
    void SetSoundVolume(float volume);
    void SetMusicVolume(float volume);

    const NamedSounds& GetNamedSounds() const { return m_namedSounds; }
    // Shutdown: every entry freed (the table is their only holder), the table emptied.
    void ReleaseNamedSounds();
    CNSoundCache* GetLoader() const { return m_loader.get(); }
    Platform::SoundDevice* GetDevice() const { return m_device.get(); }

private:
    void LoadSoundTable();
    void StoreNamedSound(const std::string& name, const CPSmartPointer<CNSound>& sound);

    void* m_window = nullptr;
    std::unique_ptr<Platform::SoundDevice> m_device;
    std::unique_ptr<CNSoundCache> m_loader;
    Platform::ListenerParams m_listener;
    NamedSounds m_namedSounds;
};
