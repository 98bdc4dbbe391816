#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "Core/FrameGlobals.h"
#include "Core/PGameObject.h"
#include "Fixtures/GameObjectTrees.h"
#include "Render/PLight.h"
#include "Render/PPerspectiveCamera.h"
#include "Render/PRender.h"
#include "Render/PRenderObject.h"
#include "Render/PSprite.h"

namespace {

SPVertex At(float x, float y, float z)
{
    SPVertex v{};
    v.x = x, v.y = y, v.z = z;
    v.nz = 1.0f;
    return v;
}

// Adds dx to x, reading from the source it is given.
class ShiftModifier : public IPTextureModifier {
public:
    explicit ShiftModifier(float dx, float scale) : m_dx(dx), m_scale(scale) {}
    void Update(float) override {}
    void Apply(SPVertex* destination, const SPVertex* source, int count) override
    {
        for (int i = 0; i < count; ++i) {
            destination[i] = source[i];
            destination[i].x = (source[i].x + m_dx) * m_scale;
        }
    }
    std::unique_ptr<IPTextureModifier> Clone() const override { return std::make_unique<ShiftModifier>(m_dx, m_scale); }

private:
    float m_dx, m_scale;
};

class RenderableTest : public ::testing::Test {
protected:
    void TearDown() override { g_pPerspectiveCamera = nullptr; }
};

TEST_F(RenderableTest, WorldVerticesAreRefreshedOnlyWhenTheOwnerMoved)
{
    CPGameObject owner("mesh");
    owner.SetPositionRecursive(Vec3(10, 0, 0));
    owner.UpdateMatrices();
    CPRenderObject mesh(&owner);
    mesh.SetGeometry({At(1, 2, 3), At(0, 0, 0), At(0, 1, 0)}, {0, 1, 2});
    std::vector<SPVertex> out(3);
    std::vector<uint16_t> idx(3);
    mesh.Fill(out.data(), idx.data(), 0, SPPicture{});
    EXPECT_FLOAT_EQ(out[0].x, 11.0f);
    EXPECT_FALSE(owner.AreMatricesValid());

    // The object-space copy changes, but the owner did not move: the old world copy is used.
    mesh.Transform(MatTranslation(100, 0, 0));
    mesh.Fill(out.data(), idx.data(), 0, SPPicture{});
    EXPECT_FLOAT_EQ(out[0].x, 11.0f);

    owner.SetMatricesValid(true);
    mesh.Fill(out.data(), idx.data(), 0, SPPicture{});
    EXPECT_FLOAT_EQ(out[0].x, 111.0f);
    EXPECT_FLOAT_EQ(out[0].nz, 1.0f);
}

TEST_F(RenderableTest, ModifiersChainFromTheWorldVertices)
{
    CPGameObject owner("mesh");
    CPRenderObject mesh(&owner);
    mesh.SetGeometry({At(1, 0, 0)}, {0});
    mesh.AddModifier(std::make_unique<ShiftModifier>(1.0f, 1.0f));
    mesh.AddModifier(std::make_unique<ShiftModifier>(0.0f, 3.0f));
    SPVertex out{};
    uint16_t idx = 0;
    mesh.Fill(&out, &idx, 0, SPPicture{});
    EXPECT_FLOAT_EQ(out.x, 1.0f) << "the switch is off";
    mesh.SetModifierSwitch(true);
    mesh.Fill(&out, &idx, 0, SPPicture{});
    EXPECT_FLOAT_EQ(out.x, 6.0f) << "(1 + 1) * 3: the second works on the first's output";
}

TEST_F(RenderableTest, IndicesWrapAtSixteenBitsAndOwnBuffersWriteNothing)
{
    CPGameObject owner("mesh");
    CPRenderObject mesh(&owner);
    mesh.SetGeometry({At(0, 0, 0)}, {10, 0, 3});
    std::vector<SPVertex> out(1);
    std::vector<uint16_t> idx(3);
    mesh.Fill(out.data(), idx.data(), 65530, SPPicture{});
    EXPECT_EQ(idx, (std::vector<uint16_t>{4, 65530, 65533}));

    int first = -1, last = -1;
    mesh.FillSecond(idx.data(), 0, &first, &last);
    EXPECT_EQ(idx, (std::vector<uint16_t>{10, 0, 3}));
    EXPECT_EQ(first, 10);
    EXPECT_EQ(last, 3);

    mesh.SetFlag(true);
    idx.assign(3, 7);
    mesh.Fill(out.data(), idx.data(), 0, SPPicture{});
    EXPECT_EQ(idx, (std::vector<uint16_t>{7, 7, 7}));

    CPRenderObject empty(&owner);
    EXPECT_EQ(empty.GetVertexCount(), 0);
    EXPECT_EQ(empty.GetIndexCount(), 0);
}

TEST_F(RenderableTest, CopyTakesGeometryMaterialSwitchAndClonedModifiers)
{
    CPGameObject owner("a"), other("b");
    CPRenderObject mesh(&owner);
    mesh.SetGeometry({At(1, 0, 0)}, {0});
    mesh.AddModifier(std::make_unique<ShiftModifier>(1.0f, 1.0f));
    mesh.SetModifierSwitch(true);
    std::unique_ptr<IPVisual> copy(mesh.CreateCopy(&other));
    auto* object = dynamic_cast<CPRenderObject*>(copy.get());
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->GetOwner(), &other);
    EXPECT_EQ(object->GetIndices(), mesh.GetIndices());
    ASSERT_EQ(object->GetModifiers().size(), 1u);
    EXPECT_NE(object->GetModifiers()[0].get(), mesh.GetModifiers()[0].get());
    EXPECT_TRUE(object->GetModifierSwitch());
}

