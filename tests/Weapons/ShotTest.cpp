/*
 * Tests behaviour shared by plain shots and sparks on the base recording fixture. It covers how a
 * prototype's sound group leads to no sound, a 3D sound or a 2D sound; how clones reuse the
 * prototype's sound; how launch turns the model onto its direction; and how sparks turn the fake
 * random draws into particle spawns. Some tests create, clone and launch prototypes by hand and
 * delete them at the end. Others load text lines with StartWith and fire through the system.
 */
#include <cmath>

#include "WeaponsFixture.h"
#include "Weapons/PSimpleShot.h"
#include "Weapons/PSparksShot.h"

using namespace WeaponsTest;

namespace {

class Shots : public WeaponsFixture {};

// The tolerance is tighter than in the other shot tests because these checks involve no stepped
// motion.
bool Near(const Vec3& a, const Vec3& b, float tolerance = 1e-5f)
{
    return std::fabs(a.x - b.x) < tolerance && std::fabs(a.y - b.y) < tolerance && std::fabs(a.z - b.z) < tolerance;
}

// requested says whether the prototype asks for any sound; is3D is the expected kind when it does.
struct SoundCase {
    const char* group;
    bool requested;
    bool is3D;
};

TEST_F(Shots, SoundGroupChoosesNoSoundA3DSoundOrA2DSound)
{
    // A bare file name defaults to 3D, ",2d" makes the sound 2D, ",3d" keeps it 3D, and "none"
    // requests nothing.
    const SoundCase cases[] = {
        {"none", false, false},
        {"tone.wav", true, true},
        {"tone.wav,2d", true, false},
        {"tone.wav,3d", true, true},
    };
    for (const SoundCase& c : cases) {
        SCOPED_TRACE(c.group);
        // These records build up across passes, so they are emptied before each case.
        services.soundRequests.clear();
        services.placed.clear();
        services.restarted.clear();
        CPShot* prototype = system->CreatePrototype("p", "sparks", std::string("s;0;") + c.group).Get();
        // The sound is requested when the prototype is created, before any clone is launched.
        ASSERT_EQ(services.soundRequests.size(), c.requested ? 1u : 0u);
        CPShot* shot = prototype->Clone().Get();
        shot->Launch(Vec3(4.0f, 5.0f, 6.0f), Vec3(0.0f, 0.0f, 1.0f), -1.0f, CPSmartPointer<CPGameObject>(), nullptr);
        if (c.requested) {
            EXPECT_EQ(services.soundRequests[0].file, "tone.wav");
            EXPECT_EQ(services.soundRequests[0].is3D, c.is3D);
            EXPECT_EQ(shot->IsSound2D(), !c.is3D);
            ASSERT_EQ(services.restarted.size(), 1u);
            // The restart targets the prototype's own sound object, which shows the clone reuses
            // it rather than loading its own.
            EXPECT_EQ(services.restarted[0], prototype->GetLaunchSound().Get());
        } else {
            EXPECT_TRUE(services.restarted.empty());
        }
        // Only 3D sounds are placed, at the launch point.
        ASSERT_EQ(services.placed.size(), c.is3D ? 1u : 0u);
        if (c.is3D) {
            EXPECT_TRUE(Near(services.placed[0], Vec3(4.0f, 5.0f, 6.0f)));
        }
        delete shot;
        delete prototype;
    }
}

// Two fires lead to one request and two restarts of the same object: the sound is loaded once per
// prototype and restarted on every launch.
TEST_F(Shots, CopiesOfOnePrototypeShareOneSound)
{
    ASSERT_TRUE(StartWith("puff sparks s;0;tone.wav\n"));
    Fire("puff");
    Fire("puff");
    ASSERT_EQ(services.soundRequests.size(), 1u);
    EXPECT_EQ(Live(0)->GetLaunchSound().Get(), Live(1)->GetLaunchSound().Get());
    ASSERT_EQ(services.restarted.size(), 2u);
    EXPECT_EQ(services.restarted[0], services.restarted[1]);
}

// The base launch turns the model's -Y axis onto the launch direction.
TEST_F(Shots, LaunchPointsTheModelsMinusYAlongTheDirection)
{
    ASSERT_TRUE(StartWith("puff sparks s;0;none\n"));
    // The set covers a direction that is not unit length, one that already equals the model's -Y,
    // and a general slant. Each must come out normalised.
    const Vec3 directions[] = {
        Vec3(1.0f, 0.0f, 0.0f), Vec3(0.0f, 0.0f, 5.0f), Vec3(0.0f, -1.0f, 0.0f), Vec3(0.3f, -0.4f, 0.2f),
    };
    for (const Vec3& direction : directions) {
        SCOPED_TRACE(::testing::Message() << direction.x << "," << direction.y << "," << direction.z);
        Fire("puff", Vec3(0.0f, 0.0f, 0.0f), direction);
        const Mat4 turn = MatRotationQuat(system->GetLiveShots().back()->GetRotation());
        // Passing the model's -Y through the shot's rotation must give the unit launch direction.
        EXPECT_TRUE(Near(Vec3TransformNormal(Vec3(0.0f, -1.0f, 0.0f), turn), Vec3Normalize(direction)));
        EXPECT_TRUE(Near(system->GetLiveShots().back()->GetLaunchDirection(), Vec3Normalize(direction)));
    }
}

TEST_F(Shots, ZeroDirectionKeepsTheModelsAxes)
{
    ASSERT_TRUE(StartWith("flag simple flag.rdf;x;0;0;n;none\n"));
    Fire("flag", Vec3(9.0f, 9.0f, 9.0f), Vec3(0.0f, 0.0f, 0.0f));
    const Quat q = Live(0)->GetRotation();
    EXPECT_FLOAT_EQ(q.x, 0.0f);
    EXPECT_FLOAT_EQ(q.y, 0.0f);
    EXPECT_FLOAT_EQ(q.z, 0.0f);
    // w is cos(π/4) rather than 1, yet the matrix check below still expects the identity, since
    // the vector part is zero.
    EXPECT_FLOAT_EQ(q.w, std::cos(3.14159265f / 4.0f));
    const Mat4 turn = MatRotationQuat(q);
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(turn.m[r][c], r == c ? 1.0f : 0.0f, 1e-6f);
    }
}

