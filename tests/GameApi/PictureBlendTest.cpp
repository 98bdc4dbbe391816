#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <numeric>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "CampaignDriving.h"
#include "Physics/PCar.h"
#include "Render/PRenderObject.h"

// The pictures at a display's pace: race 1 of the sample campaign on the throttle with the fire key
// held, with the real renderer on the recording device, the main loop passing once a refresh of a
// display of 60, 75, 120 or 144 Hz while the world steps every 1/60 s, so that at 144 Hz the
// pictures fall two and three to a step, at 75 Hz one and two. Each picture shows the world between
// its last two steps by the time since the last one: at a steady speed the followed car where the
// renderer drew it, and the eye it drew the view from, advance by even amounts from picture to
// picture (shown as the last step left them, they would stand still for a picture or two, then
// leap). So also in slow motion, where a step of the world is no whole number of the physics' steps
// of 1/150 s (at half speed two and a half), and the car's place from step to step advanced by turns
// short and long while the physics carried the rest of a step to the next.
namespace {

// The window measured: kWindow seconds of pictures (real time) while the car's speed stays within
// kSteady of its mean over them, looked for from kFrom on (the race clock's; the car at its top
// speed by then), up to kLookFor seconds of pictures later.
constexpr int kWindow = 2;
constexpr float kSteady = 0.01f;
constexpr float kFrom = 6.0f;
constexpr float kLookFor = 10.0f;
// How far each picture's advance may lie from the mean advance over the window.
constexpr float kEven = 0.10f;

// The car's mesh with the most vertices: its body.
const CPRenderObject* BodyOf(CPGameObject& car)
{
    std::vector<CPSmartPointer<CPGameObject>> nodes;
    car.CollectObjects(nodes);
    const CPRenderObject* body = nullptr;
    for (const auto& node : nodes) {
        const auto* mesh = dynamic_cast<const CPRenderObject*>(node->GetVisual().Get());
        if (node->GetVisualType() == CPGameObject::kVisualMesh && mesh &&
            (!body || mesh->GetVertices().size() > body->GetVertices().size()))
            body = mesh;
    }
    return body;
}

struct Sample {
    float speed;  // the car's, as the last step left it
    Vec3 car;     // where its body was drawn
    Vec3 eye;     // the eye the view was drawn from
};

// Looks at each picture as the renderer ends it, while the kernel still publishes its step and
// blend: where the body was drawn (the body draws from its own buffers with this matrix) and the
// view the camera layers were drawn with.
class PictureProbe : public IPTaskObserver {
public:
    PictureProbe(const CPRender& render, const CPRenderObject& body, const CPCar& car)
        : m_render(render), m_body(body), m_car(car)
    {
    }
    void BeforeUpdate(const IPTask*) override {}
    void AfterUpdate(const IPTask* task) override
    {
        if (task != &m_render)
            return;
        const Mat4& drawn = m_body.GetDrawnWorldMatrix(m_render.GetPicture());
        const Mat4 eye = MatInverse(m_render.GetPictureView());
        samples.push_back({m_car.GetSpeed(), {drawn.m[3][0], drawn.m[3][1], drawn.m[3][2]},
                           {eye.m[3][0], eye.m[3][1], eye.m[3][2]}});
    }

