/*
 * Tests the full-screen flash shot. Its quad's colour rises from black to white, holds and falls
 * back to black within two seconds at any frame time. Its launch restarts its sound and sends a
 * command to the main script, and its quad keeps the screen size read at load time. The fixture
 * pins the configured screen size to 800 by 600 for each test and restores it afterwards. It also
 * gives the level one known sound, so the quiet line's sound is not found.
 */
#include "Core/PConfigManager.h"
#include "Render/PRenderObject.h"
#include "ShotKindsFixture.h"
#include "Weapons/PFlashShot.h"

using namespace WeaponsTest;

namespace {

class FlashShotTest : public ShotKindsFixture {
protected:
    void SetUp() override
    {
        // Saved here and restored in TearDown so other tests see the configured size unchanged.
        savedWidth = Config::screenWidth;
        savedHeight = Config::screenHeight;
        Config::screenWidth = 800;
        Config::screenHeight = 600;
        ASSERT_TRUE(StartWith("super super bang;none\nquiet super nosuch;none\n"));
        // This is the only sound the level knows, so quiet's nosuch is not found.
        level.knownSound = &bang;
    }
    void TearDown() override
    {
        Config::screenWidth = savedWidth;
        Config::screenHeight = savedHeight;
    }
    // Reads the flash colour from the diffuse of the third world vertex.
    static uint32_t Colour(CPShot* shot) { return shot->GetRenderObject()->GetWorldVertices().at(2).diffuse; }

    int32_t savedWidth = 0;
    int32_t savedHeight = 0;
    CNSound bang{nullptr, "bang", CNSound::kMode2D};
};

TEST_F(FlashShotTest, FlashRisesHoldsAndFallsWithinTwoSeconds)
{
    struct Case {
        float frameTime;
        int whiteFrame;
        int lastFrame;
        uint32_t firstColour;
    };
    // At 0.03125 s a frame, white comes at frame 7, since 7 x 0.03125 = 0.21875 is the first time
    // past 0.2, and the last frame, 64, lands on 64 x 0.03125 = 2.0 s. At 0.25 s the flash takes 8
    // frames; at 0.5 s it takes 4.
    const Case cases[] = {
        {0.03125f, 7, 64, 0xFF1F1F1Fu},  // 31.25 a frame until 0.2 s snaps it to white
        {0.25f, 1, 8, 0xFFFFFFFFu},     // a slow frame is white at once
        {0.5f, 1, 4, 0xFFFFFFFFu},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frameTime);
        // Each Update advances the flash by this global frame time.
        g_DeltaTime = c.frameTime;
        Fire("super");
        CPShot* shot = system->GetLiveShots().back().Get();
        auto* flash = static_cast<CPSuperShot*>(shot);
        EXPECT_EQ(Colour(shot), 0xFF000000u);
        int frame = 1;
        ASSERT_TRUE(flash->Update());
        EXPECT_EQ(Colour(shot), c.firstColour);
        while (flash->GetFlashState() == CPSuperShot::kRising) {
            ASSERT_TRUE(flash->Update());
            ++frame;
        }
        EXPECT_EQ(frame, c.whiteFrame);
        EXPECT_EQ(Colour(shot), 0xFFFFFFFFu);
        while (flash->Update())
            ASSERT_LT(++frame, 200);
        // frame counts only the updates that returned true, so the final false one adds 1.
        EXPECT_EQ(frame + 1, c.lastFrame);
        EXPECT_EQ(flash->GetFlashState(), CPSuperShot::kOver);
        EXPECT_EQ(Colour(shot), 0xFF000000u);
        EXPECT_LE(flash->GetFlashTime(), 2.0f);
    }
}

TEST_F(FlashShotTest, LaunchRestartsSoundAndTellsMainScripts)
{
    Fire("super");
    Fire("super");
    Fire("quiet");
    // Quiet's sound is never found, so only the two super launches restart bang, yet all three
    // launches send the command.
    EXPECT_EQ(level.restarted, (std::vector<CNSound*>{&bang, &bang}));
    EXPECT_EQ(level.commands, std::vector<std::string>(3, "main:say_super:"));
}

TEST_F(FlashShotTest, QuadKeepsScreenSizeOfLoadTime)
{
    // Changed after load; the quad must keep the 800 by 600 read at load time.
    Config::screenWidth = 1024;
    Fire("super");
    const std::vector<SPVertex>& v = Live(0)->GetRenderObject()->GetWorldVertices();
    ASSERT_EQ(v.size(), 4u);
    EXPECT_EQ(Vec3(v[2].x, v[2].y, v[2].z), Vec3(800.0f, 600.0f, 0.0f));
    // Two triangles that share vertices 0 and 2.
    EXPECT_EQ(Live(0)->GetRenderObject()->GetIndices(), (std::vector<uint16_t>{0, 1, 2, 0, 2, 3}));
}

} // namespace
