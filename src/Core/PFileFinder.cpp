/*
 * Takes the entries matching the mask once, in FindFirst, and hands them out one by one; Take
 * records each entry and moves m_next past it.
 */
#include "Core/PFileFinder.h"

#include "Core/PFile.h"

CPFileFinder::CPFileFinder(const std::string& mask) : m_mask(mask) {}

CPFileFinder::~CPFileFinder() = default;

int32_t CPFileFinder::FindFirst()
{
    m_matches = Platform::FindEntries(m_mask);
    m_next = 0;
    if (m_matches.empty())
        return E_FAIL_RESULT;
    Take(0);
    return 0;
}

bool CPFileFinder::FindNext()
{
    // Also false before FindFirst, while the list is still empty.
    if (m_next >= m_matches.size())
        return false;
    Take(m_next);
    return true;
}

void CPFileFinder::Take(size_t index)
{
    m_foundName = m_matches[index].name;
    m_folder = m_matches[index].folder;
    m_next = index + 1;
}
