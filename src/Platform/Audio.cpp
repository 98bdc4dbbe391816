/*
 * Wraps OpenAL as the game's sound layer. AudioOutput owns one device and its context, either a
 * real device or a loopback device whose mix is pulled into memory with Render, and one of them
 * can be kept process-wide behind a lock. SoundDevice checks formats and makes SoundBuffers, each
 * owning one OpenAL source and one buffer; a buffer keeps its bytes in the stored format and
 * Unlock converts and uploads them. All AL calls act on the current context, so an output must be
 * open and current before buffers are made or changed. Positions and directions have z negated on
 * the way in.
 */
#include "Platform/Audio.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <algorithm>
#include <cmath>
#include <mutex>

#include "Platform/AudioSamples.h"

namespace Platform {

namespace {

std::mutex g_sharedLock;
std::shared_ptr<AudioOutput> g_shared;
bool g_sharedTried = false;

// The left-handed frame of the game to the right-handed frame of OpenAL: z flips.
void ToAl(const SoundVector& v, float out[3])
{
    out[0] = v.x;
    out[1] = v.y;
    out[2] = -v.z;
}

// Fills the caller's array, ending with a 0 terminator; the loopback list uses 13 entries and the
// plain list 5, both within the 16 that callers pass. Stereo sources are an eighth of the mono
// count requested.
const ALCint* ContextAttributes(bool loopback, uint32_t sampleRate, ALCint* attrs)
{
    int n = 0;
    attrs[n++] = ALC_MONO_SOURCES;
    attrs[n++] = kSourcesRequested;
    attrs[n++] = ALC_STEREO_SOURCES;
    attrs[n++] = kSourcesRequested / 8;
    if (loopback) {
        attrs[n++] = ALC_FORMAT_CHANNELS_SOFT;
        attrs[n++] = ALC_STEREO_SOFT;
        attrs[n++] = ALC_FORMAT_TYPE_SOFT;
        attrs[n++] = ALC_SHORT_SOFT;
        attrs[n++] = ALC_FREQUENCY;
        attrs[n++] = static_cast<ALCint>(sampleRate);
        // Plain panning, so what tests measure does not depend on a head model.
        attrs[n++] = ALC_HRTF_SOFT;
        attrs[n++] = ALC_FALSE;
    }
    attrs[n++] = 0;
    return attrs;
}

// Only 8- or 16-bit PCM with one or two channels, a rate within range and a blockAlign matching
// one frame; for example 16-bit stereo needs blockAlign 4.
bool IsPcmFormatValid(const WaveFormat& f)
{
    return f.formatTag == kWaveFormatPcm && (f.channels == 1 || f.channels == 2) &&
           (f.bitsPerSample == 8 || f.bitsPerSample == 16) && f.samplesPerSec >= kFrequencyMin &&
           f.samplesPerSec <= kFrequencyMax && f.blockAlign == f.channels * (f.bitsPerSample / 8);
}

// Float data wins when the layout is real; 8-bit is kept only when the samples are uploaded as
// stored, and everything else goes up as 16-bit.
ALenum AlFormat(const WaveFormat& f, const SampleLayout& layout)
{
    const bool mono = layout.channels == 1;
    if (layout.real)
        return mono ? AL_FORMAT_MONO_FLOAT32 : AL_FORMAT_STEREO_FLOAT32;
    if (layout.asStored && f.bitsPerSample == 8)
        return mono ? AL_FORMAT_MONO8 : AL_FORMAT_STEREO8;
    return mono ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16;
}

} // namespace

// Returns the plain tag unless the format is extensible, where the tag is read from the sub-format
// in the extra bytes.
uint16_t WaveFormatTag(const WaveFormat& format)
{
    if (format.formatTag != kWaveFormatExtensible)
        return format.formatTag;
    // Valid bits (2), channel mask (4), then the sub-format: the tag in its first two bytes and
    // the fixed tail shared by every standard sub-format.
    static const uint8_t kTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00,
                                      0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    const std::vector<uint8_t>& x = format.extra;
    // Fewer than 22 extra bytes, or any tail byte from offset 8 differing, yields tag 0.
    if (x.size() < 22 || !std::equal(std::begin(kTail), std::end(kTail), x.begin() + 8))
        return 0;
    // The two tag bytes are little-endian.
    return static_cast<uint16_t>(x[6] | x[7] << 8);
}

// Hundredths of a decibel to an amplitude factor: 0 gives 1.0, and -2000 gives 10^-1 = 0.1.
float VolumeToGain(int32_t hundredthsOfDb) { return static_cast<float>(std::pow(10.0, hundredthsOfDb / 2000.0)); }

// ---------------------------------------------------------------------------------------------
// Output

struct AudioOutput::Impl {
    ALCdevice* device = nullptr;
    ALCcontext* context = nullptr;
    bool loopback = false;
    uint32_t sampleRate = 0;
    LPALCRENDERSAMPLESSOFT render = nullptr;
};

AudioOutput::AudioOutput(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}

AudioOutput::~AudioOutput()
{
    Close();
}

void AudioOutput::Close()
{
    // A second Close, or the destructor after an explicit Close, finds no device and does nothing.
    if (!m_impl->device)
        return;
    // The context is released as current before it is destroyed.
    if (alcGetCurrentContext() == m_impl->context)
        alcMakeContextCurrent(nullptr);
    // The context takes its sources and buffers with it.
    alcDestroyContext(m_impl->context);
    alcCloseDevice(m_impl->device);
    m_impl->context = nullptr;
    m_impl->device = nullptr;
}

std::shared_ptr<AudioOutput> AudioOutput::OpenDevice()
{
    auto impl = std::make_unique<Impl>();
    impl->device = alcOpenDevice(nullptr);
    if (!impl->device)
        return nullptr;
    ALCint attrs[16];
    impl->context = alcCreateContext(impl->device, ContextAttributes(false, 0, attrs));
    if (!impl->context || !alcMakeContextCurrent(impl->context)) {
        if (impl->context)
            alcDestroyContext(impl->context);
        alcCloseDevice(impl->device);
        return nullptr;
    }
    ALCint rate = 0;
    // Keeps the device's mixing rate; a negative answer is stored as 0.
    alcGetIntegerv(impl->device, ALC_FREQUENCY, 1, &rate);
    impl->sampleRate = static_cast<uint32_t>(std::max(rate, 0));
    alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
    return std::shared_ptr<AudioOutput>(new AudioOutput(std::move(impl)));
}

std::shared_ptr<AudioOutput> AudioOutput::OpenLoopback(uint32_t sampleRate)
{
    // The loopback device and its render call come from an extension, so each entry point is
    // looked up and any missing one makes the open fail with nullptr.
    if (!alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback"))
        return nullptr;
    auto openLoopback =
        reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
    auto isSupported = reinterpret_cast<LPALCISRENDERFORMATSUPPORTEDSOFT>(
        alcGetProcAddress(nullptr, "alcIsRenderFormatSupportedSOFT"));
    auto render = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
    if (!openLoopback || !isSupported || !render)
        return nullptr;
    auto impl = std::make_unique<Impl>();
    impl->device = openLoopback(nullptr);
    if (!impl->device)
        return nullptr;
    // The requested rate must be supported as 16-bit stereo, the only format Render produces.
    if (!isSupported(impl->device, static_cast<ALCsizei>(sampleRate), ALC_STEREO_SOFT, ALC_SHORT_SOFT)) {
        alcCloseDevice(impl->device);
        return nullptr;
    }
    ALCint attrs[16];
    impl->context = alcCreateContext(impl->device, ContextAttributes(true, sampleRate, attrs));
    if (!impl->context || !alcMakeContextCurrent(impl->context)) {
        if (impl->context)
            alcDestroyContext(impl->context);
        alcCloseDevice(impl->device);
        return nullptr;
    }
    impl->loopback = true;
    impl->sampleRate = sampleRate;
    impl->render = render;
    alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
    return std::shared_ptr<AudioOutput>(new AudioOutput(std::move(impl)));
}

std::shared_ptr<AudioOutput> AudioOutput::Shared()
{
    // Tries to open a real device once; after a failure Shared keeps returning nullptr without
    // retrying until CloseShared clears the tried flag.
    std::lock_guard<std::mutex> lock(g_sharedLock);
    if (!g_shared && !g_sharedTried) {
        g_sharedTried = true;
        g_shared = OpenDevice();
    }
    return g_shared;
}

void AudioOutput::SetShared(std::shared_ptr<AudioOutput> output)
{
    std::lock_guard<std::mutex> lock(g_sharedLock);
    g_shared = std::move(output);
    // Marking the slot tried stops Shared from opening a real device later, even when the output
    // set here is null.
    g_sharedTried = true;
}

void AudioOutput::CloseShared()
{
    std::lock_guard<std::mutex> lock(g_sharedLock);
    // Closing through the shared pointer releases the device at once, even if other holders still
    // have the object; their buffers then see IsOpen false.
    if (g_shared)
        g_shared->Close();
    g_shared = nullptr;
    g_sharedTried = false;
}

bool AudioOutput::IsOpen() const
{
    return m_impl->device != nullptr;
}

void AudioOutput::Render(int16_t* interleaved, uint32_t frames)
{
    // Only a loopback output renders; for a real device, a null target or zero frames the call
    // does nothing.
    if (m_impl->loopback && m_impl->device && interleaved && frames > 0)
        m_impl->render(m_impl->device, interleaved, static_cast<ALCsizei>(frames));
}

// ---------------------------------------------------------------------------------------------
// Sound buffers

SoundBuffer::SoundBuffer(std::shared_ptr<AudioOutput> output, const WaveFormat& format, uint32_t bytes, bool is3D,
                         const SampleLayout& layout)
    : m_output(std::move(output)), m_format(format), m_data(bytes, 0), m_is3D(is3D), m_layout(layout)
{
}

SoundBuffer::~SoundBuffer()
{
    // The closed output's context took the source and buffer; the names may be another's now.
    if (m_output && !m_output->IsOpen())
        return;
    if (m_source) {
        alSourceStop(m_source);
        // The buffer is detached from the source before the source is deleted and before the
        // buffer itself goes.
        alSourcei(m_source, AL_BUFFER, 0);
        alDeleteSources(1, &m_source);
    }
    if (m_buffer)
        alDeleteBuffers(1, &m_buffer);
}

int32_t SoundBuffer::Unlock()
{
    // Whole sample frames only; a trailing partial frame cannot be played.
    const size_t usable = m_data.size() - m_data.size() % m_format.blockAlign;
    // Clears any earlier error so the result reflects only the calls here.
    alGetError();
    alSourceStop(m_source);
    // OpenAL refuses new data for a buffer attached to a source, so it is detached first and
    // attached again after the upload.
    alSourcei(m_source, AL_BUFFER, 0);
    std::vector<uint8_t> converted;
    if (!m_layout.asStored)
        converted = ConvertSamples(m_format, m_data.data(), usable / m_format.blockAlign, m_layout);
    const uint8_t* samples = m_layout.asStored ? m_data.data() : converted.data();
    const size_t bytes = m_layout.asStored ? usable : converted.size();
    alBufferData(m_buffer, AlFormat(m_format, m_layout), samples, static_cast<ALsizei>(bytes),
                 static_cast<ALsizei>(m_format.samplesPerSec));
    alSourcei(m_source, AL_BUFFER, static_cast<ALint>(m_buffer));
    return alGetError() == AL_NO_ERROR ? kResultOk : kResultFail;
}

int32_t SoundBuffer::Play(bool loop)
{
    m_loop = loop;
    alSourcei(m_source, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
    ALint state = AL_INITIAL;
    alGetSourcei(m_source, AL_SOURCE_STATE, &state);
    // Already playing: only the looping flag changes, and the sound does not restart.
    if (state != AL_PLAYING)
        alSourcePlay(m_source);
    return kResultOk;
}

int32_t SoundBuffer::Stop()
{
    ALint state = AL_INITIAL;
    alGetSourcei(m_source, AL_SOURCE_STATE, &state);
    // Pausing keeps the position, so the next Play resumes where the sound stopped.
    if (state == AL_PLAYING)
        alSourcePause(m_source);
    return kResultOk;
}

int32_t SoundBuffer::SetPlayPosition(uint32_t byteOffset)
{
    // An offset equal to the size is accepted; only beyond the end is rejected.
    if (byteOffset > m_data.size())
        return kResultInvalidArgument;
    // Positions count the stored bytes; the mixer counts frames, whatever it was handed.
    const uint32_t frame = byteOffset / m_format.blockAlign;
    ALint state = AL_INITIAL;
    alGetSourcei(m_source, AL_SOURCE_STATE, &state);
    if (state != AL_PLAYING) {
        // A stopped source starts from its stored offset when played next.
        alSourceRewind(m_source);
        if (frame == 0)
            return kResultOk;
    }
    alSourcei(m_source, AL_SAMPLE_OFFSET, static_cast<ALint>(frame));
    return kResultOk;
}

uint32_t SoundBuffer::GetPlayPosition() const
{
    ALint frame = 0;
    alGetSourcei(m_source, AL_SAMPLE_OFFSET, &frame);
    // Reports bytes of the stored format, even when the uploaded data was converted; a negative
    // offset counts as 0.
    return static_cast<uint32_t>(std::max(frame, 0)) * m_format.blockAlign;
}

uint32_t SoundBuffer::GetStatus() const
{
    ALint state = AL_INITIAL;
    alGetSourcei(m_source, AL_SOURCE_STATE, &state);
    if (state != AL_PLAYING)
        return 0;
    // A paused or stopped source reports 0, and the looping bit is only set along with playing.
    return kStatusPlaying | (m_loop ? kStatusLooping : 0);
}

int32_t SoundBuffer::SetVolume(int32_t hundredthsOfDb)
{
    if (hundredthsOfDb < kVolumeMin || hundredthsOfDb > kVolumeMax)
        return kResultInvalidArgument;
    m_volume = hundredthsOfDb;
    alSourcef(m_source, AL_GAIN, VolumeToGain(hundredthsOfDb));
    return kResultOk;
}

int32_t SoundBuffer::SetFrequency(uint32_t samplesPerSec)
{
    if (samplesPerSec != kFrequencyOriginal && (samplesPerSec < kFrequencyMin || samplesPerSec > kFrequencyMax))
        return kResultInvalidArgument;
    m_frequency = samplesPerSec;
    // The pitch is the wanted rate over the stored rate: 44100 on a 22050 sound gives 2.0, and
    // kFrequencyOriginal gives 1.0.
    alSourcef(m_source, AL_PITCH, static_cast<float>(GetFrequency()) / static_cast<float>(m_format.samplesPerSec));
    return kResultOk;
}

uint32_t SoundBuffer::GetFrequency() const
{
    return m_frequency == kFrequencyOriginal ? m_format.samplesPerSec : m_frequency;
}

int32_t SoundBuffer::Get3DParams(Sound3DParams& params) const
{
    if (!m_is3D)
        return kResultInvalidArgument;
    params = m_3d;
    return kResultOk;
}

int32_t SoundBuffer::Set3DParams(const Sound3DParams& params)
{
    if (!m_is3D)
        return kResultInvalidArgument;
    // Negated comparisons also reject NaN distances.
    if (!(params.minDistance >= 0.0f) || !(params.maxDistance >= 0.0f))
        return kResultInvalidArgument;
    m_3d = params;
    ApplyPlacement();
    return kResultOk;
}

void SoundBuffer::ApplyPlacement()
{
    // Non-3D sounds and disabled 3D mode sit on the listener with no rolloff, so distance never
    // changes their loudness.
    if (!m_is3D || m_3d.mode == Sound3DMode::Disabled) {
        // Played as it is, wherever the listener is.
        const float origin[3] = {0.0f, 0.0f, 0.0f};
        alSourcei(m_source, AL_SOURCE_RELATIVE, AL_TRUE);
        alSourcefv(m_source, AL_POSITION, origin);
        alSourcefv(m_source, AL_VELOCITY, origin);
        alSourcef(m_source, AL_ROLLOFF_FACTOR, 0.0f);
        return;
    }
    float position[3];
    float velocity[3];
    ToAl(m_3d.position, position);
    ToAl(m_3d.velocity, velocity);
    // Head-relative sounds are placed relative to the listener rather than in the world.
    alSourcei(m_source, AL_SOURCE_RELATIVE, m_3d.mode == Sound3DMode::HeadRelative ? AL_TRUE : AL_FALSE);
    alSourcefv(m_source, AL_POSITION, position);
    alSourcefv(m_source, AL_VELOCITY, velocity);
    alSourcef(m_source, AL_ROLLOFF_FACTOR, 1.0f);
    // The reference distance is held up to kMinDistanceFloor even when a smaller minimum was
    // stored.
    alSourcef(m_source, AL_REFERENCE_DISTANCE, std::max(m_3d.minDistance, kMinDistanceFloor));
    alSourcef(m_source, AL_MAX_DISTANCE, m_3d.maxDistance);
}

// ---------------------------------------------------------------------------------------------
// Device

SoundDevice::SoundDevice(std::shared_ptr<AudioOutput> output) : m_output(std::move(output)) {}

int32_t SoundDevice::Create(std::shared_ptr<AudioOutput> output, std::unique_ptr<SoundDevice>& device)
{
    // The output pointer is reset first, so a failed call leaves the caller without a device.
    device.reset();
    if (!output)
        return kResultNoDevice;
    device.reset(new SoundDevice(std::move(output)));
    return kResultOk;
}

int32_t SoundDevice::SetPrimaryFormat(const WaveFormat& format)
{
    // The average rate must equal rate times blockAlign, for example 44100 × 4 = 176400 for 16-bit
    // stereo. The format is only stored.
    if (!IsPcmFormatValid(format) || format.avgBytesPerSec != format.samplesPerSec * format.blockAlign)
        return kResultUnsupportedFormat;
    m_primary = format;
    return kResultOk;
}

int32_t SoundDevice::CreateBuffer(const WaveFormat* format, uint32_t bytes, bool is3D,
                                  std::unique_ptr<SoundBuffer>& buffer, std::string* why)
{
    buffer.reset();
    constexpr uint32_t kMinBytes = 4;
    constexpr uint32_t kMaxBytes = 0x0FFFFFFF;
    // The reason a format cannot be played is reported even when the size check fails afterward;
    // with a format, a size failure overwrites it.
    const std::string unplayable = format ? WhyNotPlayable(*format) : "no sample format";
    if (why)
        *why = unplayable;
    if (!format || bytes < kMinBytes || bytes > kMaxBytes) {
        if (why && format)
            *why = "a buffer of " + std::to_string(bytes) + " bytes is outside 4 bytes to 256 MB";
        return kResultInvalidArgument;
    }
    if (!unplayable.empty())
        return kResultUnsupportedFormat;
    // Only a single channel can be placed in space: a 3D sound is mixed down to one.
    const SampleLayout layout = ChooseLayout(*format, is3D, alIsExtensionPresent("AL_EXT_FLOAT32") == AL_TRUE);
    std::unique_ptr<SoundBuffer> made(new SoundBuffer(m_output, *format, bytes, is3D, layout));
    alGetError();
    alGenSources(1, &made->m_source);
    // On a failure the partly made buffer is destroyed on return; names that were never generated
    // are zeroed so its destructor does not delete them, while a generated source is still
    // deleted.
    if (alGetError() != AL_NO_ERROR) {
        made->m_source = 0;
        return kResultOutOfMemory;
    }
    alGenBuffers(1, &made->m_buffer);
    if (alGetError() != AL_NO_ERROR) {
        made->m_buffer = 0;
        return kResultFail;
    }
    made->ApplyPlacement();
    // The first upload is the zero-filled data, so the source has a buffer before anything is
    // written.
    const int32_t result = made->Unlock();
    if (result < 0)
        return result;
    buffer = std::move(made);
    return kResultOk;
}

int32_t SoundDevice::GetListener(ListenerParams& params) const
{
    params = m_listener;
    return kResultOk;
}

int32_t SoundDevice::SetListener(const ListenerParams& params)
{
    m_listener = params;
    float position[3];
    float velocity[3];
    float front[3];
    float top[3];
    ToAl(params.position, position);
    ToAl(params.velocity, velocity);
    ToAl(params.front, front);
    ToAl(params.top, top);
    // OpenAL takes the front vector followed by the up vector, both with z negated like the
    // position.
    const float orientation[6] = {front[0], front[1], front[2], top[0], top[1], top[2]};
    alListenerfv(AL_POSITION, position);
    alListenerfv(AL_VELOCITY, velocity);
    alListenerfv(AL_ORIENTATION, orientation);
    return kResultOk;
}

} // namespace Platform
