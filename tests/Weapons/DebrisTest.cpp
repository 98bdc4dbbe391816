/*
 * Tests the debris shots, gib and gib1, through the shot kinds fixture, which records what each
 * piece asks of the level: models, emitters, pushes, draws and spawned marks. Each line of kDebris
 * declares one piece. Throw fires a piece and returns the newest live shot, so every test works on
 * the piece just launched. The cases cover loading and cloning, a life counted in updates against
 * the lifetime, the off-centre push at launch, and the marks gib1 drops while above ground. They
 * also cover taking a piece out of the frame when the level stops under it.
 */
#include "ShotKindsFixture.h"
#include "Weapons/PDebris.h"

using namespace WeaponsTest;

namespace {

// Each gib line gives a model, an emitter interval, its emitters (a quoted name loses its quotes)
// and a lifetime; short gives only its model. As the cases show, blood, smear and odd differ in a
// mark interval of 0.25, 0, 0 and in 4, 1 or 0 variants.
const char* const kDebris = "chunk gib rock.rdf;0.5;smoke,\"fire\";0.25\n"
                            "flash gib rock.rdf;0.5;smoke;0\n"
                            "blood gib1 meat.rdf;9;stain;2;3;0.25;4;10\n"
                            "smear gib1 meat.rdf;9;stain;2;3;0;1;10\n"
                            "odd gib1 meat.rdf;9;stain;2;3;0;0;10\n"
                            "short gib1 meat.rdf\n";

class DebrisTest : public ShotKindsFixture {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(StartWith(kDebris));
        // g_DeltaTime is fixed at 0.1 s, so ages and mark timers grow by known steps.
        g_DeltaTime = 0.1f;
    }
    // Returns the newest live shot, which is the piece just fired. The default direction is (0, 3,
    // 4).
    CPShot* Throw(const std::string& name, const Vec3& at, const Vec3& direction = Vec3(0.0f, 3.0f, 4.0f))
    {
        FireWith(name, at, direction, -1.0f);
        return system->GetLiveShots().back().Get();
    }
};

TEST_F(DebrisTest, GibCarriesEmitterAndClonesAsRigidParticleWithoutSound)
{
    // Loading chunk asks for rock.rdf on layer 20 and one emitter of smoke and fire, at an
    // interval of 0.5.
    EXPECT_EQ(level.loaded.front(), "rock.rdf");
    EXPECT_EQ(level.layers.front(), 20);
    ASSERT_FALSE(level.emitterRequests.empty());
    EXPECT_EQ(level.emitterRequests.front(), (std::vector<std::string>{"smoke", "fire"}));
    EXPECT_FLOAT_EQ(level.emitterIntervals.front(), 0.5f);

    CPShot* gib = Throw("chunk", Vec3(4.0f, 5.0f, 6.0f));
    ASSERT_EQ(gib->GetChildren().size(), 1u);
    EXPECT_EQ(gib->GetChildren()[0]->GetName(), "psystem");
    // The thrown piece's emitter is its own, not the child of the first listed chunk.
    EXPECT_NE(gib->GetChildren()[0].Get(), Listed("chunk", 0)->GetChildren()[0].Get());
    // It is registered as a rigid particle and enabled, and asks for no sound and no restart.
    EXPECT_EQ(level.rigidParticles, std::vector<CPGameObject*>{gib});
    EXPECT_EQ(level.enabled, std::vector<CPGameObject*>{gib});
    EXPECT_TRUE(gib->IsActivated());
    EXPECT_TRUE(gib->GetChildren()[0]->IsActivated());
    EXPECT_EQ(gib->GetPosition(), Vec3(4.0f, 5.0f, 6.0f));
    EXPECT_TRUE(level.soundRequests.empty());
    EXPECT_TRUE(level.restarted.empty());
}

TEST_F(DebrisTest, PieceLivesUntilAgePassesLifetime)
{
    struct Case {
        const char* name;
        int aliveUpdates;
    };
    // The age is tested before it grows: a lifetime of 0 is still drawn once.
    const Case cases[] = {{"flash", 1}, {"chunk", 3}, {"short", 1}};
    // Worked for chunk at 0.1 s per update: ages 0, 0.1 and 0.2 pass against its lifetime of 0.25,
    // and the fourth update sees 0.3. Flash, at 0, and short, with no lifetime given, are drawn
    // once.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        level.drawn.clear();
        level.disabled.clear();
        CPShot* piece = Throw(c.name, Vec3(0.0f, 0.0f, 5.0f));
        for (int i = 0; i < c.aliveUpdates; ++i)
            ASSERT_TRUE(piece->Update());
        EXPECT_EQ(level.drawn.size(), static_cast<size_t>(c.aliveUpdates));
        EXPECT_TRUE(level.disabled.empty());
        // The ending update returns false, disables the piece and deactivates it.
        EXPECT_FALSE(piece->Update());
        EXPECT_EQ(level.disabled, std::vector<CPGameObject*>{piece});
        EXPECT_FALSE(piece->IsActivated());
    }
}

