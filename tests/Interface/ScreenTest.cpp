/*
 * Drives CPInterface through layout text written into the fixture's folder as
 * "<screen><width>.int" and loaded by screen name at width 1024. kMenu uses every element keyword,
 * the light line, hidden elements and a cursor. The tests then read the built draw, focus and
 * cursor state, the text and edit-box maps and the merged quad mesh. Text lookups need a
 * CPGameData alive during loading, and each screen stays in the static screen list while it
 * exists.
 */
#include <gtest/gtest.h>

#include "Game/PGameData.h"
#include "InterfaceFixture.h"
#include "Render/PRenderObject.h"

namespace {

// Layout as read here: script name, texture with its pixel size, then a light line with its
// switch, three direction values and three colour values. A keyword line comes before each
// element, in either case. Element lines give the name, screen x,y,w,h, texture x,y,w,h and an
// optional visibility flag. A button takes three such lines, and the two after the first add
// nothing to the draw list.
const char* const kMenu = R"(// the main menu
menu
menu.tga,512,256
light,on,0,0,1,1,0.5,0.25
WINDOW
back 0,0,1024,768,0,0,512,256
button
play 100,200,64,32,0,0,64,32
ignored 0,0,66,34,64,0,64,32
ignored 0,0,68,36,128,0,64,32
window
hidden 10,10,8,8,0,0,8,8,false
/* a line in keyword place that is no keyword is passed over */
nonsense
window
shown 20,20,8,8,0,0,8,8,FALSE
window
cursor 500,500,16,16,256,0,16,16
text
title f,40,30,title_key
textedit
name 50,60,f,12,Bob
)";

class ScreenTest : public InterfaceFixture {
protected:
    void AddFont()
    {
        // Tab-separated: four header values, then one advance per character used by "Hi" and
        // "Bob".
        const std::string metrics = "width\t256\nheight\t128\nx\t16\ny\t12\nH\t8\ni\t4\nB\t8\no\t8\nb\t8\n_\t8\n";
        auto font = std::make_unique<SPFont>();
        ASSERT_TRUE(ReadFontMetrics(metrics.data(), static_cast<int>(metrics.size()), *font));
        fonts.AddFont("f", std::move(font));
    }
    // Each glyph or element is one quad of four vertices, so a quarter of the vertex count counts
    // them.
    static size_t QuadCount(const CPSmartPointer<CPGameObject>& object)
    {
        return static_cast<CPRenderObject*>(object->GetVisual().Get())->GetVertices().size() / 4;
    }
};

