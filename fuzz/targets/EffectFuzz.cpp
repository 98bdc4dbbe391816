// Effect files: the preprocessor (with an include, the input's second part), parameters,
// techniques, passes and their states, the shared pool, and the shader code compiled for each
// shader the effect names.
#include "FuzzTarget.h"
#include "Platform/ShaderCompiler.h"
#include "Render/EffectReader.h"

const FuzzLimits kFuzzLimits{.maxInput = 16 * 1024, .timeoutSeconds = 20};

void FuzzSetUp() {}

void FuzzOne(const uint8_t* data, size_t size)
{
    const std::vector<std::string> parts = Fuzz::Parts(data, size, 2);
    const EffectIncludeReader include = [&parts](const std::string& name, std::string* bytes) {
        if (name != "common.fxh")
            return false;
        *bytes = parts[1];
        return true;
    };
    SPEffectDesc effect;
    std::string error;
    if (!ReadEffect(parts[0].data(), parts[0].size(), &effect, &error, include))
        return;
    CPEffectPool pool;
    pool.Add(effect, &error);
    const EffectValueLookup lookup = [&pool](const std::string& name) { return pool.Find(name); };
    for (const SPEffectTechnique& technique : effect.techniques)
        for (const SPEffectPass& pass : technique.passes)
            for (const SPEffectState& state : pass.states)
                if (state.expr)
                    EvaluateEffectExpr(*state.expr, lookup);
    // Each shader compiles once per file in the game; a few are enough here.
    for (size_t i = 0; i < effect.shaders.size() && i < 4; ++i) {
        const SPEffectShader& shader = effect.shaders[i];
        Platform::GfxShaderCode code;
        std::vector<Platform::GfxShaderError> errors;
        Platform::CompileShader(effect.hlsl, shader.entry,
                                shader.pixel ? Platform::GfxShaderStage::Pixel : Platform::GfxShaderStage::Vertex,
                                &code, &errors);
    }
}
