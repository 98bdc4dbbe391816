#include "Platform/ShaderCompiler.h"

#include <fcntl.h>
#include <glslang/build_info.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <spirv_cross_c.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <string_view>
#include <vector>

#include "Platform/Sanitizer.h"
#include "ShaderCompilerBuild.h"

extern char** environ;

namespace Platform {

namespace {

// Under a sanitizer the compiler program's memory limit is the sanitizer's own, so a large
// compile may end otherwise: those builds name themselves apart.
#ifdef DM_ASAN
constexpr const char* kVariant = " address-sanitized";
#elif defined(DM_TSAN)
constexpr const char* kVariant = " thread-sanitized";
#else
constexpr const char* kVariant = "";
#endif

std::string Upper(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// ---------------------------------------------------------------- result encoding

// Fields are separated by one space or line break; a text is its length, ':' and its bytes.
class Writer {
public:
    Writer& Number(long long n)
    {
        m_out += std::to_string(n) + ' ';
        return *this;
    }
    Writer& Text(const std::string& s)
    {
        m_out += std::to_string(s.size()) + ':' + s + ' ';
        return *this;
    }
    Writer& Word(const char* w)
    {
        m_out += std::string(w) + '\n';
        return *this;
    }
    std::string Take() { return std::move(m_out); }

private:
    std::string m_out;
};

class Reader {
public:
    explicit Reader(const std::string& bytes) : m_s(bytes) {}
    bool Word(const char* w)
    {
        Skip();
        const size_t n = std::strlen(w);
        if (m_s.compare(m_at, n, w) != 0)
            return false;
        m_at += n;
        return true;
    }
    bool Number(long long lo, long long hi, long long* out)
    {
        Skip();
        const bool negative = m_at < m_s.size() && m_s[m_at] == '-';
        size_t at = m_at + (negative ? 1 : 0);
        long long v = 0;
        const size_t from = at;
        while (at < m_s.size() && std::isdigit(static_cast<unsigned char>(m_s[at])) && at - from < 12)
            v = v * 10 + (m_s[at++] - '0');
        if (at == from || (at < m_s.size() && std::isdigit(static_cast<unsigned char>(m_s[at]))))
            return false;
        v = negative ? -v : v;
        if (v < lo || v > hi)
            return false;
        m_at = at;
        *out = v;
        return true;
    }
    bool Int(int lo, int hi, int* out)
    {
        long long v = 0;
        if (!Number(lo, hi, &v))
            return false;
        *out = static_cast<int>(v);
        return true;
    }
    bool Text(std::string* out)
    {
        long long n = 0;
        if (!Number(0, static_cast<long long>(m_s.size()), &n) || m_at >= m_s.size() || m_s[m_at] != ':' ||
            static_cast<size_t>(n) > m_s.size() - m_at - 1)
            return false;
        out->assign(m_s, m_at + 1, static_cast<size_t>(n));
        m_at += 1 + static_cast<size_t>(n);
        return true;
    }
    bool AtEnd()
    {
        Skip();
        return m_at == m_s.size();
    }

private:
    void Skip()
    {
        while (m_at < m_s.size() && (m_s[m_at] == ' ' || m_s[m_at] == '\n'))
            ++m_at;
    }
    const std::string& m_s;
    size_t m_at = 0;
};

constexpr int kMaxRecords = 1 << 16;

void WriteVaryings(Writer& w, const char* what, const std::vector<GfxShaderVarying>& list)
{
    w.Word(what).Number(static_cast<long long>(list.size()));
    for (const GfxShaderVarying& v : list)
        w.Text(v.semantic).Number(v.components).Text(v.declaration);
}

bool ReadVaryings(Reader& r, const char* what, std::vector<GfxShaderVarying>* list)
{
    int n = 0;
    if (!r.Word(what) || !r.Int(0, kMaxRecords, &n))
        return false;
    list->resize(static_cast<size_t>(n));
    for (GfxShaderVarying& v : *list) {
        if (!r.Text(&v.semantic) || !r.Int(1, 4, &v.components) || !r.Text(&v.declaration))
            return false;
    }
    return true;
}

bool ReadCode(Reader& r, GfxShaderCode* code)
{
    int stage = 0, count = 0;
    if (!r.Word("code") || !r.Int(0, 1, &stage) || !r.Int(0, 9, &code->model) || !r.Text(&code->glsl) ||
        !r.Text(&code->position) || !r.Text(&code->pointSize))
        return false;
    code->stage = stage ? GfxShaderStage::Pixel : GfxShaderStage::Vertex;
    if (!r.Word("uniforms") || !r.Int(0, kMaxRecords, &count))
        return false;
    code->uniforms.resize(static_cast<size_t>(count));
    for (GfxShaderUniform& u : code->uniforms) {
        int kind = 0;
        if (!r.Int(0, 2, &kind) || !r.Text(&u.name) || !r.Text(&u.glslName) || !r.Int(1, 4, &u.rows) ||
            !r.Int(1, 4, &u.columns) || !r.Int(0, 1 << 20, &u.elements))
            return false;
        u.kind = static_cast<GfxShaderUniform::Kind>(kind);
    }
    if (!r.Word("samplers") || !r.Int(0, kMaxRecords, &count))
        return false;
    code->samplers.resize(static_cast<size_t>(count));
    for (GfxShaderSampler& s : code->samplers) {
        int cube = 0, volume = 0;
        if (!r.Text(&s.name) || !r.Text(&s.glslName) || !r.Int(0, 1, &cube) || !r.Int(0, 1, &volume))
            return false;
        s.cube = cube != 0;
        s.volume = volume != 0;
    }
    return ReadVaryings(r, "inputs", &code->inputs) && ReadVaryings(r, "outputs", &code->outputs);
}

// ---------------------------------------------------------------- the cache

uint64_t Fnv1a(const std::string& s, uint64_t h = 14695981039346656037ull)
{
    for (unsigned char c : s) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

// An entry holds the whole key, so two texts of one hash never pass for each other. The compiler
// is named by the build it answers to: a program rebuilt from other sources has another,
// whatever its file's size and time.
std::string CacheKey(const GfxShaderCompilerSetup& setup, const std::string& build, const std::string& hlsl,
                     const std::string& entry, GfxShaderStage stage)
{
    Writer w;
    w.Word("dravenmoor-shader-cache").Text(ShaderCompilerVersion()).Text(build);
    // The memory limit decides whether a large compile ends in the compiler's crash.
    w.Number(setup.memoryMegabytes).Number(stage == GfxShaderStage::Pixel ? 1 : 0);
    w.Text(entry).Text(hlsl).Word("result");
    return w.Take();
}

std::string CachePath(const std::string& folder, const std::string& key)
{
    char name[32];
    std::snprintf(name, sizeof name, "%016llx.shader", static_cast<unsigned long long>(Fnv1a(key)));
    return folder + "/" + name;
}

// At most `most` bytes of a regular file: a link, a device or a FIFO standing at an entry's
// name is no entry (O_NONBLOCK: opening a FIFO would wait for a writer), nor is a longer file.
bool ReadEntry(const std::string& path, size_t most, std::string* bytes)
{
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_size) <= most;
    if (ok) {
        bytes->resize(static_cast<size_t>(st.st_size));
        size_t got = 0;
        while (got < bytes->size()) {
            const ssize_t n = read(fd, bytes->data() + got, bytes->size() - got);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            got += static_cast<size_t>(n);
        }
        ok = got == bytes->size();
    }
    close(fd);
    return ok;
}

// The names the cache gives: an entry "<16 hex digits>.shader" and the temporary
// "<entry>.<pid>.tmp" it is written under. Nothing else in the folder is the cache's: the folder
// may be linked to one other programs use too.
bool IsEntryName(std::string_view name)
{
    constexpr std::string_view suffix = ".shader";
    return name.size() == 16 + suffix.size() && name.substr(16) == suffix &&
           std::all_of(name.begin(), name.begin() + 16,
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

bool IsTemporaryName(std::string_view name)
{
    constexpr size_t entry = 16 + 7;
    constexpr std::string_view suffix = ".tmp";
    if (name.size() <= entry + 1 + suffix.size() || !IsEntryName(name.substr(0, entry)) || name[entry] != '.' ||
        !name.ends_with(suffix))
        return false;
    const std::string_view pid = name.substr(entry + 1, name.size() - entry - 1 - suffix.size());
    return pid.size() <= 10 && std::all_of(pid.begin(), pid.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool FromCache(const std::string& path, const std::string& key, bool* ok, GfxShaderCode* code,
               std::vector<GfxShaderError>* errors)
{
    std::string bytes;
    if (path.empty() || !ReadEntry(path, key.size() + kShaderAnswerBytes, &bytes) ||
        bytes.compare(0, key.size(), key) != 0 || !DecodeShaderResult(bytes.substr(key.size()), ok, code, errors))
        return false;
    // Used by this start: the pruning keeps what is used.
    utimensat(AT_FDCWD, path.c_str(), nullptr, AT_SYMLINK_NOFOLLOW);
    return true;
}

// Keeps the folder within the setup's bounds: the entries last used longest ago go first, never
// the one just written. A time ahead of the clock (a clock set wrong, a folder copied from
// elsewhere) counts as the longest ago: sorted as the newest, such an entry would stay for good.
// Temporaries left by a writer that died go once they are an hour old. Only names of the
// cache's own form are touched.
// One prune looks at a bounded number of names, so that a compile does not wait on a folder
// crowded with others' files: a folder holding more than that is not the cache's alone, and
// what was just written goes again, as the cache cannot keep its bounds where it cannot see.
void Prune(const GfxShaderCompilerSetup& setup, const std::filesystem::path& written)
{
    namespace fs = std::filesystem;
    struct Entry {
        fs::path path;
        fs::file_time_type used;
        uintmax_t bytes;
    };
    const size_t most = static_cast<size_t>(std::max(setup.cacheEntries, 1));
    const size_t looks = 4 * most + 1024;
    std::vector<Entry> entries;
    std::error_code ec;
    const fs::file_time_type now = fs::file_time_type::clock::now();
    size_t seen = 0;
    for (fs::directory_iterator it(setup.cacheFolder, ec), end; !ec && it != end; it.increment(ec)) {
        if (++seen > looks) {
            static std::once_flag told;
            std::call_once(told, [&] {
                std::fprintf(stderr,
                             "Dravenmoor: the shader cache folder %s holds more than %zu files, not all its own: "
                             "shaders compiled now are not kept\n",
                             setup.cacheFolder.c_str(), looks);
            });
            return (void)fs::remove(written, ec);
        }
        const std::string name = it->path().filename().string();
        const bool entry = IsEntryName(name);
        std::error_code e;
        if ((!entry && !IsTemporaryName(name)) || name == written.filename() || it->is_symlink(e) ||
            !it->is_regular_file(e))
            continue;
        const fs::file_time_type used = it->last_write_time(e);
        if (e)
            continue;
        const bool ahead = used > now;
        if (!entry && (ahead || used < now - std::chrono::hours(1)))
            fs::remove(it->path(), e);
        else if (entry)
            entries.push_back({it->path(), ahead ? fs::file_time_type::min() : used, it->file_size(e)});
    }
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.used > b.used; });
    std::error_code e;
    uintmax_t bytes = fs::file_size(written, e);
    size_t count = 1;
    const uintmax_t mostBytes = static_cast<uintmax_t>(std::max(setup.cacheMegabytes, 0)) << 20;
    for (const Entry& entry : entries) {
        bytes += entry.bytes;
        if (++count > most || bytes > mostBytes)
            fs::remove(entry.path, e);
    }
}

bool WriteAll(int fd, const std::string& bytes)
{
    size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        written += static_cast<size_t>(n);
    }
    return true;
}

// Written under a temporary name and renamed, so a reader never sees half an entry. The
// temporary is made new (O_EXCL, which never follows a link): whatever already stands at its
// name, a link planted there or a dead writer's leftover, is left alone, and this result is not
// kept.
void ToCache(const GfxShaderCompilerSetup& setup, const GfxShaderCacheEntry& entry, const std::string& result)
{
    if (entry.path.empty())
        return;
    std::error_code ec;
    std::filesystem::create_directories(setup.cacheFolder, ec);
    const std::string temporary = entry.path + "." + std::to_string(getpid()) + ".tmp";
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0)
        return;
    const bool written = WriteAll(fd, entry.key) && WriteAll(fd, result);
    if (close(fd) != 0 || !written || rename(temporary.c_str(), entry.path.c_str()) != 0)
        return (void)unlink(temporary.c_str());
    Prune(setup, entry.path);
}

// ---------------------------------------------------------------- the child process

// How a child ended; only an ending the same text would give again may be kept.
struct Ending {
    std::string what;  // "" for an exit of 0
    bool repeatable = true;
};

class Child {
public:
    ~Child()
    {
        if (m_socket >= 0)
            close(m_socket);
        if (m_pid > 0)
            Stop();
    }

    bool Start(const std::string& program, const std::vector<std::string>& arguments, std::string* error)
    {
        int pair[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
            *error = std::string("cannot talk to the shader compiler: ") + std::strerror(errno);
            return false;
        }
        m_socket = pair[0];
        std::vector<const char*> argv = {program.c_str()};
        for (const std::string& a : arguments)
            argv.push_back(a.c_str());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pair[1], 0);
        posix_spawn_file_actions_adddup2(&actions, pair[1], 1);
        const int status =
            posix_spawn(&m_pid, program.c_str(), &actions, nullptr, const_cast<char* const*>(argv.data()), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(pair[1]);
        if (status != 0) {
            m_pid = 0;
            *error = "cannot start the shader compiler " + program + ": " + std::strerror(status);
            return false;
        }
        return true;
    }

    // Sends the text, reads the answer to its end and waits for the child to end, all within the
    // seconds given: a child still running then, or answering more than any shader needs, is
    // stopped, whatever it is doing (blocked writing, or silent with its output closed).
    Ending Run(const std::string& input, std::string* output, int seconds)
    {
        const Clock::time_point deadline = Clock::now() + std::chrono::seconds(seconds);
        const Read read = Exchange(input, output, deadline);
        if (read == Read::Done)
            return Wait(deadline);
        Stop();
        if (read == Read::TooLong)
            return {"gave an answer longer than " + std::to_string(kShaderAnswerBytes >> 20) + " MB", false};
        return {"ran out of time", false};
    }

private:
    using Clock = std::chrono::steady_clock;
    enum class Read { Done, OutOfTime, TooLong };

    static int MillisecondsLeft(Clock::time_point deadline)
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        return static_cast<int>(std::clamp<long long>(left, 0, 1000));
    }

    Read Exchange(const std::string& input, std::string* output, Clock::time_point deadline)
    {
        size_t sent = 0;
        bool writing = true;
        if (input.empty()) {
            shutdown(m_socket, SHUT_WR);
            writing = false;
        }
        char buffer[1 << 16];
        while (true) {
            const int left = MillisecondsLeft(deadline);
            if (left <= 0)
                return Read::OutOfTime;
            pollfd p{m_socket, static_cast<short>(POLLIN | (writing ? POLLOUT : 0)), 0};
            const int ready = poll(&p, 1, left);
            if (ready < 0 && errno != EINTR)
                return Read::Done;
            if (ready <= 0)
                continue;
            if (writing && (p.revents & POLLOUT)) {
                // MSG_NOSIGNAL: a child that died early must not take the game down with SIGPIPE.
                const ssize_t n = send(m_socket, input.data() + sent, input.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
                if (n > 0)
                    sent += static_cast<size_t>(n);
                if (n < 0 && errno != EAGAIN && errno != EINTR)
                    sent = input.size();
                if (sent == input.size()) {
                    shutdown(m_socket, SHUT_WR);
                    writing = false;
                }
            }
            if (p.revents & (POLLIN | POLLHUP | POLLERR)) {
                const ssize_t n = recv(m_socket, buffer, sizeof buffer, MSG_DONTWAIT);
                if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR))
                    return Read::Done;
                if (n > 0) {
                    if (static_cast<size_t>(n) > kShaderAnswerBytes - output->size())
                        return Read::TooLong;
                    output->append(buffer, static_cast<size_t>(n));
                }
            }
        }
    }

