#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "Platform/Results.h"

// Playback of one music file (WAV, Ogg Vorbis, MP3), decoded and streamed into one source of the
// shared audio output by a small feeder thread, so long frames and an inactive window do not
// starve it. It behaves like the media graph the game was written against: after Run the player
// stays "running" until Stop, even once the stream has ended; the end is reported once as a
// Complete event, taken without waiting.
namespace Platform {

class AudioOutput;

enum class MusicState { Stopped, Running };
enum class MusicEvent { Complete };

class IMusicPlayer {
public:
    virtual ~IMusicPlayer() = default;
    // Opens the file at a host path for playing; the player starts stopped at position 0.
    virtual int32_t RenderFile(const std::string& hostPath) = 0;
    virtual int32_t Run() = 0;
    // Stops; the position stays.
    virtual int32_t Stop() = 0;
    virtual int32_t SetPosition(double seconds) = 0;
    virtual int32_t GetState(MusicState& state) = 0;
    // Hundredths of a decibel, kVolumeMin..kVolumeMax of Audio.h.
    virtual int32_t SetVolume(int32_t hundredthsOfDb) = 0;
    // The oldest pending event; false when there is none (the usual case).
    virtual bool TakeEvent(MusicEvent& event) = 0;
};

// A player on the given output; null when there is no output (no sound card: no music).
std::unique_ptr<IMusicPlayer> CreateMusicPlayer(std::shared_ptr<AudioOutput> output);

} // namespace Platform
