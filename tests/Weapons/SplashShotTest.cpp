/*
 * Tests splash shots (keywords blood, oil and alien). On launch, a splash lays marks as particle
 * spawns along trails fanned around the launch direction, and the marks shrink along each trail.
 * Every random draw comes from the fixture's queue, so each case lists its draws in the order the
 * shot uses them; kMax, the top of the draw range, selects the upper end of a range. Prototypes
 * are created, cloned and launched by hand, and a launched splash is done after its first Update.
 */
#include <cmath>

#include "WeaponsFixture.h"
#include "Weapons/PSplashShot.h"

using namespace WeaponsTest;

namespace {

class Splashes : public WeaponsFixture {};

constexpr int kMax = 32767;

bool Near(const Vec3& a, const Vec3& b, float tolerance = 1e-3f)
{
    return std::fabs(a.x - b.x) < tolerance && std::fabs(a.y - b.y) < tolerance && std::fabs(a.z - b.z) < tolerance;
}

// The expected position of one mark and its size, which is read from params[0].
struct Mark {
    Vec3 position;
    float size;
};

struct TrailCase {
    const char* name;
    const char* parameters;
    Vec3 direction;
    std::vector<int> rands;  // lifetime, start size, turn, length, then per mark step, x turn, z turn
    std::vector<Mark> marks;
};

TEST_F(Splashes, TrailsShrinkAlongAFanAroundTheLaunchDirection)
{
    const Vec3 p(10.0f, 20.0f, 30.0f);
    const TrailCase cases[] = {
        // Length 5 in steps of 2: three marks, the first one step from P, sizes falling from s0 = 2.
        {"straight", "stain;b;1;1;2;0", Vec3(3.0f, 0.0f, 0.0f), {0, kMax, 0, kMax, kMax, 7, 0, kMax, 1, 0, kMax, 2, 0},
         {{Vec3(12.0f, 20.0f, 30.0f), 2.0f}, {Vec3(14.0f, 20.0f, 30.0f), 1.2f}, {Vec3(16.0f, 20.0f, 30.0f), 0.4f}}},
        // A spread of 360 with a draw of 3/4 turns the trail by +90 degrees about z.
        {"fanned", "stain;b;1;2;2;360", Vec3(1.0f, 0.0f, 0.0f), {0, 0, 24575, kMax, kMax, 0, 0, kMax, 0, 0, kMax, 0, 0},
         {{Vec3(10.0f, 22.0f, 30.0f), 2.0f}, {Vec3(10.0f, 24.0f, 30.0f), 1.2f}, {Vec3(10.0f, 26.0f, 30.0f), 0.4f}}},
        // The trail keeps the height of a downward launch direction.
        {"downwards", "stain;b;1;5;5;0", Vec3(0.0f, 0.6f, -0.8f), {0, 0, 0, kMax, kMax, 0, 0},
         {{Vec3(10.0f, 23.0f, 26.0f), 5.0f}}},
        // No direction: every mark lies at P.
        {"no direction", "stain;b;1;1;1;0", Vec3(0.0f, 0.0f, 0.0f), {0, 0, 0, 16384, kMax, 0, 0, kMax, 0, 0, kMax, 0, 0},
         {{p, 1.0f}, {p, 0.6f}, {p, 0.2f}}},
        {"zero length", "stain;b;1;1;2;0", Vec3(1.0f, 0.0f, 0.0f), {0, 0, 0, 0, kMax, 0, 0}, {}},
        {"no trails", "stain;b;0;1;2;0", Vec3(1.0f, 0.0f, 0.0f), {}, {}},
        {"negative trails", "stain;b;-3;1;2;0", Vec3(1.0f, 0.0f, 0.0f), {}, {}},
        // A step of 0 would never finish the trail: the trail ends instead.
        {"zero largest size", "stain;b;2;1;0;0", Vec3(1.0f, 0.0f, 0.0f), {0, 0, 0, kMax, kMax, 0, 0, 0, kMax}, {}},
    };
    for (const TrailCase& c : cases) {
        SCOPED_TRACE(c.name);
        services.spawns.clear();
        services.rands.assign(c.rands.begin(), c.rands.end());
        // The prototype name "blood1" is separate from the kind keyword "blood".
        CPShot* prototype = system->CreatePrototype("blood1", "blood", c.parameters).Get();
        ASSERT_NE(prototype, nullptr);
        CPShot* shot = prototype->Clone().Get();
        shot->Launch(p, c.direction, -1.0f, CPSmartPointer<CPGameObject>(), nullptr);
        ASSERT_EQ(services.spawns.size(), c.marks.size());
        for (size_t i = 0; i < c.marks.size(); ++i) {
            const SPParticleSpawn& spawn = services.spawns[i];
            EXPECT_TRUE(Near(spawn.position, c.marks[i].position)) << i;
            EXPECT_NEAR(spawn.params[0], c.marks[i].size, 1e-3f) << i;
            EXPECT_EQ(spawn.name, "stain");
            EXPECT_FLOAT_EQ(spawn.params[1], 0.0f);
            // The lifetime draw of 0 gives 20, the low end of the fade time.
            EXPECT_FLOAT_EQ(spawn.params[2], 20.0f);
            EXPECT_TRUE(spawn.flag1);
            EXPECT_FALSE(spawn.flag2);
            EXPECT_TRUE(Near(spawn.acceleration, Vec3(0.0f, 0.0f, -9.0f)));
        }
        // Update returns false at once, because a splash does all its work at launch.
        EXPECT_FALSE(shot->Update());
        delete shot;
        delete prototype;
    }
}

TEST_F(Splashes, MarksAreTurnedAtRandomAndFadeAfterTwentyToTwentyFiveSeconds)
{
    services.rands = {kMax, 0, 0, kMax, kMax, 6, 16384};
    CPShot* prototype = system->CreatePrototype("oil1", "oil", "stain;b;1;1;5;0").Get();
    CPShot* shot = prototype->Clone().Get();
    shot->Launch(Vec3(0.0f, 0.0f, 0.0f), Vec3(1.0f, 0.0f, 0.0f), -1.0f, CPSmartPointer<CPGameObject>(), nullptr);
    ASSERT_EQ(services.spawns.size(), 1u);
    // A lifetime draw of kMax gives 25, the top of the 20 to 25 range.
    EXPECT_FLOAT_EQ(services.spawns[0].params[2], 25.0f);
    EXPECT_NEAR(services.spawns[0].velocity.x, 2.0f, 1e-6f);
    EXPECT_NEAR(services.spawns[0].velocity.y, 0.0f, 1e-6f);
    // The mark's turn is carried in the velocity: a z draw of 16384, about half of kMax, comes out
    // at about π.
    EXPECT_NEAR(services.spawns[0].velocity.z, 3.14159f, 1e-3f);
    delete shot;
    delete prototype;
}

// All three keywords get the same parameters. The trailing tone.wav is never requested, so
// splashes load no sound.
TEST_F(Splashes, EveryKeywordBuildsASilentSplashAndClonesCopyItsParameters)
{
    for (const char* kind : {"blood", "oil", "alien"}) {
        SCOPED_TRACE(kind);
        services.soundRequests.clear();
        CPShot* prototype = system->CreatePrototype("p", kind, "stain;second;4;0.5;1.5;90;tone.wav").Get();
        auto* splash = dynamic_cast<CPSplashShot*>(prototype);
        ASSERT_NE(splash, nullptr);
        EXPECT_TRUE(services.soundRequests.empty());
        auto* clone = dynamic_cast<CPSplashShot*>(splash->Clone().Get());
        ASSERT_NE(clone, nullptr);
        EXPECT_EQ(clone->GetPrototypeName(), "p");
        EXPECT_EQ(clone->GetMarkType(), "stain");
        EXPECT_EQ(clone->GetSecondName(), "second");
        EXPECT_EQ(clone->GetTrailCount(), 4);
        EXPECT_FLOAT_EQ(clone->GetSmallestSize(), 0.5f);
        EXPECT_FLOAT_EQ(clone->GetLargestSize(), 1.5f);
        EXPECT_FLOAT_EQ(clone->GetSpread(), 90.0f);
        delete clone;
        delete splash;
    }
}

} // namespace
