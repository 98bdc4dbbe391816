/*
 * Tests the Lua game functions that build, show, lay out and query interface screens, by calling
 * them through Eval and reading the resulting CPInterface back from C++. SetUp sets a 1024x768
 * screen, registers two fonts, writes the menu layout as menu1024.int and a looping menu script,
 * then builds one screen with CreateInterface and keeps its object pointer. Received reads the
 * menu script's command queue oldest first and then drains it, so each check sees only the
 * commands queued since the previous call. TearDown frees every screen the tests made and restores
 * the saved screen size.
 */
#include <memory>

#include "Core/PConfigManager.h"
#include "GameApiFixture.h"
#include "Interface/PFontManager.h"
#include "Interface/PInterface.h"
#include "Platform/GfxRecorder.h"
#include "Render/PMaterialManager.h"
#include "Render/PRender.h"
#include "Render/PRenderObject.h"
#include "Script/ScriptArgs.h"

namespace {

using Results = std::vector<std::string>;

// A menu page with a panel, a button, a cursor, a title and a three-character name field.
const char* const kMenu = R"(menu
menu.tga,512,256
light,off,0,0,1,1,1,1
window
panel 100,100,200,100,0,0,64,64
button
play 120,150,60,20,0,0,64,32
play 0,0,60,20,64,0,64,32
play 0,0,60,20,128,0,64,32
window
cursor 0,0,16,16,256,0,16,16
text
title f,40,30,title_key
textedit
name 50,60,f,3,AB
)";

// Scripts reach the screens only through the game functions; the test reads the screens back.
class InterfaceFunctionsTest : public ::testing::Test, public GameApiFixture {
protected:
    void SetUp() override
    {
        // The screen size is a global, so it is saved here and restored in TearDown; otherwise the
        // 1024x768 set below would carry into later tests.
        m_savedWidth = Config::screenWidth;
        m_savedHeight = Config::screenHeight;
        Config::screenWidth = 1024;
        Config::screenHeight = 768;
        // "f" is the font kMenu's title and name field use; "wide" is only reached through
        // SetFont. Their widths of 8 and 20 reappear as the quad offsets checked in
        // TextsAndFontsLayOutInTheirElements.
        AddFont("f", 8.0f);
        AddFont("wide", 20.0f);
        folder.Write("Data/Scripts/menu.lua", "while true do Update() end");
        // The menu script is fetched back by name so tests can compare it with the screen's script
        // and read its command queue.
        LoadScriptList("menu t_system interface\n");
        CPSmartPointer<CPLuaScript> found;
        manager.GetScript("menu", found);
        menu = found.Get();
        folder.Write("Data/Interface/menu1024.int", kMenu);
        // The title element names title_key, so the string must exist before the screen is built;
        // "Hi" then lays out as 8 vertices, 4 per character.
        data.m_strings["title_key"] = "Hi";
        Eval("screen = CreateInterface('menu', 2)");
        lua_getglobal(script->GetState(), "screen");
        // The screen is read back from the Lua global and popped at once, so the Lua stack is left
        // as it was.
        screen = ScriptArgs::ToObject<CPInterface>(script->GetState(), -1, "screen");
        lua_pop(script->GetState(), 1);
        ASSERT_NE(screen, nullptr);
    }
    void TearDown() override
    {
        // Frees the fixture's screen and any screen a test built in Lua, such as other, lit or
        // long.
        GameApi::FreeScreens();
        Config::screenWidth = m_savedWidth;
        Config::screenHeight = m_savedHeight;
    }

