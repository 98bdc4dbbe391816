#pragma once
#include <string>
#include <vector>

#include "Platform/ShaderCompiler.h"

// The compiler itself: glslang's HLSL front end to SPIR-V, SPIRV-Cross to GLSL 3.30, in this
// process. Only the shader compiler program (and the tools that test it) link it: glslang can be
// brought down by small inputs, so the game runs it in a child process (Platform::CompileShader).
bool CompileHlsl(const std::string& hlsl, const std::string& entry, Platform::GfxShaderStage stage,
                 Platform::GfxShaderCode* out, std::vector<Platform::GfxShaderError>* errors);
