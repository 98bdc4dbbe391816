/*
 * Tests how CPParticleRenderObject turns its live particles into vertex and index data. The
 * fixture starts two type tables: camera-facing types (plain, the 4 by 2 atlas grid and the
 * keyframed keyed) and the flat type spot. It places the camera at z = -10 looking at the origin.
 * Tests add particles through the manager with Request and advance one type with Step or run the
 * fixture's Frames. Draw then calls Fill, and the tests check the positions, colours, texture
 * coordinates and indices it writes.
 */
#include <array>
#include <cmath>
#include <vector>

#include "Core/PGameObject.h"
#include "ParticleFixture.h"

namespace {


class Billboards : public ParticleFixture {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(StartTables("plain a.tga s.fx 1 1 0 0 0\n"
                                "grid a.tga s.fx 4 2 0 0 0\n"
                                "keyed a.tga s.fx 1 1 0 0 0 1:1:0:0:2,0:0:1:1:4\n",
                                "spot a.tga s.fx 1 1 0 0 0\n"));
        UseCamera(Vec3(0.0f, 0.0f, -10.0f), Vec3());
    }

    struct Drawn {
        std::vector<SPVertex> vertices;
        std::vector<uint16_t> indices;
    };
    // As a picture of the world's step (or another picture) shows the type.
    static Drawn Draw(CPParticleRenderObject& type, uint16_t base = 0, const SPPicture& picture = {})
    {
        Drawn out;
        // Sized from the type's own counts; each quad takes four vertices and six indices.
        out.vertices.resize(type.GetVertexCount());
        out.indices.resize(type.GetIndexCount());
        type.Fill(out.vertices.data(), out.indices.data(), base, picture);
        return out;
    }
    static Vec3 At(const SPVertex& v) { return Vec3(v.x, v.y, v.z); }
    static void Step(CPParticleRenderObject& type, int frames, float dt)
    {
        // The global frame time read by Update, so each Update ages particles by dt.
        g_DeltaTime = dt;
        for (int i = 0; i < frames; ++i)
            type.Update();
    }
    CPParticleRenderObject& Type(const char* name) { return *manager->FindType(name); }
};

TEST_F(Billboards, ColourAndDrawnSizeOverTheLife)
{
    // With flag1 set, the alpha follows the remaining life; growth widens the drawn half-size s
    // with age.
    struct Case {
        bool fade;
        float growth;
        int frames; // of 0.5 s each, lifetime 2
        uint32_t colour;
        float drawnSize;
    } cases[] = {
        {true, 0.0f, 2, 0x80ffffffu, 1.0f},  // half the life left: alpha 128
        {true, 0.0f, 4, 0x00ffffffu, 1.0f},  // no life left
        {false, 0.0f, 3, 0xffffffffu, 1.0f}, // no fade: opaque white
        {false, 1.0f, 2, 0xffffffffu, 3.0f}, // stored size 2, plus growth x age
    };
    for (const Case& c : cases) {
        CPParticleRenderObject& type = Type("plain");
        // Every case reuses the one type, so it is emptied to leave exactly one particle.
        type.ClearParticles();
        SPParticleSpawn request = Request("plain", Vec3(5.0f, 0.0f, 0.0f), 1.0f, c.growth, 2.0f);
        request.flag1 = c.fade;
        manager->AddParticleSystem(request);
        Step(type, c.frames, 0.5f);
        const Drawn drawn = Draw(type);
        ASSERT_EQ(drawn.vertices.size(), 4u);
        for (const SPVertex& v : drawn.vertices)
            EXPECT_EQ(v.diffuse, c.colour) << c.frames;
        // The identity camera leaves the square in the xy plane around the particle.
        const float s = c.drawnSize;
        EXPECT_EQ(At(drawn.vertices[0]), Vec3(5.0f - s, -s, 0.0f));
        EXPECT_EQ(At(drawn.vertices[2]), Vec3(5.0f + s, s, 0.0f));
        EXPECT_EQ(drawn.vertices[1].u, 1.0f);
        EXPECT_EQ(drawn.vertices[3].v, 1.0f);
        EXPECT_EQ(drawn.vertices[0].nz, 0.0f);
        EXPECT_EQ(drawn.vertices[0].specular, 0u);
    }
}