    // A font whose every listed character is w pixels wide.
    void AddFont(const std::string& name, float w)
    {
        // Each line is a key, a tab and a value; the loop below gives every listed character,
        // "space" included, the same width w.
        std::string metrics = "width\t256\nheight\t128\nx\t16\ny\t12\n";
        for (const char* c : {"A", "B", "C", "H", "i", "1", "_", "space"})
            metrics += std::string(c) + "\t" + std::to_string(static_cast<int>(w)) + "\n";
        auto font = std::make_unique<SPFont>();
        ASSERT_TRUE(ReadFontMetrics(metrics.data(), static_cast<int>(metrics.size()), *font));
        fonts.AddFont(name, std::move(font));
    }
    static const std::vector<SPVertex>& Quads(const CPSmartPointer<CPGameObject>& object)
    {
        // Assumes the object's visual is a CPRenderObject; the cast is unchecked.
        return static_cast<CPRenderObject*>(object->GetVisual().Get())->GetVertices();
    }
    const std::vector<SPVertex>& TextQuads(const std::string& element) const
    {
        return Quads(screen->m_texts.at(element).object);
    }
    // The commands the menu script received since the last call, oldest first, as "name:params".
    Results Received() const
    {
        Results out;
        // The queue is walked in reverse because it holds the newest command first; params are
        // joined with commas, e.g. "mouse_move:0.000000,0.000000".
        for (auto it = menu->GetQueue().rbegin(); it != menu->GetQueue().rend(); ++it) {
            std::string text = it->name + ":";
            for (size_t i = 0; i < it->params.size(); ++i)
                text += (i ? "," : "") + it->params[i];
            out.push_back(text);
        }
        // SetNextCommand is called until it returns false, which empties the queue so the next
        // Received starts fresh.
        while (menu->SetNextCommand()) {
        }
        return out;
    }

    CPFontManager fonts;
    // Neither pointer owns its object: the script belongs to the manager, and the screen is freed
    // by GameApi::FreeScreens.
    CPLuaScript* menu = nullptr;
    CPInterface* screen = nullptr;

private:
    int32_t m_savedWidth = 0;
    int32_t m_savedHeight = 0;
};

// Activation queues a pointer replay (mouse_move at 0,0) and then add_object with the screen's
// handle text. Deactivation queues delete_object. Silent activation queues add_object alone.
TEST_F(InterfaceFunctionsTest, ScreensAreCreatedActivatedAndDeactivated)
{
    EXPECT_EQ(screen->GetClassName(), "CPInterface - menu");
    EXPECT_EQ(screen->GetScript().Get(), menu);
    EXPECT_EQ(screen->m_drawList.size(), 2u);
    EXPECT_EQ(Eval1("return CreateInterface('menu', 0) ~= screen"), "true") << "every call builds a new screen";
    // Drains whatever was queued while the screens were being built, so the activation check below
    // sees only its own commands.
    Received();

    Eval("ActivateInterface(screen)");
    EXPECT_TRUE(screen->IsActive());
    EXPECT_TRUE(screen->IsActivated());
    const std::string handle = screen->GetHandleText();
    EXPECT_EQ(Received(), (Results{"mouse_move:0.000000,0.000000", "add_object:" + handle}));

    Eval("DeactivateInterface(screen)");
    EXPECT_FALSE(screen->IsActive());
    EXPECT_FALSE(screen->IsActivated());
    EXPECT_EQ(Received(), (Results{"delete_object:" + handle}));

    Eval("SilentActivateInterface(screen)");
    EXPECT_TRUE(screen->IsActive());
    EXPECT_EQ(Received(), (Results{"add_object:" + handle})) << "no pointer replay";
}

TEST_F(InterfaceFunctionsTest, ScreenNamesStayInsideTheLayoutsFolder)
{
    folder.Write("Data/evil1024.int", kMenu);
    // The doubled backslashes survive the C++ literal as two, which Lua reads as one, so the first
    // name reaches CreateInterface as ..\evil. Each rejected name leaves other without a screen,
    // so GetWindowPosition answers 0, 0 as it does for nil.
    for (const char* name : {"..\\\\evil", "../evil", "\\\\Data\\\\evil", "c:evil", ""}) {
        testing::internal::CaptureStderr();
        Eval(std::string("other = CreateInterface('") + name + "', 0)");
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(Eval("return GetWindowPosition(other, 'panel')"), (Results{"0", "0"})) << name;
        EXPECT_NE(said.find("leaves Data/Interface"), std::string::npos) << name << ": " << said;
    }
}

