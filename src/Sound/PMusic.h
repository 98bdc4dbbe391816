#pragma once
#include <functional>
#include <memory>
#include <string>

#include "Core/IPTask.h"
#include "Platform/Music.h"

// The music task: plays one file of Data\Music at a time, looping or once. When a track played
// once ends, the script "main" gets "stop_music" with the track's name so scripts can chain tracks.
class CPMusic : public IPTask {
public:
    // Makes the player for each track; null when music cannot be played.
    using PlayerFactory = std::function<std::unique_ptr<Platform::IMusicPlayer>()>;
    // Queues a command on a script by name: (script, command, parameters).
    using ScriptCommandHook =
        std::function<void(const std::string& script, const std::string& command, const std::string& params)>;

    // Plays on the shared audio output; volume from the musicVolume setting.
    CPMusic();
    explicit CPMusic(PlayerFactory factory);
    ~CPMusic() override;
    static CPMusic* GetInstance();
    // Set by whoever owns the scripts; without it "stop_music" goes nowhere.
    static void SetScriptCommandHook(ScriptCommandHook hook);

    int GetSize() const override { return static_cast<int>(sizeof(CPMusic)); }
    std::string GetClassName() const override { return "CPMusic"; }
    int GetType() const override { return 3; }

    // Replaces the current track with name (relative to Data\Music) without starting it.
    int32_t Play(const std::string& name, bool loop);
    // Runs a loaded track. Keeps no started flag, so it may be called any number of times; true
    // when nothing is loaded or the track runs.
    bool Start() override;
    void Update() override;
    // Stops and rewinds the track; leaves the task in the kernel (no kill request).
    void Stop() override;
    void SetVolume(float volume);

    float GetVolume() const { return m_volume; }
    const std::string& GetName() const { return m_name; }
    bool IsLoaded() const { return m_loaded; }
    bool IsLooping() const { return m_loop; }

private:
    void ApplyVolume();
    void ReleasePlayer();

    PlayerFactory m_factory;
    std::unique_ptr<Platform::IMusicPlayer> m_player;
    bool m_loop = false;
    std::string m_name;
    bool m_loaded = false;
    float m_volume = 0.5f;
};
