/*
 * Tests tracer shots (keyword "trasser"). A tracer draws a textured ribbon from a tail to a head
 * that both move along the launch direction, and it casts a ray in each flying frame. On a hit, or
 * once past its range, it switches to fading: the head stops and the tail catches up.
 * ShotKindsFixture supplies scripted ray answers and records damage and pushes, and each frame is
 * fixed at 0.1 s. The prototype lines vary side, speed and the last number, which the cases tie to
 * whether a strike pushes, and each names "impact" as the shot spawned where the tracer stops.
 */
#include <cmath>

#include "Render/PRenderObject.h"
#include "ShotKindsFixture.h"
#include "Weapons/PTracerShot.h"

using namespace WeaponsTest;

namespace {

// Speed 100 and frames of 0.1 s: the head runs 10 units a frame, the tail 2.
const char* const kTracers = "impact simple imp.rdf;x;0;0;n;none\n"
                             "mg trasser player;100;7;0.5;t.dds;t.fx;103;impact;4;none\n"
                             "emg trasser enemy;100;7;0.5;t.dds;t.fx;103;impact;4;none\n"
                             "calm trasser player;100;7;0.5;t.dds;t.fx;103;impact;0;none\n"
                             "still trasser player;0;7;0.5;t.dds;t.fx;103;impact;4;none\n";

// Loads the five prototypes and fixes frames at 0.1 s. ShotKindsFixture's destructor sets the
// frame time back to zero.
class TracerShotTest : public ShotKindsFixture {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(StartWith(kTracers));
        g_DeltaTime = 0.1f;
    }
    // static_cast assumes the first live shot is the tracer under test.
    CPTracerShot* Tracer() const { return static_cast<CPTracerShot*>(Live(0)); }
    // These are the ribbon's four corners in world space. Index 0 is at the tail and index 1 at
    // the head, and corners 0 and 3 lie on opposite sides.
    const std::vector<SPVertex>& Corners() const { return Tracer()->GetRenderObject()->GetWorldVertices(); }
};

TEST_F(TracerShotTest, MissRunsJustPastRangeSpawnsImpactUpAndFadesOut)
{
    FireWith("mg", Vec3(0.0f, 0.0f, 1.0f), Vec3(1.0f, 0.0f, 0.0f), -1.0f);
    for (int frame = 0; frame < 15; ++frame)
        ASSERT_TRUE(Tracer()->Update());
    EXPECT_EQ(Tracer()->GetState(), CPTracerShot::kFlying);
    EXPECT_EQ(system->GetLiveShots().size(), 1u);

    ASSERT_TRUE(Tracer()->Update());  // head at 160
    EXPECT_EQ(Tracer()->GetState(), CPTracerShot::kFading);
    // The tail has moved 16 × 2 = 32, so 128 remains to close.
    EXPECT_NEAR(Tracer()->GetFadeLength(), 160.0f - 32.0f, 1e-3f);
    ASSERT_EQ(system->GetLiveShots().size(), 2u);
    // The impact is the second live shot. It sits at the head and points up.
    EXPECT_NEAR(Live(1)->GetLaunchPosition().x, 160.0f, 1e-3f);
    EXPECT_EQ(Live(1)->GetLaunchDirection(), Vec3(0.0f, 0.0f, 1.0f));
    EXPECT_TRUE(level.damages.empty());

    // The tail needs 64 more frames at 2 units; the ratio starts just below 1.
    ASSERT_TRUE(Tracer()->Update());
    // After one fading frame the tail is at 34, so the ratio is 126 / 128.
    EXPECT_NEAR(Corners()[1].u, (160.0f - 34.0f) / 128.0f, 1e-4f);
    const size_t casts = level.casts.size();
    int frames = 1;
    while (Tracer()->Update())
        ASSERT_LT(++frames, 100);
    // frames counts the first fading frame and each later update that returned true. Adding the
    // final false update gives 64 frames, which is 128 / 2.
    EXPECT_EQ(frames + 1, 64);
    EXPECT_FLOAT_EQ(Tracer()->GetTailDistance(), Tracer()->GetHeadDistance());
    EXPECT_EQ(level.casts.size(), casts);
    // When driven directly, the finished tracer still sits in the live list beside its impact.
    EXPECT_EQ(system->GetLiveShots().size(), 2u);
}

