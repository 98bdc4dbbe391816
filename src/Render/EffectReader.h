#pragma once
#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "Platform/Gfx.h"

// Reader of the effect text format (.fx): parameters with their initial values, sampler blocks,
// techniques and passes with the render, texture-stage and sampler states they set. Functions,
// structures and shader code are read over, never compiled: a pass draws with its fixed-function
// states, and only the shader versions it asks for are kept.

enum class EffectType {
    Float,    // float, floatN, floatRxC, vector, matrix (and their half-precision spellings)
    Int,
    Bool,
    String,
    Texture,  // texture, texture2D, textureCUBE...
    Sampler,  // sampler, sampler2D, samplerCUBE...
};

enum class EffectStateKind {
    Render,          // a render state
    Stage,           // a texture-stage state of stage `index`
    Sampler,         // a sampler state of sampler `index`
    Texture,         // binds the texture parameter `parameter` to stage `index`
    SamplerBlock,    // applies the sampler parameter `parameter` (its states and texture) to sampler `index`
    VertexShader,    // not compiled; `value` is the version asked for (major * 256 + minor), 0 for none
    PixelShader,
};

struct SPEffectState {
    EffectStateKind kind = EffectStateKind::Render;
    uint32_t state = 0;      // GfxRenderState, GfxStageState or GfxSamplerState as a number
    int index = 0;           // stage or sampler
    uint32_t value = 0;      // float states hold the float's bits
    std::string parameter;   // when the value is read from a parameter ("<name>" or "(name)")
    int line = 0;
};

struct SPEffectParameter {
    std::string name;
    EffectType type = EffectType::Float;
    int rows = 1, columns = 1;  // 1 x 1 for scalars, 1 x 4 for float4, 4 x 4 for float4x4
    int elements = 0;           // array length, 0 for a single value
    bool shared = false;
    std::string semantic;
    std::vector<float> values;  // initial value, row by row; empty when none was given
    std::string text;           // initial value of a string
    std::vector<SPEffectState> samplerStates;  // the sampler_state block of a sampler
    int line = 0;
};

struct SPEffectPass {
    std::string name;
    std::vector<SPEffectState> states;
};

struct SPEffectTechnique {
    std::string name;
    std::vector<SPEffectPass> passes;
};

struct SPEffectDesc {
    std::vector<SPEffectParameter> parameters;
    std::vector<SPEffectTechnique> techniques;
    // State names this reader does not apply, as "line N: Name"; the effect still loads.
    std::vector<std::string> ignored;
    bool hasShaderCode = false;  // a pass names a vertex or pixel shader

    const SPEffectParameter* FindParameter(const std::string& name) const;
};

// Reads an effect text. On failure returns false and sets error to "line N: what is wrong".
bool ReadEffect(const char* data, size_t size, SPEffectDesc* out, std::string* error);

// The first technique whose passes ask for no pixel shader above the given version (as in
// SPEffectState), or -1 when there is none.
int FirstValidTechnique(const SPEffectDesc& desc, uint32_t pixelShaderVersion);

// Parameters marked `shared` are one value for every effect of a pool. Adding an effect whose
// shared parameter disagrees in type or size with the pool's is refused.
class CPEffectPool {
public:
    bool Add(const SPEffectDesc& desc, std::string* error);
    // The pool's value of a shared parameter, or null when no effect of the pool declares it.
    std::vector<float>* Find(const std::string& name);

private:
    struct Entry {
        EffectType type;
        int rows, columns, elements;
        std::vector<float> values;
    };
    std::map<std::string, Entry> m_shared;
};
