#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Platform/Audio.h"

// The sample layouts sound buffers take from WAVE files, and their conversion into what the
// mixer plays: 8 or 16-bit integers or 32-bit floats, in one or two channels.
namespace Platform {

// Empty when sound buffers play the format: integer PCM of 1 to 32 bits a sample (stored in
// whole bytes), 32 or 64-bit floats, any number of channels, 100 to 200000 samples a second;
// otherwise why not, in words for a maintainer.
std::string WhyNotPlayable(const WaveFormat& format);

// A layout the mixer takes as it is stays so; anything else is converted (to floats when the
// mixer takes them), its channels mixed down to stereo, or to mono for a sound placed in space.
SampleLayout ChooseLayout(const WaveFormat& format, bool is3D, bool mixerTakesFloats);

// Converts whole frames of the format into the layout (which must not be asStored).
std::vector<uint8_t> ConvertSamples(const WaveFormat& format, const uint8_t* data, size_t frames,
                                    const SampleLayout& layout);

} // namespace Platform
