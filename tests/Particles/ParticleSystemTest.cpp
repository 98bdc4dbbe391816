/*
 * Tests the particle emitter on its own, against three descriptors. east fires type p along +x at
 * speed 5 under gravity, up fires q along +z at speed 2, and wide fires p along +z with a spread
 * of 1 on x. Step runs only the emitter's Update, so spawned particles stay in their type's list,
 * and counting them counts bursts. The cases cover burst timing with the carried remainder, the
 * lifetime stop, a zero interval, damage and fire on the parent's root, turning of the velocity,
 * the spread and cone limits, and cloning.
 */
#include <algorithm>
#include <cmath>

#include "Core/PGameObject.h"
#include "ParticleFixture.h"
#include "Platform/System.h"

namespace {

// Counts the commands a game object sends to its script.
class CountingScript : public IPScript {
public:
    void SendCommand(const std::string& command, const std::string& params) override
    {
        // Records each command as "name(params)", in the order sent.
        commands.push_back(command + "(" + params + ")");
    }
    void Update() override {}
    int GetType() const override { return 1; }
    int GetSize() const override { return sizeof(*this); }
    std::string GetClassName() const override { return "CountingScript"; }
    std::vector<std::string> commands;
};

// Counts the materials put on a mesh visual.
class CountingVisual : public IPVisual {
public:
    IPVisual* CreateCopy(CPGameObject*) const override { return nullptr; }
    // Only counts the calls; the material itself is ignored.
    void SetMaterial(const CPSmartPointer<IPMaterial>&) override { ++materials; }
    int GetSize() const override { return sizeof(*this); }
    std::string GetClassName() const override { return "CountingVisual"; }
    int materials = 0;
};

class FakeMaterial : public IPMaterial {
public:
    int GetSize() const override { return sizeof(*this); }
    std::string GetClassName() const override { return "FakeMaterial"; }
};

class Emitters : public ParticleFixture {
protected:
    void SetUp() override
    {
        // Descriptor fields are read in this order: name, type, lifetime, start size, growth,
        // fade, speed, cone angle, then direction, acceleration and spread as three numbers each.
        ASSERT_TRUE(StartTables("p a.tga s.fx 1 1 0 0 0\nq a.tga s.fx 1 1 0 0 0\n", "",
                                "east p 10 1 0 0 5 0 1 0 0 0 0 -9.8 0 0 0\n"
                                "up q 10 1 0 0 2 0 0 0 1 0 0 0 0 0 0\n"
                                "wide p 10 1 0 0 1 0 0 0 1 0 0 0 1 0 0\n"));
        // A fixed seed makes the spread and cone samples repeat from run to run.
        Platform::SeedVisualRand(7);
    }
    // The named type must exist, or this dereferences null.
    const std::list<SPParticle>& Particles(const char* type) const { return manager->FindType(type)->GetParticles(); }