TEST_F(Billboards, SquareFacesTheCameraAndIndicesFollowTheBase)
{
    // A camera looking along +x: its inverse view turns the quad's plane to face it.
    camera.m_viewInverse = MatRotationY(kPi / 2.0f);
    CPParticleRenderObject& type = Type("plain");
    manager->AddParticleSystem(Request("plain", Vec3(0.0f, 0.0f, 0.0f), 1.0f, 0.0f, 2.0f));
    manager->AddParticleSystem(Request("plain", Vec3(0.0f, 3.0f, 0.0f), 1.0f, 0.0f, 2.0f));
    // Base 100 offsets every index, and the second particle's quad starts at 104.
    const Drawn drawn = Draw(type, 100);
    for (const SPVertex& v : drawn.vertices)
        EXPECT_NEAR(v.x, 0.0f, 1e-5f);
    // Vertex 4 is the second particle's first corner: 3 - 1 = 2.
    EXPECT_NEAR(drawn.vertices[4].y, 2.0f, 1e-5f);
    EXPECT_EQ(drawn.indices, (std::vector<uint16_t>{100, 102, 101, 100, 103, 102, 104, 106, 105, 104, 107, 106}));
}

TEST_F(Billboards, AtlasShowsEachFrameForItsShareOfTheLifeInRowOrder)
{
    CPParticleRenderObject& type = Type("grid");
    SPParticleSpawn request = Request("grid", Vec3(), 1.0f, 0.0f, 2.0f);
    request.flag2 = true; // an atlas particle is never a streak
    manager->AddParticleSystem(request);
    // A life of 2 s over eight cells gives 0.25 s each; cell k is column k % 4, row k / 4. For
    // example, k = 5 at age 1.25 spans u 0.25 to 0.5 and v 0.5 to 1.
    for (int frame = 0; frame < 8; ++frame) {
        const Drawn drawn = Draw(type);
        EXPECT_FLOAT_EQ(drawn.vertices[0].u, 0.25f * static_cast<float>(frame % 4)) << frame;
        EXPECT_FLOAT_EQ(drawn.vertices[0].v, frame < 4 ? 0.0f : 0.5f) << frame;
        EXPECT_FLOAT_EQ(drawn.vertices[2].u, 0.25f * static_cast<float>(frame % 4 + 1)) << frame;
        EXPECT_FLOAT_EQ(drawn.vertices[2].v, frame < 4 ? 0.5f : 1.0f) << frame;
        // The atlas quad keeps the billboard winding, with base + 2 second.
        EXPECT_EQ(drawn.indices[1], 2);
        Step(type, 1, 0.25f);
    }
}

TEST_F(Billboards, AtlasParticleWithoutLifeKeepsTheFirstFrame)
{
    CPParticleRenderObject& type = Type("grid");
    manager->AddParticleSystem(Request("grid", Vec3(), 1.0f, 0.0f, 0.0f));
    const Drawn drawn = Draw(type);
    EXPECT_EQ(drawn.vertices[0].u, 0.0f);
    EXPECT_EQ(drawn.vertices[0].v, 0.0f);
}

TEST_F(Billboards, StreakRunsBackAlongTheMotionAndUsesTheSavedVelocityWhenStopped)
{
    CPParticleRenderObject& type = Type("plain");
    SPParticleSpawn request = Request("plain", Vec3(), 1.0f, 0.0f, 10.0f);
    // flag2 draws a plain particle as a streak, stretched from the particle back along its motion.
    request.flag2 = true;
    request.velocity = Vec3(2.0f, 2.0f, 2.0f);
    request.acceleration = Vec3(-1.0f, -1.0f, -1.0f);
    manager->AddParticleSystem(request);
    // After these two frames it stands still at (1, 1, 1) with saved velocity (1, 1, 1).
    Step(type, 2, 1.0f);
    ASSERT_EQ(type.GetParticles().front().velocity, Vec3());

    const Drawn first = Draw(type);
    // Half of each pair sum is the midpoint of the head edge (vertices 0, 1) and the tail edge (2,
    // 3).
    const Vec3 head = At(first.vertices[0]) + At(first.vertices[1]);
    const Vec3 tail = At(first.vertices[2]) + At(first.vertices[3]);
    const Vec3 p(1.0f, 1.0f, 1.0f);
    EXPECT_NEAR(Vec3Length(head * 0.5f - p), 0.0f, 1e-5f);
    const Vec3 back = tail * 0.5f - p;
    EXPECT_NEAR(Vec3Length(back), 3.0f * std::sqrt(3.0f), 1e-4f);
    EXPECT_LT(back.x, 0.0f); // towards where it was last drawn
    // The head edge is twice the size of 1 wide.
    EXPECT_NEAR(Vec3Length(At(first.vertices[1]) - At(first.vertices[0])), 2.0f, 1e-5f);
    // A streak winds 0,1,2 then 0,2,3, unlike the billboard's 0,2,1 then 0,3,2.
    EXPECT_EQ(first.indices, (std::vector<uint16_t>{0, 1, 2, 0, 2, 3}));

    // Not moved since it was drawn: no length left.
    const Drawn second = Draw(type);
    EXPECT_NEAR(Vec3Length(At(second.vertices[3]) - At(second.vertices[0])), 0.0f, 1e-6f);
}

