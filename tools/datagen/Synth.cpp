#include "Synth.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include <sndfile.h>

#include "Fixtures/WaveWriter.h"

namespace DataGen {

namespace {

uint32_t NextNoise(uint32_t& state)
{
    // xorshift32: the same seed always gives the same noise.
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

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
    uint32_t state = part.seed * 2654435761u + 1u;
    double phase = 0.0, filtered = 0.0;
    const double alpha = part.lowpass > 0.0 ? 1.0 - std::exp(-twoPi * part.lowpass * dt) : 1.0;
    for (size_t i = 0; i < mix.size(); ++i) {
        const double time = static_cast<double>(i) * dt;
        const double t = time - part.start;
        if (t < 0.0)
            continue;
        double value = 0.0;
        if (part.noise) {
            const double white = static_cast<double>(NextNoise(state) & 0xffff) / 32767.5 - 1.0;
            filtered += alpha * (white - filtered);
            // A narrow filter takes the level down with the band; make up for it roughly.
            value = filtered * (part.lowpass > 0.0 ? std::min(4.0, std::sqrt(1.0 / alpha)) : 1.0);
        } else {
            const double progress = std::min(1.0, time / sound.length);
            const double hz = from + (to - from) * progress;
            const double wobble = 1.0 + part.vibratoDepth * std::sin(twoPi * vibrato * time);
            phase += twoPi * hz * wobble * dt;
            for (int h = 1; h <= std::max(1, part.harmonics); ++h)
                value += std::sin(phase * h) / h;
        }
        const double trem = 1.0 - part.tremoloDepth * 0.5 * (1.0 - std::cos(twoPi * tremolo * time));
        mix[i] += value * part.level * Envelope(part, t) * trem;
    }
}

}  // namespace

std::vector<int16_t> Synthesise(const SoundDesc& sound)
{
    const size_t frames = static_cast<size_t>(std::lround(sound.length * sound.rate));
    std::vector<double> mix(frames, 0.0);
    for (const SoundPart& part : sound.parts)
        AddPart(sound, part, mix);
    std::vector<int16_t> samples(frames);
    // A one-shot sound ends in a short fade, so it never stops with a click.
    const size_t fade = sound.loop ? 0 : std::min<size_t>(frames, static_cast<size_t>(sound.rate / 100));
    for (size_t i = 0; i < frames; ++i) {
        double v = std::clamp(mix[i], -1.0, 1.0);
        if (i + fade >= frames && fade > 0)
            v *= static_cast<double>(frames - 1 - i) / static_cast<double>(fade);
        samples[i] = static_cast<int16_t>(std::lround(v * 32767.0));
    }
    return samples;
}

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
    const double secondsPerBeat = 60.0 / music.tempo;
    double beats = 0.0;
    for (const MusicVoice& voice : music.voices) {
        double length = 0.0;
        for (const MusicNote& note : voice.notes)
            length += note.beats;
        beats = std::max(beats, length);
    }
    const double passLength = beats * secondsPerBeat;
    const size_t passFrames = static_cast<size_t>(std::lround(passLength * music.rate));
    std::vector<double> mix(passFrames * static_cast<size_t>(std::max(1, music.repeat)), 0.0);
    const double twoPi = 2.0 * std::numbers::pi;
    const double release = 0.01;
    for (int pass = 0; pass < std::max(1, music.repeat); ++pass) {
        for (const MusicVoice& voice : music.voices) {
            double start = 0.0;
            for (const MusicNote& note : voice.notes) {
                const double length = note.beats * secondsPerBeat;
                if (note.frequency > 0.0) {
                    const size_t first = static_cast<size_t>(pass) * passFrames + static_cast<size_t>(std::lround(start * music.rate));
                    const size_t count = static_cast<size_t>(std::lround(length * music.rate));
                    for (size_t i = 0; i < count && first + i < mix.size(); ++i) {
                        const double t = static_cast<double>(i) / music.rate;
                        double level = voice.attack > 0.0 && t < voice.attack ? t / voice.attack : 1.0;
                        if (voice.decay > 0.0 && t >= voice.attack)
                            level = std::exp(-(t - voice.attack) / voice.decay);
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

// libsndfile reading and writing a string in memory.
struct Memory {
    std::string bytes;
    sf_count_t position = 0;
};

sf_count_t MemoryLength(void* user) { return static_cast<sf_count_t>(static_cast<Memory*>(user)->bytes.size()); }

sf_count_t MemorySeek(sf_count_t offset, int whence, void* user)
{
    Memory& m = *static_cast<Memory*>(user);
    const sf_count_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? m.position : MemoryLength(user);
    m.position = std::clamp<sf_count_t>(base + offset, 0, MemoryLength(user));
    return m.position;
}

sf_count_t MemoryRead(void* out, sf_count_t count, void* user)
{
    Memory& m = *static_cast<Memory*>(user);
    const sf_count_t n = std::max<sf_count_t>(0, std::min(count, MemoryLength(user) - m.position));
    std::memcpy(out, m.bytes.data() + m.position, static_cast<size_t>(n));
    m.position += n;
    return n;
}

sf_count_t MemoryWrite(const void* in, sf_count_t count, void* user)
{
    Memory& m = *static_cast<Memory*>(user);
    const size_t at = static_cast<size_t>(m.position);
    if (m.bytes.size() < at + static_cast<size_t>(count))
        m.bytes.resize(at + static_cast<size_t>(count));
    std::memcpy(m.bytes.data() + at, in, static_cast<size_t>(count));
    m.position += count;
    return count;
}

sf_count_t MemoryTell(void* user) { return static_cast<Memory*>(user)->position; }

SF_VIRTUAL_IO MemoryIo() { return {MemoryLength, MemorySeek, MemoryRead, MemoryWrite, MemoryTell}; }

}  // namespace

std::string OggFile(const std::vector<int16_t>& samples, int rate)
{
    Memory memory;
    SF_VIRTUAL_IO io = MemoryIo();
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 1;
    info.format = SF_FORMAT_OGG | SF_FORMAT_VORBIS;
    SNDFILE* file = sf_open_virtual(&io, SFM_WRITE, &info, &memory);
    if (!file)
        return {};
    double quality = 0.3;  // small files; the tunes are simple
    sf_command(file, SFC_SET_VBR_ENCODING_QUALITY, &quality, sizeof quality);
    const sf_count_t written = sf_write_short(file, samples.data(), static_cast<sf_count_t>(samples.size()));
    sf_close(file);
    return written == static_cast<sf_count_t>(samples.size()) ? memory.bytes : std::string();
}

std::vector<int16_t> DecodeSound(const std::string& bytes, int* rate)
{
    Memory memory{bytes, 0};
    SF_VIRTUAL_IO io = MemoryIo();
    SF_INFO info{};
    SNDFILE* file = sf_open_virtual(&io, SFM_READ, &info, &memory);
    if (!file)
        return {};
    std::vector<int16_t> frames(static_cast<size_t>(info.frames * info.channels));
    const sf_count_t read = sf_readf_short(file, frames.data(), info.frames);
    sf_close(file);
    std::vector<int16_t> mono(static_cast<size_t>(std::max<sf_count_t>(read, 0)));
    for (size_t i = 0; i < mono.size(); ++i) {
        int sum = 0;
        for (int c = 0; c < info.channels; ++c)
            sum += frames[i * static_cast<size_t>(info.channels) + static_cast<size_t>(c)];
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
    return WaveBytes::PcmWave(1, static_cast<uint32_t>(rate), 16, bytes);
}

}  // namespace DataGen