TEST_F(ScreenTest, LayoutBuildsElementsLightScriptAndCursor)
{
    WriteLayout("menu1024", kMenu);
    auto screen = LoadScreen("menu");

    EXPECT_EQ(screen->GetClassName(), "CPInterface - menu");
    EXPECT_EQ(screen->GetScript().Get(), menu.Get());
    EXPECT_EQ(screen->GetTextureName(), "menu.tga");
    EXPECT_TRUE(screen->m_lightOn);
    EXPECT_EQ(screen->m_light.type, Platform::GfxLightType::Directional);
    EXPECT_EQ(screen->m_light.direction.z, 1.0f);
    EXPECT_EQ(screen->m_light.diffuse, (Platform::GfxColor{1.0f, 0.5f, 0.25f, 1.0f}));
    EXPECT_EQ(screen->m_light.range, 10000.0f);

    for (const char* name : {"back", "play", "hidden", "shown"})
        EXPECT_NE(Element(*screen, name), nullptr) << name;
    EXPECT_EQ(Element(*screen, "cursor"), nullptr);
    // Back, play, hidden and shown; the extra button lines, the junk line and the cursor add none.
    EXPECT_EQ(screen->m_drawList.size(), 4u);
    ASSERT_EQ(screen->m_focusList.size(), 1u);
    EXPECT_EQ(screen->m_focusList.front()->GetClassName(), "CPButton");
    EXPECT_FALSE(Element(*screen, "hidden")->IsVisible()) << "\"false\" hides";
    EXPECT_TRUE(Element(*screen, "shown")->IsVisible()) << "only lower-case \"false\" hides";

    // The cursor quad starts at (0, 0) whatever its line's position.
    ASSERT_TRUE(screen->m_cursor.IsValid());
    EXPECT_EQ(screen->m_cursors.at("cursor").Get(), screen->m_cursor.Get());
    // u = 256 / 512 = 0.5: texture coordinates are source pixels divided by the texture size from
    // the second line.
    const auto& cursor = static_cast<CPRenderObject*>(screen->m_cursor->GetVisual().Get())->GetVertices();
    ASSERT_EQ(cursor.size(), 4u);
    EXPECT_EQ(cursor[0].x, 0.0f);
    EXPECT_EQ(cursor[2].x, 16.0f);
    EXPECT_EQ(cursor[0].u, 0.5f);

    // Text and edit-box objects are all named "text"; the maps carry the element names.
    ASSERT_EQ(screen->GetChildren().size(), 3u);
    EXPECT_EQ(screen->GetChildren()[1]->GetName(), "text");
    EXPECT_EQ(screen->GetChildren()[2]->GetName(), "text");
    // Texts shift by +0.5 where quads shift by -0.5: title's x of 40 becomes 40.5.
    EXPECT_EQ(screen->m_texts.at("title").x, 40.5f);
    EXPECT_EQ(screen->m_texts.at("name").font, "f");
    EXPECT_EQ(screen->m_texts.at("name").y, 60.5f);
    EXPECT_EQ(screen->m_editBoxes.at("name")->m_text, "Bob");
    EXPECT_EQ(screen->m_editBoxes.at("name")->m_maxLength, 12);

    // Quads of the visible elements in file order, placed at x - 0.5, y - 0.5.
    const auto& v = screen->GetRenderObject()->GetVertices();
    // Three visible quads (back, play, shown); play starts at vertex 4, so x runs 100 - 0.5 to 100
    // + 64 - 0.5, y ends at 200 + 32 - 0.5, and its indices begin at 6 with base 4.
    ASSERT_EQ(v.size(), 12u);
    EXPECT_EQ(v[4].x, 99.5f);
    EXPECT_EQ(v[6].x, 163.5f);
    EXPECT_EQ(v[6].y, 231.5f);
    EXPECT_EQ(v[5].u, 64.0f / 512.0f);
    EXPECT_EQ(v[8].x, 19.5f);
    EXPECT_EQ(screen->GetRenderObject()->GetIndices()[6], 4);
    EXPECT_EQ(screen->GetRenderObject()->GetWorldVertices().size(), 12u);
}

TEST_F(ScreenTest, TextsComeFromTheStringTableAndEditBoxesShowNoCaretAfterLoading)
{
    AddFont();
    WriteLayout("menu1024", kMenu);
    {
        // The string table is read while each screen loads, as it stands at that moment.
        CPGameData data;
        data.m_strings["title_key"] = "Hi";
        auto screen = LoadScreen("menu");
        EXPECT_EQ(QuadCount(screen->m_texts.at("title").object), 2u);
        EXPECT_EQ(QuadCount(screen->m_texts.at("name").object), 3u);

        data.m_strings.clear();
        auto second = LoadScreen("menu");
        EXPECT_EQ(QuadCount(second->m_texts.at("title").object), 0u) << "a missing key gives the empty text";
    }
    auto third = LoadScreen("menu");
    EXPECT_EQ(QuadCount(third->m_texts.at("title").object), 0u) << "the texts leave with the game data";
}

