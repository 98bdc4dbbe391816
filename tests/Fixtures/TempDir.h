#pragma once
#include <filesystem>
#include <string>

// A fresh temporary folder that becomes the working folder for the test's lifetime, since every
// game path is relative to the working folder. Removed, and the old folder restored, at the end.
class TempDataFolder {
public:
    TempDataFolder();
    ~TempDataFolder();
    TempDataFolder(const TempDataFolder&) = delete;
    TempDataFolder& operator=(const TempDataFolder&) = delete;

    const std::filesystem::path& Path() const { return m_path; }
    // Writes a file (creating its folders) at a path relative to the folder; '/' separators.
    void Write(const std::string& relative, const std::string& bytes) const;
    std::string Read(const std::string& relative) const;
    bool Exists(const std::string& relative) const;

private:
    std::filesystem::path m_path;
    std::filesystem::path m_previous;
};
