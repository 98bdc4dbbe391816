/*
 * Builds the sample sounds and music as 16-bit mono samples and turns them into file bytes.
 * Synthesise adds each sound part into a buffer of doubles, then clamps it and ends one-shot
 * sounds with a fade. SynthesiseMusic lays each voice's notes end to end, repeats the whole pass
 * and mixes all voices, and NoteFrequency turns note names into hertz. OggFile encodes with the
 * Ogg and Vorbis libraries through OggWriter, using a fixed stream serial so the same samples give
 * the same bytes. WaveFile writes PCM WAV, and DecodeSound reads any format libsndfile knows from
 * memory and averages its channels to mono.
 */
#include "Synth.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include <ogg/ogg.h>
#include <sndfile.h>
#include <vorbis/codec.h>
#include <vorbis/vorbisenc.h>

#include "Formats/WaveWriter.h"

namespace DataGen {

namespace {

// A zero state stays zero forever, which is why AddPart adds 1 when it derives the state from the
// seed.
uint32_t NextNoise(uint32_t& state)
{
    // xorshift32: the same seed always gives the same noise.
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

// Rises linearly to 1 over attack, then falls exponentially. With attack 0.01 and decay 0.2: t
// 0.005 gives 0.5, and t 0.21 gives exp(-1), about 0.37.
double Envelope(const SoundPart& part, double t)
{
    if (t < 0.0)
        return 0.0;
    if (part.attack > 0.0 && t < part.attack)
        return t / part.attack;
    const double held = t - part.attack;
    return part.decay > 0.0 ? std::exp(-held / part.decay) : 1.0;
}

void AddPart(const SoundDesc& sound, const SoundPart& part, std::vector<double>& mix)
{
    const double dt = 1.0 / sound.rate;
    const double twoPi = 2.0 * std::numbers::pi;
    // A looped sound's tones make whole cycles over its length, so its end meets its start.
    const auto fit = [&](double hz) { return sound.loop ? std::max(1.0, std::round(hz * sound.length)) / sound.length : hz; };
    const double from = fit(part.frequency), to = part.glideTo > 0.0 ? fit(part.glideTo) : from;
    const double vibrato = fit(part.vibratoRate), tremolo = fit(part.tremoloRate);
    // Each part's noise depends only on its seed, so two parts with the same seed get the same
    // noise.
    uint32_t state = part.seed * 2654435761u + 1u;
    double phase = 0.0, filtered = 0.0;
    // This is a one-pole low-pass coefficient. At 1000 Hz and 44100 Hz it is about 0.133, so the
    // make-up gain is about 2.74. An alpha of 1 passes white noise through unchanged.
    const double alpha = part.lowpass > 0.0 ? 1.0 - std::exp(-twoPi * part.lowpass * dt) : 1.0;
    for (size_t i = 0; i < mix.size(); ++i) {
        const double time = static_cast<double>(i) * dt;
        // Glide, vibrato and tremolo follow the time since the sound began; only the envelope
        // starts from the part's own start.
        const double t = time - part.start;
        if (t < 0.0)
            continue;
        double value = 0.0;
        if (part.noise) {
            // The low 16 bits are mapped to -1..1: 0 gives -1 and 65535 gives 1.
            const double white = static_cast<double>(NextNoise(state) & 0xffff) / 32767.5 - 1.0;
            filtered += alpha * (white - filtered);
            // A narrow filter takes the level down with the band; make up for it roughly.
            value = filtered * (part.lowpass > 0.0 ? std::min(4.0, std::sqrt(1.0 / alpha)) : 1.0);
        } else {
            // The glide spans the whole sound's length, not the part's.
            const double progress = std::min(1.0, time / sound.length);
            const double hz = from + (to - from) * progress;
            const double wobble = 1.0 + part.vibratoDepth * std::sin(twoPi * vibrato * time);
            // The phase is accumulated sample by sample, so changes in pitch from glide or vibrato
            // never jump the waveform.
            phase += twoPi * hz * wobble * dt;
            // Harmonics at 1/h strength build a brighter tone; a count below 1 still plays the
            // fundamental.
            for (int h = 1; h <= std::max(1, part.harmonics); ++h)
                value += std::sin(phase * h) / h;
        }
        // The gain swings between 1 and 1 - depth: a depth of 0.5 moves it between 1 and 0.5.
        const double trem = 1.0 - part.tremoloDepth * 0.5 * (1.0 - std::cos(twoPi * tremolo * time));
        mix[i] += value * part.level * Envelope(part, t) * trem;
    }
}

}  // namespace

std::vector<int16_t> Synthesise(const SoundDesc& sound)
{
    // For example, 0.5 s at 22050 Hz gives 11025 frames.
    const size_t frames = static_cast<size_t>(std::lround(sound.length * sound.rate));
    std::vector<double> mix(frames, 0.0);
    for (const SoundPart& part : sound.parts)
        AddPart(sound, part, mix);
    std::vector<int16_t> samples(frames);
    // A one-shot sound ends in a short fade, so it never stops with a click.
    const size_t fade = sound.loop ? 0 : std::min<size_t>(frames, static_cast<size_t>(sound.rate / 100));
    for (size_t i = 0; i < frames; ++i) {
        double v = std::clamp(mix[i], -1.0, 1.0);
        // The last fade frames are scaled down linearly, reaching 0 at the final frame.
        if (i + fade >= frames && fade > 0)
            v *= static_cast<double>(frames - 1 - i) / static_cast<double>(fade);
        // Clamping before scaling keeps every value inside the int16 range.
        samples[i] = static_cast<int16_t>(std::lround(v * 32767.0));
    }
    return samples;
}

// Accepts a letter A to G, an optional # or b, and one octave digit 0 to 8. C4 gives MIDI 60,
// about 261.63 Hz, and A4 gives MIDI 69, 440 Hz. On false, *hertz is left unchanged.
bool NoteFrequency(const std::string& name, double* hertz)
{
    static const int kSemitones[7] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G from C
    if (name.size() < 2 || name[0] < 'A' || name[0] > 'G')
        return false;
    int semitone = kSemitones[name[0] - 'A'];
    size_t at = 1;
    if (name[at] == '#' || name[at] == 'b')
        semitone += name[at++] == '#' ? 1 : -1;
    if (at + 1 != name.size() || name[at] < '0' || name[at] > '8')
        return false;
    const int midi = 12 * (name[at] - '0' + 1) + semitone;
    *hertz = 440.0 * std::pow(2.0, (midi - 69) / 12.0);
    return true;
}

std::vector<int16_t> SynthesiseMusic(const MusicDesc& music)
{
    // Tempo is in beats per minute: at 120, each beat lasts 0.5 s.
    const double secondsPerBeat = 60.0 / music.tempo;
    double beats = 0.0;
    // A pass lasts as long as the longest voice; shorter voices fall silent for the rest of it.
    for (const MusicVoice& voice : music.voices) {
        double length = 0.0;
        for (const MusicNote& note : voice.notes)
            length += note.beats;
        beats = std::max(beats, length);
    }
    const double passLength = beats * secondsPerBeat;
    const size_t passFrames = static_cast<size_t>(std::lround(passLength * music.rate));
    // A repeat below 1 plays one pass.
    std::vector<double> mix(passFrames * static_cast<size_t>(std::max(1, music.repeat)), 0.0);
    const double twoPi = 2.0 * std::numbers::pi;
    const double release = 0.01;
    for (int pass = 0; pass < std::max(1, music.repeat); ++pass) {
        for (const MusicVoice& voice : music.voices) {
            double start = 0.0;
            for (const MusicNote& note : voice.notes) {
                const double length = note.beats * secondsPerBeat;
                // A frequency of 0 or less is a rest: nothing is added, but start still moves on.
                if (note.frequency > 0.0) {
                    // Each note's first frame is rounded from its start time, so rounding errors
                    // do not build up across notes.
                    const size_t first = static_cast<size_t>(pass) * passFrames + static_cast<size_t>(std::lround(start * music.rate));
                    const size_t count = static_cast<size_t>(std::lround(length * music.rate));
                    for (size_t i = 0; i < count && first + i < mix.size(); ++i) {
                        // t counts from the note's own start, so every note begins its waveform at
                        // phase zero.
                        const double t = static_cast<double>(i) / music.rate;
                        double level = voice.attack > 0.0 && t < voice.attack ? t / voice.attack : 1.0;
                        if (voice.decay > 0.0 && t >= voice.attack)
                            level = std::exp(-(t - voice.attack) / voice.decay);
                        // The last 10 ms of each note ramp to zero: a 0.5 s note at t 0.495 is
                        // halved.
                        level *= std::min(1.0, (length - t) / release);
                        double value = 0.0;
                        for (int h = 1; h <= voice.harmonics; ++h)
                            value += std::sin(twoPi * note.frequency * h * t) / h;
                        mix[first + i] += value * voice.level * level;
                    }
                }
                start += length;
            }
        }
    }
    std::vector<int16_t> samples(mix.size());
    for (size_t i = 0; i < mix.size(); ++i)
        samples[i] = static_cast<int16_t>(std::lround(std::clamp(mix[i], -1.0, 1.0) * 32767.0));
    return samples;
}

namespace {

// libsndfile reading a string in memory.
struct Memory {
    // position is the read point in bytes; the seek and read callbacks keep it within 0..size.
    std::string bytes;
    sf_count_t position = 0;
};

sf_count_t MemoryLength(void* user) { return static_cast<sf_count_t>(static_cast<Memory*>(user)->bytes.size()); }

sf_count_t MemorySeek(sf_count_t offset, int whence, void* user)
{
    Memory& m = *static_cast<Memory*>(user);
    // SEEK_SET counts from 0, SEEK_CUR from position, and anything else from the end.
    const sf_count_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? m.position : MemoryLength(user);
    m.position = std::clamp<sf_count_t>(base + offset, 0, MemoryLength(user));
    return m.position;
}

sf_count_t MemoryRead(void* out, sf_count_t count, void* user)
{
    Memory& m = *static_cast<Memory*>(user);
    // Reads never pass the end: near the end fewer bytes than asked are copied, and at the end
    // none are.
    const sf_count_t n = std::max<sf_count_t>(0, std::min(count, MemoryLength(user) - m.position));
    std::memcpy(out, m.bytes.data() + m.position, static_cast<size_t>(n));
    m.position += n;
    return n;
}

sf_count_t MemoryTell(void* user) { return static_cast<Memory*>(user)->position; }

// The write callback is null, so these callbacks only serve reading.
SF_VIRTUAL_IO MemoryIo() { return {MemoryLength, MemorySeek, MemoryRead, nullptr, MemoryTell}; }

// Ogg Vorbis written with the encoder library directly: libsndfile's writer numbers each stream
// with a random serial (seeded from the clock), so the same samples never gave the same bytes.
// Here the serial is fixed and nothing but the samples reaches the encoder, so a tune always
// encodes to the same file (a new version of the encoder library may change it: regenerate then).
constexpr int kOggSerial = 0x4d555349;  // "MUSI"
constexpr float kOggQuality = 0.3f;     // small files; the tunes are simple
constexpr int kOggChunk = 4096;

// Use it by constructing, then calling Write any number of times, then Finish once. When Ready is
// false, only m_info was set up, and the destructor clears only that.
class OggWriter {
public:
    explicit OggWriter(int rate)
    {
        vorbis_info_init(&m_info);
        // Set up for one channel at the given rate.
        m_ready = vorbis_encode_init_vbr(&m_info, 1, rate, kOggQuality) == 0;
        if (!m_ready)
            return;
        vorbis_comment_init(&m_comment);
        vorbis_analysis_init(&m_dsp, &m_info);
        vorbis_block_init(&m_dsp, &m_block);
        ogg_stream_init(&m_stream, kOggSerial);
        ogg_packet identification, comments, codebooks;
        vorbis_analysis_headerout(&m_dsp, &m_comment, &identification, &comments, &codebooks);
        ogg_stream_packetin(&m_stream, &identification);
        ogg_stream_packetin(&m_stream, &comments);
        ogg_stream_packetin(&m_stream, &codebooks);
        // The headers end their own page, as the format asks.
        ogg_page page;
        while (ogg_stream_flush(&m_stream, &page) != 0)
            Append(page);
    }
    ~OggWriter()
    {
        if (!m_ready) {
            vorbis_info_clear(&m_info);
            return;
        }
        ogg_stream_clear(&m_stream);
        vorbis_block_clear(&m_block);
        vorbis_dsp_clear(&m_dsp);
        vorbis_comment_clear(&m_comment);
        vorbis_info_clear(&m_info);
    }
    OggWriter(const OggWriter&) = delete;
    OggWriter& operator=(const OggWriter&) = delete;

