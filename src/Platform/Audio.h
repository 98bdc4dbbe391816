#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Results.h"

// Sound output: the device, its primary format, the 3D listener and playable sound buffers.
// Units and rules follow what the game was written against: volume in hundredths of a decibel,
// frequency in samples per second, left-handed 3D coordinates. Built on OpenAL Soft; the one
// output (a sound card, or a loopback device that renders on demand for tests) is shared by the
// sound buffers and the music player.
namespace Platform {

constexpr uint16_t kWaveFormatPcm = 1;
constexpr uint16_t kWaveFormatIeeeFloat = 3;
// The header that names its real format in a sub-format identifier among its extra bytes.
constexpr uint16_t kWaveFormatExtensible = 0xFFFE;

// A WAVE file's format header; the count of extra bytes is its extra-size field.
struct WaveFormat {
    uint16_t formatTag = 0;
    uint16_t channels = 0;
    uint32_t samplesPerSec = 0;
    uint32_t avgBytesPerSec = 0;
    uint16_t blockAlign = 0;
    uint16_t bitsPerSample = 0;
    std::vector<uint8_t> extra;
};

// The format tag a header stands for: an extensible header's sub-format when it is one of the
// standard ones, else the header's own tag (0 for an extensible header without a known one).
uint16_t WaveFormatTag(const WaveFormat& format);

// Left-handed: +x right, +y up, +z forward for the default listener.
struct SoundVector {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

struct ListenerParams {
    SoundVector position;
    SoundVector velocity;
    SoundVector front{0.0f, 0.0f, 1.0f};
    SoundVector top{0.0f, 1.0f, 0.0f};
};

enum class Sound3DMode { Normal, HeadRelative, Disabled };

struct Sound3DParams {
    SoundVector position;
    SoundVector velocity;
    float minDistance = 1.0f;
    float maxDistance = 1.0e9f;
    Sound3DMode mode = Sound3DMode::Normal;
};

constexpr int32_t kVolumeMin = -10000;
constexpr int32_t kVolumeMax = 0;
constexpr uint32_t kFrequencyOriginal = 0;
constexpr uint32_t kFrequencyMin = 100;
constexpr uint32_t kFrequencyMax = 200000;
// A minimum distance of 0 would make the inverse-distance law silent at any range; distances
// below this floor (one world unit, the usual default) are treated as it.
constexpr float kMinDistanceFloor = 1.0f;
// Sources requested from the device: every named sound, weapon sound and car sound holds one.
constexpr int kSourcesRequested = 1024;

// Linear gain of a volume in hundredths of a decibel.
float VolumeToGain(int32_t hundredthsOfDb);

class AudioOutput {
public:
    ~AudioOutput();
    AudioOutput(const AudioOutput&) = delete;
    AudioOutput& operator=(const AudioOutput&) = delete;

    // The default sound card; null when there is none.
    static std::shared_ptr<AudioOutput> OpenDevice();
    // A device that mixes only when Render is called (16-bit stereo at the given rate).
    static std::shared_ptr<AudioOutput> OpenLoopback(uint32_t sampleRate);

    // The output the game uses, opened on first use; null (silence) when no device opens.
    static std::shared_ptr<AudioOutput> Shared();
    // Replaces the shared output (tests install a loopback device); null releases it.
    static void SetShared(std::shared_ptr<AudioOutput> output);
    // The program's end: closes the shared output's device even while buffers still hold it (those
    // a program never frees), so the audio library finds it closed; a later Shared opens anew.
    static void CloseShared();
    // Whether the device is still open: a buffer of a closed output leaves the library alone.
    bool IsOpen() const;

    // Loopback only: mixes the next frames into interleaved 16-bit stereo (left, right).
    void Render(int16_t* interleaved, uint32_t frames);

private:
    struct Impl;
    explicit AudioOutput(std::unique_ptr<Impl> impl);
    void Close();
    std::unique_ptr<Impl> m_impl;
};

// What the mixer is handed for a buffer's samples (AudioSamples.h chooses it).
struct SampleLayout {
    uint16_t channels = 0;  // 1 or 2
    bool asStored = false;  // the stored bytes go as they are
    bool real = false;      // 32-bit floats, else 16-bit integers (8-bit ones only as stored)
};

// One playable buffer of PCM samples, 2D or 3D. Uploading the samples (Unlock) stops it; it hands
// the mixer the samples as stored, or converted where the mixer does not take them so (see
// AudioSamples.h). Sizes and positions count the stored bytes.
class SoundBuffer {
public:
    ~SoundBuffer();
    SoundBuffer(const SoundBuffer&) = delete;
    SoundBuffer& operator=(const SoundBuffer&) = delete;

