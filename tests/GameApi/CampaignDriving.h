#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "Core/PTaskManager.h"
#include "Game/PEnemy.h"
#include "Game/PGameData.h"
#include "Game/PLevel.h"
#include "Game/PPlayer.h"
#include "Game/PTrackSpline.h"
#include "LevelScriptTest.h"
#include "Weapons/PBonus.h"
#include "Weapons/PWeaponsSystem.h"

// What the tests that drive the sample campaign's races whole share: the race begun by the race
// script (racing.lua) as the menu script begins it, the player's keys as the input task sends them
// to the car's own script (jeep.lua), and what the race put beside the road and dropped on it.

constexpr float kFrame = 1.0f / 30.0f;
// How far behind the car a crow it passed is when the mine is laid.
constexpr float kMineBehindCrow = 15.0f;

// The set-up fitted with the spike mine (Lua, for BeginRace).
inline const std::string kSpikeMine = "local s = {GetCarInfo()} s[11] = 'spike' SetCarInfo(unpack(s)) CommitCarSettings()";

// The checkpoints' bonuses of a race as they come and go: each launch of one is a drop, taken when
// it stops waiting before it leaves the weapons system's live shots. The watch looks after every
// step of the weapons while it observes the kernel (a bonus taken in one step can be gone the next,
// inside one frame).
class BonusWatch : public IPTaskObserver {
public:
    struct Drop {
        const CPBonus* bonus;
        std::string name;
        bool taken;
        bool gone;
    };

    // Looks after each step of the weapons from now until the watch is destroyed or Forget.
    void Observe(CPTaskManager& kernel)
    {
        m_kernel = &kernel;
        kernel.SetTaskObserver(this);
    }
    void Forget()
    {
        if (m_kernel)
            m_kernel->SetTaskObserver(nullptr);
        m_kernel = nullptr;
    }
    ~BonusWatch() override { Forget(); }
    BonusWatch() = default;
    // A copy (the race's record, handed back) observes nothing.
    BonusWatch(const BonusWatch& other) : drops(other.drops) {}
    BonusWatch& operator=(const BonusWatch& other)
    {
        Forget();
        drops = other.drops;
        return *this;
    }

    void BeforeUpdate(const IPTask*) override {}
    void AfterUpdate(const IPTask* task) override
    {
        if (task == CPWeaponsSystem::GetInstance())
            Look();
    }

    void Look()
    {
        std::vector<const CPBonus*> live;
        for (const auto& shot : CPWeaponsSystem::GetInstance()->GetLiveShots()) {
            const auto* bonus = dynamic_cast<const CPBonus*>(shot.Get());
            if (!bonus)
                continue;
            live.push_back(bonus);
            Drop* drop = Current(bonus);
            if (!drop && bonus->IsWaiting())
                drops.push_back({bonus, bonus->GetPrototypeName(), false, false});
            else if (drop && !bonus->IsWaiting())
                drop->taken = true;
        }
        for (Drop& drop : drops)
            drop.gone = drop.gone || std::find(live.begin(), live.end(), drop.bonus) == live.end();
    }
    size_t Taken() const
    {
        return static_cast<size_t>(std::count_if(drops.begin(), drops.end(), [](const Drop& drop) { return drop.taken; }));
    }
    // Each drop's name, "(missed)" after one not taken.
    std::string Names() const
    {
        std::string names;
        for (const Drop& drop : drops)
            names += (names.empty() ? "" : ", ") + drop.name + (drop.taken ? "" : " (missed)");
        return names;
    }

    std::vector<Drop> drops;

private:
    CPTaskManager* m_kernel = nullptr;

    // The drop of this pooled bonus that is still on the road or rewarding.
    Drop* Current(const CPBonus* bonus)
    {
        for (Drop& drop : drops)
            if (drop.bonus == bonus && !drop.gone)
                return &drop;
        return nullptr;
    }
};

