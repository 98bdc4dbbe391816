/*
 * Tests CPLensFlare: how it reads one element per tab-separated line, places the elements on the
 * line from the sun through the screen centre, fades their alpha, scales them with the screen
 * width and bounds values too large for an int. The fixture sets a 640 by 480 screen and writes
 * three elements; tests set m_sunX, m_sunY or m_on, call PlaceElements or Fade, and read the quads
 * back from the render object, four vertices per element.
 */
#include <gtest/gtest.h>

#include "Core/PConfigManager.h"
#include "Fixtures/TempDir.h"
#include "Interface/PLensFlare.h"

namespace {

// Element lines: texture, k, scale x, scale y, colour, width, height, left, top.
const char* const kFlare = "flare.tga\t0\t1\t1\t4294901760\t40\t40\t0\t0\n"
                           "flare.tga\t50\t1\t1\t16777215\t20\t30\t40\t0\n"
                           "flare.tga\t100\t0.5\t2\t255\t40\t20\t80\t40\n";

// Saves and restores the screen size around each test and provides loading and quad-centre
// helpers.
class LensFlareTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_saved = {Config::screenWidth, Config::screenHeight};
        Config::screenWidth = 640;
        Config::screenHeight = 480;
        folder.Write("Data/Interface/lensflare2.int", kFlare);
    }
    void TearDown() override
    {
        Config::screenWidth = m_saved[0];
        Config::screenHeight = m_saved[1];
    }
    std::unique_ptr<CPLensFlare> Load() const
    {
        auto flare = std::make_unique<CPLensFlare>();
        flare->Load("lensflare2", 198);
        return flare;
    }
    // Centre of element i's quad as drawn.
    static std::pair<float, float> Centre(const CPLensFlare& flare, size_t i)
    {
        const auto& v = flare.GetRenderObject()->GetVertices();
        // Vertices 4i and 4i+2 are opposite corners, so their midpoint is the centre.
        return {(v[i * 4].x + v[i * 4 + 2].x) / 2.0f, (v[i * 4].y + v[i * 4 + 2].y) / 2.0f};
    }

    TempDataFolder folder;

private:
    std::array<int32_t, 2> m_saved{};
};

TEST_F(LensFlareTest, ElementsAreReadAndNamedByTheirPlace)
{
    auto flare = Load();
    EXPECT_EQ(flare->GetClassName(), "CPInterface - Interface") << "the flare keeps the object name";
    ASSERT_EQ(flare->m_flareElements.size(), 3u);
    // Elements are named by index: 0, 1 and 2.
    EXPECT_EQ(flare->m_elements.count("0") + flare->m_elements.count("1") + flare->m_elements.count("2"), 3u);
    EXPECT_TRUE(flare->m_focusList.empty());
    const SPFlareElement& e = flare->m_flareElements[2];
    EXPECT_EQ(e.width, 60);      // 40 x 1.5
    EXPECT_EQ(e.height, 30);     // 20 x 1.5
    EXPECT_EQ(e.halfWidth, 15);  // int(60 x 0.5) / 2
    EXPECT_EQ(e.halfHeight, 30); // int(30 x 2) / 2
    // Three elements of four vertices each.
    EXPECT_EQ(flare->GetRenderObject()->GetVertices().size(), 12u);
}

TEST_F(LensFlareTest, ElementsSitOnTheLineFromTheSunThroughTheCentre)
{
    const struct {
        int sunX, sunY;
        // k runs from 0 at the sun to 100 at the sun's mirror in the centre: sun 100,40 and centre
        // 320,240 give 320,240 at k 50 and 540,440 at k 100, while a sun at the centre puts every
        // element there.
        float x[3], y[3];
    } cases[] = {
        {100, 40, {100.0f, 320.0f, 540.0f}, {40.0f, 240.0f, 440.0f}},
        {320, 240, {320.0f, 320.0f, 320.0f}, {240.0f, 240.0f, 240.0f}},
    };
    auto flare = Load();
    for (const auto& c : cases) {
        flare->m_sunX = c.sunX;
        flare->m_sunY = c.sunY;
        flare->PlaceElements();
        for (size_t i = 0; i < 3; ++i) {
            const auto [x, y] = Centre(*flare, i);
            // Windows sit half a pixel up and left of their place.
            EXPECT_NEAR(x, c.x[i] - 0.5f, 1.0f) << "sun " << c.sunX << " element " << i;
            EXPECT_NEAR(y, c.y[i] - 0.5f, 1.0f) << "sun " << c.sunX << " element " << i;
        }
    }
}

TEST_F(LensFlareTest, FadeLevelReplacesTheElementAlpha)
{
    auto flare = Load();
    flare->m_on = true;
    flare->Fade(1000.0f);
    // After Fade(1000) with the flare on, the level stands at 50.
    EXPECT_EQ(flare->m_alpha, 50.0f);
    flare->PlaceElements();
    // The level, 50 or 0x32, replaces each element's own alpha while the red and white from the
    // file's colours stay.
    EXPECT_EQ(flare->GetRenderObject()->GetVertices()[0].diffuse, 0x32ff0000u);
    EXPECT_EQ(flare->GetRenderObject()->GetVertices()[4].diffuse, 0x32ffffffu);
    flare->Fade(1e6f);
    // A long fade stops at 255, and with m_on false it falls to 0.
    EXPECT_EQ(flare->m_alpha, 255.0f);
    flare->m_on = false;
    flare->Fade(1e6f);
    EXPECT_EQ(flare->m_alpha, 0.0f);
    flare->PlaceElements();
    EXPECT_EQ(flare->GetRenderObject()->GetVertices()[0].diffuse, 0x00ff0000u);
}

TEST_F(LensFlareTest, SizesFollowTheScreenWidth)
{
    const float narrow = Load()->GetRenderObject()->GetVertices()[1].x;
    Config::screenWidth = 1024;
    const float wide = Load()->GetRenderObject()->GetVertices()[1].x;
    // 1024 / 640 = 1.6: the right edge of the first quad grows in step with the width.
    EXPECT_NEAR(wide / narrow, 1.6f, 0.02f);
}

TEST_F(LensFlareTest, FarSunAndEmptyFileAreHarmless)
{
    auto flare = Load();
    flare->m_sunX = 2000000000;
    flare->m_sunY = -2000000000;
    // Extreme sun places must not break placement.
    flare->PlaceElements();
    folder.Write("Data/Interface/empty.int", "");
    auto empty = std::make_unique<CPLensFlare>();
    // An empty file loads no elements, and Draw leaves the render object without vertices.
    empty->Load("empty", 198);
    empty->Draw();
    EXPECT_TRUE(empty->GetRenderObject()->GetVertices().empty());
}

// Sizes from the file were scaled to the screen in a float and converted out of an int's range.
TEST_F(LensFlareTest, HugeSizesStopAtTheEndOfTheirRange)
{
    // Left and top lie outside the int range after scaling and are clamped to INT32_MAX and
    // INT32_MIN.
    folder.Write("Data/Interface/huge.int", "flare.tga\t0\t40\t40\t255\t1\t1\t167772116777215\t-9999999999\n");
    auto flare = std::make_unique<CPLensFlare>();
    flare->Load("huge", 198);
    ASSERT_EQ(flare->m_flareElements.size(), 1u);
    EXPECT_EQ(flare->m_flareElements[0].textureLeft, INT32_MAX);
    EXPECT_EQ(flare->m_flareElements[0].textureTop, INT32_MIN);
    flare->Draw();
}

} // namespace
