#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Core/FrameGlobals.h"
#include "Core/PConfigManager.h"
#include "Game/PChaseCamera.h"
#include "Game/PPlayer.h"
#include "LevelScriptTest.h"
#include "Particles/PParticleRenderObject.h"
#include "Particles/PParticleSystem.h"
#include "Platform/System.h"
#include "Render/PTexture.h"

// The world's random numbers come from its steps alone: a picture, however many are drawn between
// two steps, draws none of them (what only shows draws from a stream of its own).
namespace {

// Three seconds of steps, each followed by nine more pictures: the sky sees thirty seconds, more
// than its first weather lasts, and chooses the next.
constexpr int kSteps = 3 * 60;

// The world's next random numbers after kSteps steps of level1 with the player's car on the
// throttle, `extraPictures` more pictures drawn after each step; the seed is the first world's
// (DM_SEED or a fresh one), given to the next.
std::vector<int> WorldNumbersAfter(int extraPictures, int32_t& seed)
{
    GameWorld world;
    if (seed == 0)
        seed = Config::seed;
    Config::seed = seed;
    CPLevel* level = world.LoadLevel("level1", "car");
    EXPECT_NE(level, nullptr) << world.lastError;
    if (!level)
        return {};
    EXPECT_TRUE(level->Start());
    level->Race().SetRunning(true);
    if (auto* player = dynamic_cast<CPPlayer*>(level->GetPlayer()))
        player->SetControls(1.0f, 0.0f);
    for (int i = 0; i < kSteps; ++i) {
        world.Frame();
        for (int picture = 0; picture < extraPictures; ++picture)
            world.render->Update();
    }
    std::vector<int> next;
    for (int i = 0; i < 8; ++i)
        next.push_back(Platform::Rand());
    return next;
}

TEST(RandomStreams, PicturesBetweenStepsLeaveTheWorldsNumbersAsTheyWere)
{
    int32_t seed = 0;
    const std::vector<int> stepsAlone = WorldNumbersAfter(0, seed);
    EXPECT_EQ(WorldNumbersAfter(9, seed), stepsAlone) << "nine more pictures after each step";
}

// The sample's flying explosion less its debris (whose throw is the world's).
const char* const kFlyingExplosion =
    "flying_exp g_explosion chunk,gibs;glow_shot.tga;;blast;0.003;20;10;1;1;10;3;3;0.5;0.3;1,0.6,0.3;fire;6;smoke;4;"
    "spot;noise.wav\n";

class LooksOnLevel : public LevelScriptTest {
protected:
    LooksOnLevel() : LevelScriptTest(kFlyingExplosion) {}
    ~LooksOnLevel() override
    {
        world.data->m_bonuses.clear();
        for (CPGameObject* bonus : m_bonuses)
            DeleteObjectTree(bonus);
    }
    void SetUp() override
    {
        level = world.LoadLevel("level1", "car");
        ASSERT_NE(level, nullptr) << world.lastError;
        ASSERT_TRUE(level->Start());
        level->Race().SetRunning(true);
        player = dynamic_cast<CPPlayer*>(level->GetPlayer());
        ASSERT_NE(player, nullptr);
        world.Run(2.0f); // dropped onto the road
    }

    size_t Particles(const char* type) const
    {
        const CPParticleRenderObject* live = type ? world.particles->FindType(type) : nullptr;
        return live ? live->GetParticles().size() : 0;
    }
    void Shoot(const std::string& name, const Vec3& at, const Vec3& direction)
    {
        world.weapons->CreateShot(name, &at, &direction, -1.0f, CPSmartPointer<CPGameObject>(), nullptr);
    }
    // A bonus zone at the car, as the scripts place one through the game data's list: a box named
    // `name`, with a node `marker` in its tree when given.
    void Zone(const std::string& name, const char* marker)
    {
        auto* bonus = new CPGameObject(name);
        bonus->SetBoundingBox(CPBoundingBox(Vec3(), Vec3(2.0f, 2.0f, 2.0f)));
        if (marker)
            bonus->AddChild(new CPGameObject(marker));
        bonus->SetPositionRecursive(player->GetPosition());
        bonus->UpdateMatrices();
        m_bonuses.push_back(bonus);
        world.data->m_bonuses.push_back({CPSmartPointer<IPMMObject>(bonus), 0});
    }
    bool Launched(const std::string& prototype) const
    {
        for (const auto& shot : world.weapons->GetLiveShots())
            if (shot->GetPrototypeName() == prototype)
                return true;
        return false;
    }
    // The work done as if `seconds` had passed since the last frame.
    static void Over(float seconds, const std::function<void()>& work)
    {
        const float frame = g_DeltaTime;
        g_DeltaTime = seconds;
        work();
        g_DeltaTime = frame;
    }
    // High above the road, where a blast reaches nothing.
    Vec3 Sky() const { return player->GetPosition() + Vec3(0.0f, 0.0f, 300.0f); }

