/*
 * Streams one decoded file into one audio-library source through a small ring of buffers, refilled
 * from the decoder as the source plays them. A feeder thread, started by the first successful
 * RenderFile, calls Feed at least every kFeedPeriod and sooner when woken. Every public call takes
 * the same mutex, so decoding, queueing and seeking never overlap. The play position is the stream
 * frame of the oldest queued buffer plus the source's sample offset. An exit hook halts the feeder
 * of every player still alive.
 */
#include "Platform/Music.h"

#include <AL/al.h>
#include <sndfile.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <cstdlib>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "Platform/Audio.h"

namespace Platform {

namespace {

constexpr int kStreamBuffers = 4;
// About 0.19 s at 44.1 kHz per buffer, 0.75 s queued: enough to ride out a long frame.
constexpr sf_count_t kChunkFrames = 8192;
constexpr auto kFeedPeriod = std::chrono::milliseconds(10);

class StreamPlayer;

// Players still alive at exit (the music task is never deleted) must stop feeding before the
// audio library tears its contexts down, or their thread would call into a dead context.
struct LivePlayers {
    std::mutex lock;
    std::set<StreamPlayer*> players;
};
LivePlayers& Live();

class StreamPlayer final : public IMusicPlayer {
public:
    // The player joins the live set before any feeder thread exists; its destructor leaves the set
    // before halting.
    explicit StreamPlayer(std::shared_ptr<AudioOutput> output) : m_output(std::move(output))
    {
        std::lock_guard<std::mutex> lock(Live().lock);
        Live().players.insert(this);
    }
    ~StreamPlayer() override;

    // Ends the feeder thread; the player plays no further.
    void Halt();

    int32_t RenderFile(const std::string& hostPath) override;
    int32_t Run() override;
    int32_t Stop() override;
    int32_t SetPosition(double seconds) override;
    int32_t GetState(MusicState& state) override;
    int32_t SetVolume(int32_t hundredthsOfDb) override;
    bool TakeEvent(MusicEvent& event) override;

private:
    // All below run with m_mutex held.
    bool CreateSource();
    void CloseFile();
    void Feed();
    void Reclaim();
    void Flush();
    bool QueueNext(ALuint buffer);
    int32_t SeekTo(sf_count_t frame);
    void FeederLoop();

    std::shared_ptr<AudioOutput> m_output;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::thread m_thread;
    bool m_quit = false;