// A sprite at the origin looking along +x with a cone; the camera circles it.
TEST_F(RenderableTest, SpriteConeVisibilityAndFade)
{
    CPPerspectiveCamera camera;
    g_pPerspectiveCamera = &camera;
    CPGameObject owner("sprite");
    owner.UpdateMatrices();
    struct Case {
        float cone, eyeAngle;
        int vertices;
        uint32_t colour;
    };
    const Case cases[] = {
        {0.0f, 3.0f, 4, 0x80FF0000u},   // no cone: always seen, colour kept
        {0.5f, 0.25f, 4, 0xA5A5A5A5u},  // (1 - 0.7 * 0.5) * 255 = 165
        {0.5f, 0.0f, 4, 0xFFFFFFFFu},
        {0.5f, -0.6f, 0, 0x80FF0000u},  // outside the cone
    };
    for (const Case& c : cases) {
        CPSprite sprite(1.0f);
        sprite.SetOwner(&owner);
        sprite.SetColor(0x80FF0000u);
        sprite.SetDirection(Vec3(1, 0, 0), c.cone);
        camera.m_eye = Vec3(10.0f * std::cos(c.eyeAngle), 10.0f * std::sin(c.eyeAngle), 5.0f);
        EXPECT_EQ(sprite.GetVertexCount(), c.vertices) << c.eyeAngle;
        EXPECT_EQ(sprite.GetIndexCount(), c.vertices ? 6 : 0);
        EXPECT_EQ(sprite.GetColor(), c.colour) << c.eyeAngle;
    }
}

TEST_F(RenderableTest, SpriteConeTurnsWithTheTopmostAncestor)
{
    CPPerspectiveCamera camera;
    g_pPerspectiveCamera = &camera;
    auto* root = new CPGameObject("root");
    auto* middle = new CPGameObject("middle");
    auto* leaf = new CPGameObject("leaf");
    root->AddChild(middle);
    middle->AddChild(leaf);
    root->SetRotationRecursive(QuatRotationAxis(Vec3(0, 0, 1), 1.5707964f));
    middle->SetRotationRecursive(QuatRotationAxis(Vec3(0, 0, 1), -1.5707964f));
    root->UpdateMatrices();
    CPSprite sprite(1.0f);
    sprite.SetOwner(leaf);
    sprite.SetDirection(Vec3(1, 0, 0), 0.3f);
    camera.m_eye = Vec3(0, 10, 0);
    EXPECT_EQ(sprite.GetVertexCount(), 4) << "the root's quarter turn points the cone along +y";
    camera.m_eye = Vec3(10, 0, 0);
    EXPECT_EQ(sprite.GetVertexCount(), 0) << "the parent's turn back is not used";
    DeleteTree(root);
}