    // The child has closed its end; it may still run (or never stop), so it is waited for only
    // until the deadline.
    Ending Wait(Clock::time_point deadline)
    {
        int status = 0;
        for (int pause = 1;; pause = std::min(pause * 2, 20)) {
            const pid_t done = waitpid(m_pid, &status, WNOHANG);
            if (done == m_pid)
                break;
            if (done < 0 && errno != EINTR) {
                m_pid = 0;  // reaped elsewhere (SIGCHLD ignored): its answer alone tells
                return {};
            }
            if (MillisecondsLeft(deadline) <= 0) {
                Stop();
                return {"ran out of time", false};
            }
            poll(nullptr, 0, std::min(pause, MillisecondsLeft(deadline)));
        }
        m_pid = 0;
        if (WIFSIGNALED(status)) {
            const int signal = WTERMSIG(status);
            if (signal == SIGXCPU)
                return {"ran out of time", false};
            // The program's own faults come again with the same text; a kill (a hard limit, the
            // out-of-memory killer, a hand) or another signal from outside need not.
            const bool own = signal == SIGSEGV || signal == SIGBUS || signal == SIGFPE || signal == SIGILL ||
                             signal == SIGABRT || signal == SIGTRAP;
            return {"stopped on signal " + std::to_string(signal), own};
        }
        if (WIFEXITED(status) && WEXITSTATUS(status) != 0)
            return {"failed (exit code " + std::to_string(WEXITSTATUS(status)) + ")", false};
        return {};
    }

