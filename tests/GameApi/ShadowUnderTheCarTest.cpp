#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "CampaignDriving.h"
#include "Render/PRenderObject.h"

// The cars' blob shadows in the pictures at a display's pace: race 1 of the sample campaign on the
// throttle alone with the real renderer on the recording device, in slow motion too. The shadow is
// a copy of the ground's triangles under the car with the shadow's picture spread over the car's
// footprint; each picture shows it under the car as that picture shows the car, also in the
// pictures after a step in which the car went onto other triangles.
namespace {

// The window: from kFrom of the race's time on (at speed by then) for kSeconds of real time.
constexpr float kFrom = 3.0f;
constexpr float kSeconds = 1.5f;
// How far the middle of the shadow's picture may lie from the middle of the car's footprint as drawn.
constexpr float kNear = 0.01f;

// The decal as a picture drew it: its ground triangles and where the shadow's picture lies on them.
struct Decal {
    std::vector<SPVertex> vertices;
    std::vector<uint16_t> indices;
};

// Where on the ground (x, y) the decal's texture coordinates read `uv`, by the triangle that spans
// the most of the texture (the coordinates are affine over the ground); false without one.
bool GroundAt(const Decal& decal, Vec2 uv, Vec2& at)
{
    float best = 0.0f;
    for (size_t i = 0; i + 2 < decal.indices.size(); i += 3) {
        const SPVertex& a = decal.vertices[decal.indices[i]];
        const SPVertex& b = decal.vertices[decal.indices[i + 1]];
        const SPVertex& c = decal.vertices[decal.indices[i + 2]];
        const Vec2 e1(b.u - a.u, b.v - a.v), e2(c.u - a.u, c.v - a.v);
        const float det = e1.x * e2.y - e1.y * e2.x;
        if (std::fabs(det) <= best)
            continue;
        best = std::fabs(det);
        const Vec2 d(uv.x - a.u, uv.y - a.v);
        const float s = (d.x * e2.y - d.y * e2.x) / det, t = (e1.x * d.y - e1.y * d.x) / det;
        at = Vec2(a.x + s * (b.x - a.x) + t * (c.x - a.x), a.y + s * (b.y - a.y) + t * (c.y - a.y));
    }
    return best > 0.0f;
}

// Whether a triangle of the decal covers the ground point (x, y).
bool Covers(const Decal& decal, Vec2 p)
{
    const auto side = [](Vec2 a, Vec2 b, Vec2 q) { return (b.x - a.x) * (q.y - a.y) - (b.y - a.y) * (q.x - a.x); };
    for (size_t i = 0; i + 2 < decal.indices.size(); i += 3) {
        const SPVertex* v[3] = {&decal.vertices[decal.indices[i]], &decal.vertices[decal.indices[i + 1]],
                                &decal.vertices[decal.indices[i + 2]]};
        const Vec2 a(v[0]->x, v[0]->y), b(v[1]->x, v[1]->y), c(v[2]->x, v[2]->y);
        const float s1 = side(a, b, p), s2 = side(b, c, p), s3 = side(c, a, p);
        const float e = -1e-4f;
        if ((s1 >= e && s2 >= e && s3 >= e) || (s1 <= -e && s2 <= -e && s3 <= -e))
            return true;
    }
    return false;
}

// Looks at each picture as the renderer ends it: for every car whose shadow the last step handed
// to draw, where the picture lays the shadow's picture against where it shows the car.
class ShadowProbe : public IPTaskObserver {
public:
    explicit ShadowProbe(const CPRender& render) : m_render(render) {}
    void BeforeUpdate(const IPTask*) override {}
    void AfterUpdate(const IPTask* task) override
    {
        if (task != &m_render)
            return;
        ++pictures;
        const CPLevel& level = *CPLevel::GetInstance();
        Look(level.GetPlayer());
        for (const auto& car : level.GetAICars())
            Look(car.Get());
    }

