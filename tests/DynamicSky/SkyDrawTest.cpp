#include <cmath>

#include "SkyFixture.h"

using Platform::GfxCall;

namespace {

class SkyDrawTest : public SkyFixture {
protected:
    void LoadSky(const SkyscapeText& text)
    {
        WriteCloudFile("sky.txt", text.Text());
        WriteCloudFile("weather.txt", "count 1\n" + WeatherText(5, 60, 0.5f, "layer_a.txt", 0, 1));
        WriteCloudFile("layer_a.txt", kEmptyLayer);
        ASSERT_TRUE(sky.Load("sky.txt"));
    }
    // Diffuse of vertex i of ring k.
    uint32_t RingColour(int ring, int i) const
    {
        return sky.GetWorkingVertices().at(static_cast<size_t>(ring * (sky_segments + 1) + i)).diffuse;
    }
    CPDynamicSky sky;
    int sky_segments = 32;
};

TEST_F(SkyDrawTest, DomeOfEightSegmentsHasThreeRingsAndAClosedTop)
{
    sky.BuildDome(10.0f, 8, Vec3(1, 2, 3), 0.5f);
    const auto& v = sky.GetWorkingVertices();
    ASSERT_EQ(v.size(), 27u);
    EXPECT_EQ(sky.GetIndices().size(), 96u);
    for (size_t i = 18; i < 27; ++i) {
        EXPECT_NEAR(v[i].x, 1.0f, 1e-4f);
        EXPECT_NEAR(v[i].y, 2.0f, 1e-4f);
        EXPECT_NEAR(v[i].z, 3.0f + 5.0f, 1e-4f);
    }
    EXPECT_EQ(v[0].diffuse, 0x80FFFFFFu);
    EXPECT_NEAR(v[0].x, 11.0f, 1e-4f);  // the horizon ring at the radius
    EXPECT_EQ(sky.GetIndices()[1], 9);  // (v, v + S + 1, v + S + 2)
    EXPECT_EQ(sky.GetIndices()[2], 10);

    // Not a multiple of 4: the top ring stays an open circle.
    CPDynamicSky open;
    open.BuildDome(10.0f, 30, Vec3(), 1.0f);
    ASSERT_EQ(open.GetWorkingVertices().size(), 8u * 31u);
    EXPECT_GT(std::fabs(open.GetWorkingVertices()[7 * 31].x), 0.5f);

    // More than the buffers hold is not built at all.
    CPDynamicSky huge;
    huge.BuildDome(10.0f, 400, Vec3(), 1.0f);
    EXPECT_TRUE(huge.GetWorkingVertices().empty());
}

TEST_F(SkyDrawTest, DomeBandsStepFromTheHorizonToTheZenith)
{
    SkyscapeText text;
    text.keyframes[0].gradient = {"0 0 0", "100 100 100", "200 200 200"};
    text.keyframes[0].alpha = 200;
    LoadSky(text);
    sky.Update(0.01f);
    // 32 segments, 3 colours: 4 rings per band, rings 0..8 all coloured.
    EXPECT_EQ(RingColour(0, 0), Platform::GfxArgb(200, 25, 25, 25));
    EXPECT_EQ(RingColour(3, 5), Platform::GfxArgb(200, 100, 100, 100));
    EXPECT_EQ(RingColour(4, 5), Platform::GfxArgb(200, 125, 125, 125));
    EXPECT_EQ(RingColour(8, 0), Platform::GfxArgb(200, 225, 225, 225));
}

TEST_F(SkyDrawTest, OnlyTheRingsTheBandsCoverAreColoured)
{
    struct Case {
        int segments;
        int colouredRings;
        int rings;
    };
    for (const Case c : {Case{32, 9, 9}, Case{30, 5, 8}}) {
        SkyscapeText text;
        text.segments = c.segments;
        text.gradientSize = 5;
        text.keyframes[0].gradient = {"300 0 0", "300 0 0", "300 0 0", "300 0 0", "300 0 0"};
        CPDynamicSky fresh;
        WriteCloudFile("sky.txt", text.Text());
        ASSERT_TRUE(fresh.Load("sky.txt"));
        fresh.Update(0.01f);
        const auto& v = fresh.GetWorkingVertices();
        for (int ring = 0; ring < c.rings; ++ring) {
            const uint32_t expected = ring < c.colouredRings ? Platform::GfxArgb(255, 255, 0, 0) : 0x80FFFFFFu;
            EXPECT_EQ(v.at(static_cast<size_t>(ring * (c.segments + 1))).diffuse, expected) << c.segments << " " << ring;
        }
        // The state keeps the value of the file; only the vertices are limited.
        EXPECT_FLOAT_EQ(fresh.GetCurrentState().gradient[0].x, 300.0f);
    }
}

TEST_F(SkyDrawTest, DomeGlowsTowardTheSun)
{
    SkyscapeText text;
    text.keyframes[0].gradient = {"10 10 10", "10 10 10", "10 10 10"};
    LoadSky(text);
    // The sun is published from its previous frame and the dome reads the previous publication.
    sky.Update(0.01f);
    sky.Update(0.01f);
    EXPECT_NEAR(g_vSunPosition.y, 10000.0f, 0.1f);  // angle 90 degrees about z: (0, 100, 0) x 100
    sky.Update(0.01f);
    // Horizon ring, vertex 8 lies toward the sun (normal opposite), vertex 24 away from it.
    const uint32_t toward = RingColour(0, 8) & 0xFF, away = RingColour(0, 24) & 0xFF;
    EXPECT_NEAR(static_cast<float>(toward), 66.0f, 1.0f);
    EXPECT_EQ(away, 10u);
}

TEST_F(SkyDrawTest, UpdateLightsTheSceneAndClearsDepthBeforeTheClouds)
{
    SkyscapeText text;
    text.keyframes[0].sun = "200 100 0";
    text.keyframes[0].doubled = 1;
    text.keyframes[0].ambient = "50 60 70";
    LoadSky(text);
    recorder->ClearRecords();
    // The first frame's sun is not on its orbit yet and gives no direction: the light shines
    // straight down, never along a zero direction.
    sky.Update(0.01f);
    EXPECT_EQ(render->GetDirectionalLight().direction, Vec3(0.0f, 0.0f, -1.0f));
    sky.Update(0.01f);

    EXPECT_EQ(render->m_ambientColor, Platform::GfxArgb(255, 100, 120, 140));
    EXPECT_EQ(render->m_fogColor, Platform::GfxArgb(255, 31, 32, 33));
    EXPECT_EQ(recorder->GetRenderState(Platform::GfxRenderState::FogColor), render->m_fogColor);
    // Doubled sun light 400, 200, 0 is limited to 255 at the update.
    const Platform::GfxLight& light = render->GetDirectionalLight();
    EXPECT_FLOAT_EQ(light.diffuse.r, 255.0f / 256.0f);
    EXPECT_FLOAT_EQ(light.diffuse.g, 200.0f / 256.0f);
    EXPECT_FLOAT_EQ(light.diffuse.b, 0.0f);
    EXPECT_NEAR(light.direction.y, -1.0f, 1e-5f);  // from the sun toward the origin

    // Per frame: dome, sun, depth clear; no cloud is in view and the light pass needs its effect,
    // absent here.
    std::vector<GfxCall> order;
    for (const auto& r : recorder->Records()) {
        if (r.call == GfxCall::Clear || r.call == GfxCall::DrawIndexedPrimitive)
            order.push_back(r.call);
        if (r.call == GfxCall::DrawIndexedPrimitive) {
            EXPECT_EQ(r.result, 0);
        }
    }
    const std::vector<GfxCall> frame{GfxCall::DrawIndexedPrimitive, GfxCall::DrawIndexedPrimitive, GfxCall::Clear};
    ASSERT_EQ(order.size(), 6u);
    EXPECT_TRUE(std::equal(frame.begin(), frame.end(), order.begin()));
    EXPECT_EQ(recorder->Last(GfxCall::Clear)->args[0], static_cast<uint32_t>(Platform::kClearDepth));
}

TEST_F(SkyDrawTest, LightPassDrawsTheDomeWithTheLightEffectOfTheDataFolder)
{
    folder.Write("Data/Effects/skyscape_light.fx",
                 "texture tex0;\ntechnique T\n{\n    pass P0\n    {\n        Lighting = false;\n    }\n"
                 "    pass P1\n    {\n        Lighting = false;\n    }\n}\n");
    LoadSky(SkyscapeText{});
    ASSERT_NE(sky.GetLightEffect(), nullptr);
    EXPECT_EQ(sky.GetEffect(), nullptr);  // "none.fx" does not exist: the dome draws without one
    recorder->ClearRecords();
    sky.Update(0.01f);
    // Dome and sun once each, then the dome once per pass of the light effect.
    ASSERT_EQ(recorder->Count(GfxCall::DrawIndexedPrimitive), 4u);
    EXPECT_EQ(recorder->Last(GfxCall::DrawIndexedPrimitive)->result, 0);
    EXPECT_EQ(recorder->Last(GfxCall::DrawIndexedPrimitive)->args[5], 32u * 8u * 2u);
}

TEST_F(SkyDrawTest, TheStartKeyframeHoldsForTheWholeLevel)
{
    SkyscapeText text;
    text.keyframes.resize(3);
    text.keyframes[2].ambient = "9 8 7";
    text.start = 2;
    LoadSky(text);
    for (int i = 0; i < 50; ++i)
        sky.Update(10.0f);
    EXPECT_EQ(sky.GetCurrentKeyframe(), 2);
    EXPECT_EQ(render->m_ambientColor, Platform::GfxArgb(255, 9, 8, 7));
}

TEST_F(SkyDrawTest, BillboardOrbitTexturesAndAlpha)
{
    CPSkyBillboard b;
    b.SetOrbitAxis(Vec3(0, 0, 1));
    b.SetOrbit(50.0f, 0.0f);
    b.BuildQuad(1.0f);
    for (float angle : {0.0f, 1.0f, 2.5f, 4.0f}) {
        b.SetAngle(angle);
        b.SetScale(1.0f);
        b.Update(0.0f);
        EXPECT_NEAR(b.GetPosition().z, 0.0f, 1e-4f);
        EXPECT_NEAR(Vec3Length(b.GetPosition()), 50.0f, 1e-3f);
    }
    for (const char* t : {"a.tga", "b.tga", "c.tga"})
        b.AddTexture(t);
    std::vector<int> cycle;
    for (int i = 0; i < 4; ++i) {
        b.NextTexture();
        cycle.push_back(b.GetTextureIndex());
    }
    EXPECT_EQ(cycle, (std::vector<int>{1, 2, 0, 1}));
    b.SetAlpha(0);
    EXPECT_EQ(b.GetDrawnVertices()[0].diffuse, 0x00000014u);

    // Degenerate axes still give a finite orbit.
    for (const Vec3& axis : {Vec3(0, 0, -1), Vec3(0, 0, 0), Vec3(0, 1, 0)}) {
        CPSkyBillboard d;
        d.SetOrbitAxis(axis);
        d.SetOrbit(10.0f, 0.0f);
        d.SetScale(1.0f);
        d.BuildQuad(1.0f);
        d.Update(0.0f);
        EXPECT_NEAR(Vec3Length(d.GetPosition()), 10.0f, 1e-3f);
        for (const SPVertex& v : d.GetDrawnVertices())
            EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z));
    }
}

} // namespace
