#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "CampaignDriving.h"
#include "Game/PGameData.h"
#include "Physics/PPhysicData.h"

// The push zone of each race (trackside.lua) as a car meets it: one that stood before it and drives
// on, and one at the Racing engine's top speed, at 30 frames a second and at a fast display's 144.
// The zone pushes each (the player sees it act) and each is through it within three seconds: a
// zone in the car's way threw a slow car back along the road, again and again, and the fast frames
// landed all its pushes before a fast car was through.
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

    Passage Meet(int race, const Meeting& meeting, float rate)
    {
        Passage passage;
        bool placed = false;
        Vec3 zone, ahead, side;
        float lane = 0.0f;
        float placedAt = 0.0f;
        Drive(
            race, 1.0f / rate, {"accelerate"},
            [&](CPPlayer& car, float t) {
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
            meeting.setup);
        EndRace();
        std::printf("race %d, a car %s at %.0f frames a second: %s, %s%.2f s after the first push (its speed then %.1f)\n",
                    race, meeting.name, rate, passage.pushed ? "pushed" : "not pushed",
                    passage.through ? "through " : "not through ", passage.took, passage.speedAtPush);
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

} // namespace