TEST_F(Shots, SimpleShotCopiesItsModelAndKeepsItsPlace)
{
    ASSERT_TRUE(StartWith("flag simple Flags\\flag.rdf;enemy;1.5;-2;pole;none\n"
                          "mine simple flag.rdf;player;0;0;n;none\n"));
    ASSERT_EQ(services.loaded.size(), 2u);
    EXPECT_EQ(services.loaded[0], "Flags\\flag.rdf");
    // Models of this kind are loaded at layer 20.
    EXPECT_EQ(services.layers[0], 20);
    // The side field "player" sets the player flag; "enemy" leaves it clear, as checked on the
    // fired copy below.
    EXPECT_TRUE(static_cast<CPSimpleShot*>(Listed("mine", 0))->IsPlayerShot());

    Fire("flag", Vec3(50.0f, 50.0f, 50.0f));
    auto* shot = dynamic_cast<CPSimpleShot*>(Live(0));
    ASSERT_NE(shot, nullptr);
    // The shot does not take the fired point (50, 50, 50) as its position.
    EXPECT_TRUE(Near(shot->GetPosition(), Vec3(1.0f, 2.0f, 3.0f)));
    EXPECT_FALSE(shot->IsPlayerShot());
    // The two number fields and the label are passed through unchanged, the negative -2 included.
    EXPECT_FLOAT_EQ(shot->GetFirstNumber(), 1.5f);
    EXPECT_FLOAT_EQ(shot->GetSecondNumber(), -2.0f);
    EXPECT_EQ(shot->GetLabel(), "pole");
    EXPECT_EQ(shot->GetKindName(), "simple");
}

TEST_F(Shots, SparksSpawnWithinTheConeFromTheLaunchPoint)
{
    ASSERT_TRUE(StartWith("puff sparks spark;2;0.25;10;0;1;2;none\n"
                          "up sparks spark;1;1;10;90;0;1;none\n"));
    // r1, azimuth, elevation, speed for each spawn.
    services.rands = {32767, 7, 123, 0, 0, 45, 32767, 32767};
    Fire("puff", Vec3(1.0f, 2.0f, 3.0f), Vec3(2.0f, 0.0f, 0.0f));
    ASSERT_EQ(services.spawns.size(), 2u);
    const SPParticleSpawn& first = services.spawns[0];
    EXPECT_EQ(first.name, "spark");
    EXPECT_TRUE(Near(first.position, Vec3(1.0f, 2.0f, 3.0f)));
    // Sparks get a fixed downward acceleration of 9.
    EXPECT_TRUE(Near(first.acceleration, Vec3(0.0f, 0.0f, -9.0f)));
    EXPECT_FLOAT_EQ(first.StartSize(), 0.25f);
    EXPECT_FLOAT_EQ(first.SizeGrowth(), 0.0f);
    // An r1 draw of 32767 scales the lifetime by the top factor 1.4, giving 2.8.
    EXPECT_FLOAT_EQ(first.Lifetime(), 1.4f * 2.0f);
    EXPECT_TRUE(first.flag1);
    EXPECT_FALSE(first.flag2);
    EXPECT_EQ(first.next, nullptr);
    // Cone 0: straight along the launch direction at the drawn speed.
    EXPECT_TRUE(Near(first.velocity, Vec3(10.0f, 0.0f, 0.0f), 1e-4f));
    // The second spawn draws the top speed value, 10 × 1.4 = 14, and an r1 of 0, so its lifetime
    // is exactly 2.
    EXPECT_TRUE(Near(services.spawns[1].velocity, Vec3(14.0f, 0.0f, 0.0f), 1e-4f));
    EXPECT_FLOAT_EQ(services.spawns[1].Lifetime(), 2.0f);

    // Straight up: no turn; elevation 90 at azimuth 90 lies along +Y.
    services.rands = {0, 90, 32767, 0};
    Fire("up", Vec3(0.0f, 0.0f, 0.0f), Vec3(0.0f, 0.0f, 1.0f));
    ASSERT_EQ(services.spawns.size(), 3u);
    // A speed draw of 0 gives the base speed of 10.
    EXPECT_TRUE(Near(services.spawns[2].velocity, Vec3(0.0f, 10.0f, 0.0f), 1e-4f));
}

// Counts of 0 and of -3 both spawn nothing. The sound still plays, and only "zero" has one, so
// there is exactly one restart.
TEST_F(Shots, SparksWithNoCountPlayTheirSoundAndSpawnNothing)
{
    ASSERT_TRUE(StartWith("zero sparks spark;0;1;1;0;0;1;tone.wav\n"
                          "neg sparks spark;-3;1;1;0;0;1;none\n"));
    Fire("zero");
    Fire("neg");
    EXPECT_TRUE(services.spawns.empty());
    EXPECT_EQ(services.restarted.size(), 1u);
}

} // namespace
