#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "Render/EffectReader.h"

// The effect format's vocabulary: the states a pass may set, the names their values may take, and
// how a written value becomes the 32 bits a state holds. Shared by the reader and the effect that
// applies what it read.
namespace EffectFormat {

// State names, values and the format's keywords are not case-sensitive.
std::string Lower(std::string s);
bool Same(const std::string& a, const char* b);

enum class Values {
    Bool, Int, Float, Color, Compare, Blend, BlendOp, Cull, Fill, Fog, Source, TexOp, Arg, Address, Filter,
    TexTransform, StencilOp, ColorWrite, TexCoord, LightType, Vector, Matrix
};

struct StateName {
    const char* name;
    EffectStateKind kind;
    uint32_t id;
    Values values;
};

const StateName* FindState(const std::string& name);
// A value's name for a state of this kind ("srcalpha", "D3DBLEND_SRCALPHA").
bool FindValue(Values values, const std::string& name, uint32_t* out);
// A colour from its components, 0 to 1, alpha last and 1 when left out.
uint32_t PackColor(const std::vector<double>& c);
// A number for an integer state: whole values within 32 bits pass as they are, the rest saturate.
uint32_t ToState(double v);
// Shader profile "vs_2_0", "ps_2_a"... as major * 256 + minor; the letter profiles count as minor 1.
uint32_t ProfileVersion(const std::string& profile);

} // namespace EffectFormat
