/*
 * Checks CPLightningStrike by driving strikes directly through UpdateTrasser over
 * ShotKindsFixture. The weapons data holds only a sparks prototype, and every strike starts at
 * kStart aiming along +y. The tests cover four things: pointers that are not live strikes finish
 * at once; a bolt grows one unit a frame for twenty frames and then finishes without drawing; a
 * car in the way returns kHitCar and launches sparks from the head; and each strike plays its own
 * 3D sound. TearDown releases every strike and flushes deletions, so no strike carries into the
 * next test.
 */
#include "Render/PRenderObject.h"
#include "ShotKindsFixture.h"
#include "Weapons/PLightningStrike.h"

using namespace WeaponsTest;

namespace {

class LightningStrikeTest : public ShotKindsFixture {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(StartWith("sparks simple spark.rdf;x;0;0;n;none\n"));
        g_DeltaTime = 0.1f;  // one unit a frame
    }
    void TearDown() override
    {
        // Strikes are counted in a static registry, so releasing them here makes GetStrikeCount
        // start from 0 in every test.
        CPLightningStrike::ReleaseStrikes();
        IPMMObject::FlushDeleteList();
    }

    CPLightningStrike* Start() { return CPLightningStrike::StartLighting("bolt", kStart, Vec3(0.0f, 1.0f, 0.0f)); }
    // Takes void* so tests can pass null or pointers that are not strikes.
    static int32_t Step(void* strike, CPSmartPointer<CPGameObject>& hit)
    {
        return CPLightningStrike::UpdateTrasser(strike, hit);
    }

    const Vec3 kStart = {5.0f, 0.0f, 2.0f};
};

TEST_F(LightningStrikeTest, MissingOrUnknownStrikeFinishes)
{
    CPSmartPointer<CPGameObject> hit;
    CPGameObject stranger("stranger");
    // Null and a plain game object both finish. So does a strike after ReleaseStrikes: its pointer
    // is only handed back to check that it is no longer recognised, and hit stays unset.
    EXPECT_EQ(Step(nullptr, hit), CPLightningStrike::kFinished);
    EXPECT_EQ(Step(&stranger, hit), CPLightningStrike::kFinished);
    CPLightningStrike* strike = Start();
    CPLightningStrike::ReleaseStrikes();
    EXPECT_EQ(CPLightningStrike::GetStrikeCount(), 0u);
    EXPECT_EQ(Step(strike, hit), CPLightningStrike::kFinished);
    EXPECT_FALSE(hit.IsValid());
}

TEST_F(LightningStrikeTest, BoltFliesTwentyUnitsFromFixedStartThenFinishesUndrawn)
{
    CPLightningStrike* strike = Start();
    CPSmartPointer<CPGameObject> hit;
    // With 0.1 s frames at one unit a frame, frame n puts the head at y = n while the tail stays
    // at y 0, so frame 20 reaches 20 units.
    for (int frame = 1; frame <= 20; ++frame) {
        ASSERT_EQ(Step(strike, hit), CPLightningStrike::kFlying) << frame;
        const std::vector<SPVertex>& v = strike->GetRenderObject()->GetWorldVertices();
        EXPECT_NEAR(v[0].y, 0.0f, 1e-4f);
        EXPECT_NEAR(v[1].y, static_cast<float>(frame), 1e-3f);
    }
    // Each flying frame draws once and makes one car test; no casts are made.
    EXPECT_EQ(level.drawn.size(), 20u);
    EXPECT_EQ(level.carTests.size(), 20u);
    EXPECT_TRUE(level.casts.empty());
    // After the twentieth frame it keeps finishing, and neither draws nor tests again.
    EXPECT_EQ(Step(strike, hit), CPLightningStrike::kFinished);
    EXPECT_EQ(Step(strike, hit), CPLightningStrike::kFinished);
    EXPECT_EQ(level.drawn.size(), 20u);
    EXPECT_EQ(level.carTests.size(), 20u);
    EXPECT_FALSE(hit.IsValid());
    EXPECT_TRUE(system->GetLiveShots().empty());
}

TEST_F(LightningStrikeTest, CarStopsBoltAndSparksFlyFromHeadAtFrameStart)
{
    CPLightningStrike* strike = Start();
    CPGameObject car("car");
    CPSmartPointer<CPGameObject> hit;
    ASSERT_EQ(Step(strike, hit), CPLightningStrike::kFlying);
    ASSERT_EQ(Step(strike, hit), CPLightningStrike::kFlying);
    // The normal has length 2 and is not normalised; the sparks' launch direction equals it
    // exactly.
    const Vec3 normal(0.0f, -2.0f, 0.0f);
    // After two frames the head is at y 2. The hit at (5, 2.4, 2) lies 0.4 into the third step,
    // yet the sparks launch from (5, 2, 2), the head at the start of that frame.
    level.nextHit = LevelServices::Hit{&car, 0.4f, normal, Vec3(5.0f, 2.4f, 2.0f)};
    // The car is reported again on each call and each call adds one sparks shot, so two calls
    // leave two live shots. No hit frame is drawn: drawn stays at 2.
    for (int call = 0; call < 2; ++call) {
        hit = nullptr;
        ASSERT_EQ(Step(strike, hit), CPLightningStrike::kHitCar);
        EXPECT_EQ(hit.Get(), &car);
    }
    EXPECT_EQ(level.drawn.size(), 2u);
    ASSERT_EQ(system->GetLiveShots().size(), 2u);
    EXPECT_EQ(Live(0)->GetLaunchPosition(), Vec3(5.0f, 2.0f, 2.0f));
    EXPECT_EQ(Live(0)->GetLaunchDirection(), normal);
    EXPECT_EQ(strike->GetLaunchPosition(), Vec3(5.0f, 2.0f, 2.0f));
}

TEST_F(LightningStrikeTest, EachStrikePlaysItsOwnThreeDSoundAtStart)
{
    // Two strikes at once: two 3D sound requests, both placed at kStart, with different restarted
    // entries, and both counted.
    Start();
    Start();
    ASSERT_EQ(level.soundRequests.size(), 2u);
    EXPECT_EQ(level.soundRequests[0].file, "morvik.wav");
    EXPECT_TRUE(level.soundRequests[0].is3D);
    EXPECT_EQ(level.placed, (std::vector<Vec3>{kStart, kStart}));
    ASSERT_EQ(level.restarted.size(), 2u);
    EXPECT_NE(level.restarted[0], level.restarted[1]);
    EXPECT_EQ(CPLightningStrike::GetStrikeCount(), 2u);
}

} // namespace
