// The shader cache and the compiler program's ending: what stands at an entry's name (an entry's
// key and any bytes, any bytes, a link to an endless device, a FIFO, a 3 GB file, a folder) or
// beside it (a link at its temporary's name, others' files, a full folder whose oldest entry is
// dated ahead), and how the program answers and ends (its answer, then an exit code or a signal,
// a hang, its output closed while it runs on, an answer without end). The input is three parts:
// the settings ("text N", "entry none|keyed|raw|zero|fifo|huge|folder|tmplink|foreign|ahead",
// "end exit N|signal N|hang|closed|flood", "wall N" seconds),
// the entry's bytes and the answer. Rules: no start reads more than an entry holds (the heap
// allowance) or waits on what stands there or on the child past the wall limit (a compile takes
// the limit and a margin at most: a signal can end a wait that should not have begun, so the
// time-out alone would not see it), no ending the same text need not give again is kept, the
// folder keeps within its bounds after every entry written, nothing is written through a link,
// nothing but the cache's own files goes, and an entry dated ahead goes first.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "FuzzTarget.h"
#include "Platform/ShaderCompiler.h"

// An answer is read up to its bound (32 MB), which the allowance holds with the string's growth.
const FuzzLimits kFuzzLimits{.maxInput = 4096, .allocationFloor = size_t{128} << 20, .timeoutSeconds = 30};

namespace {

namespace fs = std::filesystem;
using namespace Platform;

const char* const kText = "float4 Flat() : COLOR { return float4(1, 0.5, 0, 1); }\n";

// A stand-in compiler that does what the input says: the real one cannot be told how to end.
const char* const kProgram = R"(#!/bin/sh
[ "$1" = --identity ] && { echo stand-in; exit 0; }
: > "$DIR/ran"
cat "$DIR/answer"
read how n < "$DIR/ending"
case "$how" in
exit) exit "$n" ;;
signal) kill -"$n" $$ ;;
hang) exec sleep 60 ;;
closed) exec 0<&- 1>&- sleep 60 ;;
flood) exec cat /dev/zero ;;
esac
)";

GfxShaderCompilerSetup g_setup;

struct Settings {
    int text = 0;
    int wall = 1;
    std::string entry = "none";
    std::string ending = "exit 0";
    bool mayKeep = true;  // an ending the same text would give again
};

Settings Read(const std::string& part)
{
    Settings s;
    std::istringstream in(part);
    std::string word;
    while (in >> word) {
        if (word == "text" && in >> s.text) {
            s.text = ((s.text % 8) + 8) % 8;
        } else if (word == "wall" && in >> s.wall) {
            s.wall = std::clamp(s.wall, 1, 10);
        } else if (word == "entry") {
            in >> s.entry;
        } else if (word == "end" && in >> word) {
            long n = 0;
            if ((word == "exit" || word == "signal") && !(in >> n))
                n = 0;
            if (word == "exit") {
                n = ((n % 256) + 256) % 256;
                s.mayKeep = n == 0;
            } else if (word == "signal") {
                n = (((n - 1) % 31) + 31) % 31 + 1;
                // The program's own faults, and the signals nothing follows (the script goes on).
                s.mayKeep = n == SIGSEGV || n == SIGBUS || n == SIGFPE || n == SIGILL || n == SIGABRT ||
                            n == SIGTRAP || n == SIGCHLD || n == SIGCONT || n == SIGURG || n == SIGWINCH;
            } else if (word == "hang" || word == "closed" || word == "flood") {
                s.mayKeep = false;
            } else {
                continue;
            }
            s.ending = word + " " + std::to_string(n);
        }
    }
    return s;
}

void Plant(const std::string& kind, const GfxShaderCacheEntry& entry, const std::string& bytes)
{
    std::error_code e;
    fs::remove_all(entry.path, e);
    if (kind == "keyed")
        Fuzz::WriteFile(entry.path, entry.key + bytes);
    else if (kind == "raw")
        Fuzz::WriteFile(entry.path, bytes);
    else if (kind == "zero")
        fs::create_symlink("/dev/zero", entry.path, e);
    else if (kind == "fifo")
        mkfifo(entry.path.c_str(), 0644);
    else if (kind == "huge") {
        Fuzz::WriteFile(entry.path, entry.key);
        fs::resize_file(entry.path, uintmax_t{3} << 30, e);
    } else if (kind == "folder")
        fs::create_directories(entry.path, e);
}

// Others' files in the folder, each older than the cache's own dead temporaries live.
const char* const kForeign[] = {"report.tmp", "build.1234.tmp", "notes.shader", "0123456789abcdef.shader.tmp"};
const char* const kVictim = "victim";
const char* const kVictimText = "the user's own";

std::string Temporary(const GfxShaderCacheEntry& entry)
{
    return entry.path + "." + std::to_string(getpid()) + ".tmp";
}

