/*
 * Checks CompileShader, which runs an outside compiler program as a child process, decodes its
 * answer and keeps results in an on-disk cache. Most tests write small shell scripts as the
 * compiler. Each script answers an identity query with a build line and logs each compile to a run
 * file. It replies with a prepared encoded result, so the run count shows whether a result came
 * from the cache. Compile wraps CompileShader, and CachingSetup points the cache at ShaderCache
 * with a 20-second wall limit. Runs and Entries read back the run count and the number of cache
 * entries afterwards.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "Fixtures/TempDir.h"
#include "Platform/ShaderCompiler.h"

using namespace Platform;

namespace {

// A pixel shader with entry Flat that returns a constant colour; any working compiler compiles it,
// and most cache tests key on this text.
const char* const kFlat = "float4 Flat() : COLOR { return float4(1, 0.5, 0, 1); }\n";

// Gathers one call's outcome, so a test can assert on the flag, the code and the errors together.
struct Compiled {
    bool ok = false;
    GfxShaderCode code;
    std::vector<GfxShaderError> errors;
    // Joins every error as its line number, a colon and its message, one per line, so a test can
    // search all messages for one phrase and print them all on a failure.
    std::string Messages() const
    {
        std::string all;
        for (const GfxShaderError& e : errors)
            all += std::to_string(e.line) + ": " + e.message + "\n";
        return all;
    }
};

// Runs CompileShader into a fresh Compiled, defaulting to the pixel stage since most tests compile
// kFlat.
Compiled Compile(const GfxShaderCompilerSetup& setup, const std::string& hlsl, const std::string& entry,
                 GfxShaderStage stage = GfxShaderStage::Pixel)
{
    Compiled c;
    c.ok = CompileShader(setup, hlsl, entry, stage, &c.code, &c.errors);
    return c;
}

// A stand-in compiler program: a script that misbehaves as a broken compiler could.
std::string FakeProgram(const TempDataFolder& folder, const std::string& name, const std::string& body)
{
    // The shebang line makes the shell run the body when the compiler is started as a program from
    // this file.
    folder.Write(name, "#!/bin/sh\n" + body + "\n");
    const std::string path = (folder.Path() / name).string();
    // Mode 0755 makes the script executable; without it, starting the child would fail before the
    // body ran.
    chmod(path.c_str(), 0755);
    return path;
}

// A stand-in compiler that names its build as asked (the build's line, "" for none), counts
// its compiles (the lines of "<name>.runs") and does what the body says; "answer" in the body
// is a good compiled shader's answer.
std::string CountingProgram(const TempDataFolder& folder, const std::string& name, const std::string& body,
                            const std::string& build = "stand-in 1\n")
{
    GfxShaderCode code;
    code.stage = GfxShaderStage::Pixel;
    code.glsl = "#version 330\nvoid dm_main() {}\n";
    // Writes the encoded answer of a successful pixel compile, so a body that cats it gives a good
    // compiler's reply.
    folder.Write("answer", EncodeShaderResult(true, code, {}));
    const std::string runs = (folder.Path() / (name + ".runs")).string();
    const std::string answer = (folder.Path() / "answer").string();
    // An identity query prints the build line with printf and exits before the run is logged, so
    // identity checks never count as compiles; an empty build prints nothing at all.
    std::string script = "[ \"$1\" = --identity ] && { printf '" + build + "'; exit 0; }\n";
    // Every other start appends one line to the run file before the body runs, and Runs counts
    // those lines.
    script += "echo run >> '" + runs + "'\n" + body;
    // Each occurrence of the word answer becomes the quoted absolute path of the answer file. The
    // search resumes past the inserted text, which is the path's length plus two quotes, so the
    // answer that ends the path is not replaced again. A body of cat answer thus ends up as cat
    // followed by the quoted path.
    for (size_t at = 0; (at = script.find("answer", at)) != std::string::npos; at += answer.size() + 2)
        script.replace(at, 6, "'" + answer + "'");
    return FakeProgram(folder, name, script);
}

// Installs the program anew as a packager does, with the time given: a new file renamed over it.
void Reinstall(const std::string& program, std::filesystem::file_time_type time)
{
    // Copying to a side name and renaming it over the program puts a new file in place, as a
    // package install does, with the new contents' size and a time the caller chooses.
    std::filesystem::copy_file(program, program + ".new", std::filesystem::copy_options::overwrite_existing);
    std::filesystem::last_write_time(program + ".new", time);
    // The rename replaces the directory entry in one step; the program path then names the new
    // file.
    std::filesystem::rename(program + ".new", program);
}

// Counts compiles as the line breaks in the run file; before any compile the file is missing and
// the count is 0.
int Runs(const TempDataFolder& folder, const std::string& name)
{
    const std::string runs = folder.Exists(name + ".runs") ? folder.Read(name + ".runs") : "";
    return static_cast<int>(std::count(runs.begin(), runs.end(), '\n'));
}

// The given program, entries under ShaderCache and a 20-second wall limit, long enough for a
// loaded machine.
GfxShaderCompilerSetup CachingSetup(const std::string& program)
{
    GfxShaderCompilerSetup setup;
    setup.program = program;
    setup.cacheFolder = "ShaderCache";
    setup.wallSeconds = 20;
    return setup;
}

// Counts every directory entry in ShaderCache, including files that are not the cache's, and gives
// 0 when the folder was never made.
size_t Entries(const TempDataFolder& folder)
{
    if (!folder.Exists("ShaderCache"))
        return 0;
    return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(folder.Path() / "ShaderCache"),
                                             std::filesystem::directory_iterator()));
}

} // namespace

// Encodes a result with every kind of member and decodes it, checking that each field comes back.
// It then feeds in truncated and malformed bytes, each of which must be refused.
TEST(ShaderCompiler, ResultsSurviveTheirEncodingAndBadBytesAreRefused)
{
    GfxShaderCode code;
    code.stage = GfxShaderStage::Pixel;
    code.model = 3;
    code.glsl = "#version 330\nvoid dm_main() {}\n";
    code.uniforms.push_back({GfxShaderUniform::Uint, "flip", "dm_ps.u_flip", 1, 1, 0});
    code.uniforms.push_back({GfxShaderUniform::Float, "m", "dm_ps.u_m", 4, 4, 2});
    code.samplers.push_back({"Picture", "dm_s_Picture", true, false});
    code.inputs.push_back({"TEXCOORD0", 2, "//@input TEXCOORD0"});
    code.outputs.push_back({"COLOR0", 4, ""});
    // The error message holds spaces, a colon and a line break, so the encoding cannot rely on
    // separators inside text.
    const std::string bytes = EncodeShaderResult(true, code, {{3, "a warning: with spaces\nand lines"}});
    bool ok = false;
    GfxShaderCode back;
    std::vector<GfxShaderError> errors;
    ASSERT_TRUE(DecodeShaderResult(bytes, &ok, &back, &errors));
    EXPECT_TRUE(ok);
    EXPECT_EQ(back.glsl, code.glsl);
    EXPECT_EQ(back.model, 3);
    ASSERT_EQ(back.uniforms.size(), 2u);
    EXPECT_EQ(back.uniforms[1].glslName, "dm_ps.u_m");
    EXPECT_EQ(back.uniforms[1].elements, 2);
    EXPECT_EQ(back.uniforms[0].kind, GfxShaderUniform::Uint);
    ASSERT_EQ(back.samplers.size(), 1u);
    EXPECT_TRUE(back.samplers[0].cube);
    ASSERT_EQ(back.inputs.size(), 1u);
    EXPECT_EQ(back.inputs[0].declaration, "//@input TEXCOORD0");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].message, "a warning: with spaces\nand lines");

    // Every cut of the bytes, and lengths and counts beyond them, are refused.
    for (size_t cut = 0; cut + 1 < bytes.size(); ++cut)  // all but the closing line break
        EXPECT_FALSE(DecodeShaderResult(bytes.substr(0, cut), &ok, &back, &errors)) << cut;
    // The bad inputs are an error count far beyond the bytes, an error whose length prefix of 900
    // runs past the end, a format number of 2, and a uniform whose fourth number is 9 where the
    // good uniforms above have 1 or 4.
    for (const char* bad : {"dravenmoor-shader 1 errors 99999999999 ", "dravenmoor-shader 1 errors 1 3 900:x",
                            "dravenmoor-shader 2 errors 0 code 1 3 0: 0: 0: uniforms 0 samplers 0 inputs 0 outputs 0 end",
                            "dravenmoor-shader 1 errors 0 code 1 3 0: 0: 0: uniforms 1 0 1:a 1:b 9 1 0 samplers 0 inputs 0 "
                            "outputs 0 end"})
        EXPECT_FALSE(DecodeShaderResult(bad, &ok, &back, &errors)) << bad;
}

// Uses the default program, which must print the same build string that ShaderCompilerBuild
// returns. The first compile must write one cache entry, and a later identical compile must read
// that entry instead of compiling again.
TEST(ShaderCompiler, CompilesInTheProgramBesideThisOneAndKeepsTheResult)
{
    TempDataFolder folder;
    const GfxShaderCompilerSetup setup = DefaultShaderCompilerSetup();
    EXPECT_EQ(setup.cacheFolder, "ShaderCache");
    // The program names the build it shares with this one.
    FILE* asked = popen(("'" + setup.program + "' --identity").c_str(), "r");
    ASSERT_NE(asked, nullptr);
    char line[512] = {};
    // fgets keeps the line break, so the expected text ends with one; pclose returning 0 means the
    // program exited with status 0.
    const bool answered = std::fgets(line, sizeof line, asked) != nullptr;
    EXPECT_EQ(pclose(asked), 0);
    ASSERT_TRUE(answered);
    EXPECT_EQ(line, ShaderCompilerBuild() + "\n");

    const Compiled first = Compile(setup, kFlat, "Flat");
    ASSERT_TRUE(first.ok) << first.Messages();
    EXPECT_NE(first.code.glsl.find("dm_main"), std::string::npos);
    ASSERT_TRUE(folder.Exists("ShaderCache"));
    // One compile of one text leaves exactly one file in the cache folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path() / "ShaderCache"),
                            std::filesystem::directory_iterator()), 1);

    // Found in the cache, the same text is the kept result: an entry planted with another one
    // gives that one.
    const GfxShaderCacheEntry entry = ShaderCacheEntry(setup, kFlat, "Flat", GfxShaderStage::Pixel);
    ASSERT_TRUE(std::filesystem::is_regular_file(entry.path));
    GfxShaderCode planted = first.code;
    planted.glsl += "// planted\n";
    // An entry is its key followed by the encoded result. Reusing the real key with altered code
    // makes a cache hit visible, since only a read of this file can return the planted comment.
    folder.Write(entry.path, entry.key + EncodeShaderResult(true, planted, {}));
    const Compiled again = Compile(setup, kFlat, "Flat");
    ASSERT_TRUE(again.ok) << again.Messages();
    EXPECT_EQ(again.code.glsl, planted.glsl);

    // Errors are kept too, with their lines; a damaged entry is compiled again.
    const std::string broken = "float4 Broken() : COLOR\n{\n    return undefinedColour;\n}\n";
    const Compiled bad = Compile(setup, broken, "Broken");
    EXPECT_FALSE(bad.ok);
    ASSERT_FALSE(bad.errors.empty());
    EXPECT_EQ(bad.errors[0].line, 3);
    // A failed compile is kept as well, at the path that its own text, entry and stage give.
    EXPECT_TRUE(std::filesystem::is_regular_file(ShaderCacheEntry(setup, broken, "Broken", GfxShaderStage::Pixel).path));
    // Every entry is overwritten with bytes that do not decode. The Flat compile that follows
    // succeeds only if a damaged entry leads to a fresh compile rather than a failure.
    for (const auto& file : std::filesystem::directory_iterator(folder.Path() / "ShaderCache"))
        folder.Write("ShaderCache/" + file.path().filename().string(), "dravenmoor-shader-cache damaged");
    EXPECT_TRUE(Compile(setup, kFlat, "Flat").ok);
}

// Each text crashes the compiler program. The failure must be reported as the shader compiler's on
// that shader only, and a later shader must still compile.
TEST(ShaderCompiler, TextsThatBringTheCompilerDownFailOnlyTheirShader)
{
    TempDataFolder folder;
    GfxShaderCompilerSetup setup = DefaultShaderCompilerSetup();
    // With no cache, every case reaches the compiler rather than a kept result.
    setup.cacheFolder.clear();
    struct Case {
        const char* what;
        const char* hlsl;
        const char* entry;
        GfxShaderStage stage;
    };
    const Case cases[] = {
        {"mul of a float1 and a float4x4",
         "float4 V(float1 a : TEXCOORD0, float4x4 m : TEXCOORD1) : POSITION { return mul(a, m); }", "V",
         GfxShaderStage::Vertex},
        {"post-decrement of an undeclared name as an argument", "float4 P() : COLOR { return pow(1, P--); }", "P",
         GfxShaderStage::Pixel},
    };
    for (const Case& c : cases) {
        const Compiled r = Compile(setup, c.hlsl, c.entry, c.stage);
        EXPECT_FALSE(r.ok) << c.what;
        EXPECT_NE(r.Messages().find("the shader compiler"), std::string::npos) << c.what << "\n" << r.Messages();
    }
    // The next shader compiles as before.
    EXPECT_TRUE(Compile(setup, kFlat, "Flat").ok);
}

// Scripts that hang, kill themselves with a segmentation fault, or print garbage must each come
// back as a failure whose message says what happened.
TEST(ShaderCompiler, ACompilerThatHangsOrCrashesIsStoppedAndNamed)
{
    TempDataFolder folder;
    GfxShaderCompilerSetup setup;
    setup.cacheFolder = "ShaderCache";
    setup.wallSeconds = 1;
    // exec replaces the shell with sleep, so the sleeping process is the child itself and must be
    // stopped by the one-second limit.
    setup.program = FakeProgram(folder, "hangs", "exec sleep 30");
    Compiled r = Compile(setup, kFlat, "Flat");
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.Messages().find("ran out of time on shader 'Flat'"), std::string::npos) << r.Messages();
    EXPECT_FALSE(folder.Exists("ShaderCache"));  // a busy machine may be why: not kept

    setup.wallSeconds = 20;
    // Caching is off for the later cases, so each failure comes from the script rather than from a
    // kept result.
    setup.cacheFolder.clear();
    // The script sends SIGSEGV to its own shell, so the child ends on signal 11.
    setup.program = FakeProgram(folder, "crashes", "kill -SEGV $$");
    r = Compile(setup, kFlat, "Flat");
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.Messages().find("stopped on signal 11"), std::string::npos) << r.Messages();
    // cat echoes whatever it is sent, and then a word is appended; the output does not decode as a
    // result.
    setup.program = FakeProgram(folder, "babbles", "cat; echo nonsense");
    r = Compile(setup, kFlat, "Flat");
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.Messages().find("gave no result"), std::string::npos) << r.Messages();
}

// Cache entries belong to the build that the program names on its identity query, not to the
// program file's size or time.
TEST(ShaderCompiler, KeptResultsAreTheCompilerBuildsOwn)
{
    TempDataFolder folder;
    const std::string program = CountingProgram(folder, "compiler", "cat answer", "build 1\n");
    const GfxShaderCompilerSetup setup = CachingSetup(program);
    ASSERT_TRUE(Compile(setup, kFlat, "Flat").ok);
    ASSERT_TRUE(Compile(setup, kFlat, "Flat").ok);
    EXPECT_EQ(Runs(folder, "compiler"), 1);  // the second came from the cache

    // Built anew from other sources, of the same size, and installed with its time kept: its
    // results are its own.
    const auto size = std::filesystem::file_size(program);
    const auto time = std::filesystem::last_write_time(program);
    CountingProgram(folder, "compiler", "cat answer", "build 2\n");
    Reinstall(program, time);
    ASSERT_EQ(std::filesystem::file_size(program), size);
    ASSERT_TRUE(Compile(setup, kFlat, "Flat").ok);
    EXPECT_EQ(Runs(folder, "compiler"), 2);

    // The first build again, only touched this time: the results of its build are its own.
    CountingProgram(folder, "compiler", "cat answer", "build 1\n");
    Reinstall(program, time + std::chrono::seconds(5));
    ASSERT_TRUE(Compile(setup, kFlat, "Flat").ok);
    EXPECT_EQ(Runs(folder, "compiler"), 2);

    // A program that names no build keeps nothing.
    TempDataFolder other;
    // An empty build makes printf print nothing, so both compiles run and no cache folder appears.
    const GfxShaderCompilerSetup unnamed = CachingSetup(CountingProgram(other, "compiler", "cat answer", ""));
    ASSERT_TRUE(Compile(unnamed, kFlat, "Flat").ok);
    ASSERT_TRUE(Compile(unnamed, kFlat, "Flat").ok);
    EXPECT_EQ(Runs(other, "compiler"), 2);
    EXPECT_FALSE(other.Exists("ShaderCache"));
}

// Runs each script twice with caching on. An outcome that the text itself causes is kept after the
// first run, while one that depends on the machine's state is compiled again and leaves no entry.
TEST(ShaderCompiler, OnlyAnEndingTheSameTextWouldGiveAgainIsKept)
{
    struct Case {
        const char* body;
        const char* message;  // "" for a compiled shader
        bool kept;
    };
    const Case cases[] = {
        {"cat answer", "", true},
        {"kill -SEGV $$", "stopped on signal 11", true},  // the compiler's own crash comes again
        // The kernel's answer to a CPU limit whose soft and hard limits are one, and the
        // out-of-memory killer's: the machine's state, not the text's.
        {"kill -KILL $$", "stopped on signal 9", false},
        {"kill -XCPU $$", "ran out of time", false},
        {"kill -TERM $$", "stopped on signal 15", false},
        {"exit 3", "failed (exit code 3)", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        TempDataFolder folder;
        const GfxShaderCompilerSetup setup = CachingSetup(CountingProgram(folder, "compiler", c.body));
        for (int i = 0; i < 2; ++i) {
            const Compiled r = Compile(setup, kFlat, "Flat");
            // A case succeeds exactly when its message is empty.
            EXPECT_EQ(r.ok, *c.message == '\0');
            // For the empty message, find returns 0, so this check passes for any output of a good
            // compile.
            EXPECT_NE(r.Messages().find(c.message), std::string::npos) << r.Messages();
        }
        // A kept outcome means one run and one cache entry; otherwise two runs and none.
        EXPECT_EQ(Runs(folder, "compiler"), c.kept ? 1 : 2);
        EXPECT_EQ(Entries(folder), c.kept ? 1u : 0u);
    }
}

// Puts things at the entry's path that a reader must neither trust nor block on; every compile
// must still succeed and run the compiler once more.
TEST(ShaderCompiler, WhatStandsAtAnEntrysNameAndIsNoEntryIsNotRead)
{
    TempDataFolder folder;
    const GfxShaderCompilerSetup setup = CachingSetup(CountingProgram(folder, "compiler", "cat answer"));
    const GfxShaderCacheEntry entry = ShaderCacheEntry(setup, kFlat, "Flat", GfxShaderStage::Pixel);
    std::filesystem::create_directories(folder.Path() / "ShaderCache");
    struct Case {
        const char* what;
        std::function<void()> plant;
    };
    const Case cases[] = {
        {"a link to an endless device", [&] { std::filesystem::create_symlink("/dev/zero", entry.path); }},
        {"a FIFO no one writes", [&] { ASSERT_EQ(mkfifo(entry.path.c_str(), 0644), 0); }},
        {"a 3 GB file that starts as an entry does",
         [&] {
             folder.Write(entry.path, entry.key);
             // Grown to 3 GiB (3 shifted left by 30) after the key, so a reader that trusts the
             // key would face a file far larger than any result.
             std::filesystem::resize_file(entry.path, uintmax_t{3} << 30);
         }},
        {"a folder", [&] { std::filesystem::create_directory(entry.path); }},
    };
    int runs = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Removing a link deletes the link itself, not /dev/zero; this clears the previous case's
        // plant before the next one.
        std::filesystem::remove(entry.path);
        c.plant();
        const Compiled r = Compile(setup, kFlat, "Flat");
        EXPECT_TRUE(r.ok) << r.Messages();
        EXPECT_EQ(Runs(folder, "compiler"), ++runs);
    }
    // The last (a folder) cannot be replaced; the others are, by the fresh result.
    std::filesystem::remove(entry.path);
    ASSERT_TRUE(Compile(setup, kFlat, "Flat").ok);
    // symlink_status examines the path itself, so a link to a regular file fails this check; the
    // entry must be a plain file under 1 MiB.
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(entry.path)));
    EXPECT_LT(std::filesystem::file_size(entry.path), size_t{1} << 20);
}

// Children that defeat the usual ways of noticing their end must still be stopped, either by time
// or by the size of what they print.
TEST(ShaderCompiler, TheWallLimitHoldsWhateverTheChildDoes)
{
    TempDataFolder folder;
    GfxShaderCompilerSetup setup;
    struct Case {
        const char* what;
        const char* body;
        int wallSeconds;
        const char* message;
    };
    // Closing stdin and stdout ends both pipes at once, so end of output cannot show that the
    // child is done; the one-second limit must still stop it.
    const Case cases[] = {
        {"closes its end and runs on", "exec 0<&- 1>&- sleep 30", 1, "ran out of time"},
        // Stopped by the answer's length, however long reading it takes on a loaded machine.
        {"answers without end, blocked writing once no one reads", "exec cat /dev/zero", 60,
         "gave an answer longer than 32 MB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        setup.wallSeconds = c.wallSeconds;
        // Each case writes the same script name, replacing the previous script.
        setup.program = FakeProgram(folder, "compiler", c.body);
        const Compiled r = Compile(setup, kFlat, "Flat");
        EXPECT_FALSE(r.ok);
        EXPECT_NE(r.Messages().find(c.message), std::string::npos) << r.Messages();
    }
}

// An entry used during this start counts as newest whatever its file time, and with more entries
// than the bound, the least recently used are dropped.
TEST(ShaderCompiler, TheCacheKeepsWithinItsBoundsWhatStartsUsedLast)
{
    TempDataFolder folder;
    GfxShaderCompilerSetup setup = CachingSetup(CountingProgram(folder, "compiler", "cat answer"));
    setup.cacheEntries = 3;
    auto text = [](int n) { return std::string(kFlat) + "// " + std::to_string(n) + "\n"; };
    // Three entries, each a day older than the next: 0 is the oldest.
    for (int n = 0; n < 3; ++n) {
        ASSERT_TRUE(Compile(setup, text(n), "Flat").ok);
        // After each compile every entry ages by a day, so after the loop entry 0 is three days
        // old, entry 1 two days and entry 2 one day.
        for (const auto& file : std::filesystem::directory_iterator(folder.Path() / "ShaderCache"))
            std::filesystem::last_write_time(file.path(), file.last_write_time() - std::chrono::hours(24));
    }
    ASSERT_TRUE(Compile(setup, text(0), "Flat").ok);  // used by this start: 1 is now the oldest
    // Text 0 came from the cache, so the count is still three runs.
    EXPECT_EQ(Runs(folder, "compiler"), 3);
    // A fourth text with a bound of 3 pushes out the oldest, entry 1.
    ASSERT_TRUE(Compile(setup, text(3), "Flat").ok);
    EXPECT_EQ(Entries(folder), 3u);
    for (int n : {0, 2, 3})
        ASSERT_TRUE(Compile(setup, text(n), "Flat").ok);
    // Texts 0, 2 and 3 all come from the cache: the one extra run, for text 3, makes 4.
    EXPECT_EQ(Runs(folder, "compiler"), 4);
    ASSERT_TRUE(Compile(setup, text(1), "Flat").ok);
    // Text 1 was the entry dropped, so it compiles again: 5 runs.
    EXPECT_EQ(Runs(folder, "compiler"), 5);

    // And within its bytes: one more entry than fits drops the oldest.
    setup.cacheEntries = 100;
    // With a byte bound of zero, any entry is over it, yet the folder is left holding one entry.
    setup.cacheMegabytes = 0;
    ASSERT_TRUE(Compile(setup, text(4), "Flat").ok);
    EXPECT_EQ(Entries(folder), 1u);
}

// A link planted at the name the writer uses for its temporary must not be followed, whether its
// target exists or not, nor removed; the compile must still succeed.
TEST(ShaderCompiler, TheEntrysTemporaryIsNeverWrittenThroughALink)
{
    TempDataFolder folder;
    const GfxShaderCompilerSetup setup = CachingSetup(CountingProgram(folder, "compiler", "cat answer"));
    const GfxShaderCacheEntry entry = ShaderCacheEntry(setup, kFlat, "Flat", GfxShaderStage::Pixel);
    // The temporary's name is the entry path, the process id and .tmp, so the test can plant at
    // the exact name this process will use.
    const std::string temporary = entry.path + "." + std::to_string(getpid()) + ".tmp";
    std::filesystem::create_directories(folder.Path() / "ShaderCache");
    folder.Write("victim", "the user's own");
    struct Case {
        const char* what;
        const char* target;
    };
    const Case cases[] = {
        {"a link to a file", "victim"},
        {"a link to no file yet", "made"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(temporary);
        std::filesystem::create_symlink(folder.Path() / c.target, temporary);
        const Compiled r = Compile(setup, kFlat, "Flat");
        EXPECT_TRUE(r.ok) << r.Messages();
        // The planted file keeps its text, and the link's missing target is not created.
        EXPECT_EQ(folder.Read("victim"), "the user's own");
        EXPECT_FALSE(folder.Exists("made"));
        EXPECT_TRUE(std::filesystem::is_symlink(temporary));  // left where it stands
    }
}

TEST(ShaderCompiler, PruningRemovesOnlyTheCachesOwnNames)
{
    // The cache folder linked to one other programs use too.
    TempDataFolder folder;
    // The cache folder becomes a link to Shared, and with a bound of one entry, a prune runs on
    // the first compile.
    GfxShaderCompilerSetup setup = CachingSetup(CountingProgram(folder, "compiler", "cat answer"));
    setup.cacheEntries = 1;
    std::filesystem::create_directories(folder.Path() / "Shared" / "folder.tmp");
    std::filesystem::create_directory_symlink("Shared", folder.Path() / "ShaderCache");
    // Names that resemble the cache's form but differ from it: no hex part, upper-case hex, no
    // process id, a non-numeric id, and a folder.
    const std::string others[] = {"report.tmp", "build.1234.tmp", "notes.shader", "0123456789ABCDEF.shader",
                                  "0123456789abcdef.shader.tmp", "0123456789abcdef.shader.x1.tmp", "folder.tmp"};
    // Sixteen lower-case hex digits, .shader, a number and .tmp: the form of a writer's temporary.
    const std::string own = "0123456789abcdef.shader.4242.tmp";  // a dead writer's
    for (const std::string& name : others)
        if (name != "folder.tmp")
            folder.Write("Shared/" + name, "not the cache's");
    folder.Write("Shared/" + own, "half an entry");
    // Everything is aged two hours, so no file is spared for being new.
    for (const auto& file : std::filesystem::directory_iterator(folder.Path() / "Shared"))
        std::filesystem::last_write_time(file.path(), file.last_write_time() - std::chrono::hours(2));

    ASSERT_TRUE(Compile(setup, kFlat, "Flat").ok);
    for (const std::string& name : others)
        EXPECT_TRUE(folder.Exists("Shared/" + name)) << name;
    // The leftover temporary is gone, while every other name stays.
    EXPECT_FALSE(folder.Exists("Shared/" + own));
    EXPECT_TRUE(std::filesystem::is_regular_file(ShaderCacheEntry(setup, kFlat, "Flat", GfxShaderStage::Pixel).path));
}

TEST(ShaderCompiler, NeitherADateAheadNorACrowdedFolderHoldsTheCacheOverItsBounds)
{
    TempDataFolder folder;
    GfxShaderCompilerSetup setup = CachingSetup(CountingProgram(folder, "compiler", "cat answer"));
    setup.cacheEntries = 2;
    auto text = [](int n) { return std::string(kFlat) + "// " + std::to_string(n) + "\n"; };
    // The entry path for text n, used to check which entries survive.
    auto path = [&](int n) { return ShaderCacheEntry(setup, text(n), "Flat", GfxShaderStage::Pixel).path; };

    // An entry dated fifty years ahead counts as used longest ago.
    for (int n : {0, 1})
        ASSERT_TRUE(Compile(setup, text(n), "Flat").ok);
    // 438,000 hours, that is fifty years of 365 days.
    const auto fiftyYears = std::chrono::hours(24 * 365 * 50);
    // Dated ahead of now, entry 0 could look newest; it is instead the one dropped when text 2
    // pushes the count past 2.
    std::filesystem::last_write_time(path(0), std::filesystem::file_time_type::clock::now() + fiftyYears);
    ASSERT_TRUE(Compile(setup, text(2), "Flat").ok);
    EXPECT_FALSE(std::filesystem::exists(path(0)));
    EXPECT_TRUE(std::filesystem::exists(path(1)));
    EXPECT_TRUE(std::filesystem::exists(path(2)));

    // A folder crowded with others' files, more than a prune looks at: nothing more is kept
    // there (each compile would wait on the crowd), and nothing of theirs goes.
    for (int n = 0; n < 2000; ++n)
        folder.Write("ShaderCache/other" + std::to_string(n), "");
    // Takes the run count before the crowd is added, so the two compiles below can be counted.
    const int runs = Runs(folder, "compiler");
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(Compile(setup, text(3), "Flat").ok);
    // Both compiles run the compiler, since the first wrote no entry for the second to find.
    EXPECT_EQ(Runs(folder, "compiler"), runs + 2);
    EXPECT_FALSE(std::filesystem::exists(path(3)));
    // 2,000 other files plus entries 1 and 2: the prune removed none of the others, and text 3 was
    // not kept.
    EXPECT_EQ(Entries(folder), 2002u);
}
