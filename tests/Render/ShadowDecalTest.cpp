#include <gtest/gtest.h>

#include <vector>

#include "Core/PGameObject.h"
#include "Render/PRenderObject.h"
#include "Render/PShadowDecal.h"

namespace {

// A shadow object whose collision bounds are 2 x 4 x 1, with a render object as its visual.
class ShadowDecalTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        shadow->SetVisualType(CPGameObject::kVisualMesh);
        shadow->SetVisual(mesh);
        shadow->AddCollisionBox(CPBoundingBox(Vec3(0.0f, 0.0f, 0.0f), Vec3(1.0f, 2.0f, 0.5f)));
        shadow->UpdateMatrices();
        // Something from an earlier frame that every rebuild replaces.
        mesh->SetGeometry(std::vector<SPVertex>(3), {0, 1, 2});
    }
    void TearDown() override
    {
        shadowHolder = nullptr;
        delete shadow;
        delete mesh;
    }
    // A flat 2.2 x 4.2 square of ground at height 5 under a car at (10, 20), as two triangles.
    SPShadowTerrain Terrain(const std::vector<int32_t>& candidates)
    {
        vertices = {{8.9f, 17.9f, 5.0f, 0.0f}, {11.1f, 17.9f, 5.0f, 0.0f}, {11.1f, 22.1f, 5.0f, 0.0f},
                    {8.9f, 22.1f, 5.0f, 0.0f}};
        triangles.assign(2, PhysTriangle{});
        triangles[0].indices[0] = 0, triangles[0].indices[1] = 1, triangles[0].indices[2] = 2;
        triangles[1].indices[0] = 0, triangles[1].indices[1] = 2, triangles[1].indices[2] = 3;
        list = candidates;
        return {triangles.data(), static_cast<int32_t>(triangles.size()), vertices.data(),
                static_cast<int32_t>(vertices.size()), list.data(), static_cast<int32_t>(list.size())};
    }

    CPGameObject* shadow = new CPGameObject("shadow");
    CPRenderObject* mesh = new CPRenderObject(shadow);
    CPSmartPointer<CPGameObject> shadowHolder = shadow;
    std::vector<Vec4> vertices;
    std::vector<PhysTriangle> triangles;
    std::vector<int32_t> list;
};

