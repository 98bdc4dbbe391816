#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "CampaignDriving.h"
#include "Core/PConfigManager.h"
#include "DynamicSky/SkyShared.h"
#include "Interface/PLensFlare.h"
#include "Render/PRender.h"

// The lens flare at the display's pace: race 1's sun stands ahead of the cars, and its flare is on
// the lens, so each picture strings the flare's quads on the line from the sun, as that picture's
// sky shows it, through the middle of the screen: while the view moves between two steps, and at
// once when it changes.
namespace {

// Where the picture's sky shows the sun: through the rotation-only view the sky was drawn with
// and the sky's own lens (60 degrees, 4:3).
Vec2 SunSeenByThePicture()
{
    const Mat4 lens = MatPerspectiveFovLH(1.0471976f, 4.0f / 3.0f, 1.0f, 2000.0f);
    const Vec4 p = Vec3Transform(g_vSunPosition, MatMultiply(g_mSkyView, lens));
    const float w = static_cast<float>(Config::screenWidth), h = static_cast<float>(Config::screenHeight);
    return {(p.x / p.w + 1.0f) * w * 0.5f, h * 0.5f - h * (p.y / p.w) * 0.5f};
}

class FlareProbe : public IPTaskObserver {
public:
    explicit FlareProbe(const CPRender& render) : m_render(render) {}
    void BeforeUpdate(const IPTask*) override {}
    void AfterUpdate(const IPTask* task) override
    {
        const CPLevel* level = CPLevel::GetInstance();
        const CPLensFlare* flare = level ? level->PeekLensFlare() : nullptr;
        if (task != &m_render || !flare || flare->GetDrawnFrame() != m_render.GetPicture().step)
            return;
        const Vec2 sun = SunSeenByThePicture();
        if (sun.x < 0.0f || sun.y < 0.0f || sun.x >= static_cast<float>(Config::screenWidth) ||
            sun.y >= static_cast<float>(Config::screenHeight))
            return;
        ++pictures;
        between += m_render.GetPicture().blend < 1.0f;
        const int32_t cx = Config::screenWidth / 2, cy = Config::screenHeight / 2;
        const auto sx = static_cast<int32_t>(sun.x), sy = static_cast<int32_t>(sun.y);
        auto window = flare->m_drawList.begin();
        float apart = 0.0f;
        for (const SPFlareElement& e : flare->m_flareElements) {
            const float x = static_cast<float>(e.k * (cx - sx) / 50 + sx - e.halfWidth);
            const float y = static_cast<float>(e.k * (cy - sy) / 50 + sy - e.halfHeight);
            apart = std::max({apart, std::fabs((*window)->GetX() - x), std::fabs((*window)->GetY() - y)});
            ++window;
        }
        worst = std::max(worst, apart);
        // A pixel for the sun the sky moves after the flare is strung (the picture's sky moves it on).
        off += apart > 1.0f;
    }

    int pictures = 0;
    int off = 0;
    int between = 0;
    float worst = 0.0f;

private:
    const CPRender& m_render;
};

class LensFlareWithTheViewTest : public CampaignDrivingTest {};

TEST_F(LensFlareWithTheViewTest, EachPictureStringsTheFlareFromTheSunItShows)
{
    Config::lensflare = 1;
    FlareProbe probe(*world.render);
    int step = 0;
    // The race's own watch gives way to the probe once the race runs; every half second the script
    // changes the view, which the pictures of that step show at once.
    Drive(1, 1.0f / 144.0f, {"accelerate"}, [&](CPPlayer&, float) {
        world.kernel->SetTaskObserver(&probe);
        if (++step % 30 == 0)
            Eval("ChangeGameCamera()");
    }, [&] { return Number("return GetTime2()") > 3.0f; });
    world.kernel->SetTaskObserver(nullptr);
    EndRace();
    std::printf("the flare strung in %d pictures (%d between two steps): %d off the sun's line, each quad within "
                "%.0f px of it\n",
                probe.pictures, probe.between, probe.off, probe.worst);
    ASSERT_GT(probe.between, 0) << "no picture between two steps showed the sun";
    EXPECT_EQ(probe.off, 0);
}

} // namespace