    SNDFILE* m_file = nullptr;
    SF_INFO m_info{};
    ALuint m_source = 0;
    std::array<ALuint, kStreamBuffers> m_buffers{};
    std::vector<ALuint> m_free;
    std::deque<sf_count_t> m_queuedFrames;  // frames of each queued buffer, oldest first
    sf_count_t m_queueStart = 0;            // stream frame where the oldest queued buffer begins
    bool m_running = false;
    bool m_endOfData = false;
    bool m_complete = false;
    // Frames decoded since the stream was last placed at its start; none at the end means the
    // track cannot play (its header promised frames the decoder does not give).
    sf_count_t m_decodedFromStart = 0;
    // Set when a track ends without giving a frame from its start; Run then refuses the track as
    // bad data.
    bool m_silent = false;
    float m_gain = 1.0f;
    std::deque<MusicEvent> m_events;
    // Interleaved 16-bit samples for one chunk, sized by RenderFile: a stereo track needs 8192 × 2
    // = 16384 values.
    std::vector<int16_t> m_scratch;
};

// Holds the set's lock throughout, so a player being destroyed cannot leave the set halfway
// through this walk.
void HaltLivePlayers()
{
    std::lock_guard<std::mutex> lock(Live().lock);
    for (StreamPlayer* player : Live().players)
        player->Halt();
}

LivePlayers& Live()
{
    // Never destroyed, so a player may still leave it during the exit sequence.
    static LivePlayers* live = [] {
        std::atexit(HaltLivePlayers);
        return new LivePlayers;
    }();
    return *live;
}

// m_quit is set under the mutex so the feeder sees it at its next check, and notify cuts short its
// wait. After the join the thread is no longer joinable, so a second Halt only sets the flag
// again. RenderFile checks m_quit and never restarts the feeder.
void StreamPlayer::Halt()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_quit = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

// The player leaves the live set first, so the exit hook cannot reach a half-destroyed player. It
// then stops the feeder before deleting the source and buffers the feeder uses.
StreamPlayer::~StreamPlayer()
{
    {
        std::lock_guard<std::mutex> lock(Live().lock);
        Live().players.erase(this);
    }
    Halt();
    std::lock_guard<std::mutex> lock(m_mutex);
    CloseFile();
    if (m_source)
        alDeleteSources(1, &m_source);
    // A nonzero first name means generation succeeded, because CreateSource zeroes the array on
    // failure.
    if (m_buffers[0])
        alDeleteBuffers(kStreamBuffers, m_buffers.data());
}

// The source is made once and reused by later files. alGetError is called first to clear any stale
// error, so the checks below see only these calls.
bool StreamPlayer::CreateSource()
{
    if (m_source)
        return true;
    alGetError();
    alGenSources(1, &m_source);
    if (alGetError() != AL_NO_ERROR) {
        m_source = 0;
        return false;
    }
    alGenBuffers(kStreamBuffers, m_buffers.data());
    if (alGetError() != AL_NO_ERROR) {
        m_buffers.fill(0);
        alDeleteSources(1, &m_source);
        m_source = 0;
        return false;
    }
    // Music is not placed in the world.
    const float origin[3] = {0.0f, 0.0f, 0.0f};
    alSourcei(m_source, AL_SOURCE_RELATIVE, AL_TRUE);
    alSourcefv(m_source, AL_POSITION, origin);
    alSourcef(m_source, AL_ROLLOFF_FACTOR, 0.0f);
    alSourcef(m_source, AL_GAIN, m_gain);
    // Every buffer starts free.
    m_free.assign(m_buffers.begin(), m_buffers.end());
    return true;
}

void StreamPlayer::CloseFile()
{
    if (m_source)
        Flush();
    if (m_file)
        sf_close(m_file);
    m_file = nullptr;
    m_running = false;
}

// The previous file is closed even if the new one fails to open. sf_error(nullptr) reports the
// last failed open: a system error counts as file not found, anything else as bad data.
int32_t StreamPlayer::RenderFile(const std::string& hostPath)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    CloseFile();
    SF_INFO info{};
    SNDFILE* file = sf_open(hostPath.c_str(), SFM_READ, &info);
    if (!file)
        return sf_error(nullptr) == SF_ERR_SYSTEM ? kResultFileNotFound : kResultBadData;
    // A track without a frame could only end and restart, every frame, for ever.
    if (info.channels < 1 || info.channels > 2 || info.samplerate <= 0 || info.frames <= 0) {
        sf_close(file);
        return kResultBadData;
    }
    if (!CreateSource()) {
        sf_close(file);
        return kResultOutOfMemory;
    }
    m_file = file;
    m_info = info;
    m_scratch.assign(static_cast<size_t>(kChunkFrames) * static_cast<size_t>(info.channels), 0);
    m_queueStart = 0;
    m_endOfData = false;
    m_complete = false;
    m_decodedFromStart = 0;
    m_silent = false;
    m_events.clear();
    // At most one feeder per player. It is started here and never after Halt.
    if (!m_thread.joinable() && !m_quit)
        m_thread = std::thread([this] { FeederLoop(); });
    return kResultOk;
}

int32_t StreamPlayer::Run()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_file)
            return kResultInvalidCall;
        if (m_silent)
            return kResultBadData;
        m_running = true;
        // Start at once rather than at the feeder's next turn.
        Feed();
    }
    m_wake.notify_all();
    return kResultOk;
}

int32_t StreamPlayer::Stop()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_file)
        return kResultInvalidCall;
    if (!m_running)
        return kResultOk;
    // Reclaim first, so m_queueStart counts the buffers already played and the sample offset is
    // read within the oldest buffer still queued. For example, two played chunks give 16384, and
    // an offset of 3000 gives 19384; SeekTo then flushes and places the decoder there so the next
    // Run resumes from it.
    Reclaim();
    sf_count_t position = m_queueStart;
    if (!m_queuedFrames.empty()) {
        ALint offset = 0;
        alGetSourcei(m_source, AL_SAMPLE_OFFSET, &offset);
        position += std::max<ALint>(offset, 0);
    }
    m_running = false;
    return SeekTo(position);
}

int32_t StreamPlayer::SetPosition(double seconds)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_file)
        return kResultInvalidCall;
    // The negated test also rejects NaN.
    if (!(seconds >= 0.0))
        return kResultInvalidArgument;
    const double frames = seconds * m_info.samplerate;
    // For example, 10 s at 44100 Hz on a 300000-frame track gives 441000, which is clamped to
    // 300000. The next Feed decodes nothing and reports Complete.
    const sf_count_t frame = frames >= static_cast<double>(m_info.frames) ? m_info.frames
                                                                          : static_cast<sf_count_t>(frames);
    const int32_t result = SeekTo(frame);
    if (result >= 0 && m_running)
        Feed();
    return result;
}

