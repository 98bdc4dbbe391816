/*
 * Reads the binary mesh formats into plain node trees. A cursor bounds-checks every read, and its
 * first failure becomes the one error message. ReadMeshFile picks the old or p3d node reader by
 * format and reads a root count of nodes, each recursing through ReadChildren. Any bytes left
 * after the nodes are read as locators. ReadAnimatedMeshFile reads a single animated root the same
 * way, and the last two functions turn the parsed records into bounding boxes.
 */
#include "Render/PMeshFile.h"

#include <cstring>

#include "Core/PByteReader.h"
#include "Core/StringUtil.h"

namespace {

constexpr size_t kNameSize = 260;
constexpr size_t kPlacementSize = 28;
constexpr size_t kGeometrySize = 52;
constexpr size_t kBoxRecordSize = 96;
constexpr size_t kVertexSize = sizeof(SPVertex);
// Real trees are a few levels deep; the cap keeps a crafted file from exhausting the stack.
constexpr int kMaxDepth = 64;

// The shared byte reader with the mesh file's error messages: it fails, and stays failed, instead
// of reading past the end.
class CPMeshCursor {
public:
    // The cursor writes its message into the caller's string by reference, so that string must
    // outlive it.
    CPMeshCursor(const uint8_t* data, size_t size, std::string& error) : m_bytes(data, size), m_error(error) {}

    bool Failed() const { return m_failed; }
    size_t Remaining() const { return m_bytes.Left(); }
    bool AtEnd() const { return m_bytes.Left() == 0; }

    // Only the first failure writes a message, so later reads that fail because of it cannot hide
    // the real cause. The byte position is appended to that message.
    bool Fail(const std::string& what)
    {
        if (!m_failed)
            m_error = what + " at byte " + std::to_string(m_bytes.Position());
        m_failed = true;
        return false;
    }

    // Take and Skip return false once the cursor has failed. This lets callers chain reads and
    // test the result a single time.
    bool Take(void* out, size_t n, const char* what)
    {
        if (m_failed)
            return false;
        return m_bytes.Bytes(out, n) || Fail(std::string("file ends inside ") + what);
    }
    bool Skip(size_t n, const char* what)
    {
        if (m_failed)
            return false;
        return m_bytes.Skip(n) || Fail(std::string("file ends inside ") + what);
    }

    // On failure this returns 0 rather than a partial value, so a run of field reads can be
    // checked with one Failed() afterwards.
    int32_t Int(const char* what)
    {
        int32_t value = 0;
        if (!m_failed && !m_bytes.I32(value))
            Fail(std::string("file ends inside ") + what);
        return value;
    }
    float Float(const char* what)
    {
        float value = 0.0f;
        if (!m_failed && !m_bytes.Float(value))
            Fail(std::string("file ends inside ") + what);
        return value;
    }

    // A count of records of recordSize bytes that must all fit in what is left.
    bool Count(int32_t& count, size_t recordSize, const char* what)
    {
        count = Int(what);
        if (m_failed)
            return false;
        if (count < 0)
            return Fail(std::string("negative ") + what);
        if (recordSize > 0 && static_cast<size_t>(count) > Remaining() / recordSize)
            return Fail(std::string(what) + " " + std::to_string(count) + " runs past the end of the file");
        return true;
    }

    // A fixed 260-byte name; the string ends at the first NUL or at the field's end.
    std::string Name()
    {
        std::string name;
        if (m_failed || !m_bytes.CText(kNameSize, name)) {
            Fail("file ends inside a node name");
            return {};
        }
        StrToLower(name);
        return name;
    }

