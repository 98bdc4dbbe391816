/*
 * Makes a unique folder under the system's temporary folder and switches the working folder to it;
 * the destructor switches back before removing the tree.
 */
#include "Fixtures/TempDir.h"

#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

TempDataFolder::TempDataFolder()
{
    std::string pattern = (fs::temp_directory_path() / "dravenmoor-XXXXXX").string();
    // mkdtemp rewrites the XXXXXX in pattern's own buffer, so pattern then names the folder it
    // made.
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot create a temporary folder");
    m_path = pattern;
    m_previous = fs::current_path();
    fs::current_path(m_path);
}

TempDataFolder::~TempDataFolder()
{
    // The error_code forms keep the destructor from throwing.
    std::error_code ec;
    fs::current_path(m_previous, ec);
    fs::remove_all(m_path, ec);
}

void TempDataFolder::Write(const std::string& relative, const std::string& bytes) const
{
    const fs::path file = m_path / relative;
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string TempDataFolder::Read(const std::string& relative) const
{
    std::ifstream in(m_path / relative, std::ios::binary);
    std::ostringstream text;
    // A missing file reads as an empty string.
    text << in.rdbuf();
    return text.str();
}

bool TempDataFolder::Exists(const std::string& relative) const { return fs::exists(m_path / relative); }
