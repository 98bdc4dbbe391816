#include "Sound/PMusic.h"

#include <optional>

#include "Core/PConfigManager.h"
#include "Core/PLog.h"
#include "Platform/Audio.h"
#include "Platform/FileSystem.h"
#include "Platform/Results.h"
#include "Sound/NSound.h"

namespace {
CPMusic* g_music = nullptr;

CPMusic::ScriptCommandHook& CommandHook()
{
    static CPMusic::ScriptCommandHook hook;
    return hook;
}

std::unique_ptr<Platform::IMusicPlayer> SharedOutputPlayer()
{
    return Platform::CreateMusicPlayer(Platform::AudioOutput::Shared());
}
} // namespace

CPMusic::CPMusic() : CPMusic(SharedOutputPlayer) {}

CPMusic::CPMusic(PlayerFactory factory) : m_factory(std::move(factory)), m_volume(Config::musicVolume) { g_music = this; }

CPMusic::~CPMusic()
{
    ReleasePlayer();
    if (g_music == this)
        g_music = nullptr;
}

CPMusic* CPMusic::GetInstance() { return g_music; }

void CPMusic::SetScriptCommandHook(ScriptCommandHook hook) { CommandHook() = std::move(hook); }

void CPMusic::ReleasePlayer()
{
    // Ends the old track's playback with it.
    m_player.reset();
    m_loaded = false;
}

int32_t CPMusic::Play(const std::string& name, bool loop)
{
    ReleasePlayer();
    m_name = name;
    m_loop = loop;
    m_player = m_factory ? m_factory() : nullptr;
    if (!m_player)
        return REPORT_RESULT(Platform::kResultNoDevice);

    // The resolver keeps the name inside the game's folder.
    const std::optional<std::string> hostPath = Platform::FindFile("Data\\Music\\" + name);
    const int32_t result = hostPath ? m_player->RenderFile(*hostPath) : Platform::kResultFileNotFound;
    if (result < 0)
        return REPORT_RESULT(result);
    m_loaded = true;
    ApplyVolume();
    return Platform::kResultOk;
}

bool CPMusic::Start()
{
    bool running = true;
    if (m_loaded) {
        const int32_t result = REPORT_RESULT(m_player->Run());
        running = result == Platform::kResultOk;
    }
    ApplyVolume();
    return running;
}

void CPMusic::Update()
{
    if (!m_loaded)
        return;
    // No event is the usual case; only the end of the stream matters here.
    // A track that cannot be rewound or restarted (one that decodes to nothing) is reported once
    // and stopped, rather than retried every frame.
    Platform::MusicEvent event;
    if (m_player->TakeEvent(event) && event == Platform::MusicEvent::Complete) {
        if (REPORT_RESULT(m_player->Stop()) < 0 || REPORT_RESULT(m_player->SetPosition(0.0)) < 0) {
            m_loaded = false;
            return;
        }
    }
    Platform::MusicState state = Platform::MusicState::Stopped;
    if (REPORT_RESULT(m_player->GetState(state)) < 0 || state == Platform::MusicState::Running)
        return;
    if (m_loop) {
        // Restarts a finished track, and starts one that was loaded without being started.
        if (REPORT_RESULT(m_player->SetPosition(0.0)) < 0 || REPORT_RESULT(m_player->Run()) < 0)
            m_loaded = false;
        return;
    }
    m_loaded = false;
    if (CommandHook())
        CommandHook()("main", "stop_music", m_name);
}

void CPMusic::Stop()
{
    if (!m_loaded)
        return;
    if (REPORT_RESULT(m_player->Stop()) < 0 || REPORT_RESULT(m_player->SetPosition(0.0)) < 0)
        return;
    m_loaded = false;
}

void CPMusic::SetVolume(float volume)
{
    m_volume = volume;
    ApplyVolume();
}

void CPMusic::ApplyVolume()
{
    if (m_player)
        REPORT_RESULT(m_player->SetVolume(VolumeSettingToHundredthsOfDb(m_volume)));
}
