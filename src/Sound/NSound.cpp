/*
 * Plays a WAVE file from one device buffer. The constructor reads the file through CNWaveFile,
 * creates a buffer the size of its data and fills it; on success the sound joins the live list and
 * takes the current global volume. Play restores a lost buffer, refilling it from the file, and
 * then sets the frequency from the base frequency and the global scale. The global volume and
 * frequency scale are file-scope state, and setting either walks the live list and reapplies it to
 * each sound.
 */
#include "Sound/NSound.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Core/PLog.h"
#include "Platform/Results.h"

namespace {
std::vector<CNSound*> g_liveSounds;
// Until SetGlobalVolume runs, new sounds start at the bottom of the law, -7000.
float g_globalVolume = 0.0f;
float g_globalFrequencyScale = 1.0f;

// A buffer that keeps failing to come back is given up on rather than retried for ever.
constexpr int kRestoreAttempts = 8;
} // namespace

int32_t VolumeSettingToHundredthsOfDb(float volume)
{
    const double quiet = 1.0 - volume;
    // Example: 0.5 gives 0.5^4 = 0.0625, times -7000 is -437.5, truncated to -437. The power is
    // even, so 1.5 also gives -437. A setting of 3 gives -112000, which is clamped. NaN fails the
    // comparison and also gets the quietest level.
    const double level = -7000.0 * quiet * quiet * quiet * quiet;
    // A setting far outside 0..1 (a script may pass any number) is as quiet as the device goes;
    // converting the raw product would overflow.
    return level >= kQuietestHundredthsOfDb ? static_cast<int32_t>(level) : kQuietestHundredthsOfDb;
}

CNSound::CNSound(Platform::SoundDevice* device, const std::string& path, int mode)
    : m_reader(std::make_unique<CNWaveFile>()), m_mode(mode), m_path(path)
{
    m_reader->Open(m_path.c_str(), nullptr, CNWaveFile::kModeRead);
    m_dataSize = m_reader->GetSize();
    if (!device)
        return;

    std::string why;
    // The buffer holds the whole data chunk; asking for 3D gives it the 3D controls.
    const int32_t created = device->CreateBuffer(m_reader->GetFormat(), m_dataSize, m_mode == kMode3D, m_buffer, &why);
    if (created < 0) {
        REPORT_RESULT(created);
        // A file the reader refused has no format; the reader says why.
        if (!m_reader->GetFormat())
            why = m_reader->GetError();
        ReportFailure(ShownPath(m_path) + " does not load: " + why + "; the sound stays silent");
        return;
    }
    FillBuffer();
    m_buffer->SetPlayPosition(0);

    if (m_mode == kMode3D) {
        Platform::Sound3DParams params;
        if (REPORT_RESULT(m_buffer->Get3DParams(params)) >= 0) {
            params.mode = Platform::Sound3DMode::Normal;
            REPORT_RESULT(m_buffer->Set3DParams(params));
        }
    }
    // The sound joins the list only once its buffer exists, and m_valid is set here as well, so
    // the destructor removes exactly the sounds that were added.
    g_liveSounds.push_back(this);
    m_valid = true;
    ApplyVolume();
}

CNSound::~CNSound()
{
    m_buffer.reset();
    m_reader.reset();
    if (m_valid)
        g_liveSounds.erase(std::remove(g_liveSounds.begin(), g_liveSounds.end(), this), g_liveSounds.end());
}

// Reads from the start of the data into the locked buffer. Example: a 1000-byte buffer with 600
// bytes read gets 400 bytes of silence. If ResetFile fails, the whole buffer is silent. 8-bit
// samples are unsigned, so their silence is 128.
int32_t CNSound::FillBuffer()
{
    uint8_t* area = m_buffer->Lock();
    const uint32_t size = m_buffer->GetBytes();
    uint32_t got = 0;
    if (m_reader->ResetFile() >= 0)
        m_reader->Read(area, size, &got);
    // Whatever could not be read plays as silence.
    const uint8_t silence = m_buffer->GetFormat().bitsPerSample == 8 ? 128 : 0;
    std::memset(area + got, silence, size - got);
    const int32_t result = REPORT_RESULT(m_buffer->Unlock());
    m_baseFrequency = m_buffer->GetFrequency();
    return result;
}

int32_t CNSound::RestoreBuffer()
{
    if (!m_buffer->IsLost())
        return Platform::kResultOk;
    int32_t result = m_buffer->Restore();
    // Eight calls to Restore in all. A restored buffer is refilled from the file and rewound.
    for (int attempt = 1; result < 0 && attempt < kRestoreAttempts; ++attempt)
        result = m_buffer->Restore();
    if (result < 0)
        return REPORT_RESULT(result);
    FillBuffer();
    return m_buffer->SetPlayPosition(0);
}

int32_t CNSound::SetScaledFrequency(float scale)
{
    // Example: a base frequency of 22050 at scale 0.5 gives 11025.
    const auto frequency = static_cast<uint32_t>(static_cast<float>(m_baseFrequency) * scale);
    return REPORT_RESULT(m_buffer->SetFrequency(frequency));
}

int32_t CNSound::Play(uint32_t /*priority*/, uint32_t flags)
{
    if (!m_valid)
        return Platform::kResultOk;
    const int32_t restored = RestoreBuffer();
    if (restored < 0)
        return restored;
    // The next Play replaces any SetFrequencyScale pitch with the global scale.
    const int32_t frequency = SetScaledFrequency(g_globalFrequencyScale);
    if (frequency < 0)
        return frequency;
    return REPORT_RESULT(m_buffer->Play((flags & kSoundPlayLooping) != 0));
}

int32_t CNSound::Stop()
{
    if (!m_valid)
        return Platform::kResultOk;
    return m_buffer->Stop();
}

int32_t CNSound::Rewind()
{
    if (!m_valid)
        return Platform::kResultOk;
    return m_buffer->SetPlayPosition(0);
}

bool CNSound::IsPlaying() const
{
    return m_valid && (m_buffer->GetStatus() & Platform::SoundBuffer::kStatusPlaying) != 0;
}

void CNSound::ApplyVolume()
{
    if (m_valid)
        REPORT_RESULT(m_buffer->SetVolume(VolumeSettingToHundredthsOfDb(g_globalVolume)));
}

int32_t CNSound::SetFrequencyScale(float f)
{
    if (!m_valid)
        return Platform::kResultOk;
    return SetScaledFrequency(f);
}

void CNSound::SetGlobalVolume(float volume)
{
    // Stored before the loop, so sounds built later pick it up in their constructor.
    g_globalVolume = volume;
    for (CNSound* sound : g_liveSounds)
        sound->ApplyVolume();
}

void CNSound::SetGlobalFrequencyScale(float scale)
{
    g_globalFrequencyScale = scale;
    for (CNSound* sound : g_liveSounds)
        sound->SetScaledFrequency(scale);
}

const std::vector<CNSound*>& CNSound::GetLiveSounds() { return g_liveSounds; }
