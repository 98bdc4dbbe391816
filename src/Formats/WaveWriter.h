#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Byte images of RIFF WAVE files, for the sample sounds, the tests and the fuzz seeds. Bytes are held
// in std::string so they can be written straight into a file; every field is little-endian as in
// the file.
namespace WaveBytes {

std::string Le16(uint16_t value);
std::string Le32(uint32_t value);

// A chunk: id, size field, body and the pad byte an odd body needs. The size field is the body's
// length unless declaredSize says otherwise (to write a chunk that lies about its size).
std::string Chunk(const std::string& id, const std::string& body);
std::string ChunkWithSize(const std::string& id, uint32_t declaredSize, const std::string& body);

// The 16 bytes every "fmt " chunk starts with; avgBytesPerSec and blockAlign follow from the rest.
std::string FmtFields(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits);

// "RIFF", its size and the form type "WAVE" around the given chunks.
std::string Riff(const std::string& chunks, const std::string& form = "WAVE");

// A complete PCM file: a 16-byte "fmt " chunk and a "data" chunk with the samples.
std::string PcmWave(uint16_t channels, uint32_t rate, uint16_t bits, const std::string& samples);

// Mono 16-bit samples of a sine tone at the given amplitude (0..1).
std::string SineSamples16(uint32_t rate, float hertz, uint32_t frames, float amplitude);

} // namespace WaveBytes
