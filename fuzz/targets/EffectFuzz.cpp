// Effect files, the whole path the game takes: the preprocessor (with an include, the input's
// second part), parameters, techniques, passes and their states, the shared pool, the shader code
// each entry point reaches, and that code compiled by the shader compiler program in a child
// process, as the game runs it (its crashes and run-away compiles stay in the child). Rule: the
// preprocessor keeps to its budget: no more steps than it allows, no more tokens or bytes held than
// it allows, and no more bytes of text made than steps taken (each byte read or written is one).

#include "FuzzTarget.h"
#include "Platform/ShaderCompiler.h"
#include "Render/EffectPreprocessor.h"
#include "Render/EffectReader.h"

// The corpus holds texts of up to a megabyte (a chain of 49,000 macros, 320 KB of array sizes
// without an end) that are only what they are whole.
const FuzzLimits kFuzzLimits{.maxInput = 1536 * 1024, .timeoutSeconds = 30};

namespace {

Platform::GfxShaderCompilerSetup Setup()
{
    Platform::GfxShaderCompilerSetup setup = Platform::DefaultShaderCompilerSetup();
    setup.cacheFolder.clear();  // every input is new text
    setup.cpuSeconds = 5;
    setup.wallSeconds = 10;
    return setup;
}

} // namespace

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
    SPEffectSource source;
    std::string error;
    SPEffectCost cost;
    const bool read = PreprocessEffect(parts[0].data(), parts[0].size(), include, &source, &error, &cost);
    if (cost.steps > kEffectWorkSteps || cost.held > kEffectHeldTokens || cost.bytes > kEffectHeldBytes)
        Fuzz::Fail("the reading took " + std::to_string(cost.steps) + " steps and held " +
                   std::to_string(cost.held) + " tokens and " + std::to_string(cost.bytes) + " bytes");
    if (!read)
        return;  // the reader fails the same way
    size_t bytes = 0;
    for (const SPEffectToken& t : source.tokens)
        bytes += t.text.size();
    if (bytes > cost.steps)
        Fuzz::Fail("the effect made " + std::to_string(bytes) + " bytes of tokens in " + std::to_string(cost.steps) +
                   " steps");
    source = SPEffectSource{};
    SPEffectDesc effect;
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
    // Each shader compiles once per file in the game; two a run keep the child processes few.
    static const Platform::GfxShaderCompilerSetup setup = Setup();
    for (size_t i = 0; i < effect.shaders.size(); ++i) {
        const SPEffectShader& shader = effect.shaders[i];
        std::vector<SPEffectDesc::Origin> lines;
        const std::string code = effect.ShaderCode(shader.entry, &lines);
        if (i >= 2)
            continue;
        Platform::GfxShaderCode compiled;
        std::vector<Platform::GfxShaderError> errors;
        const bool ok = Platform::CompileShader(setup, code, shader.entry,
                                                shader.pixel ? Platform::GfxShaderStage::Pixel : Platform::GfxShaderStage::Vertex,
                                                &compiled, &errors);
        for (const Platform::GfxShaderError& e : errors) {
            if (e.line < 0 || static_cast<size_t>(e.line) > lines.size())
                Fuzz::Fail("a compile error names line " + std::to_string(e.line) + " of " + std::to_string(lines.size()));
            if (e.message.find("cannot start the shader compiler") != std::string::npos)
                Fuzz::Fail(e.message);
        }
        if (ok && compiled.glsl.find("dm_main") == std::string::npos)
            Fuzz::Fail("a compiled shader without its main");
    }
}