int32_t StreamPlayer::GetState(MusicState& state)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    state = m_running ? MusicState::Running : MusicState::Stopped;
    return kResultOk;
}

int32_t StreamPlayer::SetVolume(int32_t hundredthsOfDb)
{
    if (hundredthsOfDb < kVolumeMin || hundredthsOfDb > kVolumeMax)
        return kResultInvalidArgument;
    std::lock_guard<std::mutex> lock(m_mutex);
    // The gain is kept so that a source created later starts with it.
    m_gain = VolumeToGain(hundredthsOfDb);
    if (m_source)
        alSourcef(m_source, AL_GAIN, m_gain);
    return kResultOk;
}

bool StreamPlayer::TakeEvent(MusicEvent& event)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_events.empty())
        return false;
    event = m_events.front();
    m_events.pop_front();
    return true;
}

// Only buffers the source has finished are taken back, oldest first, matching the front of
// m_queuedFrames. Each one advances m_queueStart by its frame count.
void StreamPlayer::Reclaim()
{
    ALint processed = 0;
    alGetSourcei(m_source, AL_BUFFERS_PROCESSED, &processed);
    for (; processed > 0 && !m_queuedFrames.empty(); --processed) {
        ALuint buffer = 0;
        alSourceUnqueueBuffers(m_source, 1, &buffer);
        m_queueStart += m_queuedFrames.front();
        m_queuedFrames.pop_front();
        m_free.push_back(buffer);
    }
}

void StreamPlayer::Flush()
{
    alSourceStop(m_source);
    // A stopped source has processed every queued buffer.
    Reclaim();
    // Detaches anything still attached, so every buffer can be treated as free.
    alSourcei(m_source, AL_BUFFER, 0);
    m_queuedFrames.clear();
    m_free.assign(m_buffers.begin(), m_buffers.end());
}

int32_t StreamPlayer::SeekTo(sf_count_t frame)
{
    // If sf_seek fails, the queue is already emptied but m_queueStart keeps its old value.
    Flush();
    if (sf_seek(m_file, frame, SEEK_SET) < 0)
        return kResultFail;
    m_queueStart = frame;
    m_endOfData = false;
    m_complete = false;
    if (frame == 0)
        m_decodedFromStart = 0;
    return kResultOk;
}

bool StreamPlayer::QueueNext(ALuint buffer)
{
    const sf_count_t frames = sf_readf_short(m_file, m_scratch.data(), kChunkFrames);
    if (frames <= 0)
        return false;
    m_decodedFromStart += frames;
    const ALenum format = m_info.channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16;
    // A full stereo chunk is 8192 × 2 × 2 = 32768 bytes; the last chunk is shorter.
    const auto bytes = static_cast<ALsizei>(frames * m_info.channels * static_cast<sf_count_t>(sizeof(int16_t)));
    alBufferData(buffer, format, m_scratch.data(), bytes, m_info.samplerate);
    alSourceQueueBuffers(m_source, 1, &buffer);
    m_queuedFrames.push_back(frames);
    return true;
}

void StreamPlayer::Feed()
{
    // A completed stream is fed no further until a seek or a new file clears m_complete.
    if (!m_running || m_complete || !m_file)
        return;
    Reclaim();
    // Any read that yields no frame, at the end or on a decode error, marks end of data.
    while (!m_free.empty() && !m_endOfData) {
        if (QueueNext(m_free.back()))
            m_free.pop_back();
        else
            m_endOfData = true;
    }
    if (m_queuedFrames.empty()) {
        // Everything decoded has been heard: the end, reported once. The player stays running.
        if (m_endOfData) {
            m_silent = m_decodedFromStart == 0 && m_queueStart == 0;
            m_complete = true;
            m_events.push_back(MusicEvent::Complete);
        }
        return;
    }
    ALint state = AL_INITIAL;
    alGetSourcei(m_source, AL_SOURCE_STATE, &state);
    // Also restarts a source that ran dry before the feeder came back.
    if (state != AL_PLAYING)
        alSourcePlay(m_source);
}

// wait_for releases the mutex while waiting, so public calls run between feeds.
void StreamPlayer::FeederLoop()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_quit) {
        Feed();
        m_wake.wait_for(lock, kFeedPeriod);
    }
}

} // namespace

std::unique_ptr<IMusicPlayer> CreateMusicPlayer(std::shared_ptr<AudioOutput> output)
{
    // A null output yields no player.
    if (!output)
        return nullptr;
    return std::make_unique<StreamPlayer>(std::move(output));
}

} // namespace Platform
