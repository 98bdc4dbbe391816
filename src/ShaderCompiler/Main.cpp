// dravenmoor-shaderc: compiles one shader of an effect. The game runs it as a child process:
//   dravenmoor-shaderc --stage vertex|pixel --entry <function> [--memory-mb N] [--cpu-seconds N]
// with the HLSL text on standard input; the result (Platform::EncodeShaderResult) goes to standard
// output. The limits are set before the compiler sees the text, so a text that makes it run away
// ends this process and nothing else.
//   dravenmoor-shaderc --identity
// names the build (Platform::ShaderCompilerBuild) on one line: the game keys kept results by it.
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Platform/Sanitizer.h"
#include "ShaderCompiler/HlslCompiler.h"

// The sanitizers reserve terabytes of address space, so the memory limit is their own here.
#if defined(DM_ASAN) || defined(DM_TSAN)
#define DM_OWN_MEMORY_LIMIT 1
#endif
#ifdef DM_ASAN
extern "C" const char* __asan_default_options()
{
    return "hard_rss_limit_mb=1536:max_allocation_size_mb=1024";
}
#endif
#ifdef DM_TSAN
extern "C" const char* __tsan_default_options()
{
    return "hard_rss_limit_mb=1536:max_allocation_size_mb=1024";
}
#endif

namespace {

constexpr size_t kMaxText = size_t{16} << 20;

void Limit(int resource, rlim_t soft, rlim_t hard)
{
    rlimit l{soft, hard};
    setrlimit(resource, &l);
}

int Usage()
{
    std::fprintf(stderr, "usage: dravenmoor-shaderc --stage vertex|pixel --entry <function> [--memory-mb N] "
                         "[--cpu-seconds N] < shader.hlsl\n"
                         "       dravenmoor-shaderc --identity\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && std::strcmp(argv[1], "--identity") == 0) {
        const bool told = std::printf("%s\n", Platform::ShaderCompilerBuild().c_str()) > 0;
        return told && std::fflush(stdout) == 0 ? 0 : 1;
    }
    std::string stage, entry;
    long memory = 1024, seconds = 20;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--stage")
            stage = argv[i + 1];
        else if (option == "--entry")
            entry = argv[i + 1];
        else if (option == "--memory-mb")
            memory = std::strtol(argv[i + 1], nullptr, 10);
        else if (option == "--cpu-seconds")
            seconds = std::strtol(argv[i + 1], nullptr, 10);
        else
            return Usage();
    }
    if ((stage != "vertex" && stage != "pixel") || entry.empty() || argc % 2 == 0 || memory <= 0 || seconds <= 0)
        return Usage();
#ifndef DM_OWN_MEMORY_LIMIT
    Limit(RLIMIT_AS, static_cast<rlim_t>(memory) << 20, static_cast<rlim_t>(memory) << 20);
#endif
    // The hard limit a second later, so the time running out ends this with SIGXCPU, which the
    // game tells from a kill (at the hard limit, the kernel kills at once).
    Limit(RLIMIT_CPU, static_cast<rlim_t>(seconds), static_cast<rlim_t>(seconds) + 1);
    Limit(RLIMIT_CORE, 0, 0);

    std::string hlsl;
    char buffer[1 << 16];
    ssize_t n = 0;
    while ((n = read(0, buffer, sizeof buffer)) > 0 && hlsl.size() < kMaxText)
        hlsl.append(buffer, static_cast<size_t>(n));
    Platform::GfxShaderCode code;
    std::vector<Platform::GfxShaderError> errors;
    bool ok = false;
    if (hlsl.size() >= kMaxText) {
        errors.push_back({0, "the shader code is longer than " + std::to_string(kMaxText >> 20) + " MB"});
    } else {
        ok = CompileHlsl(hlsl, entry, stage == "pixel" ? Platform::GfxShaderStage::Pixel : Platform::GfxShaderStage::Vertex,
                         &code, &errors);
        code.model = 0;  // the caller's to set
    }
    const std::string result = Platform::EncodeShaderResult(ok, code, errors);
    size_t written = 0;
    while (written < result.size()) {
        const ssize_t w = write(1, result.data() + written, result.size() - written);
        if (w <= 0)
            return 1;
        written += static_cast<size_t>(w);
    }
    return 0;
}