TEST_F(ScreenTest, LayoutVariations)
{
    // Each case writes one layout and gives the draw-list length, quad count and light switch it
    // must produce.
    const struct {
        const char* file;
        const char* text;
        size_t drawn;     // elements in the draw list
        size_t quads;     // quads in the mesh
        bool light;
        const char* why;
    } cases[] = {
        {"other640", "menu\nt.tga,8,8\nl,on,0,0,1,1,1,1\nwindow\na 0,0,1,1\n", 0, 0, false,
         "a layout for another width is not read"},
        {"other1024", "", 0, 0, false, "an empty file"},
        {"other1024", "menu\nt.tga,8,8\nl,On,0,0,1,1,1,1\nwindow\na 0,0,1,1\nwindow\na 5,5,1,1\n", 2, 2, false,
         "a switch other than \"on\" turns the light off; a repeated name is drawn twice"},
        {"other1024", "menu\nt.tga,8,8\nl,on,0,0,1,1,1,1\nbutton\nb 0,0,1,1\n", 1, 1, true,
         "a button cut short by the end of the file"},
        {"other1024", "menu\nt.tga,8,8\nl,off\nwindow\ncursor 0,0,1,1\nwindow\ncursor 1,1,2,2\n", 0, 0, false,
         "cursor windows are neither drawn nor listed"},
    };
    for (const auto& c : cases) {
        // Both width variants are emptied every pass so no earlier case's file is read by a later
        // one.
        folder.Write("Data/Interface/other640.int", "");
        folder.Write("Data/Interface/other1024.int", "");
        WriteLayout(c.file, c.text);
        auto screen = LoadScreen("other");
        EXPECT_EQ(screen->GetClassName(), "CPInterface - other") << c.why;
        EXPECT_EQ(screen->m_drawList.size(), c.drawn) << c.why;
        EXPECT_EQ(screen->GetRenderObject()->GetVertices().size(), c.quads * 4) << c.why;
        EXPECT_EQ(screen->m_lightOn, c.light) << c.why;
    }
}

TEST_F(ScreenTest, MissingLayoutLeavesANamedEmptyScreenAndSaysSo)
{
    // The warning is compared word for word, prefixed by the game's name.
    testing::internal::CaptureStderr();
    auto screen = LoadScreen("absent");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Dravenmoor: Data/Interface/absent1024.int does not load: not found; the screen 'absent' has no layout "
              "for a screen width of 1024 and stays empty\n");
    EXPECT_EQ(screen->GetClassName(), "CPInterface - absent");
    EXPECT_FALSE(screen->GetScript().IsValid());
    EXPECT_TRUE(screen->m_elements.empty());
    EXPECT_TRUE(screen->GetRenderObject()->GetVertices().empty());
}

TEST_F(ScreenTest, RepeatedNamesAndCursorsKeepTheLaterOne)
{
    WriteLayout("dup1024", "menu\nt.tga,8,8\nl,off\nwindow\na 0,0,1,1\nwindow\na 5,5,1,1\n"
                           "window\ncursor 0,0,1,1\nwindow\ncursor 0,0,2,2\n");
    auto screen = LoadScreen("dup");
    // Both "a" lines are drawn, but the name finds the later one, at 5 - 0.5 = 4.5.
    EXPECT_EQ(Element(*screen, "a")->GetX(), 4.5f);
    EXPECT_EQ(screen->GetChildren().size(), 2u) << "both cursor objects stay children";
    // The later cursor line becomes the active cursor.
    EXPECT_EQ(screen->m_cursor.Get(), screen->GetChildren()[1].Get());
}

TEST_F(ScreenTest, HiddenElementRejoinsTheMeshWhenShown)
{
    WriteLayout("menu1024", kMenu);
    auto screen = LoadScreen("menu");
    Element(*screen, "hidden")->SetVisible(true);
    screen->UpdateBuffers();
    const auto& v = screen->GetRenderObject()->GetVertices();
    // Four visible quads; hidden is third, vertices 8 to 11, between play and shown, at 10 - 0.5.
    ASSERT_EQ(v.size(), 16u);
    EXPECT_EQ(v[8].x, 9.5f) << "it keeps its place in the draw order";
}

TEST_F(ScreenTest, ScreensJoinAndLeaveTheScreenList)
{
    // Counted relative to the start, since other screens may already be listed.
    const size_t before = CPInterface::GetScreens().size();
    {
        auto a = LoadScreen("absent");
        auto b = LoadScreen("absent");
        ASSERT_EQ(CPInterface::GetScreens().size(), before + 2);
        EXPECT_EQ(CPInterface::GetScreens().back(), b.get());
        EXPECT_EQ(CPInterface::GetScreens()[before], a.get());
    }
    // Destroying a screen takes it out of the list.
    EXPECT_EQ(CPInterface::GetScreens().size(), before);
}

} // namespace
