#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// One libFuzzer target per reader. Each target file defines its limits, an optional set-up and
// the run of one input; FuzzHarness.cpp does the rest: it runs every input in a temporary game
// folder (the working folder), skips inputs above the size cap and treats a run whose heap grows
// beyond its allowance as a finding, as it would a crash.
struct FuzzLimits {
    // Largest input tried, in bytes (libFuzzer's -max_len).
    size_t maxInput = 64 * 1024;
    // The heap one input may add while it runs: a fixed floor plus so much per input byte.
    size_t allocationFloor = size_t{64} << 20;
    size_t allocationPerByte = 1024;
    // Seconds one input may take (libFuzzer's -timeout) on a loaded machine under the sanitizers.
    int timeoutSeconds = 10;
    // Off for readers whose engine keeps what it loads until the process ends (the script manager
    // releases its scripts but never deletes them): each input's would be reported as a leak.
    bool detectLeaks = true;
};

extern const FuzzLimits kFuzzLimits;
// Once, in the game folder, before the first input.
void FuzzSetUp();
void FuzzOne(const uint8_t* data, size_t size);

namespace Fuzz {

// The line that separates the files of an input made of several files.
constexpr std::string_view kPartSeparator = "\n--8<--\n";

// The input cut at the separator into exactly count parts (missing ones empty, the last one
// keeps any further separators).
std::vector<std::string> Parts(const uint8_t* data, size_t size, size_t count);

// Writes a file of the game folder at a '/'-separated path, creating its folders.
void WriteFile(const std::string& path, std::string_view bytes);
void WriteFile(const std::string& path, const uint8_t* data, size_t size);
// Copies a file or folder of the sample data (data/ of the source tree) into the game folder.
void CopySample(const std::string& path);

// A finding: the reader broke a rule of its own (not a crash, but as bad). Prints and aborts.
[[noreturn]] void Fail(const std::string& what);

} // namespace Fuzz