TEST_F(Billboards, KeyframesInterpolateOverTheLife)
{
    CPParticleRenderObject& type = Type("keyed");
    manager->AddParticleSystem(Request("keyed", Vec3(), 1.0f, 5.0f, 2.0f));
    // Two 0.5 s frames reach half of the 2 s life, midway between the type's two keys. Each colour
    // channel is 0.5, stored as 0x7f, and the size is midway between 2 and 4, so the corners sit
    // at ±3.
    Step(type, 2, 0.5f);
    const Drawn drawn = Draw(type);
    EXPECT_EQ(drawn.vertices[0].diffuse, 0x7f7f7f7fu);
    EXPECT_EQ(At(drawn.vertices[0]), Vec3(-3.0f, -3.0f, 0.0f)); // the keyframe size replaces the grown one

    // Four colour values packed first to last into the high to low bytes (1,0,1,0 gives
    // 0xff00ff00), then the size.
    const std::vector<SPParticleKeyframe> one = {{1.0f, 0.0f, 1.0f, 0.0f, 7.0f}};
    const std::vector<SPParticleKeyframe> two = {{1.0f, 1.0f, 1.0f, 1.0f, 1.0f}, {0.0f, 0.0f, 0.0f, 0.0f, 3.0f}};
    // Below x = 0 the first key is returned, and at or past 1 the last; a single key gives its
    // values at any x.
    struct Case {
        const std::vector<SPParticleKeyframe>* keys;
        float x;
        uint32_t colour;
        float size;
    } cases[] = {
        {&two, -1.0f, 0xffffffffu, 1.0f}, {&two, 0.0f, 0xffffffffu, 1.0f}, {&two, 1.0f, 0u, 3.0f},
        {&two, 5.0f, 0u, 3.0f},           {&one, 0.3f, 0xff00ff00u, 7.0f}, {&one, 2.0f, 0xff00ff00u, 7.0f},
    };
    for (const Case& c : cases) {
        const SPKeyframeSample sample = EvaluateKeyframes(*c.keys, c.x);
        EXPECT_EQ(sample.colour, c.colour) << c.x;
        EXPECT_EQ(sample.size, c.size) << c.x;
    }
}

TEST_F(Billboards, CallbackSeesEachLiveUpdateWithItsOwner)
{
    struct Owner : IPMMObject {
        int GetSize() const override { return sizeof(*this); }
        std::string GetClassName() const override { return "Owner"; }
        int calls = 0;
        Vec3 seen;
    } owner;
    SPParticleSpawn request = Request("plain", Vec3(1.0f, 0.0f, 0.0f), 1.0f, 0.0f, 0.25f);
    request.owner = &owner;
    // The owner comes back as the first argument, so the lambda captures nothing and casts it to
    // Owner.
    request.callback = [](IPMMObject* o, SPParticle& particle) {
        auto* self = static_cast<Owner*>(o);
        ++self->calls;
        self->seen = particle.position;
    };
    manager->AddParticleSystem(request);
    // Calls stop once the particle is past its life, and it is then removed from the type.
    Frames(5, 0.125f);
    EXPECT_EQ(owner.calls, 3); // ages 0, 0.125 and 0.25 are not past the life
    EXPECT_EQ(owner.seen, Vec3(1.0f, 0.0f, 0.0f));
    EXPECT_TRUE(manager->FindType("plain")->GetParticles().empty());
}

