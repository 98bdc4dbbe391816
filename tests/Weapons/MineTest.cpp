#include <memory>

#include "PickupLevelFixture.h"
#include "Weapons/PMine.h"

using namespace WeaponsTest;

namespace {

class Mines : public PickupLevelFixture {
protected:
    void SetUp() override
    {
        PickupLevelFixture::SetUp();
        level.mineName = "mine1";
        level.mineRadius = 4.0f;
    }
    bool StartMines()
    {
        return StartWith("boom simple x;p;0;0;l;none\n"
                         "mine1 mine boom;1;timer;none\n"
                         "dud mine boom;1;plain;none\n"
                         "mine0 mine boom;0;timer;none\n"
                         "dud0 mine boom;0;plain;none\n");
    }
    // An object with a unit box about its position, in every sphere the fake level is asked for.
    CPGameObject* AddObject(const char* name, const Vec3& at, bool creature)
    {
        m_objects.push_back(std::make_unique<CPGameObject>(name));
        m_objects.back()->AddCollisionBox(CPBoundingBox(Vec3(), Vec3(0.5f, 0.5f, 0.5f)));
        MoveTo(m_objects.back().get(), at);
        if (creature)
            m_objects.back()->SetEnemy(&m_enemy);
        level.inSphere.push_back(m_objects.back().get());
        return m_objects.back().get();
    }
    static void MoveTo(CPGameObject* object, const Vec3& at)
    {
        object->SetPositionRecursive(at);
        object->UpdateMatrices();
    }
    void TearDown() override
    {
        level.inSphere.clear();
        PickupLevelFixture::TearDown();
    }

private:
    RecordingCreature m_enemy;
    std::vector<std::unique_ptr<CPGameObject>> m_objects;
};

TEST_F(Mines, LaunchPlacesTheMineUprightAndThrowsItByTheDirection)
{
    ASSERT_TRUE(StartMines());
    ASSERT_EQ(level.loaded.size(), 5u);
    EXPECT_EQ(level.loaded[1], "mine1.rdf");
    ASSERT_NE(dynamic_cast<CPMine*>(Listed("mine1", 0)), nullptr);

    // The shop's record is read at the launch: the game's services, which hold the shop, come
    // after the weapons at start-up.
    Fire("mine1", Vec3(7.0f, 8.0f, 9.0f), Vec3(0.0f, 0.0f, 10.0f));
    CPShot* mine = Live(0);
    EXPECT_TRUE(dynamic_cast<CPMine*>(mine)->HasShopRecord());
    EXPECT_FLOAT_EQ(dynamic_cast<CPMine*>(mine)->GetTriggerRadius(), 4.0f);
    EXPECT_TRUE(NearPoint(mine->GetPosition(), Vec3(7.0f, 8.0f, 9.0f)));
    const Quat r = mine->GetRotation();
    EXPECT_FLOAT_EQ(r.w, 1.0f);
    EXPECT_FLOAT_EQ(r.x, 0.0f);
    EXPECT_EQ(level.rigid, std::vector<CPGameObject*>{mine});
    ASSERT_EQ(level.enabled.size(), 1u);
    EXPECT_EQ(level.enabled[0].object, mine);
    ASSERT_EQ(level.impulses.size(), 1u);
    EXPECT_EQ(level.impulses[0].object, mine);
    EXPECT_TRUE(NearPoint(level.impulses[0].impulse, Vec3(0.0f, 0.0f, 10.0f)));
    EXPECT_TRUE(NearPoint(level.impulses[0].point, Vec3(7.0f, 8.0f, 9.0f)));
}

struct FuseCase {
    const char* prototype;
    float frame;
    int framesAlive;   // updates that still find it armed
    bool explodes;
    size_t queries;
};

TEST_F(Mines, FuseEndsTheMineExplodingOnlyForATimerMine)
{
    ASSERT_TRUE(StartMines());
    const FuseCase cases[] = {
        {"mine1", 0.5f, 1, true, 1},
        {"dud", 0.5f, 1, false, 0},  // not in the shop: no trigger radius
        {"mine0", 0.1f, 0, true, 0},
        {"dud0", 0.1f, 0, false, 0},
    };
    for (const FuseCase& c : cases) {
        SCOPED_TRACE(c.prototype);
        system->Clear();
        level.sphereQueries.clear();
        level.disabled.clear();
        Fire(c.prototype, Vec3(1.0f, 2.0f, 3.0f));
        CPShot* mine = Live(0);
        for (int i = 0; i < c.framesAlive; ++i) {
            Step(c.frame);
            ASSERT_EQ(LiveNames(), std::vector<std::string>{c.prototype});
        }
        Step(c.frame);
        EXPECT_EQ(level.sphereQueries.size(), c.queries);
        ASSERT_EQ(level.disabled.size(), 1u);
        EXPECT_EQ(level.disabled[0], mine);
        if (c.explodes) {
            ASSERT_EQ(LiveNames(), std::vector<std::string>{"boom"});
            EXPECT_TRUE(NearPoint(Live(0)->GetLaunchPosition(), Vec3(1.0f, 2.0f, 3.0f)));
            EXPECT_TRUE(NearPoint(Live(0)->GetLaunchDirection(), Vec3(0.0f, 0.0f, 1.0f)));
        } else {
            EXPECT_TRUE(LiveNames().empty());
        }
    }
}

// Cars (the player's, an opponent's) and props in range leave the mine armed; a creature sets it
// off, one explosion at the mine however many are in range.
TEST_F(Mines, OnlyACreatureInRangeSetsItOffWithOneExplosionAtTheMine)
{
    ASSERT_TRUE(StartMines());
    Fire("mine1", Vec3(1.0f, 2.0f, 3.0f));
    AddObject("player car", Vec3(1.5f, 2.0f, 3.0f), false);
    AddObject("zil", Vec3(1.0f, 1.5f, 3.0f), false);
    AddObject("crate", Vec3(1.0f, 2.5f, 3.0f), false);
    Step(0.1f);
    ASSERT_EQ(LiveNames(), std::vector<std::string>{"mine1"});
    ASSERT_EQ(level.sphereQueries.size(), 1u);
    EXPECT_GT(level.sphereQueries[0], 4.0f) << "it looks beyond its radius for creatures that may pass through it";
    EXPECT_TRUE(NearPoint(level.queryCentres[0], Vec3(1.0f, 2.0f, 3.0f)));

    AddObject("creature a", Vec3(4.0f, 2.0f, 3.0f), true);
    AddObject("creature b", Vec3(1.0f, 5.0f, 3.0f), true);
    Step(0.1f);
    ASSERT_EQ(LiveNames(), std::vector<std::string>{"boom"});
    EXPECT_TRUE(NearPoint(Live(0)->GetLaunchPosition(), Vec3(1.0f, 2.0f, 3.0f)));
    EXPECT_TRUE(NearPoint(Live(0)->GetLaunchDirection(), Vec3(0.0f, 0.0f, 5.0f)));
    EXPECT_EQ(level.disabled.size(), 1u);
}

// A creature that went through the trigger radius between two frames (at a low frame rate, a
// creature goes some way in one) sets the mine off, as it would have at a high frame rate; one
// that went by outside the radius does not, nor one that appeared without having been near.
TEST_F(Mines, ACreatureThatPassedThroughTheRadiusBetweenTwoFramesSetsItOff)
{
    struct Case {
        const char* what;
        Vec3 from, to;
        bool seenBefore;
        bool goesOff;
    } cases[] = {
        {"over the mine", Vec3(-6.0f, 2.0f, 3.0f), Vec3(8.0f, 2.0f, 3.0f), true, true},
        {"beside the mine, inside the radius", Vec3(-6.0f, 5.0f, 3.0f), Vec3(8.0f, 5.0f, 3.0f), true, true},
        {"by, outside the radius", Vec3(-6.0f, 8.0f, 3.0f), Vec3(8.0f, 8.0f, 3.0f), true, false},
        {"not near before", Vec3(-6.0f, 2.0f, 3.0f), Vec3(8.0f, 2.0f, 3.0f), false, false},
    };
    ASSERT_TRUE(StartMines());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        system->Clear();
        level.inSphere.clear();
        Fire("mine1", Vec3(1.0f, 2.0f, 3.0f));
        CPGameObject* creature = AddObject("crow", c.from, true);
        if (!c.seenBefore)
            level.inSphere.clear();
        Step(0.1f);
        ASSERT_EQ(LiveNames(), std::vector<std::string>{"mine1"}) << "outside the radius";
        level.inSphere = {creature};
        MoveTo(creature, c.to);
        Step(0.1f);
        EXPECT_EQ(LiveNames(), std::vector<std::string>{c.goesOff ? "boom" : "mine1"});
    }
}

TEST_F(Mines, AMineMissingFromTheShopIsEndedOnlyByItsFuse)
{
    level.mineName = "other";
    ASSERT_TRUE(StartMines());
    Fire("mine1");
    EXPECT_FALSE(dynamic_cast<CPMine*>(Live(0))->HasShopRecord());
    AddObject("creature", Vec3(0.0f, 0.0f, 0.0f), true);
    Step(0.5f);
    EXPECT_EQ(LiveNames(), std::vector<std::string>{"mine1"});
    EXPECT_TRUE(level.sphereQueries.empty());
    Step(0.5f);
    EXPECT_EQ(LiveNames(), std::vector<std::string>{"boom"});
}

} // namespace