TEST_F(RenderableTest, SpriteQuadCornersAndIndexOrder)
{
    CPGameObject owner("sprite");
    owner.SetPositionRecursive(Vec3(5, 6, 7));
    owner.UpdateMatrices();
    CPSprite sprite(2.0f);
    sprite.SetOwner(&owner);
    sprite.SetTextureRect(0.1f, 0.2f, 0.3f, 0.4f);
    SPVertex v[4];
    uint16_t idx[6];
    sprite.Fill(v, idx, 8, SPPicture{});
    EXPECT_EQ(std::vector<uint16_t>(idx, idx + 6), (std::vector<uint16_t>{8, 10, 9, 8, 11, 10}));
    const float expected[4][4] = {{3, 4, 0.1f, 0.2f}, {7, 4, 0.3f, 0.2f}, {7, 8, 0.3f, 0.4f}, {3, 8, 0.1f, 0.4f}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(v[i].x, expected[i][0]) << i;
        EXPECT_FLOAT_EQ(v[i].y, expected[i][1]) << i;
        EXPECT_FLOAT_EQ(v[i].z, 7.0f) << i;
        EXPECT_FLOAT_EQ(v[i].u, expected[i][2]) << i;
        EXPECT_FLOAT_EQ(v[i].v, expected[i][3]) << i;
        EXPECT_EQ(v[i].diffuse, 0xFFFFFFFFu);
    }
}

TEST_F(RenderableTest, LightTakesItsWorldPositionUnderAMovedParent)
{
    auto* parent = new CPGameObject("parent");
    auto* child = new CPGameObject("lamp");
    parent->AddChild(child);
    parent->SetPositionRecursive(Vec3(5, 0, 0));
    child->SetPositionRecursive(Vec3(1, 2, 3));
    parent->UpdateMatrices();
    CPLight light;
    light.SetOwner(child);
    const Platform::GfxLight& record = light.GetLight();
    EXPECT_EQ(record.position, Vec3(6, 2, 3));
    EXPECT_EQ(static_cast<int>(record.type), 0) << "zero until the loader sets it";
    DeleteTree(parent);
}

} // namespace

namespace {

// The world's step counter, set by hand and put back afterwards.
class WorldStep {
public:
    WorldStep() : m_saved(g_FrameCount) {}
    ~WorldStep() { g_FrameCount = m_saved; }

private:
    int m_saved;
};

std::vector<SPVertex> Ribbon(float x, float u)
{
    std::vector<SPVertex> v = {At(x, 0, 0), At(x + 1, 0, 0), At(x + 1, 1, 0)};
    for (SPVertex& vertex : v)
        vertex.u = u;
    return v;
}

// x + u of each vertex as the picture shows the mesh.
std::vector<float> DrawnX(CPRenderObject& mesh, const SPPicture& picture)
{
    std::vector<SPVertex> out(static_cast<size_t>(mesh.GetVertexCount()));
    std::vector<uint16_t> idx(static_cast<size_t>(mesh.GetIndexCount()));
    mesh.Fill(out.data(), idx.data(), 0, picture);
    std::vector<float> x;
    for (const SPVertex& v : out)
        x.push_back(v.x + v.u);
    return x;
}

} // namespace