TEST_F(TracerShotTest, StrikeStopsOnFaceDamagesOncePushesAndSpawnsImpact)
{
    // The target lives on the stack, and the fake hit and the records only point at it.
    CPGameObject target("target");
    struct Case {
        const char* name;
        float launchValue;
        float damage;
        size_t pushes;
        bool withPlayer;
    };
    // A value of -1 takes the prototype's damage of 7, while 0 and 3 replace it. "emg" differs
    // only in casting with the player. "calm" has 0 as its last number and pushes nothing.
    const Case cases[] = {
        {"mg", -1.0f, 7.0f, 1, false},
        {"emg", -1.0f, 7.0f, 1, true},
        {"mg", 0.0f, 0.0f, 1, false},
        {"mg", 3.0f, 3.0f, 1, false},
        {"calm", -1.0f, 7.0f, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.launchValue));
        level.damages.clear();
        level.pushes.clear();
        level.nextHit.reset();
        // Earlier passes leave their tracer and impact live, so the new tracer is found at index
        // live.
        const size_t live = system->GetLiveShots().size();
        FireWith(c.name, Vec3(0.0f, 0.0f, 0.0f), Vec3(1.0f, 0.0f, 0.0f), c.launchValue);
        auto* tracer = static_cast<CPTracerShot*>(system->GetLiveShots().at(live).Get());
        ASSERT_TRUE(tracer->Update());  // head 10, tail 2
        const Vec3 normal(-1.2f, 0.0f, 1.6f);
        // The hit is queued only after the first frame, so it answers the second frame's cast.
        level.nextHit = LevelServices::Hit{&target, 4.0f, normal, Vec3(14.0f, 0.0f, 0.0f)};
        ASSERT_TRUE(tracer->Update());
        EXPECT_EQ(level.castsWithPlayer.back(), c.withPlayer);
        EXPECT_EQ(tracer->GetState(), CPTracerShot::kFading);
        EXPECT_NEAR(tracer->GetLaunchPosition().x, 14.0f, 1e-4f);
        EXPECT_NEAR(tracer->GetFadeLength(), 8.0f, 1e-4f);

        ASSERT_EQ(level.damages.size(), 1u);
        EXPECT_EQ(level.damages[0].object, &target);
        // The damage direction is the reverse of the flight direction.
        EXPECT_EQ(level.damages[0].direction, Vec3(-1.0f, 0.0f, 0.0f));
        EXPECT_FLOAT_EQ(level.damages[0].amount, c.damage);
        ASSERT_EQ(level.pushes.size(), c.pushes);
        if (c.pushes) {
            // The push is the flight direction times 4, the prototype's last number, applied at
            // the hit's end point.
            EXPECT_EQ(level.pushes[0].impulse, Vec3(4.0f, 0.0f, 0.0f));
            EXPECT_EQ(level.pushes[0].point, Vec3(14.0f, 0.0f, 0.0f));
        }
        ASSERT_EQ(system->GetLiveShots().size(), live + 2);
        CPShot* impact = system->GetLiveShots().back().Get();
        EXPECT_NEAR(impact->GetLaunchPosition().x, 14.0f, 1e-4f);
        // The impact takes the hit normal exactly as given, without normalising it (its length is
        // 2).
        EXPECT_EQ(impact->GetLaunchDirection(), normal);

        // Fading never tests again; the head stays while the tail catches up (ratio above 1 at first).
        const size_t casts = level.casts.size();
        ASSERT_TRUE(tracer->Update());
        EXPECT_NEAR(tracer->GetRenderObject()->GetWorldVertices()[1].u, (14.0f - 2.8f - 2.0f) / 8.0f, 1e-4f);
        while (tracer->Update()) {}
        EXPECT_EQ(level.casts.size(), casts);
        // Fading never deals damage again, so the single strike stays the only one.
        EXPECT_EQ(level.damages.size(), 1u);
        EXPECT_NEAR(tracer->GetLaunchPosition().x, 14.0f, 1e-4f);
    }
}

