#include <cmath>

#include "SkyFixture.h"

namespace {

// One core at the origin and one puff at (x, y, z) of half size w x h in cell (1, 2).
std::string OnePuff(const std::string& centre, const std::string& size = "3 4", const std::string& core = "0")
{
    return "cores 1\ncore 0 0 0\npuffs 1\ncentre " + centre + "\ncell 1 2\nspin 0.5\ncore " + core + "\nsize " + size +
           "\nopacity 10\ncorefade 20\nbright 255\nshade 250\nshade 200\nshade 150\nshade 100\nshade 50\n";
}

class CloudTest : public SkyFixture {
protected:
    void SetUp() override
    {
        SkyFixture::SetUp();
        g_fCloudSkySpeed = 1.0f;
    }
    CPVolumeCloud volume;
};

TEST_F(CloudTest, LoadScalesAndTurnsPointsAndSizesButNotTheSpin)
{
    WriteCloudFile("c.txt", OnePuff("1 0 2"));
    CPCloud cloud;
    cloud.Load("c.txt", 2.0f, 1.5707964f);
    ASSERT_EQ(cloud.GetPuffs().size(), 1u);
    const SPCloudPuff& p = cloud.GetPuffs()[0];
    EXPECT_NEAR(p.centre.x, 0.0f, 1e-5f);  // (2, 0, 4) turned a quarter about z
    EXPECT_NEAR(p.centre.y, 2.0f, 1e-5f);
    EXPECT_NEAR(p.centre.z, 4.0f, 1e-5f);
    EXPECT_FLOAT_EQ(p.halfWidth, 6.0f);
    EXPECT_FLOAT_EQ(p.halfHeight, 8.0f);
    EXPECT_FLOAT_EQ(p.spin, 0.5f);
    EXPECT_EQ(p.column, 1);
    EXPECT_EQ(p.row, 2);
    // r = 10: extents z -6..14, y -8..12.
    EXPECT_FLOAT_EQ(cloud.GetHalfHeight(), 7.0f);
    EXPECT_FLOAT_EQ(cloud.GetRadius(), 14.0f);
    EXPECT_FLOAT_EQ(cloud.m_opacityFadeTime, 10.0f);
    EXPECT_FLOAT_EQ(cloud.m_shades[4], 50.0f);
}

TEST_F(CloudTest, BadFilesGiveCloudsThatDrawSafely)
{
    CPCloud missing;
    missing.Load("absent.txt", 1.0f, 0.0f);
    EXPECT_TRUE(missing.GetPuffs().empty());
    missing.UpdateFade(0.1f, volume);
    EXPECT_EQ(volume.GetQuadCount(), 0u);

    // A core index outside the list and a puff of no size (radius and half height 0).
    WriteCloudFile("c.txt", OnePuff("0 0 0", "0 0", "7"));
    CPCloud flat;
    flat.Load("c.txt", 1.0f, 0.0f);
    flat.m_position = Vec3(0, 0, 10);
    flat.m_fadingOut = flat.m_fadeRunning = true;
    flat.UpdateFade(0.1f, volume);
    ASSERT_EQ(volume.GetQuadCount(), 1u);
    EXPECT_TRUE(std::isfinite(flat.GetPuffs()[0].outward.x));
}

TEST_F(CloudTest, PuffsBehindTheNearPlaneAreSkipped)
{
    WriteCloudFile("c.txt", OnePuff("0 0 0"));
    CPCloud cloud;
    cloud.Load("c.txt", 1.0f, 0.0f);
    for (float z : {1.0f, 0.99f}) {
        volume.Clear();
        cloud.m_position = Vec3(0, 0, z);
        cloud.BuildQuads(volume);
        EXPECT_EQ(volume.GetQuadCount(), z >= 1.0f ? 1u : 0u) << z;
    }
}

TEST_F(CloudTest, FadeLevelsMoveOneAtATimeWithoutLimit)
{
    WriteCloudFile("c.txt", OnePuff("0 0 0"));
    CPCloud cloud;
    cloud.Load("c.txt", 1.0f, 0.0f);
    cloud.m_position = Vec3(0, 0, 50);
    cloud.m_fadingOut = cloud.m_fadeRunning = true;
    cloud.m_coreFade = 254.0f;
    const float step = 10.0f * 20.0f / 255.0f;  // 10 units of core fade over the 20 s core fade time
    cloud.UpdateFade(step, volume);
    EXPECT_NEAR(cloud.m_coreFade, 264.0f, 1e-3f);
    EXPECT_FLOAT_EQ(cloud.m_opacity, 255.0f);
    cloud.UpdateFade(step, volume);
    EXPECT_LT(cloud.m_opacity, 255.0f);
    for (uint32_t c : cloud.GetPuffs()[0].cornerColours)
        EXPECT_LE(c >> 24, 255u);

    // The fade-out ends at opacity 0; the cloud still hands its quads, transparent.
    cloud.m_opacity = 1.0f;
    cloud.UpdateFade(1.0f, volume);
    EXPECT_FALSE(cloud.m_fadeRunning);
    EXPECT_TRUE(cloud.m_fadingOut);
    volume.Clear();
    cloud.UpdateFade(1.0f, volume);
    EXPECT_EQ(volume.GetQuadCount(), 1u);
    for (uint32_t c : cloud.GetPuffs()[0].cornerColours)
        EXPECT_EQ(c >> 24, 0u);
}

TEST_F(CloudTest, CornerColourAlphaShadeAndSun)
{
    WriteCloudFile("c.txt", OnePuff("0 0 0", "3 4"));  // R = 5, H = 2.5
    CPCloud cloud;
    cloud.Load("c.txt", 1.0f, 0.0f);
    const float R = cloud.GetRadius(), H = cloud.GetHalfHeight();
    g_vCloudBaseColour = Vec3(200, 100, 50);
    g_vCloudSunColour = Vec3(40, 40, 40);
    g_vSunPosition = Vec3(0, 0, -1000);
    const Vec3 away(0, 0, 1);  // light normal facing away from the sun

    // Alpha: steady is opaque; fading with core fade 255 is clear at the middle, opaque at R.
    EXPECT_EQ(cloud.CornerColour(Vec3(), away) >> 24, 255u);
    cloud.m_fadingOut = true;
    cloud.m_coreFade = 0.0f;
    EXPECT_EQ(cloud.CornerColour(Vec3(), away) >> 24, 255u);
    cloud.m_coreFade = 255.0f;
    EXPECT_EQ(cloud.CornerColour(Vec3(), away) >> 24, 0u);
    EXPECT_EQ(cloud.CornerColour(Vec3(R, 0, 0), away) >> 24, 255u);
    EXPECT_EQ(cloud.CornerColour(Vec3(2 * R, 0, 0), away) >> 24, 255u);

    // Shade 1.5 H above: halfway between top (250) and upper (200); brightness 255.
    const uint32_t c = cloud.CornerColour(Vec3(0, 0, 1.5f * H), away);
    const float g = 225.0f / 255.0f;
    EXPECT_EQ((c >> 16) & 0xFF, static_cast<uint32_t>(200.0f * g));
    EXPECT_EQ(c & 0xFF, static_cast<uint32_t>(50.0f * g));

    // Facing the sun adds the sun colour.
    const uint32_t lit = cloud.CornerColour(Vec3(0, 0, 1.5f * H), Vec3(0, 0, -1));
    EXPECT_EQ(lit & 0xFF, static_cast<uint32_t>(50.0f * g + 40.0f));
}

TEST_F(CloudTest, VolumeCloudDrawsNearestFirstAndStaysWithinItsBuffers)
{
    auto quad = [](float marker) {
        CPVolumeCloud::Quad q{};
        for (SPVertex& v : q)
            v.x = marker;
        return q;
    };
    volume.AddQuad(5.0f, quad(1));
    volume.AddQuad(2.0f, quad(2));
    volume.AddQuad(5.0f, quad(3));  // same depth: after the earlier one
    recorder->ClearRecords();
    volume.Draw(0.0f);
    const auto& v = volume.GetDrawnVertices();
    ASSERT_EQ(v.size(), 12u);
    EXPECT_EQ(v[0].x, 2.0f);
    EXPECT_EQ(v[4].x, 1.0f);
    EXPECT_EQ(v[8].x, 3.0f);
    EXPECT_EQ(volume.GetIndices(), (std::vector<uint16_t>{0, 2, 1, 0, 3, 2, 4, 6, 5, 4, 7, 6, 8, 10, 9, 8, 11, 10}));

    EXPECT_EQ(recorder->Last(Platform::GfxCall::DrawIndexedPrimitive)->args[5], 6u);

    // Nothing in front: empty lists and no triangles drawn.
    volume.Clear();
    recorder->ClearRecords();
    volume.Draw(0.0f);
    EXPECT_TRUE(volume.GetDrawnVertices().empty());
    EXPECT_EQ(recorder->Count(Platform::GfxCall::DrawIndexedPrimitive), 0u);

    // More quads than the buffers hold: the farthest are left out.
    for (int i = 0; i < 6000; ++i)
        volume.AddQuad(static_cast<float>(i), quad(static_cast<float>(i)));
    volume.Draw(0.0f);
    EXPECT_EQ(volume.GetDrawnVertices().size(), CPVertexObject::kMaxVertices);
    EXPECT_EQ(volume.GetDrawnVertices().back().x, 4999.0f);
}

// ---- Cloud layers ----

class CloudLayerTest : public CloudTest {
protected:
    void SetUp() override
    {
        CloudTest::SetUp();
        g_vSkyWind = Vec3(5, 5, 0);
        g_fLayerSkySpeed = 4.0f;
        g_fCloudSkySpeed = 4.0f;
        WriteCloudFile("c.txt", OnePuff("0 0 0"));
    }
    // A layer of one cloud at (x, y, 0) in an area of half size 100 around the origin.
    std::unique_ptr<CPCloudLayer> OneCloud(float x, float y, int wrap = 1)
    {
        WriteCloudFile("l.txt", "offset 0 0 0\nwind 1\nwrap " + std::to_string(wrap) +
                                    "\ncentre 0 0 9\nhalf 100\nclouds 1\ncloud c.txt\nbase " + std::to_string(x) + " " +
                                    std::to_string(y) + " 0\nscale 1\nangle 0\nvalue 42\n");
        auto layer = std::make_unique<CPCloudLayer>();
        layer->Load("l.txt");
        return layer;
    }
    CPCloud& Cloud(const CPCloudLayer& layer) { return *layer.GetClouds().at(0); }
};

TEST_F(CloudLayerTest, CloudsDriftWithTheWindAndSkySpeed)
{
    auto layer = OneCloud(0, 0);
    layer->Update(0.04f, volume);  // 0.01 s at sky speed 4
    EXPECT_NEAR(Cloud(*layer).m_position.x, 0.8f, 1e-5f);
    EXPECT_NEAR(Cloud(*layer).m_position.y, 0.8f, 1e-5f);
}

TEST_F(CloudLayerTest, CloudOnTheBorderStaysAndOneBeyondFadesOut)
{
    g_vSkyWind = Vec3();
    auto border = OneCloud(100, 0);
    border->Update(0.0f, volume);
    EXPECT_FALSE(Cloud(*border).m_fadeRunning);
    auto beyond = OneCloud(100.5f, 0);
    beyond->Update(0.0f, volume);
    EXPECT_TRUE(Cloud(*beyond).m_fadingOut);
    EXPECT_TRUE(Cloud(*beyond).m_fadeRunning);
}

TEST_F(CloudLayerTest, FadedOutCloudsWrapToTheUpwindSide)
{
    g_vSkyWind = Vec3(1, 0, 0);
    for (auto [from, to] : {std::pair{120.0f, -80.0f}, std::pair{340.0f, -260.0f}}) {
        auto layer = OneCloud(from, 0);
        CPCloud& cloud = Cloud(*layer);
        cloud.m_fadingOut = true;  // its fade-out has ended
        layer->Update(0.0f, volume);
        EXPECT_FLOAT_EQ(cloud.m_position.x, to);
        EXPECT_TRUE(cloud.m_fadingIn);
        EXPECT_FLOAT_EQ(cloud.m_opacity, 0.0f);
        EXPECT_FLOAT_EQ(cloud.m_coreFade, 255.0f);
    }
    // Without wrapping nothing fades.
    auto still = OneCloud(500, 0, 0);
    still->Update(0.0f, volume);
    EXPECT_FALSE(Cloud(*still).m_fadeRunning);
}

TEST_F(CloudLayerTest, HideFinishesOnceEveryFadeHasEnded)
{
    auto layer = OneCloud(0, 0);
    layer->SetVisible(false, false);
    EXPECT_TRUE(Cloud(*layer).m_layerChangePending);
    layer->Update(0.01f, volume);
    EXPECT_FALSE(layer->m_finished);
    for (int i = 0; i < 200 && !layer->m_finished; ++i)
        layer->Update(1.0f, volume);
    EXPECT_TRUE(layer->m_finished);
    EXPECT_FALSE(Cloud(*layer).m_layerChangePending);

    // A layer with no clouds finishes on its next update.
    WriteCloudFile("e.txt", kEmptyLayer);
    CPCloudLayer empty;
    empty.Load("e.txt");
    empty.SetVisible(false, true);
    empty.Update(0.0f, volume);
    EXPECT_TRUE(empty.m_finished);
}

} // namespace