    void Stop()
    {
        kill(m_pid, SIGKILL);
        while (waitpid(m_pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        m_pid = 0;
    }

    pid_t m_pid = 0;
    int m_socket = -1;
};

// One compile in the compiler program. *repeatable: the result (a compiled shader, the
// compiler's errors, or its own crash) would be the same again, so it may be kept.
void RunCompiler(const GfxShaderCompilerSetup& setup, const std::string& hlsl, const std::string& entry,
                 GfxShaderStage stage, std::string* result, bool* repeatable)
{
    *repeatable = false;
    std::string error;
    Child child;
    const std::vector<std::string> arguments = {"--stage",     stage == GfxShaderStage::Pixel ? "pixel" : "vertex",
                                                "--entry",     entry,
                                                "--memory-mb", std::to_string(setup.memoryMegabytes),
                                                "--cpu-seconds", std::to_string(setup.cpuSeconds)};
    if (!child.Start(setup.program, arguments, &error)) {
        *result = EncodeShaderResult(false, GfxShaderCode{}, {{0, error}});
        return;
    }
    std::string output;
    const Ending ended = child.Run(hlsl, &output, setup.wallSeconds);
    bool ok = false;
    GfxShaderCode code;
    std::vector<GfxShaderError> errors;
    if (ended.what.empty() && DecodeShaderResult(output, &ok, &code, &errors)) {
        *repeatable = true;
        *result = std::move(output);
        return;
    }
    *repeatable = !ended.what.empty() && ended.repeatable;
    *result = EncodeShaderResult(false, GfxShaderCode{},
                                 {{0, "the shader compiler " + (ended.what.empty() ? "gave no result" : ended.what) +
                                          " on shader '" + entry + "'"}});
}

// The build the compiler program names when asked: one line of printable characters from a
// program that ends well, or "" (an older program, a stand-in, one that cannot start).
std::string AskBuild(const GfxShaderCompilerSetup& setup)
{
    Child child;
    std::string error, answer;
    if (!child.Start(setup.program, {"--identity"}, &error) || !child.Run("", &answer, setup.wallSeconds).what.empty())
        return "";
    if (answer.size() < 2 || answer.size() > 256 || answer.back() != '\n')
        return "";
    answer.pop_back();
    const bool printable = std::all_of(answer.begin(), answer.end(), [](char c) { return c >= ' ' && c <= '~'; });
    return printable ? answer : "";
}

// The program is asked once for each state of its file: a file written, replaced or copied over
// anew has another change time (which no copy keeps), and is asked again.
std::string ProgramBuild(const GfxShaderCompilerSetup& setup)
{
    struct stat st {};
    if (stat(setup.program.c_str(), &st) != 0)
        return "";
    char state[160];
    std::snprintf(state, sizeof state, "%llu %llu %lld %lld.%09ld %lld.%09ld",
                  static_cast<unsigned long long>(st.st_dev), static_cast<unsigned long long>(st.st_ino),
                  static_cast<long long>(st.st_size),
                  static_cast<long long>(st.st_mtim.tv_sec), st.st_mtim.tv_nsec,
                  static_cast<long long>(st.st_ctim.tv_sec), st.st_ctim.tv_nsec);
    static std::mutex lock;
    static std::map<std::string, std::string> asked;
    const std::string key = setup.program + '\n' + state;
    {
        const std::lock_guard<std::mutex> hold(lock);
        if (const auto found = asked.find(key); found != asked.end())
            return found->second;
    }
    const std::string build = AskBuild(setup);
    const std::lock_guard<std::mutex> hold(lock);
    return asked.emplace(key, build).first->second;
}

std::string OwnFolder()
{
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string(".") : self.parent_path().string();
}

} // namespace

int GfxAttributeLocation(const std::string& semantic)
{
    static const char* const fixed[] = {"POSITION", "NORMAL", "COLOR0", "COLOR1", "TEXCOORD0", "TEXCOORD1"};
    for (int i = 0; i < 6; ++i) {
        if (semantic == fixed[i])
            return i;
    }
    static const char* const others[] = {"TEXCOORD2", "TEXCOORD3", "TEXCOORD4", "TEXCOORD5", "TEXCOORD6",
                                         "TEXCOORD7", "TANGENT", "BINORMAL", "BLENDWEIGHT", "BLENDINDICES"};
    for (int i = 0; i < 10; ++i) {
        if (semantic == others[i])
            return 6 + i;
    }
    return 15;
}

std::string GfxNormalSemantic(const std::string& semantic)
{
    std::string s = Upper(semantic);
    if (s == "SV_TARGET" || s == "SV_TARGET0")
        return "COLOR0";
    if (s.rfind("SV_TARGET", 0) == 0)
        return "COLOR" + s.substr(9);
    if (s == "SV_POSITION" || s == "POSITION0" || s == "POSITIONT" || s == "POSITIONT0")
        return "POSITION";
    if (s == "SV_DEPTH" || s == "DEPTH0")
        return "DEPTH";
    if (s == "PSIZE0")
        return "PSIZE";
    if (s == "FOG0")
        return "FOG";
    // A semantic without a number is number 0.
    if (!s.empty() && !std::isdigit(static_cast<unsigned char>(s.back())) &&
        (s == "COLOR" || s == "TEXCOORD" || s == "NORMAL" || s == "TANGENT" || s == "BINORMAL" ||
         s == "BLENDWEIGHT" || s == "BLENDINDICES"))
        s += "0";
    if (s == "NORMAL0")
        return "NORMAL";
    if (s == "TANGENT0")
        return "TANGENT";
    if (s == "BINORMAL0")
        return "BINORMAL";
    if (s == "BLENDWEIGHT0")
        return "BLENDWEIGHT";
    if (s == "BLENDINDICES0")
        return "BLENDINDICES";
    return s;
}

std::string EncodeShaderResult(bool ok, const GfxShaderCode& code, const std::vector<GfxShaderError>& errors)
{
    Writer w;
    w.Word("dravenmoor-shader").Number(ok ? 1 : 0);
    w.Word("errors").Number(static_cast<long long>(errors.size()));
    for (const GfxShaderError& e : errors)
        w.Number(e.line).Text(e.message);
    w.Word("code").Number(code.stage == GfxShaderStage::Pixel ? 1 : 0).Number(code.model);
    w.Text(code.glsl).Text(code.position).Text(code.pointSize);
    w.Word("uniforms").Number(static_cast<long long>(code.uniforms.size()));
    for (const GfxShaderUniform& u : code.uniforms)
        w.Number(u.kind).Text(u.name).Text(u.glslName).Number(u.rows).Number(u.columns).Number(u.elements);
    w.Word("samplers").Number(static_cast<long long>(code.samplers.size()));
    for (const GfxShaderSampler& s : code.samplers)
        w.Text(s.name).Text(s.glslName).Number(s.cube ? 1 : 0).Number(s.volume ? 1 : 0);
    WriteVaryings(w, "inputs", code.inputs);
    WriteVaryings(w, "outputs", code.outputs);
    w.Word("end");
    return w.Take();
}

bool DecodeShaderResult(const std::string& bytes, bool* ok, GfxShaderCode* code, std::vector<GfxShaderError>* errors)
{
    Reader r(bytes);
    int good = 0, count = 0;
    GfxShaderCode c;
    std::vector<GfxShaderError> e;
    if (!r.Word("dravenmoor-shader") || !r.Int(0, 1, &good) || !r.Word("errors") || !r.Int(0, kMaxRecords, &count))
        return false;
    e.resize(static_cast<size_t>(count));
    for (GfxShaderError& x : e) {
        if (!r.Int(0, 1 << 30, &x.line) || !r.Text(&x.message))
            return false;
    }
    if (!ReadCode(r, &c) || !r.Word("end") || !r.AtEnd())
        return false;
    *ok = good != 0;
    *code = std::move(c);
    if (errors)
        *errors = std::move(e);
    return true;
}

const std::string& ShaderCompilerVersion()
{
    static const std::string version = "1 glslang " + std::to_string(GLSLANG_VERSION_MAJOR) + "." +
                                       std::to_string(GLSLANG_VERSION_MINOR) + "." +
                                       std::to_string(GLSLANG_VERSION_PATCH) + " spirv-cross " +
                                       std::to_string(SPVC_C_API_VERSION_MAJOR) + "." +
                                       std::to_string(SPVC_C_API_VERSION_MINOR) + "." +
                                       std::to_string(SPVC_C_API_VERSION_PATCH);
    return version;
}

const std::string& ShaderCompilerBuild()
{
    static const std::string build = std::string(kShaderCompilerSources) + " " + ShaderCompilerVersion() + kVariant;
    return build;
}

GfxShaderCompilerSetup DefaultShaderCompilerSetup()
{
    GfxShaderCompilerSetup setup;
    setup.program = OwnFolder() + "/" + kShaderCompilerProgram;
    setup.cacheFolder = kShaderCacheFolder;
    return setup;
}

GfxShaderCacheEntry ShaderCacheEntry(const GfxShaderCompilerSetup& setup, const std::string& hlsl,
                                     const std::string& entry, GfxShaderStage stage)
{
    GfxShaderCacheEntry e;
    if (setup.cacheFolder.empty())
        return e;
    const std::string build = ProgramBuild(setup);
    if (build.empty())
        return e;
    e.key = CacheKey(setup, build, hlsl, entry, stage);
    e.path = CachePath(setup.cacheFolder, e.key);
    return e;
}

bool CompileShader(const GfxShaderCompilerSetup& setup, const std::string& hlsl, const std::string& entry,
                   GfxShaderStage stage, GfxShaderCode* out, std::vector<GfxShaderError>* errors)
{
    const GfxShaderCacheEntry cached = ShaderCacheEntry(setup, hlsl, entry, stage);
    bool ok = false;
    *out = GfxShaderCode{};
    if (FromCache(cached.path, cached.key, &ok, out, errors))
        return ok;
    std::string result;
    bool repeatable = false;
    RunCompiler(setup, hlsl, entry, stage, &result, &repeatable);
    if (!DecodeShaderResult(result, &ok, out, errors))
        return false;
    if (repeatable)
        ToCache(setup, cached, result);
    if (!ok)
        *out = GfxShaderCode{};
    return ok;
}

bool CompileShader(const std::string& hlsl, const std::string& entry, GfxShaderStage stage, GfxShaderCode* out,
                   std::vector<GfxShaderError>* errors)
{
    static const GfxShaderCompilerSetup setup = DefaultShaderCompilerSetup();
    return CompileShader(setup, hlsl, entry, stage, out, errors);
}

} // namespace Platform
