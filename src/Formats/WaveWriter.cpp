/*
 * Assembles RIFF WAVE files as byte strings from little-endian field helpers. PcmWave wraps a
 * format chunk and a data chunk with Chunk and Riff, and SineSamples16 makes sample bytes to pass
 * to it.
 */
#include "Formats/WaveWriter.h"

#include <cmath>

namespace WaveBytes {

std::string Le16(uint16_t value)
{
    // Low byte first: 0x1234 becomes "\x34\x12".
    return {static_cast<char>(value & 0xff), static_cast<char>(value >> 8)};
}

std::string Le32(uint32_t value)
{
    return Le16(static_cast<uint16_t>(value)) + Le16(static_cast<uint16_t>(value >> 16));
}

std::string ChunkWithSize(const std::string& id, uint32_t declaredSize, const std::string& body)
{
    // The id is cut to four characters but not padded. The pad byte follows the body's real
    // length, not declaredSize, and is not counted in the size field.
    std::string chunk = id.substr(0, 4) + Le32(declaredSize) + body;
    if (body.size() % 2 != 0)
        chunk += '\0';
    return chunk;
}

std::string Chunk(const std::string& id, const std::string& body)
{
    return ChunkWithSize(id, static_cast<uint32_t>(body.size()), body);
}

std::string FmtFields(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits)
{
    // Two channels of 16 bits give a blockAlign of 4, so 44100 Hz gives 176400 bytes per second.
    // Bits are rounded down to whole bytes.
    const uint16_t blockAlign = static_cast<uint16_t>(channels * (bits / 8));
    return Le16(tag) + Le16(channels) + Le32(rate) + Le32(rate * blockAlign) + Le16(blockAlign) + Le16(bits);
}

std::string Riff(const std::string& chunks, const std::string& form)
{
    // The size counts the form type and the chunks, but not "RIFF" or the size field itself.
    return "RIFF" + Le32(static_cast<uint32_t>(chunks.size() + 4)) + form.substr(0, 4) + chunks;
}

std::string PcmWave(uint16_t channels, uint32_t rate, uint16_t bits, const std::string& samples)
{
    return Riff(Chunk("fmt ", FmtFields(1, channels, rate, bits)) + Chunk("data", samples));
}

std::string SineSamples16(uint32_t rate, float hertz, uint32_t frames, float amplitude)
{
    std::string samples;
    samples.reserve(frames * 2u);
    for (uint32_t i = 0; i < frames; ++i) {
        const double s = amplitude * 32767.0 * std::sin(2.0 * M_PI * hertz * i / rate);
        // The cast goes through int16_t so that negative samples are stored as two's complement.
        samples += Le16(static_cast<uint16_t>(static_cast<int16_t>(std::lround(s))));
    }
    return samples;
}

} // namespace WaveBytes
