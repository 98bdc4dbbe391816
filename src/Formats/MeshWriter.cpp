/*
 * Writes mesh, animated-mesh and part-animation file images as little-endian bytes, plus helpers
 * that build box and grid meshes for them. MeshFile and AnimatedFile write a small header and then
 * walk each node tree depth first, writing a node's own fields before its children. Names are
 * fixed 260-byte fields in meshes and length-prefixed elsewhere. Vertices are written as the raw
 * memory of SPVertex, so their layout follows that struct.
 */
#include "Formats/MeshWriter.h"

#include <cstring>

void MeshWriter::Int(int32_t value)
{
    const uint32_t v = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        m_bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void MeshWriter::Float(float value)
{
    // The float's bit pattern is copied unchanged into an int and written as 4 bytes.
    int32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    Int(bits);
}

void MeshWriter::U16(uint16_t value)
{
    m_bytes.push_back(static_cast<uint8_t>(value));
    m_bytes.push_back(static_cast<uint8_t>(value >> 8));
}

void MeshWriter::Name(const std::string& name)
{
    std::vector<uint8_t> field(260, 0);
    // The name is copied into a zeroed 260-byte field; a name of 260 characters or more fills the
    // field with no terminator.
    std::memcpy(field.data(), name.data(), std::min<size_t>(name.size(), field.size()));
    m_bytes.insert(m_bytes.end(), field.begin(), field.end());
}

void MeshWriter::Vertices(const std::vector<SPVertex>& vertices)
{
    Int(static_cast<int32_t>(vertices.size()));
    const auto* raw = reinterpret_cast<const uint8_t*>(vertices.data());
    // The vertex memory is copied as it stands, padding included, in the host's byte order.
    m_bytes.insert(m_bytes.end(), raw, raw + vertices.size() * sizeof(SPVertex));
}

void MeshWriter::Indices(const std::vector<uint16_t>& indices)
{
    Int(static_cast<int32_t>(indices.size()));
    for (uint16_t i : indices)
        U16(i);
}

void MeshWriter::Geometry(const SPMeshGeometry& g)
{
    // A shape int, then twelve floats: three shape values, position, rotation, diameter and mass.
    Int(g.shape);
    for (float f : {g.a, g.b, g.c, g.position.x, g.position.y, g.position.z, g.rotation.x, g.rotation.y,
                    g.rotation.z, g.rotation.w, g.diameter, g.mass})
        Float(f);
}

// The older layout: a leading zero, name, mesh, boxes and children, with no node transform or
// geometries.
void MeshWriter::OldNode(const SPMeshNode& node)
{
    Int(0);
    Name(node.name);
    Vertices(node.vertices);
    Indices(node.indices);
    Int(static_cast<int32_t>(node.boxes.size()));
    for (const SPMeshBox& box : node.boxes) {
        // Each box is seven floats (centre, a zero, half size), 28 bytes, then 68 bytes of 0xcd,
        // for a 96-byte record.
        for (float f : {box.centre.x, box.centre.y, box.centre.z, 0.0f, box.halfSize.x, box.halfSize.y,
                        box.halfSize.z})
            Float(f);
        m_bytes.insert(m_bytes.end(), 96 - 28, 0xcd);
    }
    Int(static_cast<int32_t>(node.children.size()));
    for (const SPMeshNode& child : node.children)
        OldNode(child);
}

// A leading zero, name, position, rotation, body geometry, mesh, the geometry list, then children.
void MeshWriter::P3dNode(const SPMeshNode& node)
{
    Int(0);
    Name(node.name);
    for (float f : {node.position.x, node.position.y, node.position.z, node.rotation.x, node.rotation.y,
                    node.rotation.z, node.rotation.w})
        Float(f);
    Geometry(node.body);
    Vertices(node.vertices);
    Indices(node.indices);
    Int(static_cast<int32_t>(node.geometries.size()));
    for (const SPMeshGeometry& g : node.geometries)
        Geometry(g);
    Int(static_cast<int32_t>(node.children.size()));
    for (const SPMeshNode& child : node.children)
        P3dNode(child);
}

// No leading zero: name, pose, body and box geometry, frame count, raw duration, each frame's
// vertices and indices, geometries, then children.
void MeshWriter::AnimatedNode(const SPMeshNode& node)
{
    Name(node.name);
    for (float f : {node.position.x, node.position.y, node.position.z, node.rotation.x, node.rotation.y,
                    node.rotation.z, node.rotation.w})
        Float(f);
    Geometry(node.body);
    Geometry(node.box);
    Int(static_cast<int32_t>(node.animation.frames.size()));
    Float(node.animation.rawDuration);
    for (const SPMeshFrame& frame : node.animation.frames) {
        Vertices(frame.vertices);
        Indices(frame.indices);
    }
    Int(static_cast<int32_t>(node.geometries.size()));
    for (const SPMeshGeometry& g : node.geometries)
        Geometry(g);
    Int(static_cast<int32_t>(node.children.size()));
    for (const SPMeshNode& child : node.children)
        AnimatedNode(child);
}

void MeshWriter::Locators(const std::vector<SPMeshLocator>& locators)
{
    Int(static_cast<int32_t>(locators.size()));
    for (const SPMeshLocator& locator : locators) {
        Int(static_cast<int32_t>(locator.name.size()));
        m_bytes.insert(m_bytes.end(), locator.name.begin(), locator.name.end());
        // Twelve floats per matrix, column by column, rows 0 to 3 of columns 0 to 2.
        for (int column = 0; column < 3; ++column)
            for (int row = 0; row < 4; ++row)
                Float(locator.matrix.m[row][column]);
    }
}

// A zero word, the node count and each node tree, then the locators only when withLocators is set.
std::vector<uint8_t> MeshWriter::MeshFile(EPMeshFormat format, const std::vector<SPMeshNode>& nodes,
                                          const std::vector<SPMeshLocator>& locators, bool withLocators)
{
    MeshWriter w;
    w.Int(0);
    w.Int(static_cast<int32_t>(nodes.size()));
    for (const SPMeshNode& node : nodes) {
        // Any format other than P3d is written in the older layout.
        if (format == EPMeshFormat::P3d)
            w.P3dNode(node);
        else
            w.OldNode(node);
    }
    if (withLocators)
        w.Locators(locators);
    return w.m_bytes;
}

std::vector<uint8_t> MeshWriter::AnimatedFile(const SPMeshNode& root)
{
    MeshWriter w;
    // Two zero words head the file, followed by a single root tree.
    w.Int(0);
    w.Int(0);
    w.AnimatedNode(root);
    return w.m_bytes;
}

void MeshWriter::String(const std::string& text)
{
    Int(static_cast<int32_t>(text.size()));
    m_bytes.insert(m_bytes.end(), text.begin(), text.end());
}

std::vector<uint8_t> MeshWriter::PartAnimationFile(const std::vector<SPPartAnimationRecord>& parts)
{
    MeshWriter w;
    w.Int(static_cast<int32_t>(parts.size()));
    for (const SPPartAnimationRecord& part : parts) {
        w.String(part.name);
        w.Int(static_cast<int32_t>(part.keys.size()));
        for (size_t i = 0; i < part.keys.size(); ++i) {
            // A key with no matching duration writes 0, so a short durations list never stops the
            // keys.
            w.Float(i < part.durations.size() ? part.durations[i] : 0.0f);
            for (int column = 0; column < 3; ++column)
                for (int row = 0; row < 4; ++row)
                    w.Float(part.keys[i].m[row][column]);
        }
    }
    return w.m_bytes;
}

// The normal points up along y, the colour is 0xff808080, and every field not set here is zero.
SPVertex MeshVertex(float x, float y, float z, float u, float v)
{
    SPVertex vertex{};
    vertex.x = x;
    vertex.y = y;
    vertex.z = z;
    vertex.ny = 1.0f;
    vertex.diffuse = 0xff808080u;
    vertex.u = u;
    vertex.v = v;
    return vertex;
}

// Six faces of four vertices and six indices each, giving 24 vertices and 36 indices; faces do not
// share vertices, so each keeps its own normal.
SPMeshNode BoxNode(const std::string& name, float hx, float hy, float hz)
{
    SPMeshNode node;
    node.name = name;
    // Each face: a normal axis and the two axes spanning it.
    struct Face {
        Vec3 normal, s, t;
    };
    const Face faces[6] = {
        {{1, 0, 0}, {0, 0, 1}, {0, 1, 0}},  {{-1, 0, 0}, {0, 0, -1}, {0, 1, 0}}, {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}},
        {{0, -1, 0}, {1, 0, 0}, {0, 0, -1}}, {{0, 0, 1}, {-1, 0, 0}, {0, 1, 0}}, {{0, 0, -1}, {1, 0, 0}, {0, 1, 0}},
    };
    const Vec3 half(hx, hy, hz);
    for (const Face& f : faces) {
        const auto base = static_cast<uint16_t>(node.vertices.size());
        for (int corner = 0; corner < 4; ++corner) {
            // Corners 0 to 3 take (su, tv) = (-1,-1), (1,-1), (1,1), (-1,1); both are mapped to
            // 0..1 for the texture coordinates.
            const float su = (corner == 1 || corner == 2) ? 1.0f : -1.0f;
            const float tv = (corner >= 2) ? 1.0f : -1.0f;
            // The corner is half × (normal + su·s + tv·t); for example, corner 0 of the +x face
            // gives (hx, -hy, -hz).
            const Vec3 p(half.x * (f.normal.x + su * f.s.x + tv * f.t.x), half.y * (f.normal.y + su * f.s.y + tv * f.t.y),
                         half.z * (f.normal.z + su * f.s.z + tv * f.t.z));
            SPVertex v = MeshVertex(p.x, p.y, p.z, su * 0.5f + 0.5f, tv * 0.5f + 0.5f);
            v.nx = f.normal.x;
            v.ny = f.normal.y;
            v.nz = f.normal.z;
            node.vertices.push_back(v);
        }
        for (uint16_t i : {0, 2, 1, 0, 3, 2})
            node.indices.push_back(static_cast<uint16_t>(base + i));
    }
    return node;
}