    CPLevel* level = nullptr;
    CPPlayer* player = nullptr;

private:
    std::vector<CPGameObject*> m_bonuses;
};

std::vector<int> Next(int (*draw)(), int count = 4)
{
    std::vector<int> values;
    for (int i = 0; i < count; ++i)
        values.push_back(draw());
    return values;
}

// Every source of what only shows, at work on level1 with the player's car on the road and nothing
// else running, draws from the looks' stream and leaves the world's as it was.
TEST_F(LooksOnLevel, WhatOnlyShowsDrawsFromTheLooksStream)
{
    struct Source {
        const char* name;
        std::function<void()> setUp;  // what comes first, from either stream
        std::function<void()> work;   // the source at work
        const char* particles;        // the particle type it adds to, if any
        std::function<bool()> done;   // it did its work, where no particles show it
    };
    std::vector<std::unique_ptr<IPTextureModifier>> modifiers;
    const Vec3 up(0.0f, 0.0f, 1.0f);
    const Source sources[] = {
        {"a texture's flicker and moving offsets, as a model loads", {},
         [&] {
             modifiers.push_back(CreateTextureModifier("flick", {"2", "0", "255"}));
             modifiers.push_back(CreateTextureModifier("movingtex", {"0.5", "0.25"}));
         },
         nullptr, [&] { return modifiers.size() == 2 && modifiers[0] && modifiers[1]; }},
        {"the sky choosing its next weather in a picture", {}, [&] { Over(1000.0f, [&] { world.render->Update(); }); },
         nullptr, {}},
        {"an emitter's spread", {},
         [&] {
             CPParticleSystem emitter(nullptr, {"fire1"});
             ASSERT_TRUE(emitter.Start());
             Over(emitter.GetInterval() * 2.5f, [&] { emitter.Update(); });
         },
         "fire", {}},
        {"a shot's sparks", {}, [&] { Shoot("sparks4", Sky(), up); }, "spark", {}},
        {"a splash's stains", {}, [&] { Shoot("blood1", player->GetPosition() + Vec3(5.0f, 0.0f, 0.0f), -up); },
         "blood", {}},
        {"the plasma's sprites", {},
         [&] { Shoot("plazma", Sky(), up); }, nullptr, [&] { return Launched("plazma"); }},
        {"an explosion's fire, smoke and scorch", {}, [&] { Shoot("rocket_exp3", Sky(), up); }, "smoke", {}},
        {"a flying explosion's models", {}, [&] { Shoot("flying_exp", Sky(), up); }, "fire", {}},
        {"the camera's orbit", {}, [&] { Eval("SetCamera(true)"); }, nullptr,
         [&] { return level->Chase().IsOrbiting(); }},
        {"the wheels' dust, in the steps of a car on the road", {}, [&] { world.Run(0.5f); }, nullptr, {}},
        {"the halo's wall of sparks",
         [&] {
             player->SetType(player->GetType() | CPPlayer::kFactionOne);
             Zone("halo", nullptr);
         },
         [&] { world.Frame(); }, "wall", {}},
        {"the gloom's sparks", [&] { Zone("portal", "portal_a"); }, [&] { world.Run(0.2f); }, "iskra3blue", {}},
        {"a gib's marks", [&] { Shoot("gib1", player->GetPosition() + Vec3(5.0f, 0.0f, 1.0f), up); },
         [&] { world.Run(1.0f); }, "spot", {}},
        {"the wreck's smoke",
         [&] {
             player->SetDamage(100.0f);
             world.Run(1.0f);
         },
         [&] { world.Run(1.0f); }, "smoke3car", {}},
    };
    constexpr uint32_t kSeed = 5;
    Platform::SeedRand(kSeed);
    const std::vector<int> worldFresh = Next(&Platform::Rand);
    Platform::SeedVisualRand(kSeed);
    const std::vector<int> looksFresh = Next(&Platform::VisualRand);
    for (const Source& source : sources) {
        SCOPED_TRACE(source.name);
        if (source.setUp)
            source.setUp();
        const size_t before = Particles(source.particles);
        Platform::SeedRand(kSeed);
        Platform::SeedVisualRand(kSeed);
        source.work();
        if (source.particles) {
            EXPECT_GT(Particles(source.particles), before) << "the source did its work";
        }
        if (source.done) {
            EXPECT_TRUE(source.done()) << "the source did its work";
        }
        EXPECT_EQ(Next(&Platform::Rand), worldFresh) << "the world's stream was drawn";
        EXPECT_NE(Next(&Platform::VisualRand), looksFresh) << "the looks' stream was not drawn";
    }
}

} // namespace