// How far the point lies beside the road's nearest track line, and the side the line's offsets
// grow towards.
inline float Offset(const CPTrackSpline& track, const Vec3& p, Vec3* side = nullptr)
{
    const SPSplineLine* line = track.NearestLine(p);
    if (side)
        *side = Vec3(std::sin(line->direction), -std::cos(line->direction), 0.0f);
    return SideOffset(*line, p);
}

// The pick-ups of the bonus list (the zones stay in it).
inline size_t PickupsListed()
{
    size_t count = 0;
    for (const SPBonusEntry& entry : CPGameData::GetInstance()->m_bonuses) {
        const auto* object = dynamic_cast<const CPGameObject*>(entry.object.Get());
        count += object && object->GetName() != "zone" && object->GetName() != "light" && object->GetName() != "halo" &&
                 object->GetName() != "empty";
    }
    return count;
}

// What a race gave the player's car.
struct RaceRun {
    std::string outcome = "nil";
    float time = 0.0f;
    size_t pickups = 0;
    size_t taken = 0;
    BonusWatch bonuses;
    int kills = 0;
    // The farthest the car came from its lane once the race ran, but for the seconds after the push
    // zone threw it aside (kPushedAside).
    float offLane = 0.0f;
    float damage = 0.0f;
    float x = 0.0f;
};

// A player's hands beyond the throttle: the nitro pressed whenever a push is ready (every frame,
// the countdown's too), the fire key held from GO, the super weapon set off once kSuperAfter has
// passed since GO while the set-up holds a charge and an opponent's car is near, and a mine laid
// behind each crow the car passes, once the crow is some way behind.
struct PlayedHands {
    bool firing = false;
    // How far the nearest opponent's car was when the super weapon was set off; negative when it
    // was not.
    float superWith = -1.0f;
    std::set<const CPCreature*> mined;

    // How near (units) an opponent's car is when the super weapon is set off, and how long after GO.
    static constexpr float kOpponentNear = 15.0f;
    static constexpr float kSuperAfter = 1.5f;
};

class CampaignDrivingTest : public LevelScriptTest {
protected:
    void Key(const std::string& action, bool down)
    {
        world.scripts->SendCommandByCategory("action_listener", "key_action", action + (down ? ",1" : ",0"));
    }
    void Press(const std::string& action)
    {
        Key(action, true);
        Key(action, false);
    }
    float Number(const std::string& code) { return std::stof(Eval(code).at(0)); }
    // Race `race` begun by the race script for a new profile, after a previous race's kills;
    // `setup` (Lua) runs before it begins. The level's player car.
    CPPlayer* BeginRace(int race, const std::string& setup = "")
    {
        EXPECT_TRUE(world.scripts->LoadScriptList());
        world.data->LoadShop();
        for (int kill = 0; kill < kPreviousKills; ++kill)
            world.gameServices->AddKill();
        EXPECT_EQ(Eval("dofile('Data/Scripts/campaign.lua') dofile('Data/Scripts/racing.lua') SetProfileName('ACE') "
                       "InitPlayer() " + setup + " return Race.Begin(" + std::to_string(race) + ")"),
                  Results{"true"});
        CPLevel* level = CPLevel::GetInstance();
        return level ? dynamic_cast<CPPlayer*>(level->GetPlayer()) : nullptr;
    }
    bool OnTheGrid() { return Eval("return Race.CountdownLeft()") != Results{"0"}; }
    // The race taken down as the race script's scoring does, with nothing scored or saved.
    void EndRace() { Eval("SetUpdateTime(false) Trackside.End() StopLevel() DeleteLevel() SetLevelStarted(false)"); }