TEST_F(Billboards, CallbackSeesTheStepItMovedAndCanEndTheParticle)
{
    struct Owner : IPMMObject {
        int GetSize() const override { return sizeof(*this); }
        std::string GetClassName() const override { return "Owner"; }
        int calls = 0;
        Vec3 from, to;
    } owner;
    SPParticleSpawn request = Request("plain", Vec3(), 1.0f, 0.0f, 10.0f);
    request.velocity = Vec3(4.0f, 0.0f, 0.0f);
    request.owner = &owner;
    // A flame that touched something: the segment it moved along this update, then its end.
    request.callback = [](IPMMObject* o, SPParticle& particle) {
        auto* self = static_cast<Owner*>(o);
        ++self->calls;
        self->from = particle.movedFrom;
        self->to = particle.position;
        // An age far past the 10 s life ends the particle, so the later frames make no calls.
        particle.age = 1000.0f;
    };
    manager->AddParticleSystem(request);
    // One 0.25 s frame at speed 4 moves it from 0 to 1 along x, the segment the callback reports.
    Frames(3, 0.25f);
    EXPECT_EQ(owner.calls, 1);
    EXPECT_EQ(owner.from, Vec3(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(owner.to, Vec3(1.0f, 0.0f, 0.0f));
    EXPECT_TRUE(manager->FindType("plain")->GetParticles().empty());
}

// ---- Flat quads ----

TEST_F(Billboards, FlatQuadIsTurnedZFirstLiftedAndPlacedOnce)
{
    CPParticleRenderObject& spot = Type("spot");
    SPParticleSpawn request = Request("spot", Vec3(1.0f, 2.0f, 3.0f), 1.0f, 0.0f, 4.0f);
    // On the flat type the z part of the velocity turns the quad about z; π/2 is a quarter turn.
    request.velocity = Vec3(0.0f, 0.0f, kPi / 2.0f);
    manager->AddParticleSystem(request);
    const Drawn drawn = Draw(spot, 8);
    // Corner 0 at (-1,-1) turned a quarter turn is (1,-1). It is then placed at the particle
    // (1,2,3) and lifted 0.03 in z, giving (2,1,3.03).
    const Vec3 expected[4] = {Vec3(2.0f, 1.0f, 3.03f), Vec3(2.0f, 3.0f, 3.03f), Vec3(0.0f, 3.0f, 3.03f),
                              Vec3(0.0f, 1.0f, 3.03f)};
    const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(Vec3Length(At(drawn.vertices[i]) - expected[i]), 0.0f, 1e-5f) << i;
        EXPECT_EQ(drawn.vertices[i].nz, 1.0f);
        EXPECT_EQ(drawn.vertices[i].u, uv[i][0]);
        EXPECT_EQ(drawn.vertices[i].v, uv[i][1]);
    }
    EXPECT_EQ(drawn.indices, (std::vector<uint16_t>{8, 9, 10, 8, 10, 11}));
}

TEST_F(Billboards, FlatQuadFadesOverTheLastFortyPercent)
{
    CPParticleRenderObject& spot = Type("spot");
    SPParticleSpawn request = Request("spot", Vec3(), 1.0f, 0.0f, 4.0f);
    // flag1 turns the fade on; it begins at 60% of the 4 s life, age 2.4.
    request.flag1 = true;
    manager->AddParticleSystem(request);
    // At 2.5, 1.5 of the last 1.6 s remain. Every channel is scaled, not alpha alone: 0xf0 at 2.5,
    // 0xa0 at 3 and 0 at the end.
    const struct {
        float age;
        uint32_t colour;
    } steps[] = {{0.0f, 0xffffffffu}, {2.0f, 0xffffffffu}, {2.5f, 0xf0f0f0f0u}, {3.0f, 0xa0a0a0a0u},
                 {4.0f, 0u}};
    float age = 0.0f;
    for (const auto& step : steps) {
        // Each step moves by the gap to the next listed age, so the age lands on each value
        // exactly.
        Step(spot, 1, step.age - age);
        age = step.age;
        ASSERT_EQ(spot.GetParticles().front().age, step.age);
        const Drawn drawn = Draw(spot);
        for (const SPVertex& v : drawn.vertices)
            EXPECT_EQ(v.diffuse, step.colour) << step.age;
    }
}

TEST_F(Billboards, FlatQuadsLeavingTheCameraSquareAreDroppedWithTheirBlocks)
{
    CPParticleRenderObject& spot = Type("spot");
    UseCamera(Vec3(0.0f, 0.0f, -10.0f), Vec3(0.0f, 0.0f, 0.0f));
    // Only the middle particle is within 30 of the target in both x and y; 31 in either drops the
    // other two.
    for (const Vec3& at : {Vec3(31.0f, 0.0f, 0.0f), Vec3(29.0f, -29.0f, 0.0f), Vec3(0.0f, -31.0f, 0.0f)})
        manager->AddParticleSystem(Request("spot", at, 1.0f, 0.0f, 100.0f));
    Frames(1, 0.1f);
    ASSERT_EQ(spot.GetParticles().size(), 1u);
    const Drawn drawn = Draw(spot);
    // The particle at (29,-29) less its half-size of 1.
    EXPECT_NEAR(drawn.vertices[0].x, 28.0f, 1e-5f);
    EXPECT_NEAR(drawn.vertices[0].y, -30.0f, 1e-5f);

    // Moving the target to x = 100 drops the last particle; with none left, the type is not live
    // and leaves the manager's live list.
    camera.m_target = Vec3(100.0f, 0.0f, 0.0f);
    Frames(1, 0.1f);
    EXPECT_FALSE(spot.IsLive());
    EXPECT_TRUE(manager->GetLiveTypes().empty());
}

} // namespace

