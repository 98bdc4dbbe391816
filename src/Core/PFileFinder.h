#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "Platform/FileSystem.h"

// Walks the directory entries that match a wildcard mask such as "data\*.*" (loose files only;
// the pack archives are not searched). The matches are taken when FindFirst runs.
class CPFileFinder {
public:
    explicit CPFileFinder(const std::string& mask);
    virtual ~CPFileFinder();

    // 0 and the first match, or E_FAIL_RESULT when nothing matches.
    int32_t FindFirst();
    // True and the next match, or false when none is left.
    bool FindNext();

    // The last match's name without its folder; empty before the first match.
    const std::string& GetFoundName() const { return m_foundName; }
    bool IsFolder() const { return m_folder; }

private:
    void Take(size_t index);

    std::string m_mask;
    std::vector<Platform::DirEntry> m_matches;
    size_t m_next = 0;
    std::string m_foundName;
    bool m_folder = false;
};
