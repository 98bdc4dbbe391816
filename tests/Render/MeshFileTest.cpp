/*
 * Writes meshes with MeshWriter and reads them back through ReadMeshFile and ReadAnimatedMeshFile,
 * checking the older and P3d layouts and the animated layout. Names come back lowercased, and
 * boxes, child trees, placement, body, geometries, locators and animation frames survive the round
 * trip. Every read vertex carries the diffuse colour the caller passes in. Truncated input, counts
 * past the end or negative, indices outside the vertices and very deep nesting must make the
 * readers return false with a non-empty error. The last test checks the bounds helpers and how the
 * format is chosen from a file name.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "Formats/MeshWriter.h"
#include "Render/PMeshFile.h"

namespace {

// Three vertices and the single index triple 0, 1, 2, so the indices stay inside the vertices;
// tests add boxes, children or placement on top of this base.
SPMeshNode Triangle(const std::string& name)
{
    SPMeshNode node;
    node.name = name;
    node.vertices = {MeshVertex(0, 0, 0), MeshVertex(1, 0, 0), MeshVertex(0, 1, 0)};
    node.indices = {0, 1, 2};
    return node;
}

// Passes 0xffffffff as the diffuse colour stamped on each vertex, for tests that do not check
// colour.
bool Read(const std::vector<uint8_t>& bytes, EPMeshFormat format, SPMeshFile& out, std::string& error)
{
    return ReadMeshFile(bytes.data(), bytes.size(), format, 0xffffffffu, out, error);
}

}  // namespace

TEST(MeshFile, OlderFormatReadsTreeBoxesAndStampsVertexColour)
{
    SPMeshNode root = Triangle("Body");
    root.boxes.push_back({{1, 2, 3}, {4, 5, 6}});
    root.children.push_back(Triangle("wheel"));
    root.children.push_back(Triangle("door"));
    // The root is written as "Body" and expected back as "body", so the reader lowercases node
    // names.
    const auto bytes = MeshWriter::MeshFile(EPMeshFormat::Old, {root});

    SPMeshFile file;
    std::string error;
    // A distinct colour, so the loop below can show that it reaches the vertices of the root and
    // of both children, not just the first node.
    ASSERT_TRUE(ReadMeshFile(bytes.data(), bytes.size(), EPMeshFormat::Old, 0xff112233u, file, error)) << error;
    ASSERT_EQ(file.nodes.size(), 1u);
    const SPMeshNode& body = file.nodes[0];
    EXPECT_EQ(body.name, "body");
    ASSERT_EQ(body.vertices.size(), 3u);
    EXPECT_FLOAT_EQ(body.vertices[1].x, 1.0f);
    EXPECT_EQ(body.indices, (std::vector<uint16_t>{0, 1, 2}));
    ASSERT_EQ(body.boxes.size(), 1u);
    // Boxes are written as {centre, halfSize}: {1, 2, 3} and {4, 5, 6} give centre.z 3 and
    // halfSize.x 4.
    EXPECT_FLOAT_EQ(body.boxes[0].centre.z, 3.0f);
    EXPECT_FLOAT_EQ(body.boxes[0].halfSize.x, 4.0f);
    ASSERT_EQ(body.children.size(), 2u);
    EXPECT_EQ(body.children[0].name, "wheel");
    EXPECT_EQ(body.children[1].name, "door");
    for (const SPMeshNode* n : {&body, &body.children[0], &body.children[1]})
        for (const SPVertex& v : n->vertices)
            EXPECT_EQ(v.diffuse, 0xff112233u);
    // The older layout carries no locator block, so hasLocators stays false.
    EXPECT_FALSE(file.hasLocators);
}

TEST(MeshFile, P3dReadsPlacementBodyGeometryAndLocators)
{
    SPMeshNode root = Triangle("chassis");
    root.position = {1, 2, 3};
    root.rotation = {0, 0, 0.7071f, 0.7071f};
    root.body.a = 2;
    root.body.b = 1;
    root.body.c = 4;
    root.body.mass = 1500;
    SPMeshGeometry box;
    box.a = 3;
    box.b = 2;
    box.c = 5;
    SPMeshGeometry cylinder;
    cylinder.shape = SPMeshGeometry::kCylinder;
    cylinder.diameter = 0.7f;
    root.geometries = {box, cylinder};
    SPMeshLocator locator;
    locator.name = "Exhaust";
    locator.matrix = MatTranslation(7, 8, 9);
    // Two top-level nodes and one locator named "Exhaust"; the reads below expect both nodes and
    // the locator with its name lowercased.
    const auto bytes = MeshWriter::MeshFile(EPMeshFormat::P3d, {root, Triangle("spoiler")}, {locator}, true);

    SPMeshFile file;
    std::string error;
    ASSERT_TRUE(Read(bytes, EPMeshFormat::P3d, file, error)) << error;
    ASSERT_EQ(file.nodes.size(), 2u);
    const SPMeshNode& n = file.nodes[0];
    EXPECT_FLOAT_EQ(n.position.y, 2.0f);
    EXPECT_FLOAT_EQ(n.rotation.z, 0.7071f);
    EXPECT_FLOAT_EQ(n.body.mass, 1500.0f);
    ASSERT_EQ(n.geometries.size(), 2u);
    EXPECT_EQ(n.geometries[1].shape, SPMeshGeometry::kCylinder);
    EXPECT_FLOAT_EQ(n.geometries[1].diameter, 0.7f);
    ASSERT_TRUE(file.hasLocators);
    ASSERT_EQ(file.locators.size(), 1u);
    EXPECT_EQ(file.locators[0].name, "exhaust");
    // MatTranslation(7, 8, 9) keeps its translation in row 3 through the round trip: m[3][0] is 7,
    // m[3][2] is 9, m[3][3] is 1 and row 0's last column stays 0.
    EXPECT_FLOAT_EQ(file.locators[0].matrix.m[3][0], 7.0f);
    EXPECT_FLOAT_EQ(file.locators[0].matrix.m[3][2], 9.0f);
    EXPECT_FLOAT_EQ(file.locators[0].matrix.m[3][3], 1.0f);
    EXPECT_FLOAT_EQ(file.locators[0].matrix.m[0][3], 0.0f);
}

TEST(MeshFile, AnimatedFileReadsFramesAndChildren)
{
    SPMeshNode root;
    root.name = "Spider";
    root.body.mass = 2;
    root.animation.rawDuration = 240;
    for (int f = 0; f < 3; ++f) {
        SPMeshFrame frame;
        // The first vertex of frame f has x equal to f, so reading x 2 from frames[2] shows the
        // frames keep their order.
        frame.vertices = {MeshVertex(static_cast<float>(f), 0, 0), MeshVertex(0, 1, 0), MeshVertex(0, 0, 1)};
        frame.indices = {0, 1, 2};
        root.animation.frames.push_back(frame);
    }
    SPMeshNode leg;
    leg.name = "leg";
    root.children.push_back(leg);
    const auto bytes = MeshWriter::AnimatedFile(root);

    SPMeshNode read;
    std::string error;
    ASSERT_TRUE(ReadAnimatedMeshFile(bytes.data(), bytes.size(), 0xffffffffu, read, error)) << error;
    EXPECT_EQ(read.name, "spider");
    EXPECT_FLOAT_EQ(read.animation.rawDuration, 240.0f);
    ASSERT_EQ(read.animation.frames.size(), 3u);
    EXPECT_FLOAT_EQ(read.animation.frames[2].vertices[0].x, 2.0f);
    // The colour passed to ReadAnimatedMeshFile is stamped on frame vertices as well.
    EXPECT_EQ(read.animation.frames[1].vertices[0].diffuse, 0xffffffffu);
    ASSERT_EQ(read.children.size(), 1u);
    EXPECT_EQ(read.children[0].name, "leg");
}

TEST(MeshFile, NameFilling260BytesWithoutTerminatorIsBounded)
{
    // A 300-character name is more than the 260-byte name field, so the field is filled with no
    // terminator; the reader must stop at 260 bytes and lowercase them.
    SPMeshNode node = Triangle(std::string(300, 'A'));
    const auto bytes = MeshWriter::MeshFile(EPMeshFormat::Old, {node});
    SPMeshFile file;
    std::string error;
    ASSERT_TRUE(Read(bytes, EPMeshFormat::Old, file, error)) << error;
    EXPECT_EQ(file.nodes[0].name, std::string(260, 'a'));
}

TEST(MeshFile, EmptyFileAndEndAfterNodesHaveNoLocators)
{
    SPMeshFile file;
    std::string error;
    // No nodes at all in the P3d layout: the file reads as zero nodes, and ending right after the
    // node list leaves hasLocators false.
    const auto empty = MeshWriter::MeshFile(EPMeshFormat::P3d, {});
    ASSERT_TRUE(Read(empty, EPMeshFormat::P3d, file, error)) << error;
    EXPECT_TRUE(file.nodes.empty());
    EXPECT_FALSE(file.hasLocators);
}

// Each corruption must be refused with a message rather than read past the bytes.
TEST(MeshFile, MalformedFilesFailCleanly)
{
    const SPMeshNode tri = Triangle("t");
    const auto good = MeshWriter::MeshFile(EPMeshFormat::Old, {tri});
    // Offsets in the older layout: header 8, node: 4 + 260 name, then vertex count.
    const size_t vertexCountAt = 8 + 4 + 260;
    // Each vertex takes 48 bytes, so with the vertex count at 272 the index count sits at 272 + 4
    // + 144 = 420 and the first index at 424.
    const size_t indexCountAt = vertexCountAt + 4 + 3 * 48;
    const size_t firstIndexAt = indexCountAt + 4;

    // Copies the good file and overwrites four bytes at the offset with the value in host byte
    // order.
    auto patched = [&](size_t at, int32_t value) {
        auto bytes = good;
        std::memcpy(bytes.data() + at, &value, 4);
        return bytes;
    };
    auto cut = [&](size_t size) { return std::vector<uint8_t>(good.begin(), good.begin() + size); };
    auto badIndex = good;
    // On a little-endian host the first index becomes 3, one past the last of the three vertices.
    badIndex[firstIndexAt] = 3;

    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    // The last four bytes of the good file are its only node's child count, so cutting two bytes
    // splits it and patching it to 50 announces children that never follow.
    const Case cases[] = {
        {"empty", {}},
        {"header only", cut(4)},
        {"node count past the end", patched(4, 1000)},
        {"negative node count", patched(4, -1)},
        {"cut in the name", cut(8 + 4 + 100)},
        {"cut in the vertices", cut(vertexCountAt + 4 + 50)},
        {"vertex count past the end", patched(vertexCountAt, 0x7fffffff)},
        {"negative vertex count", patched(vertexCountAt, -5)},
        {"index count past the end", patched(indexCountAt, 1 << 28)},
        {"index outside the vertices", badIndex},
        {"cut before the child count", cut(good.size() - 2)},
        {"child count past the end", patched(good.size() - 4, 50)},
    };
    for (const Case& c : cases) {
        SPMeshFile file;
        std::string error;
        // Each case must fail and must also set an error message.
        EXPECT_FALSE(Read(c.bytes, EPMeshFormat::Old, file, error)) << c.name;
        EXPECT_FALSE(error.empty()) << c.name;
    }
}

TEST(MeshFile, MalformedP3dAndAnimatedFilesFailCleanly)
{
    SPMeshNode node = Triangle("t");
    // Two default geometries, so the P3d file has a geometry block for the truncations below to
    // land in.
    node.geometries.resize(2);
    const auto p3d = MeshWriter::MeshFile(EPMeshFormat::P3d, {node});
    SPMeshNode anim;
    anim.name = "a";
    anim.animation.frames.resize(1);
    anim.animation.frames[0].vertices = {MeshVertex(0, 0, 0)};
    anim.animation.frames[0].indices = {0, 0, 0};
    const auto animated = MeshWriter::AnimatedFile(anim);
    SPMeshNode check;
    std::string error;
    // The intact animated file must read, so the failures below come only from truncation or the
    // patched index.
    ASSERT_TRUE(ReadAnimatedMeshFile(animated.data(), animated.size(), 0, check, error)) << error;

    // Every seventh prefix of the P3d file, and every fifth of the animated one, is shorter than
    // the whole file, so each must be refused.
    for (size_t size = 0; size < p3d.size(); size += 7) {
        SPMeshFile file;
        EXPECT_FALSE(Read(std::vector<uint8_t>(p3d.begin(), p3d.begin() + size), EPMeshFormat::P3d, file, error))
            << size;
    }
    for (size_t size = 0; size < animated.size(); size += 5) {
        SPMeshNode root;
        EXPECT_FALSE(ReadAnimatedMeshFile(animated.data(), size, 0, root, error)) << size;
    }
    // A frame index outside that frame's vertices.
    auto badFrame = animated;
    // The byte ten from the end is in the frame's indices; setting it to 1 points past the frame's
    // single vertex.
    badFrame[badFrame.size() - 8 - 2] = 1;
    SPMeshNode root;
    EXPECT_FALSE(ReadAnimatedMeshFile(badFrame.data(), badFrame.size(), 0, root, error));
    EXPECT_NE(error.find("index"), std::string::npos) << error;
}

TEST(MeshFile, DeeplyNestedChildrenAreRefused)
{
    // Builds a chain of 200 nested nodes by hand: a header of 0 and a node count of 1, then for
    // each node an int, a name, three zero counts and a child count of 1, except the last, which
    // has 0; the reader must refuse this depth.
    MeshWriter w;
    w.Int(0);
    w.Int(1);
    for (int depth = 0; depth < 200; ++depth) {
        w.Int(0);
        w.Name("n");
        w.Int(0);
        w.Int(0);
        w.Int(0);
        w.Int(depth + 1 < 200 ? 1 : 0);
    }
    SPMeshFile file;
    std::string error;
    EXPECT_FALSE(Read(w.Bytes(), EPMeshFormat::Old, file, error));
}

TEST(MeshFile, BoundsAndGeometryBoxes)
{
    // Corners (-1, 0, 2) and (3, 4, 6): centre x is (-1 + 3) / 2 = 1 and half size y is (4 - 0) /
    // 2 = 2.
    const CPBoundingBox bounds = VertexBounds({MeshVertex(-1, 0, 2), MeshVertex(3, 4, 6)});
    EXPECT_FLOAT_EQ(bounds.m_centre.x, 1.0f);
    EXPECT_FLOAT_EQ(bounds.m_halfSize.y, 2.0f);
    // No vertices: the box the fixed extremes give.
    const CPBoundingBox none = VertexBounds({});
    EXPECT_FLOAT_EQ(none.m_centre.x, 2250000.0f);
    EXPECT_FLOAT_EQ(none.m_halfSize.y, -5000000.0f);

    SPMeshGeometry g;
    g.a = 4;
    g.b = 2;
    g.c = 6;
    // With a 4, b 2, c 6 the half sizes are a/2 = 2 on x, c/2 = 3 on y and b/2 = 1 on z, and the
    // local matrix moves the box up by b/2 = 1.
    const CPBoundingBox box = GeometryBox(g);
    EXPECT_FLOAT_EQ(box.m_halfSize.x, 2.0f);
    EXPECT_FLOAT_EQ(box.m_halfSize.y, 3.0f);
    EXPECT_FLOAT_EQ(box.m_halfSize.z, 1.0f);
    EXPECT_FLOAT_EQ(box.m_local.m[3][2], 1.0f);

    // The extension is matched in any case; any other name, including a bare "3d" with no dot, is
    // read as the older format.
    EXPECT_EQ(MeshFormatOfName("CAR.P3D"), EPMeshFormat::P3d);
    EXPECT_EQ(MeshFormatOfName("car.msh"), EPMeshFormat::Old);
    EXPECT_EQ(MeshFormatOfName("3d"), EPMeshFormat::Old);
}
