/*
 * Checks the plasma charge (CPPlasmaShot) and bolt (CPSPlasmaShot) over FakeLevelFixture. kTargets
 * adds plain "bolt" and "hit" prototypes, so what a charge fires and where a bolt impacts show up
 * as live shots whose launch can be read. Charge tests cover an owner that is missing or
 * destroyed, zero charge time, how the sprites contract and fade in, and firing along the owner's
 * heading at completion. Bolt tests cover range, damage sent to the hit object's script, impulses
 * on rigid bodies, the impact direction, the camera-facing square and a light node per shot.
 */
#include <cmath>

#include "LevelFake.h"
#include "Render/PRenderObject.h"
#include "Weapons/PPlasmaShot.h"

using namespace WeaponsTest;

namespace {

// Same strict per-axis check as NearPoint, with a looser 1e-3 default.
bool Near(const Vec3& a, const Vec3& b, float tolerance = 1e-3f)
{
    return std::fabs(a.x - b.x) < tolerance && std::fabs(a.y - b.y) < tolerance && std::fabs(a.z - b.z) < tolerance;
}

// The follow-up and impact prototypes are plain models, so their launch can be read.
const char* kTargets = "bolt simple m;p;0;0;x;none\nhit simple m;p;0;0;x;none\n";

std::string Charge(float chargeTime)
{
    // std::to_string writes six decimals, so Charge(1.0f) puts "1.000000" into the line; the rest
    // of the line is fixed.
    return "charge plazma " + std::to_string(chargeTime) + ";2;4;5;plasma.tga;fx.fx;0.5;2;2;0.1;bolt;none\n";
}

const char* kBolt = "s s_plazma player;100;12;0.5;bolt.tga;fx.fx;7;1;0.5;0.25;20;0.1;hit;none\n";

class Plasma : public FakeLevelFixture {
protected:
    CPShot* Launched(const std::string& name) const
    {
        // First live shot with that prototype name, or null; pooled prototypes are not in the live
        // list.
        for (const auto& shot : system->GetLiveShots())
            if (shot->GetPrototypeName() == name)
                return shot.Get();
        return nullptr;
    }
};

TEST_F(Plasma, ChargeWithoutOwnerEndsWithoutFiring)
{
    ASSERT_TRUE(StartWith(std::string(kTargets) + Charge(1.0f)));
    Fire("charge");
    // With no owner the charge ends at its first update, leaving nothing live; the prototype list
    // still has its two entries.
    system->Update();
    EXPECT_EQ(LiveCount(), 0u);
    EXPECT_EQ(system->GetPrototypeList("charge").size(), 2u);
}

// A charge whose owner is destroyed before it completes (its level stopped, the car freed) ends
// at its next update without firing, in the live list or relaunched from its pool: it never
// reads the freed owner.
TEST_F(Plasma, ChargeWhoseOwnerIsGoneEndsWithoutFiring)
{
    ASSERT_TRUE(StartWith(std::string(kTargets) + Charge(1.0f)));
    // Allocated with new so it can be deleted mid-test.
    auto* owner = new CPGameObject("car");
    owner->UpdateMatrices();
    Fire("charge", Vec3(0.0f, 1.0f, 0.0f), Vec3(0.0f, 1.0f, 0.0f), -1.0f, owner);
    system->Update();
    ASSERT_EQ(LiveCount(), 1u);
    delete owner;
    // The delete list is flushed before the next update, so that update runs after the owner is
    // fully gone.
    IPMMObject::FlushDeleteList();
    system->Update();
    EXPECT_EQ(LiveCount(), 0u);
    EXPECT_EQ(Launched("bolt"), nullptr);
}

TEST_F(Plasma, ChargeOfZeroTimeFiresAtItsFirstUpdate)
{
    ASSERT_TRUE(StartWith(std::string(kTargets) + Charge(0.0f)));
    // Owned by the level and not added to objects, so sphere queries never return it.
    CPGameObject* owner = level.Object("car", Vec3(0.0f, 0.0f, 0.0f), false);
    owner->UpdateMatrices();
    Fire("charge", Vec3(0.0f, 1.0f, 0.0f), Vec3(0.0f, 1.0f, 0.0f), -1.0f, owner);
    system->Update();
    ASSERT_NE(Launched("bolt"), nullptr);
    EXPECT_EQ(Launched("charge"), nullptr);
    EXPECT_TRUE(Near(Launched("bolt")->GetLaunchPosition(), Vec3(0.0f, 1.0f, 0.0f)));
}

TEST_F(Plasma, ChargeContractsFadesInAndFiresAlongTheOwnersCurrentHeading)
{
    ASSERT_TRUE(StartWith(std::string(kTargets) + Charge(1.0f)));
    // 0.5 s frames with a 1 s charge: the first update sees elapsed 0, the second 0.5, and the
    // third completes the charge and fires.
    g_DeltaTime = 0.5f;
    CPGameObject* owner = level.Object("car", Vec3(10.0f, 0.0f, 0.0f), false);
    owner->UpdateMatrices();
    level.rands = {1000, 2000, 3000, 4000, 5000, 6000};
    Fire("charge", Vec3(0.0f, 2.0f, 1.0f), Vec3(0.0f, 1.0f, 0.0f), -1.0f, owner);
    auto* charge = dynamic_cast<CPPlasmaShot*>(Live(0));
    ASSERT_EQ(charge->GetSprites().size(), 4u);

    // Elapsed 0: full radius, invisible; elapsed 0.5: half radius, half opaque.
    const float radii[] = {2.0f, 1.0f};
    const uint32_t alphas[] = {0u, 128u};
    for (int i = 0; i < 2; ++i) {
        system->Update();
        for (size_t s = 0; s < 4; ++s) {
            // Sprite positions are local to the charge, so their length is the distance from its
            // centre.
            EXPECT_NEAR(Vec3Length(charge->GetChildren()[s]->GetPosition()), radii[i], 1e-4f);
            // The top byte of the colour is the alpha.
            EXPECT_EQ(charge->GetSprites()[s]->GetColor() >> 24, alphas[i]);
        }
    }
    // The vehicle turns a quarter to the left and moves on before the charge completes.
    owner->SetRotationRecursive(QuatRotationAxis(Vec3(0.0f, 0.0f, 1.0f), 3.14159265f / 2.0f));
    owner->SetPositionRecursive(Vec3(20.0f, 5.0f, 0.0f));
    owner->UpdateMatrices();
    system->Update();
    CPShot* bolt = Launched("bolt");
    ASSERT_NE(bolt, nullptr);
    EXPECT_EQ(Launched("charge"), nullptr);
    EXPECT_TRUE(Near(bolt->GetLaunchPosition(), Vec3TransformCoord(Vec3(0.0f, 2.0f, 1.0f), owner->GetWorldMatrix())));
    EXPECT_TRUE(Near(bolt->GetLaunchDirection(), Vec3TransformNormal(Vec3(0.0f, 1.0f, 0.0f), owner->GetWorldMatrix())));
    EXPECT_FALSE(Near(bolt->GetLaunchDirection(), Vec3(0.0f, 1.0f, 0.0f)));
}

TEST_F(Plasma, BoltThatHitsNothingEndsOnceItHasFlownPastItsRange)
{
    ASSERT_TRUE(StartWith(std::string(kTargets) + kBolt));
    Fire("s", Vec3(0.0f, 0.0f, 0.0f), Vec3(1.0f, 0.0f, 0.0f));
    int alive = 0;
    // The cap of 100 updates stops the loop if no impact ever appears; alive counts updates after
    // which the bolt is still live.
    while (!Launched("hit") && alive < 100) {
        system->Update();
        alive += Launched("s") ? 1 : 0;
    }
    // Ten units a frame: at 150 it flies on, at 160 it ends.
    EXPECT_EQ(alive, 15);
    ASSERT_NE(Launched("hit"), nullptr);
    EXPECT_TRUE(Near(Launched("hit")->GetLaunchPosition(), Vec3(160.0f, 0.0f, 0.0f)));
    // With nothing hit, the impact launches at the end point and points along +z.
    EXPECT_TRUE(Near(Launched("hit")->GetLaunchDirection(), Vec3(0.0f, 0.0f, 1.0f)));
}

TEST_F(Plasma, BoltDamagesWhatItHitsPushesRigidBodiesAndImpactsAlongTheFace)
{
    for (bool rigid : {false, true}) {
        SCOPED_TRACE(rigid);
        // A new system is made and bound on each pass, so no shot or prototype carries over. The
        // level persists, which is why impulses are cleared here and nextHit is reset at the end.
        system = std::make_unique<CPWeaponsSystem>();
        UseServices(*system, level);
        ASSERT_TRUE(StartWith(std::string(kTargets) + kBolt));
        CPGameObject* wall = level.Object("wall", Vec3(0.0f, 0.0f, 0.0f), rigid);
        FakeScript script;
        wall->SetScript(&script);
        level.impulses.clear();
        // A hit at distance 4 with normal (-2, 0, 2): the impact launches at (4, 0, 0) along
        // (-√0.5, 0, √0.5), so the bolt normalises the normal that FakeLevel passes through as is.
        level.nextHit = {wall, 4.0f, Vec3(-2.0f, 0.0f, 2.0f)};
        Fire("s", Vec3(0.0f, 0.0f, 0.0f), Vec3(1.0f, 0.0f, 0.0f));
        system->Update();
        EXPECT_EQ(Launched("s"), nullptr);
        ASSERT_EQ(script.commands.size(), 1u);
        // The damage reaches the wall's script as one command, with two decimals.
        EXPECT_EQ(script.commands[0], "damage(12.00)");
        ASSERT_NE(Launched("hit"), nullptr);
        EXPECT_TRUE(Near(Launched("hit")->GetLaunchPosition(), Vec3(4.0f, 0.0f, 0.0f)));
        EXPECT_TRUE(Near(Launched("hit")->GetLaunchDirection(), Vec3(-std::sqrt(0.5f), 0.0f, std::sqrt(0.5f))));
        // Only the rigid wall is pushed: 50 along +x at the hit point.
        ASSERT_EQ(level.impulses.size(), rigid ? 1u : 0u);
        if (rigid) {
            EXPECT_TRUE(Near(level.impulses[0].point, Vec3(4.0f, 0.0f, 0.0f)));
            EXPECT_TRUE(Near(level.impulses[0].impulse, Vec3(50.0f, 0.0f, 0.0f)));
        }
        // Detached before the local script goes out of scope, since the wall lives on in the
        // level.
        wall->SetScript(nullptr);
        level.nextHit = {};
    }
}

TEST_F(Plasma, BoltSquareFacesTheCameraAndItsLightFollowsIt)
{
    ASSERT_TRUE(StartWith(std::string(kTargets) + kBolt));
    level.hasCamera = true;
    // The camera is straight above, at z 10.
    level.cameraEye = Vec3(0.0f, 0.0f, 10.0f);
    Fire("s", Vec3(0.0f, 0.0f, 0.0f), Vec3(1.0f, 0.0f, 0.0f));
    system->Update();
    auto* bolt = dynamic_cast<CPSPlasmaShot*>(Live(0));
    // At (10, 0, 0) heading +x; seen from above, the square spans y.
    const Vec3 expected[4] = {Vec3(9.5f, -0.5f, 0.0f), Vec3(10.5f, -0.5f, 0.0f), Vec3(10.5f, 0.5f, 0.0f),
                              Vec3(9.5f, 0.5f, 0.0f)};
    const std::vector<SPVertex>& drawn = bolt->GetRenderObject()->GetWorldVertices();
    ASSERT_EQ(drawn.size(), 4u);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_TRUE(Near(Vec3(drawn[i].x, drawn[i].y, drawn[i].z), expected[i])) << i;
    // The four corners are drawn as two triangles, 0-1-2 and 0-2-3.
    EXPECT_EQ(bolt->GetRenderObject()->GetIndices(), (std::vector<uint16_t>{0, 1, 2, 0, 2, 3}));
    ASSERT_NE(bolt->GetLightNode(), nullptr);
    // Each launched copy has its own light node, apart from the prototype's.
    EXPECT_NE(bolt->GetLightNode(), dynamic_cast<CPSPlasmaShot*>(system->GetPrototypeList("s")[0].Get())->GetLightNode());
    const Mat4& light = bolt->GetLightNode()->GetWorldMatrix();
    // Row 3 of the world matrix holds the translation: the light sits at the bolt's (10, 0, 0).
    EXPECT_TRUE(Near(Vec3(light.m[3][0], light.m[3][1], light.m[3][2]), Vec3(10.0f, 0.0f, 0.0f)));
}

} // namespace