TEST_F(ShadowDecalTest, CopiesEachListedTriangleOnceLiftedAndMappedOverTheFootprint)
{
    const SPStepPlacement<Mat4> car(MatTranslation(10.0f, 20.0f, 0.0f));
    // Triangle 0 twice, then indices the terrain does not have.
    BuildShadowQuad(shadowHolder, car, Terrain({0, 1, 0, 7, -1}));

    const std::vector<SPVertex>& v = mesh->GetVertices();
    ASSERT_EQ(v.size(), 6u);
    EXPECT_EQ(mesh->GetIndices(), (std::vector<uint16_t>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(mesh->GetWorldVertices().size(), 6u);
    EXPECT_EQ(mesh->GetWorldVertices()[4].x, v[4].x);
    // The footprint spans the ground square with a 0.1 margin on every side: its corners map to
    // the texture's corners, u shifted by -1.
    const struct {
        size_t vertex;
        float u, v;
    } corners[] = {{0, -1.0f, 0.0f}, {1, 0.0f, 0.0f}, {2, 0.0f, 1.0f}, {5, -1.0f, 1.0f}};
    for (const auto& c : corners) {
        EXPECT_NEAR(v[c.vertex].u, c.u, 1e-5f) << c.vertex;
        EXPECT_NEAR(v[c.vertex].v, c.v, 1e-5f) << c.vertex;
    }
    for (const SPVertex& p : v) {
        EXPECT_FLOAT_EQ(p.z, 5.03f);
        EXPECT_EQ(p.nz, 1.0f);
        EXPECT_EQ(p.diffuse, 0xffffffffu);
        EXPECT_EQ(p.specular, 0u);
        EXPECT_EQ(p.u2 + p.v2, 0.0f);
    }

    // Nothing under the car this frame: the shadow is empty.
    BuildShadowQuad(shadowHolder, car, Terrain({}));
    EXPECT_TRUE(mesh->GetVertices().empty());
    EXPECT_TRUE(mesh->GetIndices().empty());
    EXPECT_TRUE(mesh->GetWorldVertices().empty());
}

TEST_F(ShadowDecalTest, ParallelEdgesAreRepairedBeforeTheMeshIsBuilt)
{
    const Vec2 origin(8.9f, 17.9f), corner(11.1f, 22.1f);
    BuildShadowMesh(shadowHolder, origin, &corner, Vec2(1.0f, 0.0f), Vec2(2.2f, 0.0f), Terrain({0}));
    ASSERT_EQ(mesh->GetVertices().size(), 3u);
    // A became B (2.2 along x), B reaches the corner; vertex 1 lies at the end of A.
    EXPECT_NEAR(mesh->GetVertices()[1].u, 0.0f, 1e-5f);
    EXPECT_NEAR(mesh->GetVertices()[1].v, 0.0f, 1e-5f);

    // A frame that stays degenerate leaves the mesh as it was.
    BuildShadowMesh(shadowHolder, origin, &origin, Vec2(0.0f, 0.0f), Vec2(0.0f, 0.0f), Terrain({0, 1}));
    EXPECT_EQ(mesh->GetVertices().size(), 3u);
}

TEST(ShadowFrame, FitCoversTheCornerOrRepairsTheFrame)
{
    const struct {
        const char* name;
        Vec2 o, a, b, c;
        Vec2 wantO, wantA, wantB;
        bool fitted;
    } cases[] = {
        {"strip grows to the far side", {0, 0}, {4, 0}, {0, 0.2f}, {0, 3}, {0, 0}, {4, 0}, {0, 3.2f}, true},
        {"corner behind the origin", {0, 0}, {1, 0}, {0, 1}, {-2, -3}, {-2, -3}, {3, 0}, {0, 4}, true},
        {"the frame also covers the square at the corner", {0, 0}, {2, 0}, {0, 2}, {0.5f, 0.5f}, {0, 0}, {2.5f, 0}, {0, 2.5f}, true},
        {"no edge A", {0, 0}, {0, 0}, {0, 1}, {2, 5}, {0, 0}, {2, 5}, {0, 1}, true},
        {"no edge B", {1, 1}, {1, 0}, {0, 0}, {3, 4}, {1, 1}, {1, 0}, {2, 3}, true},
        {"B beyond A", {0, 0}, {1, 0}, {2, 0}, {1, 1}, {0, 0}, {2, 0}, {1, 1}, true},
        {"B behind A", {0, 0}, {1, 0}, {-2, 0}, {1, 1}, {-2, 0}, {3, 0}, {3, 1}, true},
        {"B along A", {0, 0}, {2, 0}, {1, 0}, {1, 1}, {0, 0}, {2, 0}, {1, 1}, true},
        {"corner on the line", {0, 0}, {2, 0}, {1, 0}, {3, 0}, {0, 0}, {2, 0}, {3, 0}, false},
    };
    for (const auto& c : cases) {
        Vec2 o = c.o, a = c.a, b = c.b;
        EXPECT_EQ(FitShadowFrame(&o, &a, &b, &c.c), c.fitted) << c.name;
        EXPECT_NEAR(o.x, c.wantO.x, 1e-5f) << c.name;
        EXPECT_NEAR(o.y, c.wantO.y, 1e-5f) << c.name;
        EXPECT_NEAR(a.x, c.wantA.x, 1e-5f) << c.name;
        EXPECT_NEAR(a.y, c.wantA.y, 1e-5f) << c.name;
        EXPECT_NEAR(b.x, c.wantB.x, 1e-5f) << c.name;
        EXPECT_NEAR(b.y, c.wantB.y, 1e-5f) << c.name;
    }
}

} // namespace
