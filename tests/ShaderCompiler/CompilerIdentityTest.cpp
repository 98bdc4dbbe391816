/*
 * Tests the build's identity script, which CMake runs in script mode to write a header listing the
 * shader compiler's sources and every header they include, with a hash of their contents, and a
 * depfile beside it. Identity builds the shell command and runs it through popen. It collects the
 * output for any failure message, then reads the header back. Hash takes the 32 characters after
 * the kShaderCompilerSources marker. The first test builds a small tree and edits one file at a
 * time to see which edits change the hash; the second reads the header the real build made.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "Fixtures/TempDir.h"

namespace fs = std::filesystem;

namespace {

std::string ReadAll(const fs::path& path)
{
    // A binary read returns the bytes unchanged. A missing file gives an empty string, which makes
    // the checks that follow fail.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The identity the build's script writes for the sources under root (as the build runs it: the
// compiler's sources, and the include roots the build makes, a folder a library holding a link to
// its source folder).
std::string Identity(const fs::path& root, const std::string& sources)
{
    const fs::path out = root / "build/identity.h";
    // Each -D value is single-quoted for the shell. The two include roots are joined with '|' into
    // one INCLUDES value. DM_CMAKE_COMMAND and DM_IDENTITY_SCRIPT are string literals pasted into
    // the text.
    const std::string command = "'" DM_CMAKE_COMMAND "' '-DROOT=" + root.string() + "' '-DSOURCES=" + sources +
                                "' '-DINCLUDES=" + (root / "build/include/shadercompiler").string() + "|" +
                                (root / "build/include/platform").string() + "' '-DOUT=" + out.string() +
                                "' '-DDEPFILE=" + out.string() + ".d' -P '" DM_IDENTITY_SCRIPT "' 2>&1";
    // "2>&1" sends the script's error output into the same pipe, so a failure message shows
    // everything it printed.
    FILE* run = popen(command.c_str(), "r");
    std::string said;
    char buffer[256];
    while (run && std::fgets(buffer, sizeof buffer, run))
        said += buffer;
    // pclose returns the command's exit status, and anything but 0, or a failed popen, fails the
    // test with the collected output.
    EXPECT_TRUE(run && pclose(run) == 0) << said;
    return ReadAll(out);
}

std::string Hash(const std::string& header)
{
    const std::string before = "kShaderCompilerSources[] = \"";
    const size_t at = header.find(before);
    // If the marker is absent the result is empty, so the size check against 32 fails instead of
    // reading elsewhere.
    return at == std::string::npos ? "" : header.substr(at + before.size(), 32);
}

} // namespace

TEST(CompilerIdentity, EveryHeaderTheSourcesIncludeCounts)
{
    TempDataFolder tree;
    const fs::path root = tree.Path();
    // Pass.cpp pulls in Pass.h and <vector>. Chars.h uses an indented, spaced "#  include".
    // Unused.h is included by nothing, so it should not count.
    tree.Write("src/ShaderCompiler/Pass.cpp", "#include \"ShaderCompiler/Pass.h\"\n#include <vector>\nint f();\n");
    tree.Write("src/ShaderCompiler/Pass.h", "#pragma once\n#include \"Platform/Chars.h\"\n");
    tree.Write("src/Platform/Chars.h", "#pragma once\n  #  include \"Inner.h\"\nconstexpr bool IsDigit(char c);\n");
    tree.Write("src/Platform/Inner.h", "constexpr int kInner = 1;\n");
    tree.Write("src/Platform/Unused.h", "constexpr int kUnused = 1;\n");
    // Each link is named after a source folder: build/include/shadercompiler/ShaderCompiler points
    // at src/ShaderCompiler, so "ShaderCompiler/Pass.h" resolves through the first include root.
    for (const char* library : {"shadercompiler/ShaderCompiler", "platform/Platform"}) {
        const fs::path link = root / "build/include" / library;
        fs::create_directories(link.parent_path());
        fs::create_directory_symlink(root / "src" / link.filename(), link);
    }
    const std::string sources = (root / "src/ShaderCompiler/Pass.cpp").string();
    const std::string first = Identity(root, sources);
    ASSERT_EQ(Hash(first).size(), 32u) << first;
    // Each file by its name under the tree, the included ones found through the links.
    EXPECT_NE(first.find("//   src/Platform/Chars.h\n//   src/Platform/Inner.h\n//   src/ShaderCompiler/Pass.cpp\n"
                         "//   src/ShaderCompiler/Pass.h\n#pragma once"),
              std::string::npos)
        << first;
    const std::string depfile = ReadAll(root / "build/identity.h.d");
    // The depfile names the canonical path of Inner.h, a header reached only through Chars.h's
    // include relative to its own folder.
    EXPECT_NE(depfile.find(fs::canonical(root / "src/Platform/Inner.h").string()), std::string::npos) << depfile;

    struct Change {
        const char* file;
        bool counts;
    };
    const Change changes[] = {
        {"src/ShaderCompiler/Pass.cpp", true},
        {"src/ShaderCompiler/Pass.h", true},
        {"src/Platform/Chars.h", true},  // outside the compiler's folder, as the character classes are
        {"src/Platform/Inner.h", true},
        {"src/Platform/Unused.h", false},
    };
    // Each file is edited alone and restored afterwards, so a change in the hash can only come
    // from that one file.
    for (const Change& c : changes) {
        const std::string kept = tree.Read(c.file);
        tree.Write(c.file, kept + "// changed\n");
        EXPECT_EQ(Hash(Identity(root, sources)) != Hash(first), c.counts) << c.file;
        tree.Write(c.file, kept);
    }
    // The same contents, the same identity.
    EXPECT_EQ(Identity(root, sources), first);
}

TEST(CompilerIdentity, TheBuildCountsWhatTheCompilerIncludesOutsideItsFolder)
{
    // DM_IDENTITY_HEADER names the header made by the real build. The listed files include some
    // under src/Platform, outside the compiler's own folder.
    const std::string header = ReadAll(DM_IDENTITY_HEADER);
    for (const char* name : {"src/Platform/CharClass.h", "src/Platform/ShaderCompiler.h",
                             "src/Platform/ShaderCompiler.cpp", "src/ShaderCompiler/FlatInitialisers.h",
                             "src/ShaderCompiler/Main.cpp"})
        EXPECT_NE(header.find("//   " + std::string(name) + "\n"), std::string::npos) << name << "\n" << header;
}
