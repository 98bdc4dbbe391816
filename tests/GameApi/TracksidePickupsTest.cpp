#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Game/PGameData.h"
#include "Game/PLevel.h"
#include "Game/PPlayer.h"
#include "Game/PTrackSpline.h"
#include "Render/PPartAnimation.h"
#include "LevelScriptTest.h"

// The pick-ups and zones of the campaign's races as the race script places them (trackside.lua),
// over the real level, Bullet and the player's update: each stands in the lane it is for, and
// each, brought under the race's car, acts on it as the game says it does. (CampaignTrackTest
// drives the races and counts what the car meets where they stand.)
namespace {

class TracksidePickupsTest : public LevelScriptTest {
protected:
    // Race `index` begun by the race script and let go at once.
    CPPlayer& BeginRace(int index)
    {
        EXPECT_EQ(Eval("dofile('Data/Scripts/campaign.lua') dofile('Data/Scripts/racing.lua') Race.countdown = 0 "
                       "SetProfileName('ACE') InitPlayer() return Race.Begin(" +
                       std::to_string(index) + ")"),
                  Results{"true"});
        Frame();
        CPLevel* level = CPLevel::GetInstance();
        EXPECT_NE(level, nullptr);
        auto* player = level ? dynamic_cast<CPPlayer*>(level->GetPlayer()) : nullptr;
        EXPECT_NE(player, nullptr);
        return *player;
    }

    void Frame()
    {
        world.Frame(1.0f / 30.0f);
        EXPECT_EQ(Eval("return Race.Step()"), Results{"nil"});
    }

    // The bonus of the list named so or whose tree holds a node so named, or null.
    static CPGameObject* Bonus(const std::string& node)
    {
        for (const SPBonusEntry& entry : CPGameData::GetInstance()->m_bonuses) {
            auto* object = dynamic_cast<CPGameObject*>(entry.object.Get());
            if (object && (object->GetName() == node || object->FindObject(node).IsValid()))
                return object;
        }
        return nullptr;
    }

    // The bonus moved so that its bounds' centre is the car's: the car stands on it.
    static void UnderTheCar(CPGameObject& bonus, const CPPlayer& car)
    {
        const Vec3 shift = car.GetVisualBounds().centre - bonus.GetVisualBounds().centre;
        bonus.SetPositionRecursive(bonus.GetPosition() + shift);
        bonus.UpdateMatrices();
    }

    // How far to the driver's left of the level's track spline the point stands, and the road's
    // height there.
    static float Across(const CPLevel& level, const Vec3& p, float* roadHeight = nullptr)
    {
        const SPSplineLine* line = level.GetSpline(0)->NearestLine(p);
        if (roadHeight) {
            const float dx = line->end.x - line->start.x, dy = line->end.y - line->start.y;
            const float t = std::clamp(((p.x - line->start.x) * dx + (p.y - line->start.y) * dy) /
                                           std::max(dx * dx + dy * dy, 1e-6f),
                                       0.0f, 1.0f);
            *roadHeight = line->start.z + t * (line->end.z - line->start.z);
        }
        return SideOffset(*line, p);
    }

