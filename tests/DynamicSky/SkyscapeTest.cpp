/*
 * Checks how CPDynamicSky reads a skyscape file: header values, keyframes, billboards, cloud
 * layers and the first weather. It also checks how the sky handles bad counts, short lines and
 * values out of range. Each test builds its files with the SkyFixture text builders, loads them,
 * and reads the results back through the sky's getters.
 */
#include <cmath>

#include "SkyFixture.h"

namespace {

class SkyscapeTest : public SkyFixture {
protected:
    // Writes the skyscape, a one-weather table on layer_a.txt and an empty layer_a.txt, then loads.
    bool LoadSky(const SkyscapeText& text, const std::string& weathers = "")
    {
        WriteCloudFile("sky.txt", text.Text());
        // An empty string picks the default table, so the parameter cannot supply an empty table
        // text.
        WriteCloudFile("weather.txt", weathers.empty() ? "count 1\n" + WeatherText(5, 60, 0.5f, "layer_a.txt", 0, 1)
                                                       : weathers);
        WriteCloudFile("layer_a.txt", kEmptyLayer);
        return sky.Load("sky.txt");
    }
    CPDynamicSky sky;
};

TEST_F(SkyscapeTest, ReadsHeaderKeyframesBillboardsAndFirstWeather)
{
    SkyscapeText text;
    text.keyframes[0].doubled = 1;
    text.keyframes[0].channel = 2;
    text.billboards = "axis 0 0 2\nsize 5\ndistance 100\nstart 180\ntextures 2\nt a.tga\nt b.tga\n";
    ASSERT_TRUE(LoadSky(text));

    EXPECT_FLOAT_EQ(sky.GetSpeed(), 4.0f);
    EXPECT_EQ(sky.GetGradientSize(), 3);
    EXPECT_EQ(sky.GetRingsPerBand(), 4);  // 32 / (4 x 3 - 4)
    const SPSkyKeyframe& k = sky.GetKeyframes().at(0);
    // The file's channel 2 is kept as 1, one lower.
    EXPECT_EQ(k.overcastChannel, 1);
    ASSERT_EQ(k.gradient.size(), 3u);
    // The third gradient line "70 80 90" gives blue 90.
    EXPECT_FLOAT_EQ(k.gradient[2].z, 90.0f);
    // Doubling touches the sun light and the ambient colour only.
    EXPECT_FLOAT_EQ(k.sunLight.x, 200.0f);
    // Ambient "50 60 70" doubled: blue 70 × 2 = 140; fog below keeps its file value 31.
    EXPECT_FLOAT_EQ(k.ambient.z, 140.0f);
    EXPECT_FLOAT_EQ(k.fog.x, 31.0f);
    EXPECT_FLOAT_EQ(k.spare.z, 3.0f);
    // The billboard line "90 1 2 0" holds 90 degrees, kept as π/2 radians.
    EXPECT_NEAR(k.billboardAngles.at(0), 1.5707964f, 1e-5f);
    EXPECT_FLOAT_EQ(k.billboardScales.at(0), 2.0f);

    ASSERT_EQ(sky.GetBillboards().size(), 1u);
    const CPSkyBillboard& sun = *sky.GetBillboards()[0];
    EXPECT_EQ(sun.GetTextureCount(), 2u);
    // Axis 0 0 2 comes back at length 1.
    EXPECT_NEAR(sun.GetOrbitAxis().z, 1.0f, 1e-6f);
    EXPECT_EQ(sun.GetEffectIndex(), 1);

    ASSERT_EQ(sky.GetActiveLayers().size(), 1u);
    EXPECT_EQ(sky.GetActiveLayers()[0], sky.FindCloudLayer("layer_a.txt"));
    EXPECT_EQ(sky.GetCurrentWeatherIndex(), 0);
    // The first weather is already applied by Load, with its transition rising.
    EXPECT_TRUE(sky.IsTransitionRising());
}

TEST_F(SkyscapeTest, StartKeyframeOutsideTheListStartsAtZero)
{
    // Index 1 is valid; 2 equals the keyframe count, 7 lies beyond it and -1 is negative, so all
    // three start at keyframe 0.
    for (int start : {1, 2, 7, -1}) {
        SkyscapeText text;
        text.keyframes.resize(2);
        text.keyframes[1].alpha = 99;
        text.start = start;
        CPDynamicSky fresh;
        WriteCloudFile("sky.txt", text.Text());
        fresh.Load("sky.txt");
        EXPECT_EQ(fresh.GetCurrentKeyframe(), start == 1 ? 1 : 0) << start;
        // domeAlpha shows which keyframe was taken: 99 from keyframe 1, 255 from the default
        // keyframe 0.
        EXPECT_FLOAT_EQ(fresh.GetCurrentState().domeAlpha, start == 1 ? 99.0f : 255.0f) << start;
    }
}

TEST_F(SkyscapeTest, ShortLinesExtraBlanksAndMissingBillboardBlocksReadAsZero)
{
    SkyscapeText text;
    // Extra blanks between values are skipped, and the missing blue reads as 0.
    text.keyframes[0].sun = "7   8";  // blue is missing
    text.billboardCount = 2;
    text.keyframes[0].billboards = {"10 0 1 0", "20 0 1 0"};
    text.billboards = "axis 1 0 0\nsize 5\ndistance 100\nstart 0\ntextures 1\nt a.tga\n";
    // With no layer lines, the file ends right after the first billboard block.
    text.layers.clear();  // the second billboard block is missing and nothing follows it
    WriteCloudFile("sky.txt", text.Text());
    ASSERT_TRUE(sky.Load("sky.txt"));
    EXPECT_FLOAT_EQ(sky.GetKeyframes()[0].sunLight.y, 8.0f);
    EXPECT_FLOAT_EQ(sky.GetKeyframes()[0].sunLight.z, 0.0f);
    ASSERT_EQ(sky.GetBillboards().size(), 2u);
    // The billboard with no block still exists, with no textures.
    EXPECT_EQ(sky.GetBillboards()[1]->GetTextureCount(), 0u);
}

TEST_F(SkyscapeTest, LaterLayerOfTheSameNameReplacesTheEarlier)
{
    SkyscapeText text;
    // The same name twice loads twice, and the map keeps one layer.
    text.layers = {"layer_a.txt", "layer_a.txt"};
    ASSERT_TRUE(LoadSky(text));
    // The active layer is the one the map keeps.
    ASSERT_EQ(sky.GetActiveLayers().size(), 1u);
    EXPECT_EQ(sky.GetActiveLayers()[0], sky.FindCloudLayer("layer_a.txt"));
}

TEST_F(SkyscapeTest, FirstWeatherDurationIsDrawnInTenthsAroundTheMean)
{
    // Mean 60, variation 0.5: every draw lies between 60 × (1 − 0.5) = 30 and just under 60 × 1.5
    // = 90.
    for (uint32_t seed = 1; seed < 40; ++seed) {
        Platform::SeedVisualRand(seed);
        CPDynamicSky fresh;
        WriteCloudFile("sky.txt", SkyscapeText{}.Text());
        WriteCloudFile("weather.txt", "count 1\n" + WeatherText(5, 60, 0.5f, "layer_a.txt", 0, 1));
        fresh.Load("sky.txt");
        const float d = fresh.GetWeatherDuration();
        EXPECT_GE(d, 30.0f);
        EXPECT_LE(d, 89.91f);
        // d × 10 is a whole number, so the duration moves in steps of 0.1.
        EXPECT_NEAR(std::round(d * 10.0f), d * 10.0f, 1e-3f);
    }
    // Too little spread for one step: the shortest duration, no division by zero.
    WriteCloudFile("weather.txt", "count 1\n" + WeatherText(5, 1, 0.01f, "layer_a.txt", 0, 1));
    CPDynamicSky narrow;
    narrow.Load("sky.txt");
    // Mean 1, variation 0.01: 1 × (1 − 0.01) = 0.99.
    EXPECT_FLOAT_EQ(narrow.GetWeatherDuration(), 0.99f);
}

// A few hundred bytes asking for thousands of billboards made gigabytes of buffers: each quad
// got buffers for a whole dome.
TEST_F(SkyscapeTest, BillboardsGetBuffersForTheirQuadAndTheirCountIsBounded)
{
    SkyscapeText text;
    text.billboardCount = 64;
    // The keyframe lists 64 billboard lines to match the header count.
    text.keyframes[0].billboards.assign(64, "90 1 2 0");
    recorder->ClearRecords();
    ASSERT_TRUE(LoadSky(text));
    uint64_t vertexBytes = 0;
    size_t quads = 0;
    for (const Platform::GfxRecord& r : recorder->Records()) {
        if (r.call != Platform::GfxCall::CreateVertexBuffer)
            continue;
        vertexBytes += r.args[0];
        // A buffer of exactly four vertices is counted as one billboard quad.
        quads += r.args[0] == 4 * sizeof(SPVertex) ? 1 : 0;
    }
    EXPECT_EQ(quads, 64u);
    // The dome (32 segments: 9 rings of 33 vertices) and 64 quads.
    EXPECT_EQ(vertexBytes, (9 * 33 + 64 * 4) * sizeof(SPVertex));

    // 65 is one more than the 64 that load; 4096 is far beyond.
    for (int count : {65, 4096}) {
        text.billboardCount = count;
        CPDynamicSky fresh;
        WriteCloudFile("sky.txt", text.Text());
        EXPECT_FALSE(fresh.Load("sky.txt")) << count;
        EXPECT_TRUE(fresh.GetBillboards().empty()) << count;
    }
}

// The vertex count of a dome of the largest segment count overflowed before it was refused.
TEST_F(SkyscapeTest, DomeOfAbsurdSegmentCountIsNotBuilt)
{
    SkyscapeText text;
    // The largest int still loads, but the dome has no vertices.
    text.segments = 2147483647;
    ASSERT_TRUE(LoadSky(text));
    EXPECT_TRUE(sky.GetWorkingVertices().empty());
}

TEST_F(SkyscapeTest, UnusableFilesLeaveAnEmptySkyThatDrawsNothing)
{
    // One colour is too few for a gradient band, and the count of 100000000 is past the billboard
    // limit.
    SkyscapeText tooFewColours;
    tooFewColours.gradientSize = 1;
    SkyscapeText noKeyframes;
    noKeyframes.keyframes.clear();
    SkyscapeText hugeCount;
    hugeCount.billboardCount = 100000000;
    const std::string texts[] = {tooFewColours.Text(), noKeyframes.Text(), hugeCount.Text()};
    for (const std::string& t : texts) {
        CPDynamicSky fresh;
        WriteCloudFile("sky.txt", t);
        EXPECT_FALSE(fresh.Load("sky.txt"));
        recorder->ClearRecords();
        // A failed load leaves a sky whose Update issues no draw call.
        fresh.Update(0.1f);
        EXPECT_EQ(recorder->Count(Platform::GfxCall::DrawIndexedPrimitive), 0u);
    }
    // Said on stderr, the log off as it is here.
    CPDynamicSky missing;
    // The message goes to stderr, where gtest can capture it.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(missing.Load("nothing.txt"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Dravenmoor: sky file nothing.txt: missing or damaged; the sky stays empty\n");
    // A sky that failed to load reports that it cannot update.
    EXPECT_FALSE(missing.CanUpdate());
}

} // namespace