TEST_F(InterfaceFunctionsTest, UpdateQueuesTheScreenForItsStepOnly)
{
    folder.Write("Data/Effects/interface.fx", "technique T { pass P0 { Lighting = false; } }");
    auto device = std::make_unique<Platform::GfxRecorder>();
    Platform::GfxRecorder* recorder = device.get();
    // The factory hands the recorder over to the render, and the raw recorder pointer stays usable
    // for as long as render is alive.
    CPRender render([&device]() { return std::unique_ptr<Platform::GfxDevice>(device.release()); });
    ASSERT_TRUE(render.Start());
    CPMaterialManager materials;
    Eval("lit = CreateInterface('menu', 0)");
    // Counts indexed draw calls in one render update, clearing the records first so earlier
    // updates do not add to the count.
    auto draws = [&] {
        recorder->ClearRecords();
        render.Update();
        size_t count = 0;
        for (const Platform::GfxRecord& r : recorder->Records())
            count += r.call == Platform::GfxCall::DrawIndexedPrimitive;
        return count;
    };
    Eval("UpdateInterface(lit)");
    EXPECT_GE(draws(), 1u);
    // Drops what earlier steps queued, so the next update draws only what is queued after this
    // point.
    render.ForgetDraws();
    EXPECT_EQ(draws(), 0u) << "a screen is drawn only after the steps that queue it";
    // Frees the screens while render and materials are still alive; the fixture's TearDown would
    // run only after both locals are destroyed.
    GameApi::FreeScreens();
}