    // A 32-bit length and that many bytes, ending at the first NUL among them.
    std::string String(const char* what)
    {
        int32_t length = 0;
        if (!Count(length, 1, what))
            return {};
        std::string text;
        m_bytes.CText(static_cast<size_t>(length), text);
        return text;
    }

private:
    CPByteReader m_bytes;
    std::string& m_error;
    bool m_failed = false;
};

Vec3 ReadVec3(CPMeshCursor& in, const char* what)
{
    const float x = in.Float(what);
    const float y = in.Float(what);
    const float z = in.Float(what);
    return {x, y, z};
}

Quat ReadQuat(CPMeshCursor& in, const char* what)
{
    const float x = in.Float(what);
    const float y = in.Float(what);
    const float z = in.Float(what);
    const float w = in.Float(what);
    return {x, y, z, w};
}

// The fields are 4 + 3*4 + 12 + 16 + 2*4 = 52 bytes, which matches kGeometrySize. A short read
// leaves zeros and marks the cursor failed, so callers test Failed().
SPMeshGeometry ReadGeometry(CPMeshCursor& in)
{
    SPMeshGeometry g;
    g.shape = in.Int("a geometry record");
    g.a = in.Float("a geometry record");
    g.b = in.Float("a geometry record");
    g.c = in.Float("a geometry record");
    g.position = ReadVec3(in, "a geometry record");
    g.rotation = ReadQuat(in, "a geometry record");
    g.diameter = in.Float("a geometry record");
    g.mass = in.Float("a geometry record");
    return g;
}

void ReadPlacement(CPMeshCursor& in, SPMeshNode& node)
{
    node.position = ReadVec3(in, "a placement block");
    node.rotation = ReadQuat(in, "a placement block");
}

// The bytes are copied straight into the SPVertex array, so SPVertex's in-memory layout has to
// match the file's vertex record. Each vertex's diffuse is then overwritten with colour.
bool ReadVertices(CPMeshCursor& in, uint32_t colour, std::vector<SPVertex>& vertices)
{
    int32_t count = 0;
    if (!in.Count(count, kVertexSize, "vertex count"))
        return false;
    vertices.resize(static_cast<size_t>(count));
    if (!in.Take(vertices.data(), vertices.size() * kVertexSize, "the vertices"))
        return false;
    for (SPVertex& v : vertices)
        v.diffuse = colour;
    return true;
}

// Each index is built from two little-endian bytes and must be below vertexCount. With zero
// vertices, any index at all fails.
bool ReadIndices(CPMeshCursor& in, size_t vertexCount, std::vector<uint16_t>& indices)
{
    int32_t count = 0;
    if (!in.Count(count, sizeof(uint16_t), "index count"))
        return false;
    indices.resize(static_cast<size_t>(count));
    for (uint16_t& index : indices) {
        uint8_t b[2];
        in.Take(b, 2, "the indices");
        index = static_cast<uint16_t>(b[0] | (b[1] << 8));
        if (index >= vertexCount)
            return in.Fail("index " + std::to_string(index) + " outside the " + std::to_string(vertexCount) +
                           " vertices");
    }
    return !in.Failed();
}

// The Count check runs before reserve, so a huge count in a crafted file cannot cause a huge
// allocation.
bool ReadGeometries(CPMeshCursor& in, std::vector<SPMeshGeometry>& geometries)
{
    int32_t count = 0;
    if (!in.Count(count, kGeometrySize, "geometry record count"))
        return false;
    geometries.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i)
        geometries.push_back(ReadGeometry(in));
    return !in.Failed();
}

bool ReadOldNode(CPMeshCursor& in, uint32_t colour, int depth, SPMeshNode& node);
bool ReadP3dNode(CPMeshCursor& in, uint32_t colour, int depth, SPMeshNode& node);
bool ReadAnimatedNode(CPMeshCursor& in, uint32_t colour, int depth, SPMeshNode& node);

using NodeReader = bool (*)(CPMeshCursor&, uint32_t, int, SPMeshNode&);

