#pragma once
#include <cstdarg>
#include <cstdint>
#include <string>
#include <vector>

#include "Platform/Gfx.h"

// The GLSL of the GL device: the generated fixed-function stages (the key says which code a
// state set needs; values such as matrices and colours are uniforms, so they never change the
// key), and the glue that joins them and compiled effect shaders into one program.
//
// Between the stages every value travels by semantic: "v_COLOR0" (diffuse), "v_COLOR1"
// (specular), "v_TEXCOORD<n>", "v_FOG" (the fog factor, 1 = no fog).

namespace Platform {

struct GfxShaderKey {
    uint8_t screen, lighting, lights, normalize;
    uint8_t diffuseSource, specularSource, ambientSource, emissiveSource;
    uint8_t specular, fog, alphaFunc, localViewer;
    uint8_t pointSprite, pointScale, texCoords, pixelFog;  // texCoords: sets the vertex stage writes
    struct Stage {
        uint8_t colorOp, colorArg1, colorArg2, alphaOp, alphaArg1, alphaArg2, projected, texture;
    } stage[2];
    // Texture coordinate set n of the vertex stage: the vertex's set, or made from the vertex
    // (GfxTexCoordSource >> 16), and the texture matrix's output count (0: no matrix).
    struct TexCoord {
        uint8_t source, generate, count, projected;
    } texCoord[kGfxMaxStages];
};

struct GfxShaderKeyHash {
    size_t operator()(const GfxShaderKey& k) const;
};
bool operator==(const GfxShaderKey& a, const GfxShaderKey& b);

// bound / cube: whether stage 0 and 1 have a texture and whether it is a cube texture.
GfxShaderKey MakeShaderKey(const GfxStateBlock& states, const bool bound[2], const bool cube[2], int lightCount);

// One value a stage reads from the one before, by semantic.
struct GfxVarying {
    std::string semantic;
    int components = 4;
};

// What the generated vertex stage of the key writes.
std::vector<GfxVarying> FixedVertexOutputs(const GfxShaderKey& key);

// remapDepth: the GL has no [0, 1] clip depth, so the shader maps it to [-1, 1].
std::string GenerateVertexShader(const GfxShaderKey& key, bool remapDepth);
// inputs: what the vertex stage writes (the fixed-function one or a compiled shader's outputs).
std::string GenerateFragmentShader(const GfxShaderKey& key, const std::vector<GfxVarying>& inputs);

// A compiled vertex shader finished with the device's main: its position placed on the target
// as the engine's device placed it (pixel centres on whole coordinates, y down) and its point size.
std::string FinishVertexShader(const GfxShaderCode& code, bool remapDepth);
// A compiled pixel shader connected to what the vertex stage writes and finished with the
// device's main: the alpha test and, below shader model 3, the fog of the key.
std::string FinishPixelShader(const GfxShaderCode& code, const GfxShaderKey& key,
                              const std::vector<GfxVarying>& inputs);

} // namespace Platform