    int pictures = 0;
    int shadows = 0;
    // Pictures of a step whose shadow lay on other triangles than the step before's.
    int afterACrossing = 0;
    float worst = 0.0f;
    int uncovered = 0;

private:
    void Look(CPGameObject* object)
    {
        const auto* car = dynamic_cast<const CPPlayer*>(object);
        if (!car || !car->GetShadow().IsValid())
            return;
        const CPGameObject& shadow = *car->GetShadow();
        auto* mesh = dynamic_cast<CPRenderObject*>(shadow.GetVisual().Get());
        if (!mesh || mesh->m_drawRequests == 0 || mesh->GetVertexCount() == 0)
            return;
        Decal decal{std::vector<SPVertex>(static_cast<size_t>(mesh->GetVertexCount())),
                    std::vector<uint16_t>(static_cast<size_t>(mesh->GetIndexCount()))};
        const SPPicture& picture = m_render.GetPicture();
        mesh->Fill(decal.vertices.data(), decal.indices.data(), 0, picture);
        ++shadows;
        Ground& ground = m_ground[car];
        if (picture.step != ground.step) {
            ground.crossed = ground.step != 0 && !SamePlaces(ground.vertices, mesh->GetWorldVertices());
            ground.step = picture.step;
            ground.vertices = mesh->GetWorldVertices();
        }
        afterACrossing += ground.crossed;
        // The footprint's middle and corners under the car as the picture shows it; the texture
        // spans the footprint from (-1, 0) to (0, 1).
        const Vec3& h = shadow.GetCollisionBounds().halfSize;
        const Mat4& drawn = car->GetDrawnMatrix(picture);
        const Vec3 middle = Vec3TransformCoord(Vec3(0.0f, 0.0f, -h.z), drawn);
        // A shadow drawn from its model's own buffers lies where its own object stands.
        if (mesh->GetFlag()) {
            const Mat4& own = mesh->GetDrawnWorldMatrix(picture);
            worst = std::max(worst, Vec2Length(Vec2(own.m[3][0], own.m[3][1]) - Vec2(middle.x, middle.y)));
            uncovered += 4;
            return;
        }
        Vec2 at;
        ASSERT_TRUE(GroundAt(decal, Vec2(-0.5f, 0.5f), at));
        worst = std::max(worst, Vec2Length(at - Vec2(middle.x, middle.y)));
        for (const float x : {-h.x - 0.1f, h.x + 0.1f}) {
            for (const float y : {-h.y - 0.1f, h.y + 0.1f}) {
                const Vec3 corner = Vec3TransformCoord(Vec3(x, y, -h.z), drawn);
                uncovered += !Covers(decal, Vec2(corner.x, corner.y));
            }
        }
    }
    static bool SamePlaces(const std::vector<SPVertex>& a, const std::vector<SPVertex>& b)
    {
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](const SPVertex& p, const SPVertex& q) {
                   return p.x == q.x && p.y == q.y && p.z == q.z;
               });
    }

    struct Ground {
        int step = 0;
        bool crossed = false;
        std::vector<SPVertex> vertices;
    };
    const CPRender& m_render;
    std::map<const CPPlayer*, Ground> m_ground;
};

struct Pace {
    int hertz;
    float scale;
};

class ShadowUnderTheCarTest : public CampaignDrivingTest, public ::testing::WithParamInterface<Pace> {};

TEST_P(ShadowUnderTheCarTest, EachPictureShowsTheShadowUnderItsCarAsItShowsTheCar)
{
    const Pace pace = GetParam();
    const std::string slow = "SetTemp(" + std::to_string(pace.scale) + ")";
    ShadowProbe probe(*world.render);
    bool looking = false;
    // The renderer rests until the window begins: the pictures before it only cost time.
    world.kernel->SuspendTask(world.render);
    Drive(1, 1.0f / static_cast<float>(pace.hertz), {"accelerate"}, [&](CPPlayer&, float t) {
        if (t < kFrom)
            return;
        Eval(slow);
        if (!looking) {
            looking = true;
            world.kernel->SetTaskObserver(&probe);
            world.kernel->ResumeTask(world.render);
        }
    }, [&] { return probe.pictures >= static_cast<int>(kSeconds * static_cast<float>(pace.hertz)); });
    world.kernel->SetTaskObserver(nullptr);
    EndRace();
    std::printf("%d pictures a second at a time scale of %.2f: %d pictures, %d shadows (%d after a crossing onto "
                "other ground), the shadow's middle within %.4f of the car's, %d footprint corners off the ground drawn\n",
                pace.hertz, pace.scale, probe.pictures, probe.shadows, probe.afterACrossing, probe.worst,
                probe.uncovered);
    ASSERT_GT(probe.afterACrossing, 0) << "the window saw no shadow go onto other ground";
    EXPECT_LE(probe.worst, kNear);
    EXPECT_EQ(probe.uncovered, 0);
}

INSTANTIATE_TEST_SUITE_P(Paces, ShadowUnderTheCarTest,
                         ::testing::Values(Pace{144, 1.0f}, Pace{144, 0.75f}, Pace{144, 0.5f}, Pace{144, 0.25f},
                                           Pace{60, 1.0f}, Pace{60, 0.75f}, Pace{60, 0.5f}, Pace{60, 0.25f}),
                         [](const ::testing::TestParamInfo<Pace>& param) {
                             return std::to_string(param.param.hertz) + "Hz_at_" +
                                    std::to_string(static_cast<int>(param.param.scale * 100.0f)) + "percent";
                         });

} // namespace
