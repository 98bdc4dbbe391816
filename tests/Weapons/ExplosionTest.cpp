/*
 * Tests the explosion kinds through a fake level. The sprite explosion plays its atlas cells and
 * returns to its pool, pushes and damages objects in its sphere by distance, fades its glow and
 * light, turns towards the camera and throws debris prototypes. The quiet kind skips scripts, and
 * the model-debris kind flies its debris with trails. Line builds the config text most tests
 * share, so the worked numbers below follow from its radius, impulse and damage factors. Each test
 * loads config, fires, steps the system with Update and reads what the fake level recorded.
 */
#include <cmath>

#include "LevelFake.h"
#include "Render/PSprite.h"
#include "Weapons/PExplosion.h"

using namespace WeaponsTest;

namespace {

// Compares each axis against an open tolerance, so a difference equal to the tolerance fails.
bool Near(const Vec3& a, const Vec3& b, float tolerance = 1e-4f)
{
    return std::fabs(a.x - b.x) < tolerance && std::fabs(a.y - b.y) < tolerance && std::fabs(a.z - b.z) < tolerance;
}

// Radius 2 (area reach 3), impulse factor 2, damage factor 3, three fire sprites.
std::string Line(const std::string& name, const std::string& kind, const std::string& atlas = "4;4;10")
{
    return name + " " + kind + " fire.tga;;label;1;2;3;" + atlas + ";2;3;0.5;1;1,0.5,0.25;fire;2;smoke;1;scorch;none\n";
}

class Explosions : public FakeLevelFixture {
protected:
    // Casts the live shot at the index to the sprite explosion, giving null for any other kind.
    CPSExplosion* Boom(size_t index = 0) const { return dynamic_cast<CPSExplosion*>(Live(index)); }
};

struct AtlasCase {
    const char* atlas;
    int updatesAlive;
    size_t cells;
};

TEST_F(Explosions, PlaysEveryAtlasCellOnceThenReturnsToItsPool)
{
    // Frame rate 10 at 0.1 s frames shows one cell a frame; a 3-row atlas must not gain a row
    // from rounding 1/3; an empty atlas ends at once.
    const AtlasCase cases[] = {{"4;4;10", 16, 16}, {"2;3;10", 6, 6}, {"0;4;10", 0, 0}, {"4;0;10", 0, 0}};
    for (const AtlasCase& c : cases) {
        SCOPED_TRACE(c.atlas);
        // Each case gets a fresh system, so pools and live shots left by the previous atlas cannot
        // be counted here.
        system = std::make_unique<CPWeaponsSystem>();
        UseServices(*system, level);
        ASSERT_TRUE(StartWith(Line("boom", "s_explosion", c.atlas)));
        // Drops what loading spawned, so only the launch effects are counted.
        level.spawns.clear();
        Fire("boom");
        CPSExplosion* boom = Boom();
        ASSERT_NE(boom, nullptr);
        EXPECT_EQ(boom->GetFrameTable().size(), c.cells);
        // Launch effects happen whatever the atlas: two fire bursts, one smoke, one scorch.
        EXPECT_EQ(level.spawns.size(), 4u);
        int alive = 0;
        // Counts the updates after which the explosion is still live; the cap of 100 keeps a case
        // that never ends from hanging.
        while (LiveCount() == 1 && alive < 100) {
            system->Update();
            alive += LiveCount() == 1 ? 1 : 0;
        }
        EXPECT_EQ(alive, c.updatesAlive);
        if (c.cells > 0) {
            const auto& last = boom->GetFrameTable().back();
            EXPECT_FLOAT_EQ(last[2], 1.0f);
            EXPECT_FLOAT_EQ(last[3], 1.0f);
        }
        // After finishing, the list for boom holds two entries, the prototype and the finished
        // clone.
        EXPECT_EQ(system->GetPrototypeList("boom").size(), 2u);
    }
}

struct AreaCase {
    const char* label;
    Vec3 position;
    bool rigid;
    float damage;      // expected; negative: none at all
    float impulse;     // signed length along the outward direction
};

TEST_F(Explosions, PushesAndDamagesByDistanceFromTheCentre)
{
    ASSERT_TRUE(StartWith(Line("boom", "s_explosion")));
    // The reach is 3. Near, at distance 1, takes 3 x (3 − 1) = 6 damage and a push of 2 x (3 − 1)
    // = 4. Bounds reach in, at distance 4, takes 0 damage but a push of 2 x (3 − 4) = −2, towards
    // the centre. On the centre takes 3 x 3 = 9. Without a rigid body, nothing happens.
    const AreaCase cases[] = {
        {"near", Vec3(1.0f, 0.0f, 0.0f), true, 6.0f, 4.0f},
        {"at the edge", Vec3(0.0f, 3.0f, 0.0f), true, 0.0f, 0.0f},
        {"bounds reach in", Vec3(4.0f, 0.0f, 0.0f), true, 0.0f, -2.0f},
        {"no rigid body", Vec3(1.0f, 0.0f, 0.0f), false, -1.0f, 0.0f},
        {"on the centre", Vec3(0.0f, 0.0f, 0.0f), true, 9.0f, 0.0f},
    };
    for (const AreaCase& c : cases) {
        SCOPED_TRACE(c.label);
        // A fresh object each case; rigid chooses whether it gets a rigid body.
        CPGameObject* object = level.Object(c.label, c.position, c.rigid);
        FakeScript script;
        FakeCreature enemy;
        object->SetScript(&script);
        object->SetEnemy(&enemy);
        // The sphere query returns only this object, even where it lies outside the reach.
        level.objects = {object};
        level.impulses.clear();
        Fire("boom");
        // The fourth component of the recorded query is its radius, the reach of 3.
        ASSERT_EQ(level.sphereQueries.back()[3], 3.0f);
        if (c.damage < 0.0f) {
            EXPECT_TRUE(level.impulses.empty());
            EXPECT_TRUE(enemy.damage.empty());
            EXPECT_TRUE(script.commands.empty());
        } else {
            ASSERT_EQ(level.impulses.size(), 1u);
            const Vec3 outward = Vec3Normalize(c.position);
            // An object on the centre has no outward direction: no push, and never NaN.
            EXPECT_TRUE(Near(level.impulses[0].impulse, outward * c.impulse));
            ASSERT_EQ(enemy.damage.size(), 1u);
            EXPECT_FLOAT_EQ(enemy.damage[0], c.damage);
            // Damage is aimed from the object back towards the centre.
            EXPECT_TRUE(Near(enemy.directions[0], -outward));
            char expected[32];
            // The script command carries the damage with two decimals, such as damage(6.00).
            std::snprintf(expected, sizeof(expected), "damage(%.2f)", c.damage);
            ASSERT_EQ(script.commands.size(), 1u);
            EXPECT_EQ(script.commands[0], expected);
        }
        object->SetScript(nullptr);
        object->SetEnemy(nullptr);
        // Empties the live shots so each case fires a fresh explosion.
        system->Clear();
    }
}

TEST_F(Explosions, QuietKindHurtsCreaturesWithoutTellingTheirScripts)
{
    ASSERT_TRUE(StartWith(Line("quiet", "s_explosion1")));
    CPGameObject* object = level.Object("creature", Vec3(1.0f, 0.0f, 0.0f), true);
    FakeScript script;
    FakeCreature enemy;
    object->SetScript(&script);
    object->SetEnemy(&enemy);
    level.objects = {object};
    Fire("quiet");
    EXPECT_TRUE(script.commands.empty());
    ASSERT_EQ(enemy.damage.size(), 1u);
    EXPECT_FLOAT_EQ(enemy.damage[0], 6.0f);
    // The quiet kind deals the same 6 damage but passes its flag to the creature and sends no
    // script command.
    EXPECT_TRUE(enemy.quietFlags[0]);
    object->SetScript(nullptr);
    object->SetEnemy(nullptr);
}

TEST_F(Explosions, GlowAndLightFadeOverTheFirstTenthsOfASecond)
{
    // An 8 by 8 atlas at 10 cells a second outlives the half-second fade checked here.
    ASSERT_TRUE(StartWith(Line("boom", "s_explosion", "8;8;10")));
    Fire("boom", Vec3(0.0f, 0.0f, 0.0f), Vec3(0.0f, 0.0f, 2.0f));
    CPSExplosion* boom = Boom();
    // The light sits half the direction behind the launch point: 0 − 2/2 = −1 on z.
    EXPECT_TRUE(Near(boom->GetLight().position, Vec3(0.0f, 0.0f, -1.0f)));
    // Elapsed before each update: 0, 0.1, 0.2, 0.3, 0.4, 0.5.
    const uint32_t alphas[] = {255, 191, 127, 63, 0};
    for (uint32_t alpha : alphas) {
        level.lights.clear();
        system->Update();
        EXPECT_FALSE(boom->IsGlowHidden());
        EXPECT_NEAR(boom->GetGlowSprite()->GetColor() >> 24, alpha, 1u);
        ASSERT_EQ(level.lights.size(), 1u);
        // The light's red follows the glow alpha because the configured colour's red is 1.
        EXPECT_NEAR(level.lights[0].diffuse.r, static_cast<float>(alpha) / 255.0f, 0.01f);
        EXPECT_FLOAT_EQ(level.lights[0].diffuse.a, 1.0f);
        EXPECT_FLOAT_EQ(level.lights[0].range, 6.0f);
    }
    level.lights.clear();
    // At 0.5 s the glow is hidden, its sprite (the last child) is invisible and no light is added.
    system->Update();
    EXPECT_TRUE(boom->IsGlowHidden());
    EXPECT_FALSE(boom->GetChildren().back()->IsVisible());
    EXPECT_TRUE(level.lights.empty());
    // A later launch of the pooled explosion shows the glow again.
    system->Clear();
    system->Update();
    Fire("boom");
    EXPECT_FALSE(Boom()->IsGlowHidden());
    EXPECT_TRUE(Boom()->GetChildren().back()->IsVisible());
}

TEST_F(Explosions, TurnsItsSpriteStackTowardTheCamera)
{
    ASSERT_TRUE(StartWith(Line("boom", "s_explosion")));
    level.hasCamera = true;
    const Vec3 eyes[] = {Vec3(0.0f, 10.0f, 0.0f), Vec3(-5.0f, 0.0f, 5.0f), Vec3(0.0f, 0.0f, -10.0f)};
    for (const Vec3& eye : eyes) {
        level.cameraEye = eye;
        Fire("boom");
        system->Update();
        // Local +z carried through the world matrix gives the way the sprite stack faces, which
        // must match the normalized eye.
        const Vec3 stack = Vec3TransformNormal(Vec3(0.0f, 0.0f, 1.0f), Boom(0)->GetWorldMatrix());
        EXPECT_TRUE(Near(stack, Vec3Normalize(eye)));
        system->Clear();
    }
}

TEST_F(Explosions, ThrowsEachDebrisPrototypeUpwardFromTheCentre)
{
    // The second field of boom lists three debris names. No prototype is called missing, so only
    // two bits go live beside the explosion.
    ASSERT_TRUE(StartWith("bit simple m;p;1;2;x;none\n"
                          "boom s_explosion fire.tga;bit,bit,missing;label;2;2;3;4;4;10;2;3;0.5;1;1,1,1;fire;0;smoke;"
                          "0;scorch;none\n"));
    Fire("boom", Vec3(1.0f, 1.0f, 1.0f));
    // The debris go live during the explosion's launch, before it.
    ASSERT_EQ(LiveCount(), 3u);
    for (size_t i = 0; i < 2; ++i) {
        // Each debris starts half a unit above the explosion's launch point.
        EXPECT_TRUE(Near(Live(i)->GetLaunchPosition(), Vec3(1.0f, 1.0f, 1.5f)));
        // With every random draw 0: speed 0.8 x 2 x 2500, straight up.
        EXPECT_TRUE(Near(Live(i)->GetLaunchDirection(), Vec3(0.0f, 0.0f, 4000.0f), 0.1f));
    }
}

TEST_F(Explosions, DebrisModelsFlyAndLeaveTrails)
{
    // Line with an empty name and kind starts with two spaces; substr(2) drops them, so gibs gets
    // the debris models a,b in front of the usual fields.
    ASSERT_TRUE(StartWith("gibs g_explosion a,b;" + Line("", "", "4;4;10").substr(2)));
    CPGExplosion* prototype = dynamic_cast<CPGExplosion*>(system->GetPrototypeList("gibs").at(0).Get());
    ASSERT_NE(prototype, nullptr);
    ASSERT_EQ(level.loaded, (std::vector<std::string>{"a.rdf", "b.rdf"}));
    EXPECT_EQ(prototype->GetDebrisModelCount(), 2u);
    EXPECT_EQ(prototype->GetFireSprites().size(), 3u);
    // The radius of 2 still parses from the shared fields after the extra debris list.
    EXPECT_FLOAT_EQ(prototype->GetRadius(), 2.0f);

    Fire("gibs", Vec3(0.0f, 0.0f, 0.0f));
    auto* gibs = dynamic_cast<CPGExplosion*>(Live(0));
    ASSERT_EQ(gibs->GetFireSprites().size(), 3u);
    // The clone owns fire sprites of its own rather than sharing the prototype's.
    EXPECT_NE(gibs->GetFireSprites()[0].Get(), prototype->GetFireSprites()[0].Get());
    level.spawns.clear();
    system->Update();
    // A single 0.1 s update spawns two effects, the first named gib1.
    ASSERT_EQ(level.spawns.size(), 2u);
    EXPECT_EQ(level.spawns[0].name, "gib1");
    // Every draw 0: thrown straight up at 2.5 units a second.
    EXPECT_TRUE(Near(gibs->GetDebrisPositions()[0], Vec3(0.0f, 0.0f, 0.25f)));
    // The first child model follows the first debris position.
    EXPECT_TRUE(Near(gibs->GetChildren()[0]->GetPosition(), Vec3(0.0f, 0.0f, 0.25f)));
}

} // namespace
