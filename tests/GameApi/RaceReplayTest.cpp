#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Core/PConfigManager.h"
#include "Game/PEnemy.h"
#include "Game/PPlayer.h"
#include "Particles/PParticleRenderObject.h"
#include "LevelScriptTest.h"
#include "Weapons/PShot.h"

// A race played again with the seed it had goes as it went, frame by frame: the second race of the
// sample campaign (opponents that fire, creatures, the storm's lightning, pick-ups) over the real
// engine and its race script, the player holding the throttle and the trigger. Another seed parts
// from it (the gun's spread, if nothing sooner), so the seed is what the race's chance comes from.
namespace {

constexpr float kFrame = 1.0f / 30.0f;
// The countdown's five seconds and five of racing, the gun firing.
constexpr int kFrames = 300;

// Each frame's state: the race clock, then every car's place, heading, speed and damage, every
// creature's place, every live shot's place and every particle's (the wheels' dust among them).
using Frames = std::vector<std::vector<float>>;

void Add(std::vector<float>& state, const Vec3& v)
{
    state.insert(state.end(), {v.x, v.y, v.z});
}

std::vector<float> StateOf(const CPLevel& level, const CPWeaponsSystem& weapons, const CPParticlesManager& particles,
                           float raceTime)
{
    std::vector<float> state{raceTime};
    std::vector<CPGameObject*> cars{level.GetPlayer()};
    for (const auto& car : level.GetAICars())
        cars.push_back(car.Get());
    for (CPGameObject* car : cars) {
        Add(state, car->GetPosition());
        const Quat& r = car->GetRotation();
        state.insert(state.end(), {r.x, r.y, r.z, r.w});
        if (const auto* vehicle = dynamic_cast<const CPPlayer*>(car))
            state.insert(state.end(), {vehicle->GetSpeed(), vehicle->GetDamage()});
    }
    for (const auto& creature : level.GetCreatures()) {
        const CPVector3 at = creature->GetPosition();
        state.insert(state.end(), {at.x, at.y, at.z});
    }
    state.push_back(static_cast<float>(weapons.GetLiveShots().size()));
    for (const auto& shot : weapons.GetLiveShots())
        Add(state, shot->GetPosition());
    for (const auto& type : particles.GetLiveTypes()) {
        state.push_back(static_cast<float>(type->GetParticles().size()));
        for (const SPParticle& particle : type->GetParticles())
            Add(state, particle.position);
    }
    return state;
}

// One race from a fresh engine, whose world takes its seed from DM_SEED (or a fresh one when it is
// unset), the player holding the throttle and the trigger: the state after each of its frames,
// and the seed it had.
Frames PlayRace(int32_t& seed)
{
    GameWorld world;
    seed = Config::seed;
    world.folder.Write("Data/Scripts/probe.lua", "while true do Update() end");
    auto script = std::make_unique<CPLuaScript>();
    EXPECT_GE(script->Load("probe"), 0);
    auto eval = [&](const std::string& code) {
        std::string error;
        const std::vector<std::string> out = EvalLua(script->GetState(), code, error);
        EXPECT_NE(out, std::vector<std::string>{"error"}) << code << ": " << error;
        return out;
    };
    Frames frames;
    EXPECT_TRUE(world.scripts->LoadScriptList());
    if (eval("dofile('Data/Scripts/campaign.lua') dofile('Data/Scripts/racing.lua') SetProfileName('ACE') "
             "InitPlayer() return Race.Begin(2)") == std::vector<std::string>{"true"}) {
        const CPLevel& level = *CPLevel::GetInstance();
        for (const char* key : {"accelerate,1", "fire,1"})
            world.scripts->SendCommandByCategory("action_listener", "key_action", key);
        world.EachStep([&] { eval("return Race.Step()"); });
        for (int frame = 0; frame < kFrames; ++frame) {
            world.Frame(kFrame);
            frames.push_back(StateOf(level, *world.weapons, *world.particles, std::stof(eval("return GetTime2()").at(0))));
        }
    }
    world.gameServices->DeleteLevel();
    script.reset();
    GameApi::FreeScreens();
    return frames;
}

// Sets DM_SEED for the worlds made while it lives, and puts back what was there.
class SeedVariable {
public:
    explicit SeedVariable(int32_t seed)
    {
        if (const char* was = std::getenv("DM_SEED"))
            m_was = was;
        setenv("DM_SEED", std::to_string(seed).c_str(), 1);
    }
    ~SeedVariable()
    {
        if (m_was)
            setenv("DM_SEED", m_was->c_str(), 1);
        else
            unsetenv("DM_SEED");
    }

private:
    std::optional<std::string> m_was;
};

// The first frame at which the two runs differ, bit for bit, or -1.
int FirstDifference(const Frames& a, const Frames& b)
{
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        if (a[i].size() != b[i].size() || std::memcmp(a[i].data(), b[i].data(), a[i].size() * sizeof(float)) != 0)
            return static_cast<int>(i);
    }
    return a.size() == b.size() ? -1 : static_cast<int>(std::min(a.size(), b.size()));
}

TEST(RaceReplay, ASeedPlaysTheRaceAgainFrameByFrameAndAnotherPartsFromIt)
{
    int32_t seed = 0;
    const Frames first = PlayRace(seed);
    ASSERT_EQ(first.size(), static_cast<size_t>(kFrames));
    ASSERT_GT(first.back()[0], 0.0f) << "the race is running";
    int32_t again = 0;
    {
        const SeedVariable same(seed);
        EXPECT_EQ(FirstDifference(first, PlayRace(again)), -1) << "the same seed, the same frames";
        EXPECT_EQ(again, seed);
    }
    int32_t other = (seed ^ 0x5a5a5a5a) != 0 ? seed ^ 0x5a5a5a5a : 1;
    {
        const SeedVariable another(other);
        EXPECT_GE(FirstDifference(first, PlayRace(other)), 0) << "another seed plays the race otherwise";
    }
}

} // namespace
