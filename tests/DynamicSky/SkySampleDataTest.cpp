#include <filesystem>

#include "SkyFixture.h"

namespace {

class SkySampleDataTest : public SkyFixture {
protected:
    void CopySampleSkies()
    {
        namespace fs = std::filesystem;
        const fs::path data = fs::path(DM_SOURCE_DIR) / "data" / "Data";
        for (const char* sub : {"Clouds", "Effects", "Textures"}) {
            fs::create_directories(folder.Path() / "Data" / sub);
            fs::copy(data / sub, folder.Path() / "Data" / sub, fs::copy_options::recursive);
        }
    }
};

// The sample skies of levels 1 and 2 load whole, with the sky's light effect and the clouds'
// picture and effect, and draw valid frames with their clouds.
TEST_F(SkySampleDataTest, LevelSkiesLoadAndDraw)
{
    CopySampleSkies();
    for (const char* skyscape : {"skyscape1.txt", "skyscape2.txt"}) {
        SCOPED_TRACE(skyscape);
        CPDynamicSky sky;
        ASSERT_TRUE(sky.Load(skyscape));
        EXPECT_NE(sky.GetLightEffect(), nullptr);
        EXPECT_NE(sky.GetVolumeCloud().GetTexture(), nullptr);
        EXPECT_NE(sky.GetVolumeCloud().GetEffect(), nullptr);
        EXPECT_EQ(sky.GetKeyframes().size(), 2u);
        ASSERT_EQ(sky.GetBillboards().size(), 1u);
        EXPECT_NE(sky.GetBillboards()[0]->GetTexture(), nullptr);
        EXPECT_NE(sky.GetTexture(), nullptr);
        EXPECT_NE(sky.GetEffect(), nullptr);
        EXPECT_EQ(sky.GetWeatherTable().GetWeathers().size(), 2u);
        ASSERT_NE(sky.FindCloudLayer("layer_cloudy.txt"), nullptr);
        EXPECT_EQ(sky.FindCloudLayer("layer_cloudy.txt")->GetClouds().size(), 3u);
        ASSERT_EQ(sky.GetActiveLayers().size(), 1u);
        EXPECT_EQ(sky.GetActiveLayers()[0], sky.FindCloudLayer("layer_fair.txt"));

        recorder->ClearRecords();
        for (int i = 0; i < 3; ++i)
            sky.Update(0.02f);
        EXPECT_EQ(sky.GetVolumeCloud().GetQuadCount(), 6u);  // two clouds of three puffs, all overhead
        for (const auto& r : recorder->Records()) {
            if (r.call == Platform::GfxCall::DrawIndexedPrimitive) {
                EXPECT_EQ(r.result, 0);
            }
        }
        sky.SelectWeather(1);
        for (int i = 0; i < 3; ++i)
            sky.Update(0.02f);
        EXPECT_EQ(sky.GetActiveLayers().size(), 2u);
    }
}

// Each level's sun stands above the horizon, so the level light it gives shines down onto the
// track: a sun below the horizon lights the cars and the ground from underneath.
TEST_F(SkySampleDataTest, EveryLevelsSunLightsTheTrackFromAbove)
{
    CopySampleSkies();
    for (const char* skyscape : {"skyscape1.txt", "skyscape2.txt", "skyscape3.txt"}) {
        SCOPED_TRACE(skyscape);
        CPDynamicSky sky;
        ASSERT_TRUE(sky.Load(skyscape));
        // The light follows where the sun stood at the end of the frame before.
        sky.Update(0.02f);
        sky.Update(0.02f);
        EXPECT_GT(g_vSunPosition.z, 0.0f);
        // At least about 5 degrees up.
        EXPECT_LT(g_SkySunLight.direction.z, -0.08f);
    }
}

} // namespace