TEST_F(InterfaceFunctionsTest, WindowsMoveResizeAndHide)
{
    // Each case is Lua source and the values it returns. 0/0 comes back as 0 and 1e300 as the
    // largest float, and the shop variant places the panel half a pixel up and to the left.
    const struct {
        const char* call;
        Results expected;
    } cases[] = {
        {"SetWindowPositionShop(screen, 'panel', 100, 50) return GetWindowPosition(screen, 'panel')", {"99.5", "49.5"}},
        {"SetWindowPosition(screen, 'panel', 100, 50) return GetWindowPosition(screen, 'panel')", {"100", "50"}},
        {"return GetWindowPosition(screen, 'nothing')", {"0", "0"}},
        {"return GetWindowPosition(nil, 'panel')", {"0", "0"}},
        {"SetWindowPosition(screen, 'play', 0/0, 1e300) return GetWindowPosition(screen, 'play')",
         {"0", "3.402823466e+38"}},
        {"return GetWindowPosition(screen, 'cursor')", {"0", "0"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Eval(c.call), c.expected) << c.call;

    // Hiding takes the quad out at the next rebuild, which the script asks for.
    Eval("SetWindowVisible(screen, 'panel', false)");
    // The two quads are still there until UpdateInterfaceBuffers rebuilds the geometry; after the
    // rebuild one quad, 4 vertices, is left.
    EXPECT_EQ(screen->GetRenderObject()->GetVertices().size(), 8u);
    Eval("UpdateInterfaceBuffers(screen)");
    EXPECT_EQ(screen->GetRenderObject()->GetVertices().size(), 4u);
    Eval("SetWindowVisible(screen, 'panel', 0) UpdateInterfaceBuffers(screen)");
    EXPECT_EQ(screen->GetRenderObject()->GetVertices().size(), 8u) << "0 is true";

    // Resizing sets the corners and keeps the texture rectangle; a button resizes every state.
    Eval("SetWindowPosition(screen, 'panel', 10, 20) SetWindowSize(screen, 'panel', 30, 40)"
         "SetWindowSize(screen, 'play', 5, 6) UpdateInterfaceBuffers(screen)");
    const auto& v = screen->GetRenderObject()->GetVertices();
    ASSERT_EQ(v.size(), 8u);
    // Vertex 2 is the far corner: 10 + 30 = 40 and 20 + 40 = 60. Its u stays at the layout's
    // 64-pixel texture edge over the 512-pixel-wide texture.
    EXPECT_EQ(v[2].x, 40.0f);
    EXPECT_EQ(v[2].y, 60.0f);
    EXPECT_EQ(v[2].u, 64.0f / 512.0f);
    auto* play = static_cast<CPButton*>(screen->FindElement("play"));
    for (int state = 0; state < 3; ++state)
        EXPECT_EQ(play->GetStateWindow(state)->GetVertices()[2].x, 5.0f) << state;
    // With a width of 5, x + 5 still hits and x + 6 misses, so the right edge counts as inside.
    EXPECT_TRUE(play->HitTest(play->GetStateWindow(0)->GetX() + 5.0f, play->GetStateWindow(0)->GetY()));
    EXPECT_FALSE(play->HitTest(play->GetStateWindow(0)->GetX() + 6.0f, play->GetStateWindow(0)->GetY()));
}

TEST_F(InterfaceFunctionsTest, CursorFollowsTheChosenName)
{
    CPGameObject* cursor = screen->m_cursor.Get();
    ASSERT_NE(cursor, nullptr);
    Eval("ActivateInterface(screen)");
    // A mouse move with the screen active; the cursor name starts empty.
    CPInterface::OnMouseMove(300.0f, 200.0f);
    EXPECT_EQ(Eval1("return GetCursor(screen)"), "''");

    // An unknown name hides the cursor object and invalidates m_cursor, yet the name is still
    // stored and GetCursor returns it.
    Eval("SetCursor(screen, 'busy')");
    EXPECT_FALSE(cursor->IsVisible());
    EXPECT_FALSE(screen->m_cursor.IsValid());
    EXPECT_EQ(Eval1("return GetCursor(screen)"), "'busy'");
    CPInterface::OnMouseMove(310.0f, 210.0f);

    // Naming the layout's cursor again shows the same object at the mouse position from the move
    // made while it was hidden.
    Eval("SetCursor(screen, 'cursor')");
    EXPECT_TRUE(cursor->IsVisible());
    EXPECT_EQ(screen->m_cursor.Get(), cursor);
    EXPECT_EQ(cursor->GetPosition().x, 310.0f) << "shown at the last mouse position";
    EXPECT_EQ(cursor->GetWorldMatrix().m[3][1], 210.0f);

    EXPECT_EQ(Eval("SetCursor(screen, nil)"), Results{"error"});
    EXPECT_NE(lastError.find("string expected, got nil"), std::string::npos) << lastError;
    // A number is accepted as the name and stored as the string '12'.
    EXPECT_EQ(Eval("SetCursor(screen, 12) return GetCursor(screen)"), Results{"'12'"});
}

TEST_F(InterfaceFunctionsTest, TextsAndFontsLayOutInTheirElements)
{
    ASSERT_EQ(TextQuads("title").size(), 8u) << "\"Hi\" from the string table";
    Eval("SetText(screen, 'title', 'HiHi')");
    ASSERT_EQ(TextQuads("title").size(), 16u);
    // The title element sits at x 40, and its first quad starts half a pixel in. Each following
    // quad starts the font's width plus 2 further on, e.g. 40.5 + 8 + 2.
    EXPECT_EQ(TextQuads("title")[0].x, 40.5f);
    EXPECT_EQ(TextQuads("title")[1].x, 40.5f + 8.0f + 2.0f) << "quad width w + margin";

    // The fourth argument is the text laid out with the wide font; the next plain SetText returns
    // to width 8.
    Eval("SetFont(screen, 'title', 'wide', 'H')");
    EXPECT_EQ(TextQuads("title")[1].x, 40.5f + 20.0f + 2.0f);
    Eval("SetText(screen, 'title', 'H')");
    EXPECT_EQ(TextQuads("title")[1].x, 40.5f + 8.0f + 2.0f) << "the element keeps its own font";

    data.m_strings["greeting"] = "HiH";
    Eval("SetTextString(screen, 'title', 'greeting')");
    EXPECT_EQ(TextQuads("title").size(), 12u);
    Eval("SetFontString(screen, 'title', 'wide', 'greeting')");
    EXPECT_EQ(TextQuads("title")[1].x, 40.5f + 20.0f + 2.0f);
    Eval("SetTextString(screen, 'title', 'absent')");
    // An absent key lays out nothing; the check below shows the key is entered into the table.
    EXPECT_TRUE(TextQuads("title").empty());
    EXPECT_EQ(data.m_strings.count("absent"), 1u) << "a missing key is entered with an empty text";

    // Each call names an element or a screen that does not exist, so the empty title from the
    // previous step is left unchanged.
    Eval("SetText(screen, 'nothing', 'x') SetText(nil, 'title', 'HiHi') SetFont(screen, 'nothing', 'wide', 'x')");
    EXPECT_TRUE(TextQuads("title").empty());
}

TEST_F(InterfaceFunctionsTest, EditBoxTakesKeyCodes)
{
    // The box holds three characters and starts with "AB", shown without the caret.
    const struct {
        // Lua source for the key codes, the box text expected afterwards, and whether this case
        // rebuilt the text geometry.
        const char* keys;
        const char* text;
        bool laidOut;
    } cases[] = {
        {"99", "ABC", true},          // a lower-case letter goes in upper-cased
        {"100", "ABC", false},        // a full box refuses further characters
        {"32", "ABC", false},         // and spaces
        {"8", "AB", true},            // Backspace removes the last character
        {"45", "AB", false},          // the minus sign is neither a letter nor a digit
        {"32", "AB ", true},          // a space
        {"8, 8", "A", true},
        {"0x1E9", "A\xE9", true},     // the low byte: a Windows-1252 e acute, not upper-cased
        {"0xD7", "A\xE9", false},     // the multiplication sign is no letter
        {"8, 8, 8", "", true},        // Backspace on an empty text lays it out again
        {"49.7", "1", true},          // truncated to the digit one
        {"-191", "1A", true},         // -191 has the low byte of an "A"
        {"0/0, -1e300, 13, 27", "1A", false},
        {"nil", "1A", false},
    };
    // The cases run in order on one box, so each starts from the text the previous case left.
    for (const auto& c : cases) {
        auto* text = static_cast<CPRenderObject*>(screen->m_texts.at("name").object->GetVisual().Get());
        // Clearing the geometry first means any vertices found afterwards come from this case's
        // keys alone.
        text->SetGeometry({}, {});
        Eval(std::string("for _, code in ipairs({") + c.keys + "}) do EditBoxProcessKey(screen, 'name', code) end " +
             (std::string(c.keys) == "nil" ? "EditBoxProcessKey(screen, 'name')" : ""));
        EXPECT_EQ(screen->FindEditBox("name")->m_text, c.text) << c.keys;
        // A rebuild shows one quad per character plus the caret's, e.g. "ABC" gives (3 + 1) * 4 =
        // 16 vertices.
        EXPECT_EQ(text->GetVertices().size(), c.laidOut ? (std::string(c.text).size() + 1) * 4 : 0u) << c.keys;
    }
    EXPECT_EQ(Eval("return GetEditBoxText(screen, 'name'), EditBoxTextLength(screen, 'name')"),
              (Results{"'1A'", "2"}));

    // Text set directly is cut to the box's three characters and is not upper-cased.
    Eval("SetEditBoxText(screen, 'name', 'abcdefgh')");
    EXPECT_EQ(screen->FindEditBox("name")->m_text, "abc") << "kept to the first three characters";
    EXPECT_EQ(TextQuads("name").size(), 16u) << "shown with the caret";

    EXPECT_EQ(Eval("return GetEditBoxText(screen, 'none'), EditBoxTextLength(screen, 'none')"), (Results{"''", "0"}));
    // A nil screen or missing arguments make the getters return no values at all.
    EXPECT_TRUE(Eval("return GetEditBoxText(nil, 'name')").empty());
    EXPECT_TRUE(Eval("return EditBoxTextLength()").empty());
}

TEST_F(InterfaceFunctionsTest, InitialTextLongerThanTheBoxIsCut)
{
    // A maximum of 2 cuts the initial ABCD to AB, and a negative maximum leaves the second box
    // empty.
    folder.Write("Data/Interface/long1024.int", "menu\nt.tga,8,8\nl,off\ntextedit\nname 0,0,f,2,ABCD\n"
                                                "textedit\nnone 0,0,f,-5,AB\n");
    Eval("long = CreateInterface('long', 0)");
    EXPECT_EQ(Eval("return GetEditBoxText(long, 'name'), GetEditBoxText(long, 'none')"), (Results{"'AB'", "''"}));
    Eval("EditBoxProcessKey(long, 'none', 65)");
    EXPECT_EQ(Eval1("return GetEditBoxText(long, 'none')"), "''") << "a box with no room takes nothing";
}

TEST_F(InterfaceFunctionsTest, ButtonFocusAndDeselection)
{
    Eval("ActivateInterface(screen)");
    Received();
    // IMenuRight and IMenuLeft move the focus among buttons; with play the only button, both land
    // on it.
    Eval("IMenuRight()");
    EXPECT_EQ(Received(), (Results{"mouse_button_over:play"}));
    EXPECT_EQ(screen->m_hovered.Get(), screen->FindElement("play"));
    Eval("IMenuLeft()");
    EXPECT_EQ(Received(), (Results{"mouse_button_over:play"})) << "the one button, again";

    // Deselecting sends mouse_button_out, clears m_hovered and puts the button back in its normal
    // state.
    Eval("DeselectCurrentButton(screen)");
    EXPECT_EQ(Received(), (Results{"mouse_button_out:play"}));
    EXPECT_FALSE(screen->m_hovered.IsValid());
    EXPECT_EQ(static_cast<CPButton*>(screen->FindElement("play"))->GetState(), CPButton::kNormal);

    // A hovered window is no button: nothing happens.
    CPInterface::OnMouseMove(110.0f, 110.0f);
    ASSERT_EQ(screen->m_hovered.Get(), screen->FindElement("panel"));
    Received();
    Eval("DeselectCurrentButton(screen) DeselectCurrentButton(nil)");
    EXPECT_TRUE(Received().empty());
    EXPECT_EQ(screen->m_hovered.Get(), screen->FindElement("panel"));
}

TEST_F(InterfaceFunctionsTest, HandlesThatAreNoLiveScreenDoNothing)
{
    // The screen is pushed to Lua and then destroyed, so the global gone holds the handle of a
    // freed object.
    auto gone = std::make_unique<CPInterface>();
    ScriptArgs::PushObject(script->GetState(), gone.get());
    lua_setglobal(script->GetState(), "gone");
    gone.reset();
    // The other handles are a pointer made from a string, globalObject, which is no screen, and a
    // plain number.
    for (const char* handle : {"gone", "StringToPointer('-4096')", "globalObject", "12"}) {
        const std::string h = handle;
        testing::internal::CaptureStderr();
        const Results results = Eval(
            "ActivateInterface(" + h + ") SilentActivateInterface(" + h + ") DeactivateInterface(" + h + ")"
            "UpdateInterface(" + h + ") UpdateInterfaceBuffers(" + h + ") SetWindowVisible(" + h + ", 'panel', false)"
            "SetWindowPosition(" + h + ", 'panel', 1, 1) SetWindowSize(" + h + ", 'panel', 1, 1)"
            "SetCursor(" + h + ", 'cursor') SetText(" + h + ", 'title', 'x') SetEditBoxText(" + h + ", 'name', 'x')"
            "EditBoxProcessKey(" + h + ", 'name', 65) DeselectCurrentButton(" + h + ")"
            "return select('#', GetCursor(" + h + ")), select('#', GetEditBoxText(" + h + ", 'name')),"
            "GetWindowPosition(" + h + ", 'panel')");
        const std::string said = testing::internal::GetCapturedStderr();
        // Both getters return nothing, so select('#') gives 0, and GetWindowPosition answers 0, 0.
        // Every call logs to stderr, ActivateInterface first.
        EXPECT_EQ(results, (Results{"0", "0", "0", "0"})) << handle;
        EXPECT_NE(said.find("ActivateInterface: argument 1"), std::string::npos) << handle << ": " << said;
        EXPECT_NE(said.find("is not a live screen"), std::string::npos) << handle << ": " << said;
    }
}

TEST_F(InterfaceFunctionsTest, ShadowedNamesReachTheSecondTable)
{
    // The first table's variants differ: (-1, -1) for a missing element, no required string.
    EXPECT_EQ(Eval("return GetWindowPosition(screen, 'nothing')"), (Results{"0", "0"}));
    // These calls show the second table's behaviour: SetCursor without a name raises an error, and
    // CrossInterfaceRay without a level hits nothing.
    EXPECT_EQ(Eval("SetCursor(screen)"), Results{"error"});
    EXPECT_EQ(Eval("return CrossInterfaceRay(0.5, 0.5)"), (Results{"false", "nil", "0", "0", "0"}))
        << "no level: no ray, nothing hit";
}

} // namespace
