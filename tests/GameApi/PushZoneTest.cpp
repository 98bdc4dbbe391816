#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "CampaignDriving.h"
#include "Core/PConfigManager.h"
#include "Game/PGameData.h"
#include "Physics/PPhysicData.h"

// The push zone of each race (trackside.lua) as a car meets it: one that stood before it and drives
// on, and one at the Racing engine's top speed, at 30 frames a second and at a fast display's 144,
// and in slow motion. The zone pushes each (the player sees it act) and each is through it within
// three seconds: a zone in the car's way threw a slow car back along the road, again and again,
// and the fast frames landed all its pushes before a fast car was through.
namespace {

// How far past the zone's centre, along the road, a car is through it: its own half length and
// the zone's.
constexpr float kThrough = 3.0f;
constexpr float kWithin = 3.0f;

struct Meeting {
    const char* name;
    const char* setup;
    // Where the car is put, standing, in its lane: this far before the zone along the road.
    float before;
};
const Meeting kStanding{"standing 20 units before it", "Race.countdown = 0", 20.0f};
const Meeting kRacing{"at the Racing engine's top speed",
                      "Race.countdown = 0 local s = {GetCarInfo()} s[7] = 'engine3' SetCarInfo(unpack(s))", 160.0f};

class PushZoneTest : public UnseenCampaignTest, public ::testing::WithParamInterface<int> {
protected:
    struct Passage {
        bool pushed = false;
        bool through = false;
        // Race time of the first push, and from it to being through.
        float pushedAt = 0.0f;
        float took = 0.0f;
        float speedAtPush = 0.0f;
    };

    // The zone's object in the race's bonus list.
    static const CPGameObject* Zone()
    {
        for (const SPBonusEntry& entry : CPGameData::GetInstance()->m_bonuses) {
            const auto* object = dynamic_cast<const CPGameObject*>(entry.object.Get());
            if (object && object->FindObject("sphera").IsValid())
                return object;
        }
        return nullptr;
    }

    // The car put on the road `before` units before the zone, `across` units to the side of it (the
    // car's lane), standing, heading as it was (along the road, which runs along x).
    static void PutBefore(CPPlayer& car, const Vec3& zone, const Vec3& ahead, const Vec3& side, float across,
                          float before)
    {
        const Vec3 at = zone - ahead * before + side * across;
        car.SetPositionRecursive(Vec3(at.x, at.y, zone.z + 0.5f));
        car.UpdateMatrices();
        if (auto* data = dynamic_cast<CPPhysicData*>(car.GetPhysicData().Get()); data && data->GetRigidBody()) {
            data->GetRigidBody()->SetVelocity(Vec3());
            data->GetRigidBody()->SetAngularMomentum(Vec3());
        }
    }

