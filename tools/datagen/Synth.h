#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Sounds and music made from a few numbers, with integer-seeded noise so the same description
// always gives the same samples.
namespace DataGen {

// One voice of a sound: a tone (with harmonics, a glide and vibrato) or filtered noise, shaped
// by an envelope (linear attack, then exponential decay; no decay holds the level).
struct SoundPart {
    bool noise = false;
    double frequency = 440.0;  // tone: Hz at the start
    double glideTo = 0.0;      // tone: Hz at the end (0: no glide)
    int harmonics = 1;         // tone: how many of its harmonics, each quieter (1/n)
    double vibratoRate = 0.0;  // tone: Hz
    double vibratoDepth = 0.0; // tone: fraction of the frequency
    double lowpass = 0.0;      // noise: cut-off in Hz of a one-pole filter (0: none)
    double level = 0.5;
    double start = 0.0;        // seconds into the sound
    double attack = 0.0;       // seconds
    double decay = 0.0;        // seconds for the level to fall to about a third (0: holds)
    double tremoloRate = 0.0;  // Hz of a level wobble
    double tremoloDepth = 0.0; // 0..1
    uint32_t seed = 1;
};

struct SoundDesc {
    double length = 1.0;  // seconds
    int rate = 22050;
    bool loop = false;    // tones round to whole cycles over the length, so the loop joins
    std::vector<SoundPart> parts;
};

// A tune: voices of notes played together, each note a tone with harmonics under an envelope
// that starts again at every note and is cut short (with a short fade) where the note ends.
struct MusicNote {
    double frequency = 0.0;  // Hz; 0 is a rest
    double beats = 1.0;
};

struct MusicVoice {
    std::vector<MusicNote> notes;
    int harmonics = 3;
    double level = 0.25;
    double attack = 0.01;  // seconds
    double decay = 0.4;    // seconds for the level to fall to about a third (0: holds)
};

struct MusicDesc {
    double tempo = 120.0;  // beats a minute
    int rate = 22050;
    int repeat = 1;        // times the voices play through
    std::vector<MusicVoice> voices;
};

// The frequency of a note name: a letter A to G, an optional "#" or "b", an octave 0 to 8
// ("A4" is 440 Hz); false for anything else.
bool NoteFrequency(const std::string& name, double* hertz);

// Mono 16-bit samples, the mix limited to full scale.
std::vector<int16_t> Synthesise(const SoundDesc& sound);
std::vector<int16_t> SynthesiseMusic(const MusicDesc& music);
// An Ogg Vorbis file of the samples, the same bytes every time for the same samples; empty when
// the encoder refuses the rate.
std::string OggFile(const std::vector<int16_t>& samples, int rate);
// The samples of an Ogg Vorbis (or any other libsndfile-readable) file, mixed down to mono, and
// its rate; empty when it does not read.
std::vector<int16_t> DecodeSound(const std::string& bytes, int* rate);

// A PCM WAVE file of the samples.
std::string WaveFile(const std::vector<int16_t>& samples, int rate);

}  // namespace DataGen
