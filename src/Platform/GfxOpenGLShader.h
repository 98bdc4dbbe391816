#pragma once
#include <cstdarg>
#include <cstdint>
#include <string>

#include "Platform/Gfx.h"

// The generated fixed-function shaders of the GL device: the key says which code a state set
// needs (values such as matrices and colours are uniforms, so they never change the key).

namespace Platform {

struct GfxShaderKey {
    uint8_t screen, lighting, lights, normalize;
    uint8_t diffuseSource, specularSource, ambientSource, emissiveSource;
    uint8_t specular, fog, alphaFunc, pad;
    struct Stage {
        uint8_t colorOp, colorArg1, colorArg2, alphaOp, alphaArg1, alphaArg2, texCoord, texture;
    } stage[2];
};

struct GfxShaderKeyHash {
    size_t operator()(const GfxShaderKey& k) const;
};
bool operator==(const GfxShaderKey& a, const GfxShaderKey& b);

// bound / cube: whether stage 0 and 1 have a texture and whether it is a cube texture.
GfxShaderKey MakeShaderKey(const GfxStateBlock& states, const bool bound[2], const bool cube[2], int lightCount);
// remapDepth: the GL has no [0, 1] clip depth, so the shader maps it to [-1, 1].
std::string GenerateVertexShader(const GfxShaderKey& key, bool remapDepth);
std::string GenerateFragmentShader(const GfxShaderKey& key);

} // namespace Platform
