/*
 * Checks BuildCarModel, which gathers the vertices of a car body's mesh and of some of its direct
 * child meshes into attached boxes. A point close to a group's first point joins that group, and
 * nearby groups merge into one entry. Each entry then gets a box with half-size 0.3 centred at its
 * minimum corner or, when the entry is wide, a box fitted to its groups' first points. The fixture
 * builds trees of named meshes by hand, and the last test builds the same kind of tree through the
 * object loader from written files.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/PGameObject.h"
#include "Fixtures/TempDir.h"
#include "Formats/MeshWriter.h"
#include "Game/PCarModel.h"
#include "Render/PRenderObject.h"
#include "Render/PRenderObjectLoader.h"

namespace {

using Groups = std::vector<std::vector<int>>;

// A car tree built by hand; every node's mesh holds the given points.
class CarModelTest : public ::testing::Test {
protected:
    // Deleting each root also frees every child Mesh attached beneath it, which is why only roots
    // are kept.
    void TearDown() override
    {
        for (CPGameObject* root : m_roots)
            DeleteObjectTree(root);
    }

    // Creates a node that owns a render object whose vertices carry only the given positions, with
    // one index per point, and makes it the node's mesh visual. A node without a parent is kept as
    // a root for TearDown. Indices are 16-bit, so at most 65536 points fit.
    CPRenderObject* Mesh(const std::string& name, const std::vector<Vec3>& points, CPGameObject* parent = nullptr)
    {
        auto* node = new CPGameObject(name);
        auto* mesh = new CPRenderObject(node);
        std::vector<SPVertex> vertices(points.size());
        std::vector<uint16_t> indices;
        for (size_t i = 0; i < points.size(); ++i) {
            vertices[i].x = points[i].x, vertices[i].y = points[i].y, vertices[i].z = points[i].z;
            indices.push_back(static_cast<uint16_t>(i));
        }
        mesh->SetGeometry(vertices, indices);
        node->SetVisualType(CPGameObject::kVisualMesh);
        node->SetVisual(mesh);
        if (parent)
            parent->AddChild(node);
        else
            m_roots.push_back(node);
        return mesh;
    }

    std::vector<CPGameObject*> m_roots;
};

// Compares each axis within 1e-5, since box values come from float sums.
void ExpectVec(const Vec3& actual, const Vec3& expected)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-5f);
    EXPECT_NEAR(actual.y, expected.y, 1e-5f);
    EXPECT_NEAR(actual.z, expected.z, 1e-5f);
}

// One grouping scenario: groups hold vertex indices, and each entry is one expected box, in order.
struct GroupingCase {
    const char* what;
    std::vector<Vec3> points;
    std::vector<Groups> entries;      // point groups of each entry, in order
    std::vector<Vec3> centres;        // box centre of each entry
    std::vector<Vec3> halfSizes;      // box half-size of each entry
};

TEST_F(CarModelTest, GroupsMergesAndBoxesPoints)
{
    // The default box's half-size on every axis.
    const Vec3 d(0.3f, 0.3f, 0.3f);
    // The cases fix these thresholds: points 0.05 and 0.08 from a group's first point join it, but
    // 0.1 does not; groups 0.2 and 0.29 apart merge, but 0.3 apart do not. In the wide case the
    // first points span -0.2 to 0.29, giving centre 0.045 and half-size 0.245 on x and 0 on the
    // flat axes.
    const std::vector<GroupingCase> cases = {
        {"near points group, near groups merge into one default box at the minimum",
         {{0, 0, 0}, {0.05f, 0, 0}, {0.2f, 0, 0}}, {{{0, 1}, {2}}}, {{0, 0, 0}}, {d}},
        {"a lone vertex is the centre of a default box", {{1, 2, 3}}, {{{0}}}, {{1, 2, 3}}, {d}},
        {"0.1 apart is not near enough to group", {{0, 0, 0}, {0.1f, 0, 0}}, {{{0}, {1}}}, {{0, 0, 0}}, {d}},
        {"0.3 apart is not near enough to merge",
         {{0, 0, 0}, {0.3f, 0, 0}},
         {{{0}}, {{1}}},
         {{0, 0, 0}, {0.3f, 0, 0}},
         {d, d}},
        {"grouping compares with the group's first point, not its latest",
         {{0, 0, 0}, {0.08f, 0, 0}, {0.16f, 0, 0}, {0, 0, 5}},
         {{{0, 1}, {2}}, {{3}}},
         {{0, 0, 0}, {0, 0, 5}},
         {d, d}},
        {"the minimum corner is the default box's centre",
         {{0, 0, 0}, {-0.2f, 0.1f, 0}},
         {{{0}, {1}}},
         {{-0.2f, 0, 0}},
         {d}},
        {"a wide entry gets a box fitted to its groups' first points",
         {{0, 0, 0}, {0.29f, 0, 0}, {-0.2f, 0, 0}},
         {{{0}, {1}, {2}}},
         {{0.045f, 0, 0}},
         {{0.245f, 0, 0}}},
    };
    for (const GroupingCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh root each round; TearDown frees all of them.
        CPRenderObject* body = Mesh("body", c.points);
        BuildCarModel(body);
        std::vector<SPAttachedBox>& boxes = body->GetAttachedBoxes();
        ASSERT_EQ(boxes.size(), c.entries.size());
        for (size_t i = 0; i < boxes.size(); ++i) {
            EXPECT_EQ(boxes[i].groups, c.entries[i]);
            // Every built box starts with weight 0.
            EXPECT_EQ(boxes[i].weight, 0.0f);
            ExpectVec(boxes[i].box.m_centre, c.centres[i]);
            ExpectVec(boxes[i].box.m_halfSize, c.halfSizes[i]);
        }
    }
}

// Each node holds one point far from all others, so each contributing mesh gives one entry.
TEST_F(CarModelTest, TakesRootAndDirectBodyPartsOnly)
{
    CPRenderObject* body = Mesh("car", {{0, 0, 0}});
    CPGameObject* car = body->GetOwner();
    Mesh("wheel", {{10, 0, 0}}, car);
    Mesh("halo_blend", {{11, 0, 0}}, car);
    Mesh("wheel2", {{12, 0, 0}}, car);
    CPRenderObject* door = Mesh("Wheel", {{13, 0, 0}}, car);
    Mesh("mirror", {{14, 0, 0}}, door->GetOwner());  // a grandchild
    auto* lamp = new CPGameObject("lamp");             // not a mesh
    lamp->SetVisualType(CPGameObject::kVisualNone);
    car->AddChild(lamp);
    auto* empty = new CPGameObject("hood");  // a mesh type with no visual set
    empty->SetVisualType(CPGameObject::kVisualMesh);
    car->AddChild(empty);
    Mesh("roof", {}, car);

    // Only the root at 0, wheel2 at 12 and Wheel at 13 are expected to give entries. The nodes
    // wheel and halo_blend, the grandchild, the non-mesh, the node without a visual and the empty
    // roof add none.
    BuildCarModel(body);
    std::vector<SPAttachedBox>& boxes = body->GetAttachedBoxes();
    ASSERT_EQ(boxes.size(), 3u);
    const float xs[] = {0, 12, 13};
    for (size_t i = 0; i < 3; ++i) {
        // Group indices run over all gathered vertices in part order, so the three single points
        // are 0, 1 and 2.
        EXPECT_EQ(boxes[i].groups, (Groups{{static_cast<int>(i)}}));
        ExpectVec(boxes[i].box.m_centre, Vec3(xs[i], 0, 0));
    }
}

TEST_F(CarModelTest, BodyWithoutOwnerUsesItsOwnVertices)
{
    CPRenderObject* body = Mesh("car", {{0, 0, 0}, {1, 0, 0}});
    // With the owner cleared, only the body's own two points count; being 1 apart, they make two
    // entries.
    body->SetOwner(nullptr);
    BuildCarModel(body);
    EXPECT_EQ(body->GetAttachedBoxes().size(), 2u);
    // A null body must be tolerated.
    BuildCarModel(nullptr);
}

// The boxes move with the car, and the switch is on even when the body had no vertices.
TEST_F(CarModelTest, BoxesFollowTheCar)
{
    for (bool withVertex : {true, false}) {
        SCOPED_TRACE(withVertex ? "one vertex" : "no vertices");
        CPRenderObject* body = Mesh("car", withVertex ? std::vector<Vec3>{{1, 0, 0}} : std::vector<Vec3>{});
        // An empty child mesh adds nothing, leaving one entry or none.
        Mesh("roof", {}, body->GetOwner());
        BuildCarModel(body);
        std::vector<SPAttachedBox>& boxes = body->GetAttachedBoxes();
        ASSERT_EQ(boxes.size(), withVertex ? 1u : 0u);
        if (!withVertex)  // a box added later shows whether the switch was turned on
            boxes.push_back({{}, CPBoundingBox(Vec3(1, 0, 0), Vec3(0.3f, 0.3f, 0.3f)), 0.0f});

        CPGameObject* car = body->GetOwner();
        car->SetPositionRecursive(Vec3(0, 5, 0));
        // Matrices are refreshed after the move so TransformToWorld sees the new position. The box
        // centred at (1,0,0) with half-size 0.3, moved up 5 in y, spans (0.7,4.7,-0.3) to
        // (1.3,5.3,0.3).
        car->UpdateMatrices();
        body->TransformToWorld();
        ExpectVec(boxes[0].box.m_min, Vec3(0.7f, 4.7f, -0.3f));
        ExpectVec(boxes[0].box.m_max, Vec3(1.3f, 5.3f, 0.3f));
    }
}

// A small triangle at x, in its node's own object space.
SPMeshNode Part(const std::string& name, float x)
{
    // Three vertices 0.01 apart, close enough to form one group.
    SPMeshNode node;
    node.name = name;
    node.vertices = {MeshVertex(x, 0, 0), MeshVertex(x + 0.01f, 0, 0), MeshVertex(x, 0.01f, 0)};
    node.indices = {0, 1, 2};
    return node;
}

// A car as the object loader builds it from its description and mesh file.
TEST(CarModelLoadedTest, CoversALoadedCarBody)
{
    // Writes a mesh file and a description that points at it into a temporary data folder. The
    // mesh holds the body and five children, and the door holds a grandchild.
    TempDataFolder folder;
    SPMeshNode car = Part("car", 0);
    car.children = {Part("wheel", 2), Part("door", 4), Part("rf_disk", 6), Part("light", 8), Part("roof", 10)};
    car.children[1].children = {Part("handle", 12)};
    folder.Write("Data/Meshes/car.p3d", ToText(MeshWriter::MeshFile(EPMeshFormat::P3d, {car})));
    folder.Write("Data/Meshes/car.rdf", RdfWriter("car.p3d").Text());

    CPRenderObjectLoader loader;
    CPSmartPointer<CPGameObject> root = loader.LoadRenderObject("car.rdf", 20);
    ASSERT_TRUE(root.IsValid());
    root->UpdateMatrices();
    auto* body = dynamic_cast<CPRenderObject*>(root->GetVisual().Get());
    ASSERT_NE(body, nullptr);

    BuildCarModel(body);
    std::vector<SPAttachedBox>& boxes = body->GetAttachedBoxes();
    ASSERT_EQ(boxes.size(), 3u);  // the body, the door and the roof
    // Of the children, wheel, rf_disk, light and the handle grandchild add nothing. Each
    // contributing part adds three vertices, so indices continue 0-2, 3-5 and 6-8.
    const float xs[] = {0, 4, 10};
    for (size_t i = 0; i < 3; ++i) {
        const int first = static_cast<int>(i) * 3;
        EXPECT_EQ(boxes[i].groups, (Groups{{first, first + 1, first + 2}}));
        ExpectVec(boxes[i].box.m_centre, Vec3(xs[i], 0, 0));
    }
    CPGameObject* tree = root.Get();
    // The smart pointer is emptied before the tree is freed, so it holds nothing when
    // DeleteObjectTree runs.
    root = CPSmartPointer<CPGameObject>();
    DeleteObjectTree(tree);
}

}  // namespace
