#include <cmath>
#include <memory>

#include "Fixtures/AddressReuse.h"
#include "PickupLevelFixture.h"
#include "Render/PRenderObject.h"
#include "Weapons/PGaussShot.h"

using namespace WeaponsTest;

namespace {

class Gauss : public PickupLevelFixture {
protected:
    bool StartBeams()
    {
        return StartWith("spark simple x;p;0;0;l;none\n"
                         "gauss1 gauss player;100;25;0.5;beam.tga;beam.fx;3;spark;none\n"
                         "enemy1 gauss enemy;100;25;0.5;beam.tga;beam.fx;3;spark;none\n"
                         "still gauss player;0;25;0.5;beam.tga;beam.fx;3;spark;none\n");
    }
    CPGaussShot* FireBeam(const std::string& name, float damage = -1.0f)
    {
        const Vec3 origin(0.0f, 0.0f, 0.0f);
        const Vec3 direction(1.0f, 0.0f, 0.0f);
        system->CreateShot(name, &origin, &direction, damage, CPSmartPointer<CPGameObject>(), nullptr);
        return dynamic_cast<CPGaussShot*>(system->GetLiveShots().back().Get());
    }
    // Strikes the object at the given distance along the first query that reaches it.
    void PlaceTarget(CPGameObject* object, float at, const Vec3& normal)
    {
        level.onRay = [object, at, normal](SPRayHit& ray, bool) {
            if (ray.origin.x > at || ray.origin.x + ray.distance < at)
                return false;
            ray.distance = at - ray.origin.x;
            ray.hitObject = object;
            ray.hitPlane = Plane{normal.x, normal.y, normal.z, 0.0f};
            return true;
        };
    }
};

TEST_F(Gauss, InitBuildsAWhiteQuadWithTheBeamMaterial)
{
    ASSERT_TRUE(StartBeams());
    auto* beam = dynamic_cast<CPGaussShot*>(Listed("gauss1", 0));
    ASSERT_NE(beam, nullptr);
    ASSERT_NE(beam->GetBeam(), nullptr);
    EXPECT_EQ(beam->GetVisual().Get(), beam->GetBeam());
    EXPECT_EQ(beam->GetBeam()->GetIndices(), (std::vector<uint16_t>{0, 1, 2, 0, 2, 3}));
    const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    ASSERT_EQ(beam->GetBeam()->GetVertices().size(), 4u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(beam->GetBeam()->GetVertices()[i].diffuse, 0xffffffffu);
        EXPECT_FLOAT_EQ(beam->GetBeam()->GetVertices()[i].u, uv[i][0]);
        EXPECT_FLOAT_EQ(beam->GetBeam()->GetVertices()[i].v, uv[i][1]);
    }
    ASSERT_FALSE(level.materialKinds.empty());
    EXPECT_EQ(level.materialKinds[0], 3);
    EXPECT_EQ(level.materialEffects[0], "beam.fx");
    EXPECT_EQ(level.materialTextures[0], std::vector<std::string>{"beam.tga"});
    EXPECT_TRUE(beam->IsPlayerShot());
    EXPECT_FALSE(dynamic_cast<CPGaussShot*>(Listed("enemy1", 0))->IsPlayerShot());

    // A clone draws its own copy of the quad.
    CPGaussShot* shot = FireBeam("gauss1");
    ASSERT_NE(shot->GetBeam(), nullptr);
    EXPECT_NE(shot->GetBeam(), beam->GetBeam());
    EXPECT_EQ(shot->GetVisual().Get(), shot->GetBeam());
    EXPECT_FLOAT_EQ(shot->GetHalfWidth(), 0.5f);
}

TEST_F(Gauss, AClearRunStopsJustPastOneHundredFiftyUnitsAndTheTailCatchesUp)
{
    ASSERT_TRUE(StartBeams());
    CPGaussShot* shot = FireBeam("gauss1");
    for (int frame = 0; frame < 3; ++frame)
        Step(0.5f);
    // Exactly 150 is not past the limit.
    EXPECT_EQ(shot->GetState(), CPGaussShot::kFlying);
    EXPECT_EQ(LiveNames(), std::vector<std::string>{"gauss1"});
    Step(0.5f);
    EXPECT_EQ(shot->GetState(), CPGaussShot::kFading);
    ASSERT_EQ(LiveNames(), (std::vector<std::string>{"gauss1", "spark"}));
    EXPECT_TRUE(NearPoint(Live(1)->GetLaunchPosition(), Vec3(200.0f, 0.0f, 0.0f)));
    EXPECT_TRUE(NearPoint(Live(1)->GetLaunchDirection(), Vec3(0.0f, 0.0f, 1.0f)));
    EXPECT_TRUE(NearPoint(shot->GetTailPoint(), Vec3(10.0f, 0.0f, 0.0f)));

    // The tail now runs 2.5 units a frame over the remaining 190; the head stays.
    Step(0.5f);
    EXPECT_NEAR(shot->GetBeam()->GetWorldVertices()[1].u, 187.5f / 190.0f, 1e-5f);
    EXPECT_TRUE(NearPoint(shot->GetHeadPoint(), Vec3(200.0f, 0.0f, 0.0f)));
    int frames = 1;
    while (shot->GetState() == CPGaussShot::kFading && system->GetLiveShots().at(0).Get() == shot && frames < 200) {
        Step(0.5f);
        ++frames;
    }
    EXPECT_EQ(frames, 76);
    EXPECT_EQ(LiveNames(), std::vector<std::string>{"spark"});
    EXPECT_FLOAT_EQ(shot->GetTailDistance(), shot->GetHeadDistance());
    EXPECT_NEAR(shot->GetBeam()->GetWorldVertices()[1].u, 0.0f, 1e-5f);
}

TEST_F(Gauss, RibbonFacesTheCameraInWorldSpace)
{
    ASSERT_TRUE(StartBeams());
    CPGaussShot* shot = FireBeam("gauss1");
    Step(0.1f);
    // Beam along +x, eye above: the ribbon lies flat, its positive side towards -y.
    const std::vector<SPVertex>& v = shot->GetBeam()->GetWorldVertices();
    const Vec3 expected[4] = {Vec3(0.5f, -0.5f, 0.0f), Vec3(10.0f, -0.5f, 0.0f), Vec3(10.0f, 0.5f, 0.0f),
                              Vec3(0.5f, 0.5f, 0.0f)};
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(NearPoint(Vec3(v[i].x, v[i].y, v[i].z), expected[i])) << i;
    EXPECT_FLOAT_EQ(v[1].u, 1.0f);
    EXPECT_FALSE(shot->AreMatricesValid());
}

TEST_F(Gauss, StrikesDamageRunOnThroughAndSpawnImpactsAtTheFace)
{
    ASSERT_TRUE(StartBeams());
    RecordingCreature enemy;
    CPGameObject target("target");
    target.SetEnemy(&enemy);
    PlaceTarget(&target, 20.0f, Vec3(1.0f, 1.0f, 1.0f));
    CPGaussShot* shot = FireBeam("gauss1");
    Step(0.5f);
    ASSERT_EQ(enemy.hits.size(), 1u);
    EXPECT_FLOAT_EQ(enemy.hits[0].amount, 25.0f);
    EXPECT_TRUE(NearPoint(enemy.hits[0].point, Vec3(20.0f, 0.0f, 0.0f)));
    // The push is the face normal laid flat; the impact keeps the whole normal.
    EXPECT_TRUE(NearPoint(enemy.hits[0].direction, Vec3(0.70710678f, 0.70710678f, 0.0f)));
    ASSERT_EQ(LiveNames(), (std::vector<std::string>{"gauss1", "spark"}));
    EXPECT_TRUE(NearPoint(Live(1)->GetLaunchPosition(), Vec3(20.01f, 0.0f, 0.0f)));
    EXPECT_TRUE(NearPoint(Live(1)->GetLaunchDirection(), Vec3(1.0f, 1.0f, 1.0f)));
    EXPECT_FLOAT_EQ(shot->GetHeadDistance(), 20.0f);
    EXPECT_EQ(shot->GetState(), CPGaussShot::kFlying);

    // The next query starts behind the face and is not struck again.
    Step(0.5f);
    ASSERT_GE(level.rays.size(), 2u);
    EXPECT_NEAR(level.rays[1].origin.x, 20.01f, 1e-4f);
    EXPECT_TRUE(level.rays[1].playerShot);
    EXPECT_EQ(enemy.hits.size(), 1u);
    EXPECT_NEAR(shot->GetHeadDistance(), 70.0f, 1e-4f);
}

// A target that moves between frames, its box reaching a unit either way along x from its position:
// the beam strikes the back face (entered from outside) of where it stands now.
struct MoveCase {
    const char* name;
    float move;     // along the beam, each frame after the strike
    float headAt;   // where the head stands a frame after the strike
};

// A car the beam strikes as it drives away from the gun is struck once, as a standing one is: the
// head, left just behind the face it struck, is carried on with the car and runs on through it; a
// car coming towards the gun leaves the head inside it and is not struck again either. The carry
// does not count towards the beam's range.
TEST_F(Gauss, AMovingTargetIsStruckOnceAndTheHeadRunsOnThroughIt)
{
    ASSERT_TRUE(StartBeams());
    const MoveCase cases[] = {{"driving away", 1.5f, 19.01f + 1.5f + 50.0f}, {"coming on", -1.5f, 19.01f + 50.0f}};
    for (const MoveCase& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingCreature enemy;
        CPGameObject target("target");
        target.SetEnemy(&enemy);
        target.SetPositionRecursive(Vec3(20.0f, 0.0f, 0.0f));
        level.onRay = [&target](SPRayHit& ray, bool) {
            const float back = target.GetPosition().x - 1.0f;
            if (ray.origin.x >= back || ray.origin.x + ray.distance < back)
                return false;
            ray.distance = back - ray.origin.x;
            ray.hitObject = &target;
            ray.hitPlane = Plane{-1.0f, 0.0f, 0.0f, back};
            return true;
        };
        CPGaussShot* shot = FireBeam("gauss1");
        Step(0.5f);
        ASSERT_EQ(enemy.hits.size(), 1u);
        EXPECT_TRUE(NearPoint(shot->GetHeadPoint(), Vec3(19.01f, 0.0f, 0.0f)));
        for (int frame = 0; frame < 3; ++frame) {
            target.SetPositionRecursive(target.GetPosition() + Vec3(c.move, 0.0f, 0.0f));
            Step(0.5f);
            if (frame == 0) {
                EXPECT_NEAR(shot->GetHeadPoint().x, c.headAt, 1e-3f);
                EXPECT_NEAR(shot->GetHeadDistance(), 19.0f + 50.0f, 1e-3f);
            }
        }
        EXPECT_EQ(enemy.hits.size(), 1u);
        level.onRay = nullptr;
        system->Clear();
    }
}

// A beam grazing the roof of a car that sinks on its springs: the roof, moved across the beam since
// the last frame, has left the head just above it, and each frame's first query meets the face the
// head went in through again a little way on. The car is struck once, and the head runs on
// through it at its full speed.
TEST_F(Gauss, ABoxMetAgainAfterMovingAcrossTheBeamIsNotStruckAgain)
{
    ASSERT_TRUE(StartBeams());
    RecordingCreature enemy;
    CPGameObject roof("roof");
    roof.SetEnemy(&enemy);
    float face = 20.0f;
    bool moved = true;
    level.onRay = [&](SPRayHit& ray, bool) {
        if (!moved || ray.origin.x > face || ray.origin.x + ray.distance < face)
            return false;
        moved = false;
        ray.distance = face - ray.origin.x;
        ray.hitObject = &roof;
        ray.hitPlane = Plane{-0.01f, 0.0f, 1.0f, 0.0f};
        return true;
    };
    CPGaussShot* shot = FireBeam("gauss1");
    Step(0.5f);
    ASSERT_EQ(enemy.hits.size(), 1u);
    for (int frame = 0; frame < 2; ++frame) {
        face = shot->GetHeadPoint().x + 0.03f;
        moved = true;
        Step(0.5f);
    }
    EXPECT_EQ(enemy.hits.size(), 1u);
    EXPECT_NEAR(shot->GetHeadDistance(), 20.0f + 2 * 50.0f, 1e-3f);
    EXPECT_EQ(shot->GetState(), CPGaussShot::kFlying);
}

// A box the beam struck is gone, and another object made at its address stands where the head
// goes on: the new object is struck as any the beam has not struck before, not passed through as
// the one it struck.
TEST_F(Gauss, AnObjectMadeWhereAStruckOneWasIsStruckToo)
{
    ASSERT_TRUE(StartBeams());
    RecordingCreature first;
    RecordingCreature second;
    SameAddress<CPGameObject> place;
    CPGameObject* box = place.Make("box");
    box->SetEnemy(&first);
    float face = 20.0f;
    level.onRay = [&](SPRayHit& ray, bool) {
        if (ray.origin.x > face || ray.origin.x + ray.distance < face)
            return false;
        ray.distance = face - ray.origin.x;
        ray.hitObject = box;
        ray.hitPlane = Plane{-1.0f, 0.0f, 0.0f, face};
        return true;
    };
    CPGaussShot* shot = FireBeam("gauss1");
    Step(0.5f);
    ASSERT_EQ(first.hits.size(), 1u);

    CPGameObject* other = place.Make("other");
    ASSERT_EQ(other, box) << "made at the struck box's address";
    other->SetEnemy(&second);
    face = shot->GetHeadPoint().x + 10.0f;
    Step(0.5f);
    EXPECT_EQ(second.hits.size(), 1u) << "the new object is struck";
    EXPECT_NEAR(shot->GetHeadPoint().x, face + 0.01f, 1e-3f) << "the head stops behind its face";
    level.onRay = nullptr;
    system->Clear();
}

struct OverrideCase {
    float first;
    float second;
    float dealt;
};

TEST_F(Gauss, DamageOverridesStayWithAPooledBeam)
{
    ASSERT_TRUE(StartBeams());
    RecordingCreature enemy;
    CPGameObject target("target");
    target.SetEnemy(&enemy);
    PlaceTarget(&target, 20.0f, Vec3(-1.0f, 0.0f, 0.0f));
    const OverrideCase cases[] = {{-1.0f, -1.0f, 25.0f}, {0.0f, -1.0f, 0.0f}, {30.0f, -1.0f, 30.0f}, {30.0f, 5.0f, 5.0f}};
    for (const OverrideCase& c : cases) {
        SCOPED_TRACE(c.first);
        enemy.hits.clear();
        system->Clear();
        CPGaussShot* shot = FireBeam("gauss1", c.first);
        // Launched again as the pool does, without going back through the prototype.
        shot->Launch(Vec3(0.0f, 0.0f, 0.0f), Vec3(1.0f, 0.0f, 0.0f), c.second, CPSmartPointer<CPGameObject>(), nullptr);
        Step(0.5f);
        ASSERT_EQ(enemy.hits.size(), 1u);
        EXPECT_FLOAT_EQ(enemy.hits[0].amount, c.dealt);
        // Even a harmless beam leaves its impact.
        EXPECT_EQ(LiveNames(), (std::vector<std::string>{"gauss1", "spark"}));
    }
}

TEST_F(Gauss, EnemyBeamsAskForTheRayThatMeetsThePlayerAndAStillBeamLivesOn)
{
    ASSERT_TRUE(StartBeams());
    FireBeam("enemy1");
    Step(0.1f);
    ASSERT_EQ(level.rays.size(), 1u);
    EXPECT_FALSE(level.rays[0].playerShot);
    EXPECT_FLOAT_EQ(level.rays[0].length, 10.0f);

    system->Clear();
    CPGaussShot* still = FireBeam("still");
    for (int i = 0; i < 10; ++i)
        Step(1.0f);
    EXPECT_EQ(LiveNames(), std::vector<std::string>{"still"});
    EXPECT_EQ(still->GetState(), CPGaussShot::kFlying);
    EXPECT_FLOAT_EQ(still->GetHeadDistance(), 0.0f);
}

} // namespace