// Each child takes at least a name's worth of bytes, which bounds the count before reading.
bool ReadChildren(CPMeshCursor& in, uint32_t colour, int depth, NodeReader reader, SPMeshNode& node)
{
    int32_t count = 0;
    if (!in.Count(count, kNameSize, "child count"))
        return false;
    if (count > 0 && depth + 1 >= kMaxDepth)
        return in.Fail("nodes nested deeper than " + std::to_string(kMaxDepth));
    node.children.resize(static_cast<size_t>(count));
    for (SPMeshNode& child : node.children)
        if (!reader(in, colour, depth + 1, child))
            return false;
    return true;
}

// Layout: an ignored int, the name, vertices, indices that must fit those vertices, 96-byte box
// records and then the children.
bool ReadOldNode(CPMeshCursor& in, uint32_t colour, int depth, SPMeshNode& node)
{
    in.Int("a node");
    node.name = in.Name();
    if (!ReadVertices(in, colour, node.vertices) || !ReadIndices(in, node.vertices.size(), node.indices))
        return false;
    int32_t boxCount = 0;
    if (!in.Count(boxCount, kBoxRecordSize, "box record count"))
        return false;
    node.boxes.resize(static_cast<size_t>(boxCount));
    // A box record holds the centre (12 bytes), 4 skipped bytes and the half-size (12 bytes), for
    // 28 bytes. The remaining 96 - 28 = 68 bytes are skipped.
    for (SPMeshBox& box : node.boxes) {
        box.centre = ReadVec3(in, "a box record");
        in.Skip(4, "a box record");
        box.halfSize = ReadVec3(in, "a box record");
        in.Skip(kBoxRecordSize - 28, "a box record");
    }
    return !in.Failed() && ReadChildren(in, colour, depth, ReadOldNode, node);
}

// Layout: an ignored int, the name, the placement, the body geometry, vertices, indices, geometry
// records and then the children. The fixed-size reads before the check give no status, which is
// why Failed() is tested first.
bool ReadP3dNode(CPMeshCursor& in, uint32_t colour, int depth, SPMeshNode& node)
{
    in.Int("a node");
    node.name = in.Name();
    ReadPlacement(in, node);
    node.body = ReadGeometry(in);
    if (in.Failed() || !ReadVertices(in, colour, node.vertices) ||
        !ReadIndices(in, node.vertices.size(), node.indices) || !ReadGeometries(in, node.geometries))
        return false;
    return ReadChildren(in, colour, depth, ReadP3dNode, node);
}

bool ReadFrame(CPMeshCursor& in, uint32_t colour, SPMeshFrame& frame)
{
    return ReadVertices(in, colour, frame.vertices) && ReadIndices(in, frame.vertices.size(), frame.indices);
}

bool ReadAnimation(CPMeshCursor& in, uint32_t colour, SPMeshAnimation& animation)
{
    int32_t count = 0;
    // A frame holds at least its two counts.
    if (!in.Count(count, 8, "frame count"))
        return false;
    // The duration follows the count and comes before the frames.
    animation.rawDuration = in.Float("the frame duration");
    animation.frames.resize(static_cast<size_t>(count));
    for (SPMeshFrame& frame : animation.frames)
        if (!ReadFrame(in, colour, frame))
            return false;
    return !in.Failed();
}

// Unlike the static readers, this has no leading int. The name comes first, then the placement,
// the body and box geometries, the animation, the geometry records and the children.
bool ReadAnimatedNode(CPMeshCursor& in, uint32_t colour, int depth, SPMeshNode& node)
{
    node.name = in.Name();
    ReadPlacement(in, node);
    node.body = ReadGeometry(in);
    node.box = ReadGeometry(in);
    if (in.Failed() || !ReadAnimation(in, colour, node.animation) || !ReadGeometries(in, node.geometries))
        return false;
    return ReadChildren(in, colour, depth, ReadAnimatedNode, node);
}

