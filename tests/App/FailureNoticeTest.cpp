#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "App/FailureNotice.h"
#include "Core/PLog.h"
#include "Interface/PFontManager.h"
#include "Interface/PInterface.h"
#include "Render/PMaterialManager.h"
#include "Render/RenderFixture.h"

namespace {

using Platform::GfxCall;
using Platform::GfxRecord;

std::string SampleFile(const std::string& relative)
{
    std::ifstream in(std::string(DM_SOURCE_DIR "/data/") + relative, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The notice over the sample font and screens' effect, on the recording device at 640 x 480,
// with two empty screens and a menu script that runs or not as the test says.
class FailureNoticeTest : public RenderFixture {
protected:
    void SetUp() override
    {
        RenderFixture::SetUp();
        Config::screenWidth = 640;
        Config::screenHeight = 480;
        // The frame draws what the notice gives it and nothing of its own.
        Config::bloom = 0;
        Config::blur = 0;
        WriteFolder();
        ASSERT_TRUE(StartRender());
        materials = std::make_unique<CPMaterialManager>();
        fonts = std::make_unique<CPFontManager>();
        fonts->LoadFonts();
        for (auto& screen : screens) {
            screen = std::make_unique<CPInterface>();
            screen->UpdateBuffers();
        }
        screens[0]->ActivateSilent(450);
        notice = std::make_unique<CPFailureNotice>([this] { return menuRuns; });
        // What other tests reported shows at first, as start-up's failures do: leaving the screen
        // it was shown over takes it away, and a frame takes what it drew.
        notice->Update();
        screens[0]->Deactivate();
        notice->Update();
        screens[0]->ActivateSilent(450);
        render->Update();
    }
    // The sample font and the screens' effect.
    virtual void WriteFolder()
    {
        for (const char* file : {"Data/Fonts/fonts.dat", "Data/Fonts/sans.fnt", "Data/Textures/sans.tga",
                                 "Data/Effects/interface.fx"})
            folder.Write(file, SampleFile(file));
    }
    void TearDown() override
    {
        notice.reset();
        for (auto& screen : screens)
            screen.reset();
        fonts.reset();
        RenderFixture::TearDown();
        materials.reset();
    }
    static void Report(const std::string& text)
    {
        testing::internal::CaptureStderr();
        ReportFailure(text);
        testing::internal::GetCapturedStderr();
    }
    // The frame's draws after the notice's pass: for each, the diffuse colour of its first vertex
    // and the highest and lowest y of its vertices.
    struct Drawn {
        uint32_t colour = 0;
        float top = 1e9f;
        float bottom = -1e9f;
    };
    // A step of the world, which begins by forgetting what the last one handed over to draw, and
    // its picture.
    std::vector<Drawn> Frame()
    {
        render->ForgetDraws();
        notice->Update();
        recorder->ClearRecords();
        render->Update();
        std::vector<Drawn> drawn;
        for (const GfxRecord& r : recorder->Records()) {
            if (r.call != GfxCall::DrawIndexedPrimitive || r.vertices.size() < sizeof(SPVertex))
                continue;
            Drawn d;
            for (size_t at = 0; at + sizeof(SPVertex) <= r.vertices.size(); at += sizeof(SPVertex)) {
                SPVertex v;
                std::memcpy(&v, r.vertices.data() + at, sizeof(v));
                d.colour = v.diffuse;
                d.top = std::min(d.top, v.y);
                d.bottom = std::max(d.bottom, v.y);
            }
            drawn.push_back(d);
        }
        return drawn;
    }

    std::unique_ptr<CPMaterialManager> materials;
    std::unique_ptr<CPFontManager> fonts;
    std::unique_ptr<CPInterface> screens[2];
    std::unique_ptr<CPFailureNotice> notice;
    bool menuRuns = true;
};

const char* const kLongFailure =
    "script \"jeep\": Data/Scripts/jeep.lua:12: '=' expected near 'throttle', and the words go on past the width "
    "of a window of 640 pixels";

} // namespace

// A failure shows at the foot of the window over the screen in use: its words in rows that fit the
// window, light on a dark band, in layers over every screen; once the player leaves that screen
// it goes, and a failure after that shows again.
TEST_F(FailureNoticeTest, AFailureShowsOverTheScreenInUseUntilThePlayerLeavesIt)
{
    EXPECT_TRUE(Frame().empty()) << "no failure, nothing drawn";

    Report(kLongFailure);
    const std::vector<Drawn> shown = Frame();
    const std::vector<std::string>& rows = notice->GetRows();
    ASSERT_GE(rows.size(), 2u);
    std::string words;
    for (const std::string& row : rows) {
        words += (words.empty() ? "" : " ") + row;
        float width = 0.0f;
        for (char c : row)
            width += fonts->GetFont("sans")->advance[static_cast<unsigned char>(c)] - 2.0f;
        EXPECT_LE(width, 640.0f - 16.0f) << row;
    }
    EXPECT_EQ(words, kLongFailure) << "broken at spaces, no word lost";
    ASSERT_EQ(shown.size(), 2u) << "the band and the text";
    EXPECT_EQ(shown[0].colour, CPFailureNotice::kBandColour) << "the band first, under the text";
    EXPECT_EQ(shown[1].colour, CPFailureNotice::kTextColour);
    EXPECT_EQ(shown[0].bottom, 479.5f) << "the band reaches the window's foot";
    EXPECT_EQ(shown[0].top, 480.0f - 20.0f * static_cast<float>(rows.size()) - 12.0f - 0.5f) << "rows of 20 pixels";
    EXPECT_EQ(shown[1].top, shown[0].top + 7.0f);
    EXPECT_EQ(shown[1].bottom, 474.5f);
    for (CPGameObject* part : {notice->GetBand(), notice->GetText()}) {
        const auto* visual = dynamic_cast<CPRenderObject*>(part->GetVisual().Get());
        ASSERT_NE(visual, nullptr);
        EXPECT_GT(visual->GetMaterial()->GetLayer(), 205) << "over the screens, their texts and the cursor";
    }

    EXPECT_EQ(Frame().size(), 2u) << "the same screens: still shown";
    screens[0]->Deactivate();
    screens[1]->ActivateSilent(450);
    EXPECT_TRUE(Frame().empty()) << "the player left the screen";
    EXPECT_TRUE(notice->GetRows().empty());

    Report("Data\\Animations\\mill.pan does not load: not found; its parts do not move");
    EXPECT_EQ(Frame().size(), 2u);
    EXPECT_EQ(notice->GetRows().size(), 1u);
}

// While the menu script does not run, nothing else shows on the window: the failures stay whatever
// the screens do, under a row that says how to leave; with none, that row alone.
TEST_F(FailureNoticeTest, WithoutTheMenuScriptTheFailuresStayAndSayHowToLeave)
{
    menuRuns = false;
    EXPECT_EQ(Frame().size(), 2u);
    EXPECT_EQ(notice->GetRows(), (std::vector<std::string>{
                                     "The menu script does not run: Esc or closing the window ends the game."}));

    Report("script \"main\": Data/Scripts/main.lua:3: unexpected symbol near ')'");
    screens[0]->Deactivate();
    for (int frame = 0; frame < 2; ++frame)
        EXPECT_EQ(Frame().size(), 2u);
    ASSERT_EQ(notice->GetRows().size(), 2u);
    EXPECT_EQ(notice->GetRows()[0], "script \"main\": Data/Scripts/main.lua:3: unexpected symbol near ')'");
}

// A byte the font has no glyph for (the sample font has none from 0xc0 up, nor for control bytes)
// shows as its code, which takes room as any text does: every row stays inside the window, and no
// word is lost.
TEST_F(FailureNoticeTest, BytesWithoutAGlyphShowAsTheirCodesAndEveryRowFits)
{
    std::string name, shown;
    for (int i = 0; i < 12; ++i) {
        name += "r\xe9sum\xe9\xe9\xe9 ";
        shown += "r\\xe9sum\\xe9\\xe9\\xe9 ";
    }
    Report("Data/Levels/" + name + "does not load: not found");
    Frame();
    const SPFont& font = *fonts->GetFont("sans");
    std::string words;
    for (const std::string& row : notice->GetRows()) {
        words += (words.empty() ? "" : " ") + row;
        float width = 0.0f;
        for (char c : row) {
            const float advance = font.advance[static_cast<unsigned char>(c)];
            EXPECT_GT(advance, 0.0f) << "a byte without a glyph drawn as it is, in " << row;
            width += advance - 2.0f;
        }
        EXPECT_LE(width, 640.0f - 16.0f) << row;
    }
    EXPECT_EQ(words, "Data/Levels/" + shown + "does not load: not found");
}

namespace {

// The game's folder with every file the screens' texts draw with broken: the font list names a
// font whose picture is no picture, and the screens' effect does not read.
class FailureNoticeOverABrokenFolderTest : public FailureNoticeTest {
protected:
    void WriteFolder() override
    {
        FailureNoticeTest::WriteFolder();
        folder.Write("Data/Textures/sans.tga", "not a picture");
        folder.Write("Data/Effects/interface.fx", SampleFile("Data/Effects/interface.fx") + "technique {");
        folder.Write("Data/Effects/error.fx", "technique { pass {");
    }
};

} // namespace

// The notice draws with the program's own font, picture and effects: whatever the game's folder
// breaks, its words are drawn from the font's picture, light on the dark band.
TEST_F(FailureNoticeOverABrokenFolderTest, TheNoticeReadsWhateverTheFolderBreaks)
{
    Report("effect interface.fx: line 29: technique '' is not closed");
    const std::vector<Drawn> shown = Frame();
    ASSERT_EQ(shown.size(), 2u) << "the band and the text";
    EXPECT_EQ(shown[0].colour, CPFailureNotice::kBandColour);
    EXPECT_EQ(shown[1].colour, CPFailureNotice::kTextColour);
    EXPECT_EQ(notice->GetRows(), (std::vector<std::string>{"effect interface.fx: line 29: technique '' is not closed"}));
    // The text's draw samples the font's picture (256 by 200, as the sample font's) with the
    // screens' blending.
    const Platform::GfxTexture* bound = nullptr;
    int draws = 0;
    for (const GfxRecord& r : recorder->Records()) {
        if (r.call == GfxCall::SetTexture && r.args[0] == 0)
            bound = static_cast<const Platform::GfxTexture*>(r.object);
        if (r.call == GfxCall::DrawIndexedPrimitive && ++draws == 2)
            break;
    }
    ASSERT_NE(bound, nullptr);
    EXPECT_EQ(bound->GetWidth(), 256);
    EXPECT_EQ(bound->GetHeight(), 200);
    for (CPGameObject* part : {notice->GetBand(), notice->GetText()}) {
        const auto* visual = dynamic_cast<CPRenderObject*>(part->GetVisual().Get());
        ASSERT_NE(visual, nullptr);
        EXPECT_TRUE(visual->GetMaterial()->GetEffect()->IsUsable()) << visual->GetMaterial()->GetClassName();
    }
}