    // `scale`: the time scale set every step (SetTemp), as a script that holds the game in slow
    // motion would; without it, the game's own.
    Passage Meet(int race, const Meeting& meeting, float rate, std::optional<float> scale = std::nullopt)
    {
        const std::string hold = scale ? "SetTemp(" + std::to_string(*scale) + ") " : "";
        Passage passage;
        bool placed = false;
        Vec3 zone, ahead, side;
        float lane = 0.0f;
        float placedAt = 0.0f;
        Drive(
            race, 1.0f / rate, {"accelerate"},
            [&](CPPlayer& car, float t) {
                if (scale)
                    Eval(hold);
                const CPTrackSpline& track = *CPLevel::GetInstance()->GetSpline(0);
                if (t < 0.0f) {
                    lane = Offset(track, car.GetPosition());
                    return;
                }
                if (!placed) {
                    const CPGameObject* object = Zone();
                    ASSERT_NE(object, nullptr);
                    zone = object->GetPosition();
                    const float zoneOffset = Offset(track, zone, &side);
                    // The side a line's offsets grow towards is the driver's left: ahead is its right.
                    ahead = Vec3(-side.y, side.x, 0.0f);
                    PutBefore(car, zone, ahead, side, lane - zoneOffset, meeting.before);
                    placed = true;
                    placedAt = t;
                    return;
                }
                const Vec3 p = car.GetPosition() - zone;
                if (!passage.pushed && car.GetBounceCount() > 0) {
                    passage.pushed = true;
                    passage.pushedAt = t;
                    passage.speedAtPush = Number("return GetPlayerSpeed()");
                }
                if (passage.pushed && !passage.through && p.x * ahead.x + p.y * ahead.y > kThrough) {
                    passage.through = true;
                    passage.took = t - passage.pushedAt;
                }
                (void)placedAt;
            },
            [&] {
                const float t = Number("return GetTime2()");
                return (placed && t > placedAt + 20.0f) || (passage.through && t > passage.pushedAt + passage.took + 0.5f);
            },
            hold + meeting.setup);
        EndRace();
        if (scale)
            Eval("SetTemp(1)");
        std::printf("race %d, a car %s at %.0f frames a second%s: %s, %s%.2f s after the first push (its speed then "
                    "%.1f)\n",
                    race, meeting.name, rate, scale ? (" at the time scale " + std::to_string(*scale)).c_str() : "",
                    passage.pushed ? "pushed" : "not pushed", passage.through ? "through " : "not through ",
                    passage.took, passage.speedAtPush);
        std::fflush(stdout);
        return passage;
    }
};

TEST_P(PushZoneTest, ACarStandingBeforeItOrAtTopSpeedIsPushedAndThroughWithinThreeSeconds)
{
    for (const Meeting& meeting : {kStanding, kRacing}) {
        for (const float rate : {30.0f, 144.0f}) {
            SCOPED_TRACE(std::string(meeting.name) + " at " + std::to_string(static_cast<int>(rate)) +
                         " frames a second");
            const Passage passage = Meet(GetParam(), meeting, rate);
            EXPECT_TRUE(passage.pushed);
            EXPECT_TRUE(passage.through);
            EXPECT_LE(passage.took, kWithin);
        }
    }
}

// In slow motion (the slow-motion bonus's half speed, a script's quarter) each car is through the
// zone in the game time it takes at normal speed, give or take kScaleSlack: the zone's pushes act
// as much over the game's time at any time scale. (Its ten whole pushes a step, one step a frame at
// any scale, threw a car standing before it at half speed through in 3.3 to 4 s, not 0.8 to 1, and
// at a quarter not in 20 s.) The time is the race clock's, the game's time. The figure at normal
// speed is one sample of where a step first finds the car in the zone (the push's direction, not
// normalised, is taken there: the nearer the zone's edge the harder) and of its last push there;
// slow motion samples both finer.
TEST_P(PushZoneTest, ACarIsThroughInTheSameGameTimeAtAnyTimeScale)
{
    constexpr float kScaleSlack = 0.3f;
    for (const Meeting& meeting : {kStanding, kRacing}) {
        std::optional<float> atNormalSpeed;
        for (const float scale : {1.0f, 0.5f, 0.25f}) {
            SCOPED_TRACE(std::string(meeting.name) + " at the time scale " + std::to_string(scale));
            const Passage passage = Meet(GetParam(), meeting, 60.0f, scale);
            EXPECT_TRUE(passage.pushed);
            ASSERT_TRUE(passage.through);
            if (!atNormalSpeed)
                atNormalSpeed = passage.took;
            EXPECT_NEAR(passage.took, *atNormalSpeed, kScaleSlack);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Races, PushZoneTest, ::testing::Values(1, 2, 3),
                         [](const ::testing::TestParamInfo<int>& param) { return "Race" + std::to_string(param.param); });

// The throttle let go some 50 units before each zone of the race for three seconds of the race
// clock, then held again, as a player who eases off at a sight ahead: at 60 frames a second (the
// real game's rate, where race 1 then took 111.90 s, race 2 ran out of time and race 3 was wrecked)
// the car finishes, and is through the push zone within three seconds of its first push. (Two zones
// that stand close together share one letting go.)
class LetGoTest : public PushZoneTest {};

TEST_P(LetGoTest, TheThrottleLetGoBeforeEachZoneAndHeldAgainFinishes)
{
    constexpr float kLetGoBefore = 50.0f;
    constexpr float kLetGoFor = 3.0f;
    std::vector<float> zones;
    // The zones the car came nearer than kLetGoBefore to with the throttle let go.
    std::vector<bool> eased;
    size_t next = 0;
    float letGoAt = -1.0f;
    int letGo = 0;
    Passage push;
    const CPGameObject* sphere = nullptr;
    const RaceRun run = Drive(GetParam(), 1.0f / 60.0f, {"accelerate"}, [&](CPPlayer& car, float t) {
        if (t < 0.0f)
            return;
        if (zones.empty()) {
            for (const SPBonusEntry& entry : CPGameData::GetInstance()->m_bonuses) {
                const auto* object = dynamic_cast<const CPGameObject*>(entry.object.Get());
                const std::string name = object ? object->GetName() : "";
                if (name == "zone" || name == "empty" || name == "light" || name == "halo")
                    zones.push_back(object->GetPosition().x);
                if (object && object->FindObject("sphera").IsValid())
                    sphere = object;
            }
            std::sort(zones.begin(), zones.end());
            eased.assign(zones.size(), false);
        }
        const float x = car.GetPosition().x;
        if (letGoAt < 0.0f && next < zones.size() && x >= zones[next] - kLetGoBefore) {
            Key("accelerate", false);
            letGoAt = t;
            ++letGo;
        } else if (letGoAt >= 0.0f && t >= letGoAt + kLetGoFor) {
            Key("accelerate", true);
            letGoAt = -1.0f;
            while (next < zones.size() && x >= zones[next] - kLetGoBefore)
                ++next;
        }
        for (size_t i = 0; i < zones.size(); ++i)
            eased[i] = eased[i] || (letGoAt >= 0.0f && x >= zones[i] - kLetGoBefore && x <= zones[i]);
        if (!push.pushed && car.GetBounceCount() > 0) {
            push.pushed = true;
            push.pushedAt = t;
        }
        if (push.pushed && !push.through && sphere && x > sphere->GetPosition().x + kThrough) {
            push.through = true;
            push.took = t - push.pushedAt;
        }
    });
    std::printf("race %d, the throttle let go %d times, 50 units before each zone, for 3 s: %s in %.2f s, pick-ups %zu "
                "of %zu; through the push zone %.2f s after its first push\n",
                GetParam(), letGo, run.outcome.c_str(), run.time, run.taken, run.pickups, push.took);
    ASSERT_EQ(zones.size(), 4u);
    for (size_t i = 0; i < zones.size(); ++i)
        EXPECT_TRUE(eased[i]) << "the throttle let go before the zone at x " << zones[i];
    EXPECT_EQ(run.outcome, "'finished'");
    EXPECT_TRUE(push.pushed);
    EXPECT_TRUE(push.through);
    EXPECT_LE(push.took, kWithin);
}

INSTANTIATE_TEST_SUITE_P(Races, LetGoTest, ::testing::Values(1, 2, 3),
                         [](const ::testing::TestParamInfo<int>& param) { return "Race" + std::to_string(param.param); });

// Each race on the throttle alone with the game held at a quarter of its speed, as a script that
// sets SetTemp(0.25) every step would hold it (a slow-motion bonus on the road sets the scale in
// the steps it runs, and the script's comes back at the next): it finishes, in the race clock's
// time (the game's) that the same seed gives it at normal speed, give or take kTimeSlack. The
// world steps as often, each step a quarter as long: the rules that act once a step acted four
// times as hard a second, and races 1 and 3 stood at the push zone until their time ran out.
class QuarterSpeedTest : public UnseenCampaignTest, public ::testing::WithParamInterface<int> {
protected:
    struct Run {
        std::string outcome = "nil";
        float time = 0.0f;
    };

    Run RaceAt(int race, float scale, int32_t seed)
    {
        Config::seed = seed;
        Run run;
        if (!BeginRace(race)) {
            ADD_FAILURE() << "race " << race << " has no player's car";
            return run;
        }
        Key("accelerate", true);
        const std::string hold = "SetTemp(" + std::to_string(scale) + ")";
        const float raced = Number("return Race.countdown + Campaign[" + std::to_string(race) + "].timeLimit") +
                            kPastLimit;
        const int frames = static_cast<int>(raced / (scale * CPTaskManager::kWorldStep));
        for (int i = 0; i < frames && run.outcome == "nil"; ++i) {
            Eval(hold);
            world.Frame(CPTaskManager::kWorldStep);
            run.outcome = Eval("return Race.Step()").at(0);
        }
        run.time = Number("return GetTime2()");
        EndRace();
        Eval("SetTemp(1)");
        std::printf("race %d on the throttle alone at the time scale %.2f: %s in %.2f s of the race clock\n", race, scale,
                    run.outcome.c_str(), run.time);
        std::fflush(stdout);
        return run;
    }

    static constexpr float kTimeSlack = 1.5f;
};

TEST_P(QuarterSpeedTest, TheRaceOnTheThrottleAloneAtAQuarterOfTheSpeedFinishesInItsUsualTime)
{
    const int32_t seed = Config::seed;
    const Run normal = RaceAt(GetParam(), 1.0f, seed);
    const Run quarter = RaceAt(GetParam(), 0.25f, seed);
    ASSERT_EQ(normal.outcome, "'finished'");
    ASSERT_EQ(quarter.outcome, "'finished'");
    EXPECT_NEAR(quarter.time, normal.time, kTimeSlack);
}

INSTANTIATE_TEST_SUITE_P(Races, QuarterSpeedTest, ::testing::Values(1, 2, 3),
                         [](const ::testing::TestParamInfo<int>& param) { return "Race" + std::to_string(param.param); });

} // namespace