bool ReadLocators(CPMeshCursor& in, std::vector<SPMeshLocator>& locators)
{
    int32_t count = 0;
    // An entry holds at least its string length and twelve floats.
    if (!in.Count(count, 4 + 48, "locator count"))
        return false;
    locators.resize(static_cast<size_t>(count));
    // Each stored value fills rows 0 to 3 of columns 0 to 2. Column 3 keeps the identity's values,
    // so the matrix's last column stays (0, 0, 0, 1).
    for (SPMeshLocator& locator : locators) {
        locator.name = in.String("locator name length");
        StrToLower(locator.name);
        Mat4& m = locator.matrix;
        m = MatIdentity();
        for (int column = 0; column < 3; ++column)
            for (int row = 0; row < 4; ++row)
                m.m[row][column] = in.Float("a locator");
        if (in.Failed())
            return false;
    }
    return true;
}

}  // namespace

// For example, "tree.P3D" gives P3d. A name shorter than three characters, such as "ab", gives
// Old.
EPMeshFormat MeshFormatOfName(const std::string& name)
{
    if (name.size() < 3)
        return EPMeshFormat::Old;
    std::string tail = name.substr(name.size() - 3);
    StrToLower(tail);
    return tail == "p3d" ? EPMeshFormat::P3d : EPMeshFormat::Old;
}

bool ReadMeshFile(const uint8_t* data, size_t size, EPMeshFormat format, uint32_t vertexColour, SPMeshFile& out,
                  std::string& error)
{
    // The output is reset first. On failure, out keeps whatever nodes were read before the error.
    out = SPMeshFile{};
    // A null data pointer is read as an empty buffer, so the header read fails cleanly.
    CPMeshCursor in(data, data ? size : 0, error);
    in.Int("the header");
    int32_t count = 0;
    // The root count is bounded by the name size, because every node starts with at least a
    // 260-byte name.
    if (!in.Count(count, kNameSize, "node count"))
        return false;
    const NodeReader reader = format == EPMeshFormat::P3d ? ReadP3dNode : ReadOldNode;
    out.nodes.resize(static_cast<size_t>(count));
    for (SPMeshNode& node : out.nodes)
        if (!reader(in, vertexColour, 0, node))
            return false;
    // Trailing bytes after the node trees mean a locator table is present. hasLocators is set even
    // if that table then fails to parse.
    if (!in.AtEnd()) {
        out.hasLocators = true;
        if (!ReadLocators(in, out.locators))
            return false;
    }
    return true;
}

bool ReadAnimatedMeshFile(const uint8_t* data, size_t size, uint32_t vertexColour, SPMeshNode& root,
                          std::string& error)
{
    root = SPMeshNode{};
    CPMeshCursor in(data, data ? size : 0, error);
    // Both header integers are read only to be skipped.
    in.Int("the header");
    in.Int("the header");
    return !in.Failed() && ReadAnimatedNode(in, vertexColour, 0, root);
}

CPBoundingBox VertexBounds(const std::vector<SPVertex>& vertices)
{
    Vec3 lo(5000000.0f, 5000000.0f, 5000000.0f);
    Vec3 hi(-500000.0f, -5000000.0f, -500000.0f);
    for (const SPVertex& v : vertices) {
        const Vec3 p(v.x, v.y, v.z);
        lo = Vec3Minimize(lo, p);
        hi = Vec3Maximize(hi, p);
    }
    // The box's centre and half-size come from the extremes. For example, x values of -1 and 3
    // give a centre of 1 and a half-size of 2.
    return CPBoundingBox((lo + hi) * 0.5f, (hi - lo) * 0.5f);
}

CPBoundingBox GeometryBox(const SPMeshGeometry& g)
{
    // For example, a=2, b=4, c=6 gives a half-size of (1, 3, 2), and the translation raises z by
    // 2.
    CPBoundingBox box(Vec3(0.0f, 0.0f, 0.0f), Vec3(g.a / 2.0f, g.c / 2.0f, g.b / 2.0f));
    const Mat4 rotation = MatRotationQuat(QuatConjugate(g.rotation));
    box.m_local = MatMultiply(rotation, MatTranslation(g.position.x, g.position.y, g.position.z + g.b / 2.0f));
    return box;
}