// A full folder of other texts' entries, the first dated fifty years ahead.
std::vector<std::string> FullFolder()
{
    std::vector<std::string> paths;
    const auto now = fs::file_time_type::clock::now();
    for (int k = 0; k < g_setup.cacheEntries; ++k) {
        const std::string hlsl = std::string(kText) + "// ahead " + std::to_string(k) + "\n";
        const GfxShaderCacheEntry other = ShaderCacheEntry(g_setup, hlsl, "Flat", GfxShaderStage::Pixel);
        Fuzz::WriteFile(other.path, other.key);
        std::error_code e;
        const auto fiftyYears = std::chrono::hours(24 * 365 * 50);
        fs::last_write_time(other.path, k == 0 ? now + fiftyYears : now - std::chrono::hours(1), e);
        paths.push_back(other.path);
    }
    return paths;
}

void PlantBeside(const std::string& kind, const GfxShaderCacheEntry& entry)
{
    std::error_code e;
    if (kind == "tmplink") {
        Fuzz::WriteFile(kVictim, kVictimText);
        fs::create_symlink(fs::current_path() / kVictim, Temporary(entry), e);
    } else if (kind == "foreign") {
        for (const char* name : kForeign) {
            const std::string path = g_setup.cacheFolder + "/" + name;
            Fuzz::WriteFile(path, "not the cache's");
            fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::hours(2), e);
        }
    }
}

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// What stands at a name, as far as a write or a use would change it.
struct Mark {
    bool exists = false;
    mode_t mode = 0;
    ino_t inode = 0;
    off_t size = 0;
    long long modified = 0;
    bool operator==(const Mark&) const = default;
};

Mark MarkOf(const std::string& path)
{
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0)
        return {};
    return {true, st.st_mode, st.st_ino, st.st_size, st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec};
}

// The cache's own entries: "<16 hex digits>.shader".
size_t Entries()
{
    size_t n = 0;
    std::error_code e;
    for (fs::directory_iterator it(g_setup.cacheFolder, e), end; !e && it != end; it.increment(e))
        n += it->path().extension() == ".shader" && it->path().filename().string().size() == 23 ? 1 : 0;
    return n;
}

} // namespace

void FuzzSetUp()
{
    const std::string folder = fs::current_path().string();
    setenv("DIR", folder.c_str(), 1);
    Fuzz::WriteFile("compiler", kProgram);
    chmod("compiler", 0755);
    g_setup.program = folder + "/compiler";
    g_setup.cacheFolder = "ShaderCache";
    g_setup.cpuSeconds = 5;
    g_setup.wallSeconds = 1;
    g_setup.cacheEntries = 4;
    fs::create_directories(g_setup.cacheFolder);
}

void FuzzOne(const uint8_t* data, size_t size)
{
    const std::vector<std::string> parts = Fuzz::Parts(data, size, 3);
    const Settings s = Read(parts[0]);
    g_setup.wallSeconds = s.wall;
    Fuzz::WriteFile("answer", parts[2]);
    Fuzz::WriteFile("ending", s.ending + "\n");
    const std::string hlsl = std::string(kText) + "// " + std::to_string(s.text) + "\n";
    const GfxShaderCacheEntry entry = ShaderCacheEntry(g_setup, hlsl, "Flat", GfxShaderStage::Pixel);
    Plant(s.entry, entry, parts[1]);
    PlantBeside(s.entry, entry);
    const std::vector<std::string> full = s.entry == "ahead" ? FullFolder() : std::vector<std::string>{};
    const Mark before = MarkOf(entry.path);
    std::error_code e;
    fs::remove("ran", e);

    GfxShaderCode code;
    std::vector<GfxShaderError> errors;
    const auto start = std::chrono::steady_clock::now();
    CompileShader(g_setup, hlsl, "Flat", GfxShaderStage::Pixel, &code, &errors);
    const auto took = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start);
    if (took.count() > g_setup.wallSeconds + 10)
        Fuzz::Fail("a compile took " + std::to_string(took.count()) + " s, its wall limit " +
                   std::to_string(g_setup.wallSeconds) + " s");

    const Mark after = MarkOf(entry.path);
    const bool written = fs::exists("ran") && !(after == before);
    if (written && !s.mayKeep)
        Fuzz::Fail("a compile that ended with '" + s.ending + "' was kept");
    if (written && Entries() > static_cast<size_t>(g_setup.cacheEntries))
        Fuzz::Fail("the cache holds " + std::to_string(Entries()) + " entries, more than its bound");
    if (s.entry == "tmplink") {
        if (ReadAll(kVictim) != kVictimText)
            Fuzz::Fail("an entry was written through a link at its temporary's name");
        fs::remove(Temporary(entry), e);
    }
    for (const char* name : kForeign) {
        if (s.entry == "foreign" && !fs::exists(g_setup.cacheFolder + "/" + name))
            Fuzz::Fail(std::string("the cache's pruning removed ") + name + ", which is not its own");
        fs::remove(g_setup.cacheFolder + "/" + name, e);
    }
    if (written && !full.empty() && fs::exists(full[0]))
        Fuzz::Fail("a full folder's entry dated fifty years ahead outlived the pruning");
    for (const std::string& path : full)
        fs::remove(path, e);
    // What only a planted input stands for goes, so the next input starts from entries alone.
    if (!S_ISREG(after.mode) || after.size > (1 << 20))
        fs::remove_all(entry.path, e);
}
