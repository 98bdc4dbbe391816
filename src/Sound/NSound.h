#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Core/IPMMObject.h"
#include "Platform/Audio.h"
#include "Sound/NWaveFile.h"

// Play flag: repeat until stopped.
constexpr uint32_t kSoundPlayLooping = 1;

// The buffer volume, in hundredths of a decibel, of a 0..1 volume setting: -7000 x (1 - v)^4,
// truncated toward zero (1 gives 0, 0.5 gives -437, 0 gives -7000).
// Settings beyond the law's range (and NaN) give the device's quietest, -10000.
constexpr int32_t kQuietestHundredthsOfDb = -10000;
int32_t VolumeSettingToHundredthsOfDb(float volume);

// One playable sound: the whole sample data of a WAVE file in one buffer, 2D or 3D. Every sound
// built successfully stands in the live-sound list, so the effects volume and the frequency
// scale (slow motion) reach all of them.
class CNSound : public IPMMObject {
public:
    static constexpr int kMode2D = 0;
    static constexpr int kMode3D = 1;

    // A device of null, or a file that cannot be read or played, leaves the sound invalid: it is
    // not in the live list and every operation does nothing.
    CNSound(Platform::SoundDevice* device, const std::string& path, int mode);
    ~CNSound() override;

    int GetSize() const override { return static_cast<int>(sizeof(CNSound)); }
    std::string GetClassName() const override { return "CNSound_" + m_path; }

    // Plays at the base frequency times the global frequency scale; flags kSoundPlayLooping or 0.
    // A playing sound keeps playing from where it is.
    int32_t Play(uint32_t priority, uint32_t flags);
    // The play position stays where it is.
    int32_t Stop();
    int32_t Rewind();
    bool IsPlaying() const;
    void ApplyVolume();
    // Base frequency times f, ignoring the global scale (an engine's pitch).
    int32_t SetFrequencyScale(float f);

    static void SetGlobalVolume(float volume);
    static void SetGlobalFrequencyScale(float scale);
    // Every valid sound alive, in creation order.
    static const std::vector<CNSound*>& GetLiveSounds();

    bool IsValid() const { return m_valid; }
    int GetMode() const { return m_mode; }
    uint32_t GetBaseFrequency() const { return m_baseFrequency; }
    const std::string& GetPath() const { return m_path; }
    // The 3D controls live on the buffer; null for an invalid sound.
    Platform::SoundBuffer* GetBuffer() const { return m_buffer.get(); }

private:
    int32_t FillBuffer();
    int32_t RestoreBuffer();
    int32_t SetScaledFrequency(float scale);

    std::unique_ptr<Platform::SoundBuffer> m_buffer;
    uint32_t m_dataSize = 0;
    std::unique_ptr<CNWaveFile> m_reader;
    int m_mode = kMode2D;
    uint32_t m_baseFrequency = 0;
    std::string m_path;
    bool m_valid = false;
};