    // Race `race` begun for a new profile (`setup` as for BeginRace) and driven to its end (or until
    // `enough`) at `frame` seconds a frame with the `held` keys down from the start. The race script
    // is stepped as the game's main script steps it, once a step of the world, and `step` runs after
    // it each step with the race's clock (a negative time while the cars stand for the countdown).
    // The race stays up for the caller to read and end.
    RaceRun Drive(int race, float frame, const std::vector<std::string>& held,
                  const std::function<void(CPPlayer&, float)>& step = {}, const std::function<bool()>& enough = {},
                  const std::string& setup = "")
    {
        RaceRun run;
        CPPlayer* player = BeginRace(race, setup);
        if (!player) {
            ADD_FAILURE() << "race " << race << " has no player's car";
            return run;
        }
        for (const std::string& key : held)
            Key(key, true);
        const CPTrackSpline& track = *CPLevel::GetInstance()->GetSpline(0);
        const float lane = Offset(track, player->GetPosition());
        run.pickups = PickupsListed();
        run.bonuses.Observe(*world.kernel);
        int bounces = 0;
        float pushedAt = 0.0f;
        bool enoughSeen = false;
        world.EachStep([&] {
            if (run.outcome != "nil" || enoughSeen)
                return;
            run.outcome = Eval("return Race.Step()").at(0);
            const float t = OnTheGrid() ? -1.0f : Number("return GetTime2()");
            if (player->GetBounceCount() != bounces) {
                bounces = player->GetBounceCount();
                pushedAt = t;
            }
            if (t >= 0.0f && !(bounces > 0 && t < pushedAt + kPushedAside))
                run.offLane = std::max(run.offLane, std::fabs(Offset(track, player->GetPosition()) - lane));
            if (step)
                step(*player, t);
            enoughSeen = enough && enough();
        });
        const float limit = Number("return Campaign[" + std::to_string(race) + "].timeLimit");
        for (int i = 0; i < static_cast<int>((limit + kPastLimit) / frame) && run.outcome == "nil" && !enoughSeen; ++i)
            world.Frame(frame);
        world.StopSteps();
        run.bonuses.Forget();
        run.time = Number("return GetTime2()");
        run.taken = run.pickups - PickupsListed();
        run.kills = world.data->m_kills;
        run.damage = player->GetDamage();
        run.x = player->GetPosition().x;
        return run;
    }

    // One step of the played player's hands (see PlayedHands) at the race's clock `t`.
    void Play(PlayedHands& hands, const CPPlayer& car, float t)
    {
        Press("nitro");
        if (t < 0.0f)
            return;
        if (!hands.firing) {
            Key("fire", true);
            hands.firing = true;
        }
        const CPLevel& level = *CPLevel::GetInstance();
        if (t >= PlayedHands::kSuperAfter && Number("return select(10, GetRealCarInfo())") > 0.0f) {
            const float nearest = NearestOpponent(level, car);
            if (nearest <= PlayedHands::kOpponentNear) {
                Press("super");
                hands.superWith = nearest;
            }
        }
        for (const auto& creature : level.GetCreatures()) {
            const float behind = car.GetPosition().x - creature->GetObject()->GetPosition().x;
            if (creature->IsTarget() && creature->GetObject()->GetName() == "crow" && behind > kMineBehindCrow &&
                hands.mined.insert(creature.get()).second)
                Press("mine");
        }
    }

    static constexpr int kPreviousKills = 3;
    // How long the car may be off its lane after a push of the push zone, which stands beside the
    // lane and throws the car aside: the car's script brings it back.
    static constexpr float kPushedAside = 4.0f;
    // How long past a race's time limit it is driven, for the race script to say how it ended.
    static constexpr float kPastLimit = 15.0f;

private:
    // How far the nearest opponent's car that is not wrecked is.
    static float NearestOpponent(const CPLevel& level, const CPPlayer& car)
    {
        float nearest = 1e9f;
        for (const auto& other : level.GetAICars()) {
            const auto* opponent = dynamic_cast<const CPPlayer*>(other.Get());
            if (opponent && opponent->GetDamage() < 100.0f)
                nearest = std::min(nearest, Vec3Length(opponent->GetPosition() - car.GetPosition()));
        }
        return nearest;
    }
};

// A campaign test that looks at no picture: a race runs the same without the renderer, in less
// than half the time (a third under the sanitizers), so the renderer rests.
class UnseenCampaignTest : public CampaignDrivingTest {
protected:
    void SetUp() override { world.kernel->SuspendTask(world.render); }
};
