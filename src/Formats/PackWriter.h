#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Builds the bytes of a pack archive. Files are added by game path ('\' or '/' separated); the
// folders come from the paths, and the first component of every path must be the same root
// folder. Contents are laid out in the data area in the order they were added; adding a path
// twice stores two entries. The header and any entry's fields can be overwritten to make
// corrupt archives.
enum class PackField { NameLength, Offset, Size, ChildCount };

class PackWriter {
public:
    void Add(const std::string& path, const std::string& contents);

    void SetMagic(uint32_t magic) { m_magic = magic; }
    // The D written in the header; the directory bytes stay as built.
    void SetDirectoryLength(uint32_t length);
    // Overwrites one field of the entry with this depth-first index (0 is the root folder).
    void Patch(int entry, PackField field, uint32_t value);

    std::vector<uint8_t> Build() const;
    // Writes the archive at a path relative to the working folder, creating its folders.
    void Save(const std::string& relative) const;

private:
    struct Node {
        std::string name;
        bool folder = false;
        std::vector<int> children;
        int file = -1; // index into m_contents
    };
    struct FieldPatch {
        int entry;
        PackField field;
        uint32_t value;
    };

    struct EntryAt {
        size_t nameLength; // position of the name length field
        size_t offset;     // position of the offset field; size and child count follow
    };

    int Child(int parent, const std::string& name);
    void WriteEntry(int node, std::vector<uint8_t>& dir, std::vector<EntryAt>& entries,
                    const std::vector<uint32_t>& offsets) const;

    std::vector<Node> m_nodes; // m_nodes[0] is the root once a file is added
    std::vector<std::string> m_contents;
    uint32_t m_magic = 0xaf1627c4u;
    bool m_lengthSet = false;
    uint32_t m_directoryLength = 0;
    std::vector<FieldPatch> m_patches;
};