// A flat square at y = 0, centred on the origin, with (cells+1)² vertices whose texture
// coordinates count cells, so the texture repeats once per cell. For example, cells 2 and size 4
// place x at -2, 0 and 2.
SPMeshNode GridNode(const std::string& name, int cells, float size)
{
    SPMeshNode node;
    node.name = name;
    const float step = size / static_cast<float>(cells);
    for (int z = 0; z <= cells; ++z)
        for (int x = 0; x <= cells; ++x)
            node.vertices.push_back(MeshVertex(-size / 2 + x * step, 0.0f, -size / 2 + z * step,
                                               static_cast<float>(x), static_cast<float>(z)));
    for (int z = 0; z < cells; ++z)
        for (int x = 0; x < cells; ++x) {
            // a and b sit on one row and c and d on the next; the triangles (a,c,b) and (b,c,d)
            // cover the cell.
            const auto a = static_cast<uint16_t>(z * (cells + 1) + x);
            const auto b = static_cast<uint16_t>(a + 1);
            const auto c = static_cast<uint16_t>(a + cells + 1);
            const auto d = static_cast<uint16_t>(c + 1);
            for (uint16_t i : {a, c, b, b, c, d})
                node.indices.push_back(i);
        }
    return node;
}

std::string ToText(const std::vector<uint8_t>& bytes)
{
    // Each byte becomes one char, zeros included.
    return std::string(bytes.begin(), bytes.end());
}