    static constexpr uint32_t kStatusPlaying = 1;
    static constexpr uint32_t kStatusLooping = 4;

    uint32_t GetBytes() const { return static_cast<uint32_t>(m_data.size()); }
    const WaveFormat& GetFormat() const { return m_format; }
    bool Is3D() const { return m_is3D; }

    // The whole sample area, to be filled before Unlock.
    uint8_t* Lock() { return m_data.data(); }
    int32_t Unlock();

    // A playing buffer only takes the new looping flag; a stopped one resumes where it stopped;
    // a one-shot that played to its end starts again from the beginning.
    int32_t Play(bool loop);
    // Pauses: the play position stays.
    int32_t Stop();
    // Moves the play position; a playing buffer goes on playing from there.
    int32_t SetPlayPosition(uint32_t byteOffset);
    uint32_t GetPlayPosition() const;
    // kStatusPlaying only while it is audibly playing.
    uint32_t GetStatus() const;

    // kVolumeMin..kVolumeMax; out of range is rejected and the old volume kept.
    int32_t SetVolume(int32_t hundredthsOfDb);
    int32_t GetVolume() const { return m_volume; }
    // kFrequencyOriginal, or kFrequencyMin..kFrequencyMax; out of range is rejected.
    int32_t SetFrequency(uint32_t samplesPerSec);
    uint32_t GetFrequency() const;

    int32_t Get3DParams(Sound3DParams& params) const;
    int32_t Set3DParams(const Sound3DParams& params);

    // Buffers on this output are never lost; kept for callers written for devices that lose them.
    bool IsLost() const { return false; }
    int32_t Restore() { return kResultOk; }

private:
    friend class SoundDevice;
    SoundBuffer(std::shared_ptr<AudioOutput> output, const WaveFormat& format, uint32_t bytes, bool is3D,
                const SampleLayout& layout);
    void ApplyPlacement();

    std::shared_ptr<AudioOutput> m_output;
    WaveFormat m_format;
    std::vector<uint8_t> m_data;
    bool m_is3D = false;
    SampleLayout m_layout;
    bool m_loop = false;
    int32_t m_volume = kVolumeMax;
    uint32_t m_frequency = kFrequencyOriginal;
    Sound3DParams m_3d;
    unsigned m_source = 0;
    unsigned m_buffer = 0;
};

// The sound device: primary format, listener, and the factory of sound buffers.
class SoundDevice {
public:
    // Fails with kResultNoDevice when output is null.
    static int32_t Create(std::shared_ptr<AudioOutput> output, std::unique_ptr<SoundDevice>& device);

    // Checks and records the mixing format. The output keeps its own rate and channels, so a
    // format accepted here changes nothing audible.
    int32_t SetPrimaryFormat(const WaveFormat& format);
    const WaveFormat& GetPrimaryFormat() const { return m_primary; }

    // Integer PCM of up to 32 bits or 32 and 64-bit floats, any number of channels (a 3D buffer
    // is mixed down to one, a 2D one to two); at least 4 bytes. A format it cannot play gives
    // kResultUnsupportedFormat, and why says why when given.
    int32_t CreateBuffer(const WaveFormat* format, uint32_t bytes, bool is3D, std::unique_ptr<SoundBuffer>& buffer,
                         std::string* why = nullptr);

    int32_t GetListener(ListenerParams& params) const;
    int32_t SetListener(const ListenerParams& params);

private:
    explicit SoundDevice(std::shared_ptr<AudioOutput> output);

    std::shared_ptr<AudioOutput> m_output;
    WaveFormat m_primary;
    ListenerParams m_listener;
};

} // namespace Platform
