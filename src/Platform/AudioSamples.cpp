/*
 * Decides whether a WAVE format header can be played by sound buffers, chooses the layout the
 * mixer is handed, and converts any other layout. WhyNotPlayable checks a format first, and
 * ChooseLayout then decides whether the stored bytes pass through unchanged. Only when they do not
 * does ConvertSamples read each frame's samples as values from -1 to 1 and average them onto one
 * or two output channels by speaker side. All three go through WaveFormatTag, so an extensible
 * header is judged by its sub-format.
 */
#include "Platform/AudioSamples.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Platform {

namespace {

// The rate range WhyNotPlayable accepts; its message quotes the same bounds, so the text must
// change with these.
constexpr uint32_t kRateMin = 100;
constexpr uint32_t kRateMax = 200000;

// Names used only in error text; any other tag gives null, which Tag shows as a bare number.
const char* CompressedName(uint16_t tag)
{
    switch (tag) {
    case 0x0002: return "Microsoft ADPCM";
    case 0x0006: return "A-law";
    case 0x0007: return "mu-law";
    case 0x0011: return "IMA ADPCM";
    case 0x0031: return "GSM 6.10";
    case 0x0050: return "MPEG";
    case 0x0055: return "MPEG layer 3";
    default: return nullptr;
    }
}

// Bits rounded up to whole bytes: 12-bit samples take 2 bytes, 24-bit ones 3.
uint32_t SampleBytes(const WaveFormat& f) { return (f.bitsPerSample + 7u) / 8u; }

std::string Tag(uint16_t tag)
{
    const char* name = CompressedName(tag);
    return name ? std::string(name) + " (format tag " + std::to_string(tag) + ")" : "format tag " + std::to_string(tag);
}

// One stored sample as a value from -1 to 1; 8-bit samples are unsigned, wider ones signed, and
// integers narrower than their bytes sit in the high bits.
double ReadSample(const uint8_t* p, uint32_t bytes, bool real)
{
    if (real) {
        double v = 0.0;
        if (bytes == 4) {
            float f = 0.0f;
            std::memcpy(&f, p, 4);
            v = f;
        } else {
            std::memcpy(&v, p, 8);
        }
        // A NaN sample becomes silence, and floats beyond ±1 are clipped.
        return std::isnan(v) ? 0.0 : std::clamp(v, -1.0, 1.0);
    }
    uint32_t u = 0;
    for (uint32_t i = 0; i < bytes; ++i)
        u |= uint32_t{p[i]} << (8 * i);
    // 8-bit samples centre on 128: 0 gives -1.0, 255 gives about 0.992.
    if (bytes == 1)
        return (static_cast<double>(u) - 128.0) / 128.0;
    // Shifting puts the sample's sign bit in the int32 sign bit: for 2 bytes the shift is 16, so
    // 0x8000 becomes 0x80000000 and reads as -1.0.
    const uint32_t shift = 32 - 8 * bytes;
    return static_cast<double>(static_cast<int32_t>(u << shift)) / 2147483648.0;
}

enum class Side { Left, Right, Centre };

// The side of each channel's speaker. An extensible header's channel mask names the speakers of
// the channels in order; other headers use the standard order (front left, front right, centre,
// low frequency, back left, back right...). Channels beyond the named speakers count as centre.
std::vector<Side> ChannelSides(const WaveFormat& f)
{
    static const Side kSpeakers[18] = {Side::Left,  Side::Right, Side::Centre, Side::Centre, Side::Left,  Side::Right,
                                       Side::Left,  Side::Right, Side::Centre, Side::Left,   Side::Right, Side::Centre,
                                       Side::Left,  Side::Centre, Side::Right, Side::Left,   Side::Centre, Side::Right};
    // Without a channel mask, each channel takes the next speaker of the standard order: 2
    // channels give mask 3, left then right. The check keeps the shift below 32.
    uint32_t mask = f.channels >= 32 ? ~0u : (1u << f.channels) - 1;
    // The extensible header's mask sits little-endian in extra bytes 2 to 5; if it names fewer
    // speakers than there are channels, the resize below pads the rest as centre.
    if (f.formatTag == kWaveFormatExtensible && f.extra.size() >= 6)
        mask = uint32_t{f.extra[2]} | uint32_t{f.extra[3]} << 8 | uint32_t{f.extra[4]} << 16 | uint32_t{f.extra[5]} << 24;
    std::vector<Side> sides;
    for (uint32_t bit = 0; bit < 32 && sides.size() < f.channels; ++bit)
        if ((mask >> bit) & 1u)
            sides.push_back(bit < 18 ? kSpeakers[bit] : Side::Centre);
    sides.resize(f.channels, Side::Centre);
    return sides;
}

// Writes one output sample and returns the next place to write.
uint8_t* WriteSample(uint8_t* out, double v, bool real)
{
    if (real) {
        const float f = static_cast<float>(v);
        std::memcpy(out, &f, 4);
        return out + 4;
    }
    // Scaled by 32767 so that both -1 and 1 fit in 16 bits.
    const auto s = static_cast<int16_t>(std::lround(v * 32767.0));
    std::memcpy(out, &s, 2);
    return out + 2;
}

} // namespace