    bool Ready() const { return m_ready; }

    void Write(const std::vector<int16_t>& samples)
    {
        for (size_t at = 0; at < samples.size(); at += kOggChunk) {
            const size_t count = std::min<size_t>(kOggChunk, samples.size() - at);
            // The stream is mono, so only buffer channel 0 is filled.
            float* channel = vorbis_analysis_buffer(&m_dsp, static_cast<int>(count))[0];
            for (size_t i = 0; i < count; ++i)
                channel[i] = static_cast<float>(samples[at + i]) / 32768.0f;
            vorbis_analysis_wrote(&m_dsp, static_cast<int>(count));
            Drain();
        }
    }

    std::string Finish()
    {
        // Writing zero samples marks the end of the stream, so Drain emits the last packets and
        // pages.
        vorbis_analysis_wrote(&m_dsp, 0);
        Drain();
        // The bytes are moved out, so the writer holds nothing afterwards.
        return std::move(m_bytes);
    }

private:
    void Append(const ogg_page& page)
    {
        m_bytes.append(reinterpret_cast<const char*>(page.header), static_cast<size_t>(page.header_len));
        m_bytes.append(reinterpret_cast<const char*>(page.body), static_cast<size_t>(page.body_len));
    }

    // Encodes every block the samples so far complete and stores the pages they fill.
    void Drain()
    {
        ogg_packet packet;
        ogg_page page;
        // The loop runs until the encoder has no complete block left; samples it keeps wait for
        // the next Write or Finish.
        while (vorbis_analysis_blockout(&m_dsp, &m_block) == 1) {
            vorbis_analysis(&m_block, nullptr);
            vorbis_bitrate_addblock(&m_block);
            while (vorbis_bitrate_flushpacket(&m_dsp, &packet) == 1) {
                ogg_stream_packetin(&m_stream, &packet);
                while (ogg_stream_pageout(&m_stream, &page) != 0)
                    Append(page);
            }
        }
    }

