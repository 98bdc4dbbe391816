/*
 * Runs the game's sound manager. Init applies both volume settings, creates the shared output
 * device and a loader over it, sets the primary mixing format from the settings, caches the
 * listener and then fills the named-sound table from Sounds.dat. Named sounds are played through
 * the table, while 3D placement works on any sound pointer passed in. The listener setters read
 * the device's listener, change two fields and write it back. The table owns its sounds outright,
 * so shutdown frees them before the loader and the device go.
 */
#include "Sound/NAudio.h"

#include <set>

#include "Core/PConfigManager.h"
#include "Core/PFile.h"
#include "Core/PLog.h"
#include "Core/PTextReader.h"
#include "Core/PTokenizer.h"
#include "Core/StringUtil.h"
#include "Platform/Results.h"
#include "Sound/PMusic.h"

namespace {
// Set by every constructor and cleared only by the destructor of the manager it points to, so the
// last one built is the one GetInstance returns.
CNAudio* g_audio = nullptr;

Platform::SoundVector ToSoundVector(const Vec3& v) { return {v.x, v.y, v.z}; }

Platform::WaveFormat PrimaryFormatFromSettings()
{
    Platform::WaveFormat format;
    format.formatTag = Platform::kWaveFormatPcm;
    format.channels = static_cast<uint16_t>(Config::channels);
    format.samplesPerSec = static_cast<uint32_t>(Config::frequency);
    format.bitsPerSample = static_cast<uint16_t>(Config::bitrate);
    // Bytes per sample frame, e.g. 2 channels at 16 bits give 2 x 2 = 4, and at 44100 Hz the
    // average rate below is 44100 x 4 = 176400.
    format.blockAlign = static_cast<uint16_t>(Config::channels * (Config::bitrate / 8));
    format.avgBytesPerSec = format.samplesPerSec * format.blockAlign;
    return format;
}
} // namespace

CNAudio::CNAudio() { g_audio = this; }

CNAudio::~CNAudio()
{
    // The table's sounds hold buffers of the device: they go first.
    ReleaseNamedSounds();
    // The loader keeps a raw pointer to the device, so it has to be destroyed before the device
    // is.
    m_loader.reset();
    m_device.reset();
    m_namedSounds.clear();
    if (g_audio == this)
        g_audio = nullptr;
}

CNAudio* CNAudio::GetInstance() { return g_audio; }

int32_t CNAudio::Init(void* window)
{
    CNSound::SetGlobalVolume(Config::soundVolume);
    if (CPMusic* music = CPMusic::GetInstance())
        music->SetVolume(Config::musicVolume);

    m_window = window;
    const int32_t created = Platform::SoundDevice::Create(Platform::AudioOutput::Shared(), m_device);
    // Returns before any loader exists, so CreateSound gives none and the table stays empty.
    if (created < 0)
        return REPORT_RESULT(created);
    m_loader = std::make_unique<CNSoundCache>(m_device.get());

    // The primary format only sets the mixing quality: a format the device refuses (a bit depth
    // of 0, say) is reported and the named sounds are still loaded.
    REPORT_RESULT(m_device->SetPrimaryFormat(PrimaryFormatFromSettings()));
    REPORT_RESULT(m_device->GetListener(m_listener));

    LoadSoundTable();
    return Platform::kResultOk;
}

// Each line is name;file;mode, where a mode of "3d" in any letter case makes a 3D sound and
// anything else a 2D one. A missing Sounds.dat leaves the table empty.
void CNAudio::LoadSoundTable()
{
    CPFile file("Data\\Sounds\\Sounds.dat", false);
    if (file.Load() < 0)
        return;
    CPTextReader reader(reinterpret_cast<const char*>(file.GetData()), static_cast<int>(file.GetSize()));
    std::string line;
    while (reader.ReadLine(line)) {
        CPTokenizer tokenizer(line, ";", true);
        std::string name;
        std::string soundFile;
        std::string mode;
        tokenizer.GetNextToken(name);
        tokenizer.GetNextToken(soundFile);
        tokenizer.GetNextToken(mode);
        StrToLower(mode);
        // A file that fails to load still gets an entry, an empty pointer, which PlaySound skips.
        StoreNamedSound(name, CreateSound(soundFile, mode == "3d", true));
    }
}

