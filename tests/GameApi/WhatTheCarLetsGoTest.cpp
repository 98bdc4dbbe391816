#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "CampaignDriving.h"
#include "Particles/PParticleRenderObject.h"
#include "Particles/PParticlesManager.h"
#include "Render/PRenderObject.h"
#include "Weapons/PMine.h"
#include "Weapons/PShot.h"

// What a moving car lets go of, in the pictures at a display's pace: race 1 of the sample campaign
// on the throttle with the fire key held, through the first dust zone, at 60 and 144 pictures a
// second and in slow motion. Each shot of the car's gun (a tracer's ribbon), each puff of dust its
// wheels raise and the mine it lays there is drawn, in every picture of the step that bore it,
// where it stands from the car as that step leaves them both, carried with the car as the picture
// draws it; it goes its own way from the next step on. Drawn where the world put it, it stood
// ahead of the car by the car's travel between the picture and the step.
namespace {

// The stretch looked at: the race's first dust zone, the time scale held from this far before it.
constexpr float kHoldBefore = 20.0f;
// How far a newborn may stand from its place by the car as drawn.
constexpr float kNear = 0.05f;
// The dust of race 1 (levels 1 to 8); the car's own is raised within this far of it (the cars of
// the lanes beside raise theirs farther off).
constexpr const char* kDust = "pil2";
constexpr float kOwnDust = 4.0f;

// How far what a kind of newborn stood from its place by the car, over every picture of its step.
struct Newborns {
    std::set<std::pair<const void*, int32_t>> seen;  // each newborn once: where it is, its step
    std::set<std::pair<const void*, int32_t>> apart; // those drawn off their place in some picture
    int pictures = 0;                                // pictures times newborns
    double sum = 0.0;
    float worst = 0.0f;

    void Note(const void* what, int32_t step, float distance)
    {
        seen.insert({what, step});
        if (distance > kNear)
            apart.insert({what, step});
        ++pictures;
        sum += distance;
        worst = std::max(worst, distance);
    }
    double Mean() const { return pictures ? sum / pictures : 0.0; }
};

// A render object's vertices as a picture draws them.
std::vector<Vec3> Drawn(CPRenderObject& mesh, const SPPicture& picture)
{
    std::vector<SPVertex> vertices(static_cast<size_t>(mesh.GetVertexCount()));
    std::vector<uint16_t> indices(static_cast<size_t>(mesh.GetIndexCount()));
    mesh.Fill(vertices.data(), indices.data(), 0, picture);
    std::vector<Vec3> points;
    for (const SPVertex& v : vertices)
        points.emplace_back(v.x, v.y, v.z);
    return points;
}

// The middles of a particle type's quads as a picture draws them, in the order of its list.
std::vector<Vec3> Middles(CPParticleRenderObject& type, const SPPicture& picture)
{
    std::vector<SPVertex> vertices(static_cast<size_t>(type.GetVertexCount()));
    std::vector<uint16_t> indices(static_cast<size_t>(type.GetIndexCount()));
    type.FillBuffers(vertices.data(), indices.data(), 0, picture);
    std::vector<Vec3> middles;
    for (size_t i = 0; i + 3 < vertices.size(); i += 4) {
        Vec3 sum;
        for (size_t k = i; k < i + 4; ++k)
            sum += Vec3(vertices[k].x, vertices[k].y, vertices[k].z);
        middles.push_back(sum * 0.25f);
    }
    return middles;
}

// Looks at each picture as the renderer ends it, while the car is in the stretch: each shot and
// each puff of dust that the picture's step bore against where it stands from the car as the step
// ends, carried as the picture moves the car from there.
class NewbornProbe : public IPTaskObserver {
public:
    NewbornProbe(const CPRender& render, const CPPlayer& car) : m_render(render), m_car(car) {}
    void BeforeUpdate(const IPTask*) override {}
    void AfterUpdate(const IPTask* task) override
    {
        if (task != &m_render || !looking)
            return;
        const SPPicture picture = m_render.GetPicture();
        const SPPicture stepEnd{picture.step, 1.0f};
        const Mat4 carried = MatMultiply(MatInverse(m_car.GetDrawnMatrix(stepEnd)), m_car.GetDrawnMatrix(picture));
        LookAtShots(picture, stepEnd, carried);
        LookAtDust(picture, stepEnd, carried);
    }