// A picture between two steps of the world shows a particle between where the last step found it
// and where it left it; one stored in that step stands where it is, and so do the particles of a
// type the last step did not move. One stored in that step off a moving thing (dust off a car's
// wheel) rides on it in that step's pictures, from where it stood by the thing before the step.
TEST_F(Billboards, APictureBetweenTwoStepsShowsEachParticleBetweenItsLastTwoPlaces)
{
    // g_FrameCount is global; restoring it keeps later tests from seeing step 51.
    const int savedStep = g_FrameCount;
    CPParticleRenderObject& type = Type("plain");
    SPParticleSpawn request = Request("plain", Vec3(), 1.0f, 0.0f, 10.0f);
    request.velocity = Vec3(4.0f, 0.0f, 0.0f);
    CPGameObject car("car");
    g_FrameCount = 50;
    // The car's matrices are taken at step 50 and again at 51 after it moves 4 along x, so step 51
    // has a known carrier motion.
    car.UpdateMatrices();
    manager->AddParticleSystem(request);
    g_FrameCount = 51;
    car.SetPositionRecursive(Vec3(4.0f, 0.0f, 0.0f));
    car.UpdateMatrices();
    // The one step, numbered 51, moves the first particle from 0 to 2 at speed 4 over 0.5 s.
    Step(type, 1, 0.5f);
    // Stored after the step, it stands at 10 in every picture.
    manager->AddParticleSystem(Request("plain", Vec3(10.0f, 0.0f, 0.0f), 1.0f, 0.0f, 10.0f));
    SPParticleSpawn dust = Request("plain", Vec3(20.0f, 0.0f, 0.0f), 1.0f, 0.0f, 10.0f);
    // In step 51's pictures the dust is drawn at 20 less the car's motion still to come: 4 × (1 -
    // blend).
    dust.carrier = car.GetId();
    manager->AddParticleSystem(dust);
    const auto centres = [&](const SPPicture& picture) {
        const Drawn drawn = Draw(type, 0, picture);
        std::vector<float> x;
        for (size_t q = 0; q + 4 <= drawn.vertices.size(); q += 4)
            x.push_back((drawn.vertices[q].x + drawn.vertices[q + 1].x + drawn.vertices[q + 2].x +
                         drawn.vertices[q + 3].x) / 4.0f);
        return x;
    };
    // Blend 0.25 puts the moved particle at 2 × 0.25 = 0.5 and the dust at 20 - 4 × 0.75 = 17. A
    // picture of step 52, which the type never stepped, shows both where step 51 left them.
    struct Case {
        int step;
        float blend;
        float moved;
        float riding;
    } cases[] = {{51, 0.25f, 0.5f, 17.0f}, {51, 0.75f, 1.5f, 19.0f}, {51, 1.0f, 2.0f, 20.0f}, {52, 0.25f, 2.0f, 20.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "step " << c.step << " blend " << c.blend);
        const std::vector<float> x = centres(SPPicture{c.step, c.blend});
        ASSERT_EQ(x.size(), 3u);
        EXPECT_NEAR(x[0], c.moved, 1e-5f);
        EXPECT_NEAR(x[1], 10.0f, 1e-5f);
        EXPECT_NEAR(x[2], c.riding, 1e-5f);
    }
    EXPECT_EQ(type.GetParticles().front().position, Vec3(2.0f, 0.0f, 0.0f)) << "the world's place is the step's";
    g_FrameCount = savedStep;
}
