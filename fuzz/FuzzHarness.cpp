/*
 * Drives every libFuzzer target through the same steps. Initialization first merges the target's
 * limits into the command line, installs sanitizer malloc and free hooks, creates the temporary
 * game folder and calls FuzzSetUp. Each input then resets a heap counter, sets an allowance from
 * its size and runs FuzzOne with the hooks counting. The Fuzz helpers write into that folder, so
 * they work only after LLVMFuzzerInitialize has created it.
 */
#include <sanitizer/allocator_interface.h>
#include <sanitizer/common_interface_defs.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

#include "FuzzTarget.h"
#include "Fixtures/TempDir.h"

namespace fs = std::filesystem;

namespace {

// While this is false the hooks only return, so allocations before and between inputs cost nothing
// and are not counted.
std::atomic<bool> g_tracking{false};
// Net bytes allocated since the current input began. Frees of older memory also subtract, so this
// value can go below zero.
std::atomic<int64_t> g_held{0};
int64_t g_allowed = 0;
size_t g_inputSize = 0;

// Heap growth is followed through the sanitizer's allocation hooks, and stopped the moment it
// passes the allowance, before the machine runs short.
void OnAllocate(const volatile void*, size_t size)
{
    if (!g_tracking.load(std::memory_order_relaxed))
        return;
    // fetch_add returns the old total, so size is added again to get the new one. With the default
    // limits, a 1,000-byte input may hold 67,108,864 + 1,024,000 = 68,132,864 bytes.
    const int64_t held = g_held.fetch_add(static_cast<int64_t>(size), std::memory_order_relaxed) + static_cast<int64_t>(size);
    if (held <= g_allowed)
        return;
    // Switched off before reporting, so any allocation made while printing is not counted and
    // cannot re-enter this path.
    g_tracking = false;
    // A stack buffer and write(2) build the message without the heap that is being measured.
    char message[256];
    const int n = std::snprintf(message, sizeof message,
                                "==fuzz== heap grew by %lld bytes for an input of %zu bytes (allowed %lld)\n",
                                static_cast<long long>(held), g_inputSize, static_cast<long long>(g_allowed));
    if (n > 0)
        (void)!write(2, message, static_cast<size_t>(n));
    __sanitizer_print_stack_trace();
    std::abort();
}

void OnFree(const volatile void* pointer)
{
    // Subtracts the size the sanitizer recorded for the block, because the free hook is not given
    // a size.
    if (pointer && g_tracking.load(std::memory_order_relaxed))
        g_held.fetch_sub(static_cast<int64_t>(__sanitizer_get_allocated_size(const_cast<const void*>(pointer))),
                         std::memory_order_relaxed);
}

// Matches only "name=" at the start of an argument. For example, -timeout_exitcode=1 does not
// count as -timeout.
bool HasFlag(int argc, char** argv, const char* name)
{
    const size_t length = std::strlen(name);
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], name, length) == 0 && argv[i][length] == '=')
            return true;
    return false;
}

// The target's limits become libFuzzer's defaults; flags given on the command line win.
void AddDefaultFlags(int* argc, char*** argv)
{
    // Static, because the rewritten argv points into these strings after the function returns.
    static std::vector<std::string> added;
    const auto add = [&](const char* name, const std::string& value) {
        if (!HasFlag(*argc, *argv, name))
            added.push_back(std::string(name) + "=" + value);
    };
    add("-max_len", std::to_string(kFuzzLimits.maxInput));
    add("-timeout", std::to_string(kFuzzLimits.timeoutSeconds));
    add("-rss_limit_mb", "4096");
    add("-malloc_limit_mb", "4096");
    if (!kFuzzLimits.detectLeaks)
        add("-detect_leaks", "0");
    // The inputs run in a game folder of their own, so paths given relative to where the
    // program was started are made absolute first, and findings land there too.
    add("-artifact_prefix", fs::current_path().string() + "/");
    // Each argument without a leading dash, such as a corpus folder, is made absolute in order,
    // because the inputs later run with the temporary folder as the working folder.
    static std::vector<std::string> paths;
    for (int i = 1; i < *argc; ++i)
        if ((*argv)[i][0] != '-')
            paths.push_back(fs::absolute((*argv)[i]).string());
    static std::vector<char*> args;
    args.assign(*argv, *argv + *argc);
    size_t next = 0;
    // Replaces the non-flag arguments in the same order they were collected, so next walks paths
    // one by one.
    for (size_t i = 1; i < args.size(); ++i)
        if (args[i][0] != '-')
            args[i] = paths[next++].data();
    // Each default is inserted right after the program name, before everything the user passed.
    for (std::string& flag : added)
        args.insert(args.begin() + 1, flag.data());
    // argv ends in a null pointer as main's does, and argc does not count it.
    args.push_back(nullptr);
    *argc = static_cast<int>(args.size()) - 1;
    *argv = args.data();
}

std::unique_ptr<TempDataFolder> g_folder;

} // namespace

namespace Fuzz {

// Splits at most count - 1 times. Example: "a<sep>b<sep>c" with count 2 gives {"a", "b<sep>c"},
// and "a" with count 3 gives {"a", "", ""}. With count 0 the one part emplaced is removed by
// resize.
std::vector<std::string> Parts(const uint8_t* data, size_t size, size_t count)
{
    std::vector<std::string> parts;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    size_t start = 0;
    while (parts.size() + 1 < count) {
        const size_t end = text.find(kPartSeparator, start);
        if (end == std::string_view::npos)
            break;
        parts.emplace_back(text.substr(start, end - start));
        start = end + kPartSeparator.size();
    }
    parts.emplace_back(start <= text.size() ? text.substr(start) : std::string_view());
    parts.resize(count);
    return parts;
}

void WriteFile(const std::string& path, const uint8_t* data, size_t size)
{
    // The path is taken relative to the temporary folder, and an existing file is replaced.
    const fs::path file = g_folder->Path() / path;
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

void WriteFile(const std::string& path, std::string_view bytes)
{
    WriteFile(path, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

void CopySample(const std::string& path)
{
    const fs::path from = fs::path(DM_SOURCE_DIR) / "data" / path;
    const fs::path to = g_folder->Path() / path;
    fs::create_directories(to.parent_path());
    // Works for single files and whole folders, overwriting anything already copied.
    fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
}

void Fail(const std::string& what)
{
    // Tracking stops first, so the report's own allocations cannot trigger the heap finding
    // instead.
    g_tracking = false;
    std::fprintf(stderr, "==fuzz== %s\n", what.c_str());
    std::abort();
}

} // namespace Fuzz

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    AddDefaultFlags(argc, argv);
    __sanitizer_install_malloc_and_free_hooks(OnAllocate, OnFree);
    g_folder = std::make_unique<TempDataFolder>();
    // std::abort does not run atexit handlers, so after a finding the temporary folder is left in
    // place.
    std::atexit([] { g_folder.reset(); });
    FuzzSetUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Larger inputs are not kept in the corpus.
    if (size > kFuzzLimits.maxInput)
        return -1;
    g_inputSize = size;
    // The allowance is a fixed floor plus a per-byte amount, so larger inputs may allocate
    // proportionally more.
    g_allowed = static_cast<int64_t>(kFuzzLimits.allocationFloor + kFuzzLimits.allocationPerByte * size);
    // Each input starts from zero, so memory kept from earlier inputs does not count against this
    // one.
    g_held = 0;
    g_tracking = true;
    FuzzOne(data, size);
    g_tracking = false;
    return 0;
}
