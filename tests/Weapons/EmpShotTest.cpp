/*
 * Tests the emp shot kind against a recording level. Its blast damages and pushes each object that
 * the level's sphere query returns, it lights the scene each frame until its lifetime runs out,
 * and its clones copy the prototype's parameters. Each test loads config text through StartWith,
 * fires by name and steps frames. The level fake records sphere queries, lights and loaded models
 * for the assertions.
 */
#include <memory>

#include "PickupLevelFixture.h"
#include "Weapons/PEmpShot.h"

using namespace WeaponsTest;

namespace {

class Emp : public PickupLevelFixture {};

// One object placed near the blast, with the damage amount and horizontal push its enemy must
// receive.
struct BlastCase {
    const char* name;
    Vec3 objectAt;
    float amount;
    Vec3 push;
};

TEST_F(Emp, BlastDamagesByDistanceAndPushesHorizontallyTowardsTheCentre)
{
    ASSERT_TRUE(StartWith("emp1 emp blast;2;1,0.5,0;10;1;none\n"));
    const Vec3 centre(100.0f, 100.0f, 0.0f);
    // Damage is 2 x (10 − distance), floored at 0. Three units east gives 14. Above and north lies
    // 5 away (3 across, 4 up) and gets 10. Twelve units west gets 0.
    const BlastCase cases[] = {
        {"at the centre", centre, 20.0f, Vec3(0.0f, 0.0f, 0.0f)},
        {"three units east", Vec3(103.0f, 100.0f, 0.0f), 14.0f, Vec3(-1.0f, 0.0f, 0.0f)},
        // Height counts in the distance but not in the push.
        {"above and north", Vec3(100.0f, 103.0f, 4.0f), 10.0f, Vec3(0.0f, -1.0f, 0.0f)},
        // Returned by the query for its bounds alone: damaged by nothing, still told.
        {"outside the radius", Vec3(88.0f, 100.0f, 0.0f), 0.0f, Vec3(1.0f, 0.0f, 0.0f)},
    };
    // The test owns these objects so the raw pointers handed to the level stay valid while the
    // blast runs.
    std::vector<std::unique_ptr<CPGameObject>> objects;
    std::vector<std::unique_ptr<RecordingCreature>> enemies;
    for (const BlastCase& c : cases) {
        objects.push_back(std::make_unique<CPGameObject>(c.name));
        enemies.push_back(std::make_unique<RecordingCreature>());
        objects.back()->SetPositionRecursive(c.objectAt);
        objects.back()->SetEnemy(enemies.back().get());
        level.inSphere.push_back(objects.back().get());
    }
    Fire("emp1", centre, Vec3(0.0f, 0.0f, 4.0f));
    ASSERT_EQ(level.sphereQueries.size(), 1u);
    // The blast asks for a single sphere whose radius is the configured 10.
    EXPECT_FLOAT_EQ(level.sphereQueries[0], 10.0f);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        ASSERT_EQ(enemies[i]->hits.size(), 1u);
        EXPECT_NEAR(enemies[i]->hits[0].amount, cases[i].amount, 1e-4f);
        EXPECT_TRUE(NearPoint(enemies[i]->hits[0].direction, cases[i].push));
        EXPECT_TRUE(NearPoint(enemies[i]->hits[0].point, cases[i].objectAt));
    }
    // Emptied before the owned objects are destroyed, so the level keeps no dangling pointers.
    level.inSphere.clear();
}

TEST_F(Emp, LightsTheSceneHalfTheDirectionAheadForItsLifetime)
{
    ASSERT_TRUE(StartWith("emp1 emp blast;2;1,0.5,0;10;1;none\nemp0 emp blast;2;1,1,1;10;0;none\n"));
    // Fired from (1,2,3) with direction (0,2,0), the light must sit at (1,3,3), half the direction
    // ahead.
    Fire("emp1", Vec3(1.0f, 2.0f, 3.0f), Vec3(0.0f, 2.0f, 0.0f));
    auto* emp = dynamic_cast<CPEmpShot*>(Live(0));
    ASSERT_NE(emp, nullptr);
    EXPECT_FALSE(emp->IsStatic());

    Step(0.5f);
    ASSERT_EQ(level.lights.size(), 1u);
    const Platform::GfxLight& light = level.lights[0];
    EXPECT_EQ(light.type, Platform::GfxLightType::Point);
    // The configured colour (1,0.5,0) comes back scaled by 20.
    EXPECT_EQ(light.diffuse, (Platform::GfxColor{20.0f, 10.0f, 0.0f, 1.0f}));
    EXPECT_EQ(light.specular, light.diffuse);
    EXPECT_EQ(light.ambient, (Platform::GfxColor{0.0f, 0.0f, 0.0f, 0.0f}));
    EXPECT_FLOAT_EQ(light.attenuation0, 0.0f);
    EXPECT_FLOAT_EQ(light.attenuation1, 0.5f);
    EXPECT_FLOAT_EQ(light.attenuation2, 0.0f);
    EXPECT_FLOAT_EQ(light.range, 300.0f);
    EXPECT_TRUE(NearPoint(light.position, Vec3(1.0f, 3.0f, 3.0f)));

    // A full light list leaves it dark for the frame and nothing else.
    level.lightListFull = true;
    Step(0.5f);
    EXPECT_EQ(level.lights.size(), 1u);
    EXPECT_EQ(system->GetLiveShots().size(), 1u);  // exactly at its lifetime it still lives
    level.lightListFull = false;
    // A step past the lifetime of 1 still adds that frame's light before the shot is dropped.
    Step(0.01f);
    EXPECT_EQ(level.lights.size(), 2u);
    EXPECT_TRUE(system->GetLiveShots().empty());

    // A lifetime of 0: lit once, finished at the first update.
    Fire("emp0", Vec3(1.0f, 2.0f, 3.0f), Vec3(0.0f, 0.0f, 0.0f));
    Step(0.01f);
    ASSERT_EQ(level.lights.size(), 3u);
    EXPECT_TRUE(NearPoint(level.lights[2].position, Vec3(1.0f, 2.0f, 3.0f)));
    EXPECT_TRUE(system->GetLiveShots().empty());
}

TEST_F(Emp, ClonesCarryTheModelAndTheParameters)
{
    ASSERT_TRUE(StartWith("emp1 emp blast;2;1,0.5,0;10;1;none\n"));
    auto* prototype = dynamic_cast<CPEmpShot*>(Listed("emp1", 0));
    ASSERT_NE(prototype, nullptr);
    ASSERT_EQ(level.loaded.size(), 1u);
    EXPECT_EQ(level.loaded[0], "blast.rdf");
    EXPECT_EQ(level.layers[0], 20);
    Fire("emp1", Vec3(5.0f, 5.0f, 5.0f));
    auto* shot = dynamic_cast<CPEmpShot*>(Live(0));
    ASSERT_NE(shot, nullptr);
    // The factor 2, radius 10 and lifetime 1 are the second, fourth and fifth fields of the line.
    EXPECT_FLOAT_EQ(shot->GetDamageFactor(), 2.0f);
    EXPECT_FLOAT_EQ(shot->GetRadius(), 10.0f);
    EXPECT_FLOAT_EQ(shot->GetLifetime(), 1.0f);
    EXPECT_EQ(shot->GetLight().diffuse, prototype->GetLight().diffuse);
    EXPECT_TRUE(NearPoint(shot->GetPosition(), Vec3(5.0f, 5.0f, 5.0f)));
}

} // namespace