std::string WhyNotPlayable(const WaveFormat& f)
{
    const uint16_t tag = WaveFormatTag(f);
    // Tag 0 comes only from an extensible header whose sub-format is unknown.
    if (tag == 0 && f.formatTag == kWaveFormatExtensible)
        return "the extensible header names no known sample format";
    if (tag != kWaveFormatPcm && tag != kWaveFormatIeeeFloat)
        return Tag(tag) + " is compressed or unknown: only PCM and floating-point samples are played";
    const std::string bits = std::to_string(f.bitsPerSample);
    if (tag == kWaveFormatPcm && (f.bitsPerSample == 0 || f.bitsPerSample > 32))
        return bits + "-bit PCM samples are not played";
    if (tag == kWaveFormatIeeeFloat && f.bitsPerSample != 32 && f.bitsPerSample != 64)
        return bits + "-bit floating-point samples are not played";
    if (f.channels == 0)
        return "the format has no channels";
    // Each frame must be exactly channels times sample bytes, for example 6 for stereo 24-bit,
    // since ConvertSamples reads channel c at c times the sample size within each frame.
    if (f.blockAlign != f.channels * SampleBytes(f))
        return "a block of " + std::to_string(f.blockAlign) + " bytes does not hold " + std::to_string(f.channels) +
               " channels of " + bits + "-bit samples";
    if (f.samplesPerSec < kRateMin || f.samplesPerSec > kRateMax)
        return "a rate of " + std::to_string(f.samplesPerSec) + " samples a second is outside 100 to 200000";
    return {};
}

SampleLayout ChooseLayout(const WaveFormat& f, bool is3D, bool mixerTakesFloats)
{
    SampleLayout layout;
    layout.channels = is3D ? 1 : std::min<uint16_t>(f.channels, 2);
    const uint16_t tag = WaveFormatTag(f);
    const bool floats = tag == kWaveFormatIeeeFloat && f.bitsPerSample == 32;
    const bool taken = (tag == kWaveFormatPcm && (f.bitsPerSample == 8 || f.bitsPerSample == 16)) ||
                       (floats && mixerTakesFloats);
    // Bytes pass as stored only when the mixer takes the sample type and no mixdown is needed:
    // 16-bit stereo passes for a 2D buffer but is converted to mono for a 3D one, and 24-bit is
    // always converted.
    layout.asStored = taken && f.channels == layout.channels;
    layout.real = layout.asStored ? floats : mixerTakesFloats;
    return layout;
}

// Each output channel is the average of the input channels on its side, centre ones counting on
// both; a side that no channel is on gets the average of all, as does a single output channel.
std::vector<uint8_t> ConvertSamples(const WaveFormat& f, const uint8_t* data, size_t frames, const SampleLayout& layout)
{
    const bool real = WaveFormatTag(f) == kWaveFormatIeeeFloat;
    const uint32_t bytes = SampleBytes(f);
    const std::vector<Side> sides = ChannelSides(f);
    // Centre channels count on both sides, so a side's count is zero only when every channel is on
    // the other side, and that side then takes the mono value.
    const auto onLeft = static_cast<size_t>(std::count_if(sides.begin(), sides.end(), [](Side s) { return s != Side::Right; }));
    const auto onRight = static_cast<size_t>(std::count_if(sides.begin(), sides.end(), [](Side s) { return s != Side::Left; }));
    std::vector<uint8_t> out(frames * layout.channels * (layout.real ? 4u : 2u));
    uint8_t* to = out.data();
    for (size_t frame = 0; frame < frames; ++frame) {
        const uint8_t* from = data + frame * f.blockAlign;
        double all = 0.0, left = 0.0, right = 0.0;
        for (size_t c = 0; c < sides.size(); ++c) {
            const double v = ReadSample(from + c * bytes, bytes, real);
            all += v;
            left += sides[c] != Side::Right ? v : 0.0;
            right += sides[c] != Side::Left ? v : 0.0;
        }
        const double mono = all / static_cast<double>(sides.size());
        if (layout.channels == 1) {
            to = WriteSample(to, mono, layout.real);
            continue;
        }
        // With left, right and centre samples 0.6, 0.2 and 0.4, left is (0.6+0.4)/2 = 0.5, right
        // is (0.2+0.4)/2 = 0.3, and mono is 0.4.
        to = WriteSample(to, onLeft ? left / static_cast<double>(onLeft) : mono, layout.real);
        to = WriteSample(to, onRight ? right / static_cast<double>(onRight) : mono, layout.real);
    }
    return out;
}

} // namespace Platform
