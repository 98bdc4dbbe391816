/*
 * Builds a pack archive's bytes from files added by path. Add splits each path, finds or creates
 * its folder nodes under the single root through Child, and stores the contents. Build lays the
 * contents out in the order they were added, then writes the directory depth-first from the root
 * through WriteEntry. It applies the recorded field patches to the directory, passes the directory
 * and each content block through ScrambleBuffer, and puts the magic and directory length in front.
 * Patches and the length override are only recorded until Build, so they can be set before or
 * after Add.
 */
#include "Formats/PackWriter.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "Core/PackArchive.h"

namespace {

// Either separator splits. Repeated, leading or trailing separators give empty components: "a//b"
// gives {"a", "", "b"}, and an empty path gives one empty part.
std::vector<std::string> Split(const std::string& path)
{
    std::vector<std::string> parts(1);
    for (char c : path) {
        if (c == '\\' || c == '/')
            parts.emplace_back();
        else
            parts.back() += c;
    }
    return parts;
}

// Little-endian, low byte first: 0x11223344 is appended as 44 33 22 11.
void PutU32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Overwrites four bytes already written; at + 3 must lie inside out.
void SetU32(std::vector<uint8_t>& out, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

} // namespace

// Only a folder child matches, so a file of the same name gets a new folder beside it. The parent
// is indexed again after push_back because the vector may have moved.
int PackWriter::Child(int parent, const std::string& name)
{
    for (int c : m_nodes[parent].children)
        if (m_nodes[c].folder && m_nodes[c].name == name)
            return c;
    m_nodes.push_back({name, true, {}, -1});
    const int index = static_cast<int>(m_nodes.size()) - 1;
    m_nodes[parent].children.push_back(index);
    return index;
}

// For "a\\b.txt" the root is "a" and the file hangs straight off it. A path of one component
// throws, and so does a path whose root differs from the first path's root.
void PackWriter::Add(const std::string& path, const std::string& contents)
{
    const std::vector<std::string> parts = Split(path);
    if (parts.size() < 2)
        throw std::logic_error("an archived file needs a root folder: " + path);
    if (m_nodes.empty())
        m_nodes.push_back({parts[0], true, {}, -1});
    else if (m_nodes[0].name != parts[0])
        throw std::logic_error("an archive has one root folder: " + path);
    int folder = 0;
    // Only the middle components are folders; the last one is the file's name.
    for (size_t i = 1; i + 1 < parts.size(); ++i)
        folder = Child(folder, parts[i]);
    m_contents.push_back(contents);
    m_nodes.push_back({parts.back(), false, {}, static_cast<int>(m_contents.size()) - 1});
    m_nodes[folder].children.push_back(static_cast<int>(m_nodes.size()) - 1);
}

void PackWriter::SetDirectoryLength(uint32_t length)
{
    m_lengthSet = true;
    m_directoryLength = length;
}

// The entry index is only checked in Build, where entries.at throws for an index past the last
// entry.
void PackWriter::Patch(int entry, PackField field, uint32_t value) { m_patches.push_back({entry, field, value}); }

// Each entry is laid out as the name length, the name, the offset, the size, the child count, and
// then its children. The recursion gives the pre-order index that Patch uses. For a root "a" with
// one file, the root entry takes 17 bytes and entry 1 starts at 17.
void PackWriter::WriteEntry(int node, std::vector<uint8_t>& dir, std::vector<EntryAt>& entries,
                            const std::vector<uint32_t>& offsets) const
{
    const Node& n = m_nodes[node];
    const size_t start = dir.size();
    PutU32(dir, static_cast<uint32_t>(n.name.size()));
    dir.insert(dir.end(), n.name.begin(), n.name.end());
    entries.push_back({start, dir.size()});
    // Folders get an all-ones offset and a zero size. A file's offset counts from the start of the
    // data area.
    PutU32(dir, n.folder ? 0xffffffffu : offsets[n.file]);
    PutU32(dir, n.folder ? 0 : static_cast<uint32_t>(m_contents[n.file].size()));
    PutU32(dir, static_cast<uint32_t>(n.children.size()));
    for (int c : n.children)
        WriteEntry(c, dir, entries, offsets);
}

std::vector<uint8_t> PackWriter::Build() const
{
    if (m_nodes.empty())
        throw std::logic_error("an archive needs at least one file");

    std::vector<uint8_t> data;
    std::vector<uint32_t> offsets;
    for (const std::string& contents : m_contents) {
        // Offsets are positions in the data area; for "abc" then "de" they are 0 and 3.
        offsets.push_back(static_cast<uint32_t>(data.size()));
        std::vector<uint8_t> block(contents.begin(), contents.end());
        ScrambleBuffer(block);
        data.insert(data.end(), block.begin(), block.end());
    }

    std::vector<uint8_t> dir;
    std::vector<EntryAt> entries;
    WriteEntry(0, dir, entries, offsets);
    // Patches are applied in order, so a later patch to the same field wins. They run before
    // scrambling, so patched values are scrambled like the rest.
    for (const FieldPatch& p : m_patches) {
        const EntryAt& at = entries.at(p.entry);
        switch (p.field) {
        case PackField::NameLength: SetU32(dir, at.nameLength, p.value); break;
        case PackField::Offset: SetU32(dir, at.offset, p.value); break;
        // The size sits 4 bytes after the offset field, and the child count sits 8 bytes after it.
        case PackField::Size: SetU32(dir, at.offset + 4, p.value); break;
        case PackField::ChildCount: SetU32(dir, at.offset + 8, p.value); break;
        }
    }
    ScrambleBuffer(dir);

    std::vector<uint8_t> out;
    PutU32(out, m_magic);
    // Unless SetDirectoryLength was called, the header states the real directory size.
    PutU32(out, m_lengthSet ? m_directoryLength : static_cast<uint32_t>(dir.size()));
    out.insert(out.end(), dir.begin(), dir.end());
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

void PackWriter::Save(const std::string& relative) const
{
    const std::vector<uint8_t> bytes = Build();
    const std::filesystem::path path(relative);
    // A bare file name has no parent, so no folder is created.
    if (path.has_parent_path())
        std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Covers both a failed open and a failed write.
    if (!out)
        throw std::runtime_error("cannot write " + relative);
}
