// Mesh files: the first byte picks the older static format, p3d or the animated format.
#include "FuzzTarget.h"
#include "Render/PMeshFile.h"

// Reads one mesh file per input, in the format its first byte picks, then checks that each node
// the reader kept has indices only inside its own vertices. For the static formats it also checks
// that the nodes, counted through all their children, are no more than the remaining bytes.
const FuzzLimits kFuzzLimits{};

namespace {
// The node itself plus all its descendants, recursively.
size_t CountNodes(const SPMeshNode& node)
{
    size_t count = 1;
    for (const SPMeshNode& child : node.children)
        count += CountNodes(child);
    return count;
}

void CheckNode(const SPMeshNode& node)
{
    for (uint16_t index : node.indices)
        if (index >= node.vertices.size())
            Fuzz::Fail("an index past the vertices was kept in " + node.name);
    for (const SPMeshNode& child : node.children)
        CheckNode(child);
}
} // namespace

void FuzzSetUp() {}

void FuzzOne(const uint8_t* data, size_t size)
{
    if (size == 0)
        return;
    std::string error;
    // 0 picks the older format, 1 p3d and 2 the animated one; a first byte of 5 gives 2. The byte
    // is then dropped, so readers see only the file.
    const uint8_t kind = data[0] % 3;
    ++data;
    --size;
    if (kind == 2) {
        SPMeshNode root;
        if (ReadAnimatedMeshFile(data, size, 0xffffffffu, root, error))
            CheckNode(root);
        return;
    }
    SPMeshFile file;
    if (!ReadMeshFile(data, size, kind == 0 ? EPMeshFormat::Old : EPMeshFormat::P3d, 0xffffffffu, file, error))
        return;
    size_t nodes = 0;
    for (const SPMeshNode& node : file.nodes) {
        CheckNode(node);
        nodes += CountNodes(node);
    }
    if (nodes > size)
        Fuzz::Fail("more nodes than bytes");
}