    vorbis_info m_info;
    vorbis_comment m_comment;
    vorbis_dsp_state m_dsp;
    vorbis_block m_block;
    ogg_stream_state m_stream;
    bool m_ready = false;
    std::string m_bytes;
};

}  // namespace

// Returns an empty string when the encoder cannot be set up for this rate.
std::string OggFile(const std::vector<int16_t>& samples, int rate)
{
    OggWriter writer(rate);
    if (!writer.Ready())
        return {};
    writer.Write(samples);
    return writer.Finish();
}

// Returns an empty vector and leaves *rate unchanged when libsndfile cannot open the bytes.
std::vector<int16_t> DecodeSound(const std::string& bytes, int* rate)
{
    Memory memory{bytes, 0};
    SF_VIRTUAL_IO io = MemoryIo();
    SF_INFO info{};
    SNDFILE* file = sf_open_virtual(&io, SFM_READ, &info, &memory);
    if (!file)
        return {};
    std::vector<int16_t> frames(static_cast<size_t>(info.frames * info.channels));
    // read may be fewer than info.frames, and only the frames actually read are mixed down.
    const sf_count_t read = sf_readf_short(file, frames.data(), info.frames);
    sf_close(file);
    std::vector<int16_t> mono(static_cast<size_t>(std::max<sf_count_t>(read, 0)));
    for (size_t i = 0; i < mono.size(); ++i) {
        int sum = 0;
        for (int c = 0; c < info.channels; ++c)
            sum += frames[i * static_cast<size_t>(info.channels) + static_cast<size_t>(c)];
        // Channels are averaged with integer division, which truncates toward zero.
        mono[i] = static_cast<int16_t>(sum / info.channels);
    }
    *rate = info.samplerate;
    return mono;
}

std::string WaveFile(const std::vector<int16_t>& samples, int rate)
{
    std::string bytes;
    bytes.reserve(samples.size() * 2);
    for (int16_t s : samples)
        bytes += WaveBytes::Le16(static_cast<uint16_t>(s));
    // The samples are written as little-endian 16-bit values in a one-channel PCM WAV at the given
    // rate.
    return WaveBytes::PcmWave(1, static_cast<uint32_t>(rate), 16, bytes);
}

}  // namespace DataGen