    std::vector<Sample> samples;

private:
    const CPRender& m_render;
    const CPRenderObject& m_body;
    const CPCar& m_car;
};

// The largest share by which an advance of the points over the window of that many pictures from
// `first` lies from their mean advance.
float Unevenness(const std::vector<Vec3>& points, size_t first, size_t window)
{
    std::vector<float> steps;
    for (size_t i = first + 1; i < first + window; ++i)
        steps.push_back(Vec3Length(points[i] - points[i - 1]));
    const float mean = std::accumulate(steps.begin(), steps.end(), 0.0f) / static_cast<float>(steps.size());
    float worst = 0.0f;
    for (const float step : steps)
        worst = std::max(worst, std::fabs(step - mean) / mean);
    return worst;
}

// The first window of that many pictures from `from` on over which the speed stays within kSteady
// of its mean.
std::optional<size_t> SteadyWindow(const std::vector<Sample>& samples, size_t from, size_t window)
{
    for (size_t first = from; first + window <= samples.size(); ++first) {
        float low = samples[first].speed, high = low, sum = 0.0f;
        for (size_t i = first; i < first + window; ++i) {
            low = std::min(low, samples[i].speed);
            high = std::max(high, samples[i].speed);
            sum += samples[i].speed;
        }
        const float mean = sum / static_cast<float>(window);
        if (mean > 1.0f && high - low <= 2.0f * kSteady * mean)
            return first;
    }
    return std::nullopt;
}

// A display's refresh rate, and the time scale the game is held at from half a second of the
// race clock before the window is looked for (SetTemp every step, as a script holding the game in
// slow motion would; the slow-motion bonus's half speed among them).
struct Display {
    int hertz;
    float scale;
};

void PrintTo(const Display& display, std::ostream* out)
{
    *out << display.hertz << " Hz at the time scale " << display.scale;
}

class PictureBlendTest : public CampaignDrivingTest, public ::testing::WithParamInterface<Display> {};

TEST_P(PictureBlendTest, TheFollowedCarAndTheEyeAdvanceEvenlyAtTheDisplaysPace)
{
    const auto [hertz, scale] = GetParam();
    const float picture = 1.0f / static_cast<float>(hertz);
    const std::string hold = "SetTemp(" + std::to_string(scale) + ")";
    const size_t pictures = static_cast<size_t>(kWindow * hertz);
    std::unique_ptr<PictureProbe> probe;
    std::optional<size_t> from, window;
    // The renderer rests until the window may begin: the pictures before it only cost time.
    world.kernel->SuspendTask(world.render);
    Drive(1, picture, {"accelerate", "fire"}, [&](CPPlayer& car, float t) {
        if (!probe && t >= kFrom - 0.5f) {
            const CPRenderObject* body = BodyOf(car);
            const auto* physics = dynamic_cast<const CPCar*>(car.GetCar().Get());
            if (!body || !physics)
                return;
            probe = std::make_unique<PictureProbe>(*world.render, *body, *physics);
            world.kernel->SetTaskObserver(probe.get());
            world.kernel->ResumeTask(world.render);
        }
        if (probe)
            Eval(hold);
    }, [&] {
        if (!probe)
            return false;
        if (!from && Number("return GetTime2()") >= kFrom)
            from = probe->samples.size();
        // Looked for once a second of pictures; the race ends at the first window found.
        const size_t seen = from ? probe->samples.size() - *from : 0;
        if (from && seen >= pictures && seen % static_cast<size_t>(hertz) == 0)
            window = SteadyWindow(probe->samples, *from, pictures);
        return window.has_value() || (from && seen > static_cast<size_t>(kLookFor * static_cast<float>(hertz)));
    });
    world.kernel->SetTaskObserver(nullptr);
    EndRace();
    Eval("SetTemp(1)");
    ASSERT_TRUE(probe && from.has_value()) << "the race never reached " << kFrom << " s with the car's body";
    const std::vector<Sample>& samples = probe->samples;
    ASSERT_TRUE(window.has_value()) << "no two seconds at a steady speed among " << samples.size() << " pictures";
    std::vector<Vec3> cars, eyes;
    for (const Sample& s : samples) {
        cars.push_back(s.car);
        eyes.push_back(s.eye);
    }
    const float car = Unevenness(cars, *window, pictures);
    const float eye = Unevenness(eyes, *window, pictures);
    std::printf("at %d pictures a second and the time scale %.2f, speed %.2f: each picture's advance within %.2f%% of "
                "the mean (the car), %.2f%% (the eye)\n",
                hertz, scale, samples[*window].speed, 100.0f * car, 100.0f * eye);
    EXPECT_LE(car, kEven) << "the followed car as drawn";
    EXPECT_LE(eye, kEven) << "the eye the view was drawn from";
}

INSTANTIATE_TEST_SUITE_P(Displays, PictureBlendTest,
                         ::testing::Values(Display{60, 1.0f}, Display{75, 1.0f}, Display{120, 1.0f}, Display{144, 1.0f},
                                           Display{60, 0.75f}, Display{60, 0.5f}, Display{60, 0.25f},
                                           Display{144, 0.75f}, Display{144, 0.5f}, Display{144, 0.25f}),
                         [](const ::testing::TestParamInfo<Display>& param) {
                             return std::to_string(param.param.hertz) + "HzAtScale" +
                                    std::to_string(static_cast<int>(param.param.scale * 100.0f + 0.5f));
                         });

} // namespace