// A level stopping under a piece still in flight takes it out of the frame as the end of its life
// does: pooled while activated, its emitter went on making smoke after the level, in the menus,
// whose every frame then changed.
TEST_F(DebrisTest, APieceStillFlyingWhenTheLevelStopsLeavesTheFrame)
{
    CPShot* piece = Throw("chunk", Vec3(0.0f, 0.0f, 5.0f));
    ASSERT_TRUE(piece->Update());
    // Stopping the level in mid-flight deactivates both the piece and its emitter, and the pool
    // hands back the same piece on the next throw.
    system->Clear();
    EXPECT_FALSE(piece->IsActivated());
    ASSERT_EQ(piece->GetChildren().size(), 1u);
    EXPECT_FALSE(piece->GetChildren()[0]->IsActivated()) << "the emitter";
    EXPECT_EQ(Throw("chunk", Vec3(0.0f, 0.0f, 5.0f)), piece) << "the pooled piece flies again";
    EXPECT_TRUE(piece->IsActivated());
}

TEST_F(DebrisTest, LaunchPlacesPieceAndPushesOffCentre)
{
    struct Case {
        const char* name;
        Vec3 at;
        float startZ;
    };
    // A blood piece on the ground is lifted to 0.51, while one at 2 and a chunk at 0 keep their
    // heights.
    const Case cases[] = {
        {"blood", Vec3(1.0f, 1.0f, 0.0f), 0.51f},  // lifted clear of the ground by its half height
        {"blood", Vec3(1.0f, 1.0f, 2.0f), 2.0f},
        {"chunk", Vec3(1.0f, 1.0f, 0.0f), 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.at.z));
        level.pushes.clear();
        // With these three draws the push lands 0.1 off the centre on each axis: -0.1, +0.1 and
        // -0.1.
        level.rands = {0, 32767, 0};
        CPShot* piece = Throw(c.name, c.at, Vec3(0.0f, 3.0f, 4.0f));
        EXPECT_NEAR(piece->GetPosition().z, c.startZ, 1e-5f);
        ASSERT_EQ(level.pushes.size(), 1u);
        EXPECT_EQ(level.pushes[0].impulse, Vec3(0.0f, 3.0f, 4.0f));
        const Vec3 point = level.pushes[0].point;
        EXPECT_NEAR(point.x, c.at.x - 0.1f, 1e-5f);
        EXPECT_NEAR(point.y, c.at.y + 0.1f, 1e-5f);
        EXPECT_NEAR(point.z, c.at.z - 0.1f, 1e-5f);
    }
}

TEST_F(DebrisTest, Gib1DropsMarksOnIntervalAboveGroundOnly)
{
    struct Case {
        const char* name;
        float z;
        std::vector<bool> marks;  // per update
        float rotationX;
    };
    const Case cases[] = {
        {"blood", 3.0f, {false, false, true, false, false, true}, 2.0f},
        {"smear", 3.0f, {true, true, true}, 0.0f},  // one variant: never turned about x
        {"odd", 3.0f, {true, true}, 0.0f},          // no variants: no failure, unturned
        {"smear", -1.0f, {false, false, false}, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.z));
        auto* piece = static_cast<CPGib1*>(Throw(c.name, Vec3(0.0f, 0.0f, 5.0f)));
        // Into the pit, or somewhere above ground.
        piece->SetPositionRecursive(Vec3(7.0f, 8.0f, c.z));
        // Each entry is one update: true expects exactly one mark to be spawned by that update.
        for (bool expectMark : c.marks) {
            level.spawns.clear();
            // The same draws before every update give every mark the same turn values.
            level.rands = {32767, 0, 6, 16383};
            ASSERT_TRUE(piece->Update());
            // Blood marks on the 3rd and 6th updates, once its 0.25 s interval passes at 0.1 s
            // steps. Smear and odd mark on every update, and at z -1 no mark is dropped.
            ASSERT_EQ(level.spawns.size(), expectMark ? 1u : 0u);
            if (!expectMark)
                continue;
            const SPParticleSpawn& mark = level.spawns[0];
            EXPECT_EQ(mark.name, "stain");
            EXPECT_EQ(mark.position, Vec3(7.0f, 8.0f, c.z));
            // params[2] is the 3 from the line scaled by 1.2, and params[0] is the 2 from the
            // line.
            EXPECT_FLOAT_EQ(mark.params[2], 3.0f * 1.2f);
            EXPECT_FLOAT_EQ(mark.params[0], 2.0f);
            EXPECT_EQ(mark.params[1], 0.0f);
            EXPECT_TRUE(mark.flag1);
            EXPECT_FALSE(mark.flag2);
            // The turn about x is 2 for blood and 0 with one variant or none.
            EXPECT_EQ(mark.velocity.x, c.rotationX);
            // The turn about z is a full turn scaled by the draw 16383 of 32767, about 3.14.
            EXPECT_NEAR(mark.velocity.z, 16383.0f / 32767.0f * 6.2831853f, 1e-4f);
            EXPECT_EQ(mark.acceleration, Vec3(0.0f, 0.0f, 0.0f));
        }
        EXPECT_GT(piece->GetMarkTimer() + piece->GetAge(), 0.0f);
    }
}

} // namespace