TEST_F(TracerShotTest, FirstFrameStrikeFinishesWithFiniteTextureCoordinates)
{
    CPGameObject target("target");
    level.nextHit = LevelServices::Hit{&target, 5.0f, Vec3(0.0f, 0.0f, 1.0f), Vec3(5.0f, 0.0f, 0.0f)};
    FireWith("mg", Vec3(0.0f, 0.0f, 0.0f), Vec3(1.0f, 0.0f, 0.0f), -1.0f);
    ASSERT_TRUE(Tracer()->Update());
    // The fade length is 0, and the ratio is measured against it, so every corner must still come
    // out finite when fading ends.
    EXPECT_EQ(Tracer()->GetFadeLength(), 0.0f);
    int frames = 0;
    while (Tracer()->Update())
        ASSERT_LT(++frames, 100);
    for (const SPVertex& v : Corners())
        EXPECT_TRUE(std::isfinite(v.u) && std::isfinite(v.x));
}

TEST_F(TracerShotTest, RibbonFacesCameraAndPooledShotRestartsWithWholeTexture)
{
    FireWith("mg", Vec3(0.0f, 0.0f, 0.0f), Vec3(1.0f, 0.0f, 0.0f), -1.0f);
    ASSERT_TRUE(Tracer()->Update());
    // Ribbon along x, eye straight above: the corners lie half a unit to either side in y.
    const std::vector<SPVertex>& v = Corners();
    ASSERT_EQ(v.size(), 4u);
    // The tail is at 2 and the head at 10 after one frame.
    EXPECT_NEAR(v[0].x, 2.0f, 1e-4f);
    EXPECT_NEAR(v[1].x, 10.0f, 1e-4f);
    EXPECT_NEAR(std::fabs(v[0].y - v[3].y), 1.0f, 1e-4f);
    EXPECT_NEAR(v[1].y, v[0].y, 1e-4f);
    EXPECT_NEAR(v[0].z, 0.0f, 1e-4f);
    // The head at x = 10 and the tail at x = 2 show the corners themselves are in world space.
    EXPECT_FALSE(Tracer()->AreMatricesValid());

    CPSmartPointer<CPShot> finished = system->GetLiveShots().at(0);
    // System updates run until the finished tracer is back in the "mg" list, which then holds the
    // prototype and the pooled copy.
    for (int frame = 0; frame < 100 && system->GetPrototypeList("mg").size() < 2; ++frame)
        system->Update();
    ASSERT_EQ(system->GetPrototypeList("mg").size(), 2u);
    FireWith("mg", Vec3(0.0f, 0.0f, 0.0f), Vec3(1.0f, 0.0f, 0.0f), -1.0f);
    auto* again = static_cast<CPTracerShot*>(system->GetLiveShots().back().Get());
    // The new launch reuses the pooled object rather than cloning a new one.
    EXPECT_EQ(again, finished.Get());
    EXPECT_EQ(again->GetState(), CPTracerShot::kFlying);
    EXPECT_EQ(again->GetHeadDistance(), 0.0f);
    // A u of 1 shows the texture ratio starts over along with the state and head distance.
    EXPECT_EQ(again->GetRenderObject()->GetWorldVertices()[1].u, 1.0f);
}

TEST_F(TracerShotTest, ZeroSpeedStaysFlyingInPlace)
{
    // With speed 0 the head never moves, so it never passes range and casts hit nothing.
    FireWith("still", Vec3(3.0f, 0.0f, 0.0f), Vec3(1.0f, 0.0f, 0.0f), -1.0f);
    for (int frame = 0; frame < 50; ++frame)
        ASSERT_TRUE(Tracer()->Update());
    EXPECT_EQ(Tracer()->GetState(), CPTracerShot::kFlying);
    EXPECT_EQ(Tracer()->GetLaunchPosition(), Vec3(3.0f, 0.0f, 0.0f));
}

} // namespace