void CNAudio::StoreNamedSound(const std::string& name, const CPSmartPointer<CNSound>& sound)
{
    CPSmartPointer<CNSound>& entry = m_namedSounds[name];
    CNSound* previous = entry.Get();
    // A name listed twice keeps the later sound; the comparison keeps the same sound from being
    // deleted when it is stored again.
    entry = sound;
    // The replaced sound came from this table alone, so it goes now rather than never.
    if (previous && previous != sound.Get())
        delete previous;
}

CPSmartPointer<CNSound> CNAudio::CreateSound(const std::string& file, bool is3D, bool forceNew)
{
    if (!m_loader)
        return {};
    return m_loader->GetSound(file, is3D, forceNew);
}

CPSmartPointer<CNSound> CNAudio::GetSound(const std::string& name) { return m_namedSounds[name]; }

void CNAudio::PlaySound(const std::string& name, bool loop)
{
    auto found = m_namedSounds.find(name);
    if (found == m_namedSounds.end() || !found->second.IsValid())
        return;
    CNSound* sound = found->second.Get();
    // Only a one-shot is restarted; a looping request on a playing sound goes straight to Play,
    // which leaves the position where it is.
    if (sound->IsPlaying() && !loop) {
        sound->Stop();
        sound->Rewind();
    }
    sound->Play(0, loop ? kSoundPlayLooping : 0);
}

void CNAudio::SetListenerPosition(const Vec3& position, const Vec3& velocity)
{
    if (!m_device)
        return;
    // A failed read is only reported, and the listener is still written with the new fields.
    REPORT_RESULT(m_device->GetListener(m_listener));
    m_listener.position = ToSoundVector(position);
    m_listener.velocity = ToSoundVector(velocity);
    REPORT_RESULT(m_device->SetListener(m_listener));
}

void CNAudio::SetListenerOrientation(const Vec3& top, const Vec3& front)
{
    if (!m_device)
        return;
    REPORT_RESULT(m_device->GetListener(m_listener));
    m_listener.top = ToSoundVector(top);
    m_listener.front = ToSoundVector(front);
    REPORT_RESULT(m_device->SetListener(m_listener));
}

void CNAudio::SetPositionVelocity(const CPSmartPointer<CNSound>& sound, const Vec3& position, const Vec3& velocity)
{
    Platform::SoundBuffer* buffer = sound.IsValid() ? sound->GetBuffer() : nullptr;
    Platform::Sound3DParams params;
    // Reading the parameters first carries the other 3D fields over unchanged; a failed read stops
    // before anything is written.
    if (!buffer || !buffer->Is3D() || REPORT_RESULT(buffer->Get3DParams(params)) < 0)
        return;
    params.position = ToSoundVector(position);
    params.velocity = ToSoundVector(velocity);
    REPORT_RESULT(buffer->Set3DParams(params));
}

void CNAudio::SetMinMaxDistance(const CPSmartPointer<CNSound>& sound, float minDistance, float maxDistance)
{
    Platform::SoundBuffer* buffer = sound.IsValid() ? sound->GetBuffer() : nullptr;
    Platform::Sound3DParams params;
    if (!buffer || !buffer->Is3D() || REPORT_RESULT(buffer->Get3DParams(params)) < 0)
        return;
    params.minDistance = minDistance;
    params.maxDistance = maxDistance;
    REPORT_RESULT(buffer->Set3DParams(params));
}

void CNAudio::SetSoundVolume(float volume)
{
    Config::soundVolume = volume;
    CNSound::SetGlobalVolume(volume);
}

void CNAudio::SetMusicVolume(float volume)
{
    Config::musicVolume = volume;
    if (CPMusic* music = CPMusic::GetInstance())
        music->SetVolume(volume);
}

void CNAudio::ReleaseNamedSounds()
{
    // The table is the only holder of its sounds: letting go of them frees them, each once.
    std::set<CNSound*> owned;
    // The set frees a sound stored under several names only once. Entries are emptied and the
    // table cleared before any delete, so no entry points at freed memory.
    for (auto& entry : m_namedSounds) {
        if (entry.second.IsValid())
            owned.insert(entry.second.Get());
        entry.second = nullptr;
    }
    m_namedSounds.clear();
    for (CNSound* sound : owned)
        delete sound;
}