    bool looking = false;
    Newborns shots;
    Newborns dust;
    Newborns mines;

private:
    void LookAtShots(const SPPicture& picture, const SPPicture& stepEnd, const Mat4& carried)
    {
        for (const auto& shot : CPWeaponsSystem::GetInstance()->GetLiveShots()) {
            if (shot->GetPlacement().GetLandedStep() != picture.step)
                continue;
            if (dynamic_cast<const CPMine*>(shot.Get())) {
                const Mat4& placed = shot->GetDrawnMatrix(stepEnd);
                const Vec3 at = Vec3TransformCoord(Vec3(placed(3, 0), placed(3, 1), placed(3, 2)), carried);
                const Mat4& drawn = shot->GetDrawnMatrix(picture);
                mines.Note(shot.Get(), picture.step, Vec3Length(Vec3(drawn(3, 0), drawn(3, 1), drawn(3, 2)) - at));
                continue;
            }
            if (shot->GetShooter() != &m_car)
                continue;
            CPRenderObject& ribbon = *shot->GetRenderObject();
            const std::vector<Vec3> drawn = Drawn(ribbon, picture);
            const std::vector<Vec3> placed = Drawn(ribbon, stepEnd);
            float distance = 0.0f;
            for (size_t i = 0; i < drawn.size(); ++i)
                distance = std::max(distance, Vec3Length(drawn[i] - Vec3TransformCoord(placed[i], carried)));
            shots.Note(shot.Get(), picture.step, distance);
        }
    }
    void LookAtDust(const SPPicture& picture, const SPPicture& stepEnd, const Mat4& carried)
    {
        CPParticleRenderObject* type = CPParticlesManager::GetInstance()->FindType(kDust);
        if (!type)
            return;
        const std::vector<Vec3> drawn = Middles(*type, picture);
        const std::vector<Vec3> placed = Middles(*type, stepEnd);
        size_t i = 0;
        for (const SPParticle& p : type->GetParticles()) {
            if (p.placed.GetLandedStep() == picture.step && Vec3Length(placed[i] - m_car.GetPosition()) <= kOwnDust)
                dust.Note(&p, picture.step, Vec3Length(drawn[i] - Vec3TransformCoord(placed[i], carried)));
            ++i;
        }
    }

    const CPRender& m_render;
    const CPPlayer& m_car;
};

struct Display {
    int hertz;
    float scale;
};

void PrintTo(const Display& display, std::ostream* out)
{
    *out << display.hertz << " Hz at the time scale " << display.scale;
}

void Report(const char* what, const Newborns& newborns)
{
    std::printf("  %s: %zu born, %zu of them drawn off their place by the car; over %d pictures %.3f u on the "
                "mean, at most %.3f u\n",
                what, newborns.seen.size(), newborns.apart.size(), newborns.pictures, newborns.Mean(),
                newborns.worst);
}

class WhatTheCarLetsGoTest : public CampaignDrivingTest, public ::testing::WithParamInterface<Display> {};

TEST_P(WhatTheCarLetsGoTest, IsDrawnLeavingTheCarAsThePicturesDrawIt)
{
    const auto [hertz, scale] = GetParam();
    const std::string hold = "SetTemp(" + std::to_string(scale) + ")";
    std::unique_ptr<NewbornProbe> probe;
    Vec3 zone(1e9f, 1e9f, 0.0f);  // from x to y
    // The renderer rests until the stretch comes near: the pictures before it only cost time.
    world.kernel->SuspendTask(world.render);
    Drive(1, 1.0f / static_cast<float>(hertz), {"accelerate", "fire"}, [&](CPPlayer& car, float) {
        for (const Vec3& dust : CPLevel::GetInstance()->GetDustZones())
            zone = dust.x < zone.x ? dust : zone;
        const float x = car.GetPosition().x;
        if (!probe && x >= zone.x - kHoldBefore) {
            probe = std::make_unique<NewbornProbe>(*world.render, car);
            world.kernel->SetTaskObserver(probe.get());
            world.kernel->ResumeTask(world.render);
        }
        if (probe) {
            Eval(hold);
            // One mine, laid on the way into the zone.
            if (!probe->looking && x >= zone.x && x <= zone.y)
                Press("mine");
            probe->looking = x >= zone.x && x <= zone.y;
        }
    }, [&] { return probe && CPLevel::GetInstance()->GetPlayer()->GetPosition().x > zone.y; });
    world.kernel->SetTaskObserver(nullptr);
    EndRace();
    Eval("SetTemp(1)");
    ASSERT_TRUE(probe) << "the car never came near the dust zone";
    std::printf("at %d pictures a second and the time scale %.2f:\n", hertz, scale);
    Report("shots", probe->shots);
    Report("dust", probe->dust);
    Report("mines", probe->mines);
    EXPECT_GT(probe->shots.seen.size(), 0u) << "the gun fired nothing";
    EXPECT_GT(probe->dust.seen.size(), 0u) << "the wheels raised no dust";
    EXPECT_EQ(probe->mines.seen.size(), 1u) << "the mine laid";
    EXPECT_LE(probe->shots.worst, kNear) << "a shot as drawn, from its place by the car";
    EXPECT_LE(probe->dust.worst, kNear) << "a puff of dust as drawn, from its place by the car";
    EXPECT_LE(probe->mines.worst, kNear) << "the mine as drawn, from its place by the car";
}

INSTANTIATE_TEST_SUITE_P(Displays, WhatTheCarLetsGoTest,
                         ::testing::Values(Display{60, 1.0f}, Display{60, 0.5f}, Display{60, 0.25f}, Display{144, 1.0f},
                                           Display{144, 0.5f}, Display{144, 0.25f}),
                         [](const ::testing::TestParamInfo<Display>& param) {
                             return std::to_string(param.param.hertz) + "HzAtScale" +
                                    std::to_string(static_cast<int>(param.param.scale * 100.0f + 0.5f));
                         });

} // namespace
