#pragma once
#include <string>

#include "Platform/ShaderCompiler.h"

// The text step after translation: SPIRV-Cross's GLSL made into the code the device finishes.
// Its main becomes dm_main (the device writes its own main around it); a vertex shader's position
// and point size lose their "out" (the device writes them); a pixel shader's input declarations
// become "//@input SEMANTIC" markers the device swaps for the connections it makes.
// The reflection (outputs, inputs, position, point size) must already be filled in.
// False with what is wrong when the text does not have the shape the translator writes.
bool PatchTranslatedGlsl(Platform::GfxShaderCode* code, std::string* error);