// What a shot writes in world space each step (a beam's ribbon, a bolt's square) is drawn as
// written, never through its owner's matrix nor from the mesh's own buffers; a picture between two
// steps blends the last step's list with the step before's when their counts match, and shows the
// last list otherwise: a list of another count, one the step before did not write, one whose owner
// jumped before or after it was written. A list that rides on a carrier (the shadow decal on its
// car, a newborn tracer on the car that fired it) blends as its carrier does.
TEST_F(RenderableTest, WorldSpaceListsBlendBetweenTheirLastTwoSteps)
{
    WorldStep saved;
    struct Case {
        const char* what;
        int writtenBefore;  // the step that wrote the list before; 0 for none
        std::vector<SPVertex> before;
        int jump;           // 0: none, 1: the owner jumped before the list was written, 2: after
        float expected;     // x + u of the first vertex at blend 0.25
    } cases[] = {
        {"the step before", 9, Ribbon(0, 0), 0, 2.5f},
        {"another count", 9, {At(0, 0, 0)}, 0, 10.0f},
        {"two steps before", 8, Ribbon(0, 0), 0, 10.0f},
        {"the owner jumped first", 9, Ribbon(0, 0), 1, 10.0f},
        {"the owner jumped after", 9, Ribbon(0, 0), 2, 10.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_FrameCount = 1;
        CPGameObject owner("shot");
        owner.UpdateMatrices();
        CPRenderObject mesh(&owner);
        owner.SetVisual(CPSmartPointer<IPMMObject>(&mesh));
        owner.SetVisualType(CPGameObject::kVisualMesh);
        mesh.SetFlag(true);
        g_FrameCount = c.writtenBefore;
        mesh.SetWorldGeometry(c.before, {0, 1, 2});
        g_FrameCount = 10;
        // The owner's own matrix is nowhere in what is drawn.
        owner.SetPositionRecursive(Vec3(500, 0, 0));
        owner.UpdateMatrices();
        if (c.jump == 1)
            owner.Jump();
        mesh.SetWorldGeometry(Ribbon(10, 0), {0, 1, 2});
        if (c.jump == 2)
            owner.Jump();
        EXPECT_FALSE(mesh.GetFlag()) << "never drawn from the mesh's own buffers";
        EXPECT_FLOAT_EQ(DrawnX(mesh, SPPicture{10, 0.25f}).front(), c.expected);
        EXPECT_FLOAT_EQ(DrawnX(mesh, SPPicture{10, 1.0f}).front(), 10.0f);
        owner.SetVisual(nullptr);
    }

    // The rider: the texture slid over the same ground between the carrier's two placements.
    for (const bool landed : {false, true}) {
        SCOPED_TRACE(landed ? "the carrier landed" : "the carrier moved");
        g_FrameCount = 20;
        SPStepPlacement<Mat4> carrier(MatIdentity());
        carrier.Place(MatTranslation(0, 0, 0));
        g_FrameCount = 21;
        carrier.Place(MatTranslation(4, 0, 0));
        if (landed)
            carrier.Land();
        CPRenderObject mesh(nullptr);
        mesh.SetWorldGeometry(SPStepPlacement<std::vector<SPVertex>>::Riding(carrier, Ribbon(10, 0), Ribbon(10, 4)),
                              {0, 1, 2});
        EXPECT_FLOAT_EQ(DrawnX(mesh, SPPicture{21, 0.25f}).front(), landed ? 14.0f : 11.0f);
        EXPECT_FLOAT_EQ(DrawnX(mesh, SPPicture{21, 1.0f}).front(), 14.0f);
    }

    // A list written in the step a moving carrier let its owner go (a tracer of the car's gun)
    // rides on the carrier in that step's pictures, from where the carrier before the step held it.
    {
        SCOPED_TRACE("its owner let go of by a moving carrier");
        CPGameObject car("car");
        g_FrameCount = 30;
        car.UpdateMatrices();
        g_FrameCount = 31;
        car.SetPositionRecursive(Vec3(4, 0, 0));
        car.UpdateMatrices();
        CPGameObject owner("shot");
        owner.UpdateMatrices();
        CPRenderObject mesh(&owner);
        mesh.SetWorldGeometry(Ribbon(10, 0), {0, 1, 2});
        owner.RideOn(car);
        EXPECT_FLOAT_EQ(DrawnX(mesh, SPPicture{31, 0.25f}).front(), 7.0f);
        EXPECT_FLOAT_EQ(DrawnX(mesh, SPPicture{31, 1.0f}).front(), 10.0f);
        EXPECT_FLOAT_EQ(DrawnX(mesh, SPPicture{32, 0.25f}).front(), 10.0f) << "the step after, which wrote nothing";
    }
}
