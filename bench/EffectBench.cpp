#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Figures.h"
#include "Fixtures/TempDir.h"
#include "Platform/ShaderCompiler.h"
#include "Render/EffectReader.h"
#include "ShaderCompiler/HlslCompiler.h"

// What the effects' shader code costs at start-up: every shader of the sample effects compiled as
// the game compiles it (each in the compiler program, a child process) with an empty cache, as at a
// first start; found in the cache, as at every start after it (no child runs, nothing of the
// compiler is loaded); and, for comparison, compiled in this process, as a game linking the
// compiler itself would at every start.

namespace {

enum Mode { kCold, kWarm, kInProcess };

[[maybe_unused]] const bool kTargets[] = {
    bench::Target("BM_SampleShaders/mode:1/real_time", "ms", "the sample effects' shaders found in the cache (every start)", 25.0),
};

struct Shader {
    std::string code, entry;
    Platform::GfxShaderStage stage;
};

std::vector<Shader> SampleShaders()
{
    std::vector<Shader> shaders;
    for (const auto& entry : std::filesystem::directory_iterator(DM_SOURCE_DIR "/data/Data/Effects")) {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        SPEffectDesc desc;
        std::string error;
        if (!ReadEffect(text.data(), text.size(), &desc, &error))
            continue;
        for (const SPEffectShader& s : desc.shaders) {
            std::vector<SPEffectDesc::Origin> lines;
            shaders.push_back({desc.ShaderCode(s.entry, &lines), s.entry,
                               s.pixel ? Platform::GfxShaderStage::Pixel : Platform::GfxShaderStage::Vertex});
        }
    }
    return shaders;
}

} // namespace

static void BM_SampleShaders(benchmark::State& state)
{
    const Mode mode = static_cast<Mode>(state.range(0));
    TempDataFolder folder;
    const std::vector<Shader> shaders = SampleShaders();
    Platform::GfxShaderCompilerSetup setup = Platform::DefaultShaderCompilerSetup();
    auto compileAll = [&] {
        for (const Shader& s : shaders) {
            Platform::GfxShaderCode code;
            std::vector<Platform::GfxShaderError> errors;
            const bool ok = mode == kInProcess ? CompileHlsl(s.code, s.entry, s.stage, &code, &errors)
                                               : Platform::CompileShader(setup, s.code, s.entry, s.stage, &code, &errors);
            if (!ok)
                state.SkipWithError((s.entry + ": " + (errors.empty() ? "" : errors[0].message)).c_str());
        }
    };
    if (mode == kWarm)
        compileAll();
    int run = 0;
    double ms = 0.0;
    for (auto _ : state) {
        if (mode == kCold)
            setup.cacheFolder = "cold" + std::to_string(run++);
        const auto start = std::chrono::steady_clock::now();
        compileAll();
        ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["shaders"] = static_cast<double>(shaders.size());
    state.counters["ms"] = ms / static_cast<double>(state.iterations());
}
BENCHMARK(BM_SampleShaders)->ArgName("mode")->Arg(kCold)->Arg(kWarm)->Arg(kInProcess)->Unit(benchmark::kMillisecond)->UseRealTime();