    // Steps the emitter alone (the particles stay where they were spawned).
    void Step(CPParticleSystem& system, int frames, float dt)
    {
        g_DeltaTime = dt;
        for (int i = 0; i < frames; ++i)
            system.Update();
    }
};

TEST_F(Emitters, BurstsFollowTheIntervalAndCarryTheRest)
{
    CPParticleSystem system(nullptr, {"east"});
    system.SetInterval(0.25f);
    ASSERT_TRUE(system.Start());
    // 0.875 s is three intervals of 0.25 plus 0.125, so three bursts fire and 0.125 is carried
    // over.
    Step(system, 1, 0.875f);
    EXPECT_EQ(Particles("p").size(), 3u);
    Step(system, 1, 0.0f);
    EXPECT_EQ(Particles("p").size(), 3u);
    Step(system, 1, 0.125f); // 0.125 carried + 0.125 reaches the interval but does not pass it
    EXPECT_EQ(Particles("p").size(), 3u);
    // Carried 0.25 + 0.0625 = 0.3125 passes 0.25, so one burst fires.
    Step(system, 1, 0.0625f);
    EXPECT_EQ(Particles("p").size(), 4u);
    // The elapsed time sums every dt: 0.875 + 0 + 0.125 + 0.0625 = 1.0625.
    EXPECT_EQ(system.GetElapsed(), 1.0625f);
}

TEST_F(Emitters, StopsItselfInTheBurstThatPassesItsLifetime)
{
    CPParticleSystem system(nullptr, {"east"});
    system.SetInterval(0.25f);
    system.SetLifetime(1.0f);
    ASSERT_TRUE(system.Start());
    // A frame of exactly one interval bursts from the second frame on; the burst of frame k
    // brings the elapsed time to k x 0.25.
    Step(system, 4, 0.25f);
    EXPECT_TRUE(system.IsStarted());
    EXPECT_EQ(Particles("p").size(), 3u);
    // The fifth burst brings the elapsed time to 1.25, past the 1.0 lifetime.
    Step(system, 1, 0.25f);
    EXPECT_FALSE(system.IsStarted());
    EXPECT_TRUE(system.IsKillRequested());
    EXPECT_EQ(Particles("p").size(), 4u); // the stopping burst still spawns

    // Starting again resets the clock even when the task was already started.
    ASSERT_TRUE(system.Start());
    // A second Start on a running system returns false, yet the clock is still zero.
    EXPECT_FALSE(system.Start());
    EXPECT_EQ(system.GetElapsed(), 0.0f);
}

TEST_F(Emitters, ZeroIntervalEmitsOncePerFrameInsteadOfHanging)
{
    CPParticleSystem system(nullptr, {"east"});
    system.SetInterval(0.0f);
    ASSERT_TRUE(system.Start());
    // Each of the three 0.1 s frames fires exactly one burst.
    Step(system, 3, 0.1f);
    EXPECT_EQ(Particles("p").size(), 3u);
    // A frame of zero seconds fires nothing, even with a zero interval.
    Step(system, 1, 0.0f);
    EXPECT_EQ(Particles("p").size(), 3u);
}

TEST_F(Emitters, ParentIsDamagedEachBurstAndCatchesFireOnceAtHalfLife)
{
    // Declared before the object, which may still touch them as it ends.
    CountingScript script;
    CountingVisual visual;
    FakeMaterial fire;
    // The commands go to the root's script and the fire material to the root's mesh visual, since
    // only the root has these set.
    CPGameObject root("root");
    script.Start();
    root.SetScript(&script);
    root.SetVisualType(CPGameObject::kVisualMesh);
    root.SetVisual(&visual);
    root.SetFireMaterial(&fire);
    CPGameObject* child = new CPGameObject("child");
    root.AddChild(child);

    CPParticleSystem system(child, {"east"});
    system.SetInterval(0.25f);
    system.SetLifetime(2.0f);
    ASSERT_TRUE(system.Start());
    // The first frame only fills the interval, so three frames give two bursts and two damage
    // commands. The damage set is 0, sent with two decimals.
    Step(system, 3, 0.25f);
    EXPECT_EQ(script.commands.size(), 2u);
    EXPECT_EQ(script.commands.front(), "damage(0.00)");
    EXPECT_EQ(visual.materials, 0);
    // Half the 2 s lifetime is 1 s, reached by the fourth frame's burst.
    Step(system, 1, 0.25f); // the burst brings the elapsed time to 1 s
    EXPECT_EQ(visual.materials, 1);
    Step(system, 4, 0.25f);
    EXPECT_EQ(visual.materials, 1);
    // Frames 2 to 8 burst, 7 commands in all, while the fire material is put on only once.
    EXPECT_EQ(script.commands.size(), 7u);
    delete child;
}

TEST_F(Emitters, VelocityTurnsFromZOntoTheDirectionAndWithTheParent)
{
    CPParticleSystem loose(nullptr, {"east", "up"});
    // SpawnBurst works without Start and gives one particle per burst for the first descriptor.
    loose.SpawnBurst();
    ASSERT_EQ(Particles("p").size(), 1u);
    const SPParticle& head = Particles("p").front();
    EXPECT_NEAR(head.velocity.x, 5.0f, 1e-5f);
    EXPECT_NEAR(head.velocity.y, 0.0f, 1e-5f);
    EXPECT_NEAR(head.velocity.z, 0.0f, 1e-5f);
    EXPECT_EQ(head.acceleration, Vec3(0.0f, 0.0f, -9.8f));
    // The second descriptor rides in the chain, fired later from the first particle.
    ASSERT_NE(head.next, nullptr);
    EXPECT_EQ(head.next->name, "q");
    EXPECT_EQ(head.next->velocity, Vec3(0.0f, 0.0f, 2.0f));

    CPGameObject parent("parent");
    // A quarter turn about z maps +x onto +y. The velocity turns with the parent while the
    // acceleration does not, and the first link spawns at the parent's position.
    parent.SetRotationRecursive(QuatRotationAxis(Vec3(0.0f, 0.0f, 1.0f), 3.14159265f / 2.0f));
    parent.SetPositionRecursive(Vec3(10.0f, 20.0f, 30.0f));
    parent.UpdateMatrices();
    const CPParticleSystem attached(&parent, {"east"});
    const SPParticleSystemDesc east = *manager->FindDescriptor("east");
    const SPParticleSpawn turned = attached.SpawnParticle(east, true);
    EXPECT_NEAR(turned.velocity.x, 0.0f, 1e-5f);
    EXPECT_NEAR(turned.velocity.y, 5.0f, 1e-5f);
    EXPECT_EQ(turned.acceleration, Vec3(0.0f, 0.0f, -9.8f));
    EXPECT_EQ(turned.position, Vec3(10.0f, 20.0f, 30.0f));
    const SPParticleSpawn link = attached.SpawnParticle(east, false);
    EXPECT_EQ(link.position, Vec3()); // later links stay relative to the particle that fires them
}

TEST_F(Emitters, SpreadScattersOnlyAlongItsAxes)
{
    CPParticleSystem system(nullptr, {"wide"});
    bool negative = false, positive = false;
    for (int i = 0; i < 200; ++i) {
        // Wide has spread (1, 0, 0), so only x may vary, within ±1. Over 200 seeded samples, both
        // signs should go beyond 0.5.
        const SPParticleSpawn r = system.SpawnParticle(*manager->FindDescriptor("wide"), true);
        EXPECT_LE(std::fabs(r.position.x), 1.0f);
        EXPECT_EQ(r.position.y, 0.0f);
        EXPECT_EQ(r.position.z, 0.0f);
        negative |= r.position.x < -0.5f;
        positive |= r.position.x > 0.5f;
    }
    EXPECT_TRUE(negative && positive);
}

TEST_F(Emitters, ConeStaysInsideHalfItsAngleAndOneDegreeConesEmitAlongTheAxis)
{
    struct Case {
        int32_t coneAngle;
        float maxDegrees;
    } cases[] = {{30, 14.0f}, {-30, 14.0f}, {1, 0.0f}, {-1, 0.0f}, {0, 0.0f}};
    for (const Case& c : cases) {
        SPParticleSystemDesc d;
        d.typeName = "p";
        d.speed = 1.0f;
        d.direction = Vec3(0.0f, 0.0f, 1.0f);
        d.coneAngle = c.coneAngle;
        CPParticleSystem system(nullptr, {});
        for (int i = 0; i < 100; ++i) {
            const Vec3 v = system.SpawnParticle(d, true).velocity;
            // Speed 1 along a unit axis gives a near-unit velocity. The clamp keeps acos defined
            // when rounding pushes z just past ±1.
            const float degrees = std::acos(std::clamp(v.z, -1.0f, 1.0f)) * 180.0f / 3.14159265f;
            EXPECT_LE(degrees, c.maxDegrees + 1e-3f) << c.coneAngle;
        }
    }
}

TEST_F(Emitters, CloneKeepsSettingsAndStartsItsClockAfresh)
{
    // The name "missing" matches no descriptor.
    CPParticleSystem system(nullptr, {"east", "missing"});
    system.SetInterval(0.3f);
    system.SetLifetime(4.0f);
    system.SetDamage(1.5f);
    ASSERT_TRUE(system.Start());
    Step(system, 2, 0.2f);
    CPSmartPointer<IPTask> clone;
    system.Clone(clone);
    auto* copy = dynamic_cast<CPParticleSystem*>(clone.Get());
    ASSERT_NE(copy, nullptr);
    // The clone keeps both names but resolves only the one known descriptor.
    EXPECT_EQ(copy->GetNames(), (std::vector<std::string>{"east", "missing"}));
    EXPECT_EQ(copy->GetDescriptors().size(), 1u);
    EXPECT_FLOAT_EQ(copy->GetInterval(), 0.3f);
    EXPECT_FLOAT_EQ(copy->GetLifetime(), 4.0f);
    EXPECT_FLOAT_EQ(copy->GetDamage(), 1.5f);
    // The source was started and stepped for 0.4 s, but the copy is neither started nor timed.
    EXPECT_FALSE(copy->IsStarted());
    EXPECT_EQ(copy->GetElapsed(), 0.0f);
    EXPECT_EQ(copy->GetType(), 1);
    clone = nullptr;
    delete copy;
}

} // namespace