    static bool Listed(const CPGameObject* bonus)
    {
        const auto& list = CPGameData::GetInstance()->m_bonuses;
        return std::any_of(list.begin(), list.end(), [&](const SPBonusEntry& e) { return e.object.Get() == bonus; });
    }
};

// The nodes the game tells the pick-ups and zones by.
const char* const kKinds[] = {"bonus_remont", "glow3", "glow2", "glow6", "glow4", "portal_a",
                              "sphera",       "v_bii", "light", "halo"};

// Every race carries each pick-up and zone once, ahead of the start: the pick-ups and the stop zone,
// in the lane the car holds, floating over the road at the height of the car's middle; the push
// zone, which takes the race's car too, beside that lane with its reach over it; the lift and the
// wall, which take only the other side's cars, in the opponents' lanes.
TEST_F(TracksidePickupsTest, EachRaceCarriesEveryPickupAndZoneInTheLaneItIsFor)
{
    ASSERT_EQ(Eval("dofile('Data/Scripts/campaign.lua') return #Campaign"), Results{"3"});
    for (int race = 1; race <= 3; ++race) {
        CPPlayer& car = BeginRace(race);
        const CPLevel& level = *CPLevel::GetInstance();
        const Vec3 start = car.GetPosition();
        const float lane = Across(level, start);
        EXPECT_EQ(CPGameData::GetInstance()->m_bonuses.size(), std::size(kKinds)) << "race " << race;
        for (const char* kind : kKinds) {
            const CPGameObject* bonus = Bonus(kind);
            ASSERT_NE(bonus, nullptr) << kind << " in race " << race;
            const Vec3 at = bonus->GetPosition();
            float road = 0.0f;
            const float off = Across(level, at, &road) - lane;
            const bool otherSide = std::string(kind) == "v_bii" || std::string(kind) == "halo";
            if (otherSide)
                EXPECT_GE(std::fabs(off), 3.0f) << kind << " in race " << race;
            else if (std::string(kind) == "sphera")
                EXPECT_NEAR(off, 0.8f, 0.05f) << "beside the lane, its reach over it, in race " << race;
            else
                EXPECT_NEAR(off, 0.0f, 0.05f) << kind << " in race " << race;
            EXPECT_NEAR(at.z - road, 1.0f, 0.05f) << kind << " in race " << race;
            EXPECT_LT(road, 2.0f) << kind << " in race " << race << " stands on low road";
            EXPECT_GT(at.x - start.x, 100.0f) << kind << " in race " << race;
        }
        Eval("Race.Finish('aborted')");
    }
}

// Each pick-up acts once and leaves the list; each zone stays and acts while the car is inside,
// if the car is of the side it takes: the race's car (a human player of the side the push and stop
// zones take) is spared by the lift and the wall, which take the other side's cars.
TEST_F(TracksidePickupsTest, EachPickupAndZoneActsOnTheRacesCar)
{
    CPPlayer& car = BeginRace(1);
    ASSERT_EQ(car.GetType(), CPPlayer::kFactionTwo | CPPlayer::kHuman);
    EXPECT_EQ(car.GetAbilities(), 1) << "a race starts with one ability";

    struct Pickup {
        const char* node;
        void (*before)(CPPlayer&);
        bool (*acted)(const CPPlayer&);
    };
    const Pickup pickups[] = {
        {"bonus_remont", [](CPPlayer& c) { c.SetDamage(50.0f); }, [](const CPPlayer& c) { return c.GetDamage() == 30.0f; }},
        {"glow3", [](CPPlayer&) {}, [](const CPPlayer& c) { return c.IsBoosted() && c.IsBoostLocked(); }},
        {"glow2", [](CPPlayer&) {}, [](const CPPlayer& c) { return c.IsSlowed(); }},
        {"glow4", [](CPPlayer&) {}, [](const CPPlayer& c) { return c.GetAbilities() == 2; }},
        {"glow6", [](CPPlayer&) {}, [](const CPPlayer& c) { return c.GetAbilities() == 1; }},
        {"portal_a", [](CPPlayer&) {}, [](const CPPlayer& c) { return c.IsInGloom() && c.IsGloomView(); }},
    };
    for (const Pickup& p : pickups) {
        CPGameObject* bonus = Bonus(p.node);
        ASSERT_NE(bonus, nullptr) << p.node;
        p.before(car);
        UnderTheCar(*bonus, car);
        // One step of the world: the car stands, and the slow pick-up's effect ends on the next
        // step of a car slower than it lets go of.
        world.Frame(CPTaskManager::kWorldStep);
        EXPECT_TRUE(p.acted(car)) << p.node;
        EXPECT_FALSE(Listed(bonus)) << p.node << " is taken";
    }

    // The push zone: pushes on the frames the car is inside it.
    CPGameObject* push = Bonus("sphera");
    ASSERT_NE(push, nullptr);
    UnderTheCar(*push, car);
    world.Frame(1.0f / 30.0f);
    EXPECT_GT(car.GetBounceCount(), 0) << "the push zone pushed the car";
    EXPECT_TRUE(Listed(push));
    push->SetPositionRecursive(push->GetPosition() + Vec3(0.0f, 0.0f, 500.0f));
    push->UpdateMatrices();

    // The lift and the wall spare the race's car, and lift and push a car of the other side.
    for (const char* node : {"v_bii", "halo"}) {
        CPGameObject* zone = Bonus(node);
        ASSERT_NE(zone, nullptr) << node;
        for (const int32_t side : {CPPlayer::kFactionTwo, CPPlayer::kFactionOne}) {
            car.SetType(side | CPPlayer::kHuman);
            car.SetRespawnBlock(0.0f);
            UnderTheCar(*zone, car);
            world.Frame(1.0f / 30.0f);
            EXPECT_EQ(car.GetRespawnBlockTimer() > 3.0f, side == CPPlayer::kFactionOne)
                << node << " on a car of side " << side;
            EXPECT_TRUE(Listed(zone)) << node;
        }
        zone->SetPositionRecursive(zone->GetPosition() + Vec3(0.0f, 0.0f, 500.0f));
        zone->UpdateMatrices();
        car.SetType(CPPlayer::kFactionTwo | CPPlayer::kHuman);
    }

    // The stop zone holds the car while it is inside.
    CPGameObject* stop = Bonus("light");
    ASSERT_NE(stop, nullptr);
    UnderTheCar(*stop, car);
    world.Frame(1.0f / 30.0f);
    EXPECT_TRUE(car.IsLocked()) << "the stop zone holds the car";
    EXPECT_TRUE(Listed(stop));
}

// The windmill by the road turns its sails: their part animation runs while the race does.
TEST_F(TracksidePickupsTest, TheWindmillByTheRoadTurnsItsSails)
{
    BeginRace(1);
    const Results handle = Eval("return PointerToString(Trackside.props[1])");
    ASSERT_EQ(handle.size(), 1u);
    auto* mill = dynamic_cast<CPGameObject*>(IPMMObject::FindLive(std::stoll(handle[0].substr(1, handle[0].size() - 2))));
    ASSERT_NE(mill, nullptr);
    const CPSmartPointer<CPGameObject> sails = mill->FindObject("sails");
    ASSERT_TRUE(sails.IsValid());
    ASSERT_NE(dynamic_cast<CPPartAnimation*>(sails->GetCurrentAnimation().Get()), nullptr);
    std::vector<Mat4> seen;
    for (int frame = 0; frame < 3; ++frame) {
        for (int i = 0; i < 10; ++i)
            Frame();
        seen.push_back(sails->GetWorldMatrix());
    }
    for (size_t i = 1; i < seen.size(); ++i)
        EXPECT_NE(std::memcmp(&seen[i], &seen[i - 1], sizeof(Mat4)), 0) << "the sails turned in the third of a second before check " << i;
    // The tower stands.
    EXPECT_EQ(mill->GetCurrentAnimation().Get(), nullptr);
}

} // namespace
