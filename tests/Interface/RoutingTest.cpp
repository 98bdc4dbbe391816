/*
 * Tests how the static input entry points of CPInterface route the pointer, mouse buttons, arrows
 * and Enter to every loaded screen. The fixture loads the menu layout below, activates it silently
 * and drains both scripts, so each check sees only new commands: clicks and menu events reach
 * "menu", the screen's own script, while mouse_move and hover events reach "hud", the interface
 * script. Hover, focus and button state live in the screen and are read back through m_hovered and
 * each button's GetState.
 */
#include <gtest/gtest.h>

#include "InterfaceFixture.h"

namespace {

using Commands = std::vector<std::string>;

// Two overlapping buttons, a window under them, a cursor. "over" lies on top of "under".
const char* const kLayout = R"(menu
t.tga,256,256
l,off
window
panel 0,0,400,400,0,0,8,8
button
under 100,100,100,50,0,0,100,50
x 0,0,110,50,0,50,100,50
x 0,0,120,50,0,100,100,50
button
over 150,100,100,50,0,0,100,50
x 0,0,100,50,0,50,100,50
x 0,0,100,50,0,100,100,50
window
cursor 0,0,16,16,0,0,16,16
)";

// Loads and activates the menu screen around each test, with helpers for buttons and hover events.
class RoutingTest : public InterfaceFixture {
protected:
    void SetUp() override
    {
        InterfaceFixture::SetUp();
        WriteLayout("menu1024", kLayout);
        screen = LoadScreen("menu");
        screen->ActivateSilent(450);
        // The activation's own commands are drained so tests start from empty queues.
        Take(menu);
        Take(hud);
    }
    void TearDown() override
    {
        screen.reset();
        InterfaceFixture::TearDown();
    }
    // Unchecked cast: the name must belong to a button.
    CPButton* Button(const std::string& name) const { return static_cast<CPButton*>(Element(*screen, name)); }
    // Hover events only: "mouse_move" is left out.
    Commands HoverEvents()
    {
        Commands out;
        for (const std::string& c : Take(hud))
            if (c.rfind("mouse_move:", 0) != 0)
                out.push_back(c);
        return out;
    }

    std::unique_ptr<CPInterface> screen;
};

TEST_F(RoutingTest, MouseMoveGoesOutOnceAsAFractionOfTheScreen)
{
    auto inactive = LoadScreen("absent");
    CPInterface::OnMouseMove(256.0f, 384.0f);
    // 256/1024 = 0.25 and 384/768 = 0.5; two screens are loaded, yet hud gets one mouse_move, and
    // the point lies in the panel.
    EXPECT_EQ(Take(hud), (Commands{"mouse_move:0.250000,0.500000", "mouse_window_over:panel"}));
    EXPECT_EQ(inactive->m_mouseX, 256.0f) << "every screen stores the position";
    EXPECT_EQ(screen->m_cursor->GetPosition().x, 256.0f);
}

TEST_F(RoutingTest, HoverFollowsThePointerOverButtonsAndWindows)
{
    CPInterface::OnMouseMove(120.0f, 120.0f);
    EXPECT_EQ(HoverEvents(), (Commands{"mouse_button_over:under"}));
    EXPECT_EQ(Button("under")->GetState(), CPButton::kOver);
    // The over state's wider quad is drawn at the button's own place.
    EXPECT_EQ(screen->GetRenderObject()->GetVertices()[5].x, 99.5f + 110.0f);

    CPInterface::OnMouseMove(121.0f, 121.0f);
    EXPECT_EQ(HoverEvents(), (Commands{"mouse_button_over:under"})) << "each move inside repeats the over event";

    CPInterface::OnMouseMove(175.0f, 120.0f);
    EXPECT_EQ(HoverEvents(), (Commands{"mouse_button_over:over"}))
        << "the later element wins where they overlap; the one it replaces still holds the point, so no out";

    Button("over")->SetVisible(false);
    CPInterface::OnMouseMove(176.0f, 121.0f);
    EXPECT_EQ(HoverEvents(), (Commands{"mouse_button_over:under"}))
        << "a hidden element on top does not hide the one below";

    CPInterface::OnMouseMove(300.0f, 300.0f);
    // Leaving both buttons gives out for under and then over for the panel, which holds 300,300
    // within its 400 by 400.
    EXPECT_EQ(HoverEvents(), (Commands{"mouse_button_out:under", "mouse_window_over:panel"}));
    CPInterface::OnMouseMove(301.0f, 300.0f);
    EXPECT_EQ(HoverEvents(), (Commands{"mouse_window_over:panel"}));
    EXPECT_EQ(screen->m_hovered.Get(), Element(*screen, "panel"));
}

TEST_F(RoutingTest, ScreensWithoutCursorOrActivationDoNotTrackThePointer)
{
    const struct {
        bool cursor;
        bool active;
    } cases[] = {{false, true}, {true, false}};
    for (const auto& c : cases) {
        WriteLayout("plain1024", c.cursor ? kLayout : "menu\nt.tga,8,8\nl,off\nbutton\nb 0,0,9,9\nb\nb\n");
        // The fixture's screen is dropped so only the new one is loaded.
        screen.reset();
        auto other = LoadScreen("plain");
        if (c.active)
            other->ActivateSilent(450);
        CPInterface::OnMouseMove(1.0f, 1.0f);
        EXPECT_EQ(HoverEvents(), Commands{});
        EXPECT_FALSE(other->m_hovered.IsValid());
        EXPECT_EQ(other->m_mouseX, 1.0f);
    }
}

TEST_F(RoutingTest, ClickIsAReleaseOfTheLeftButtonOverTheHoveredButton)
{
    CPInterface::OnMouseDown(0, 50.0f, 50.0f);
    // The press was beside the button; only the release needs to be over it.
    CPInterface::OnMouseMove(120.0f, 120.0f);
    CPInterface::OnMouseUp(0, 120.0f, 120.0f);
    EXPECT_EQ(Take(menu), (Commands{"button:under"})) << "pressing beside and releasing on it clicks";

    CPInterface::OnMouseDown(1, 120.0f, 120.0f);
    EXPECT_EQ(Button("under")->GetState(), CPButton::kOver) << "other mouse buttons do not press";
    CPInterface::OnMouseUp(1, 120.0f, 120.0f);
    EXPECT_EQ(Take(menu), Commands{});

    CPInterface::OnMouseDown(0, 120.0f, 120.0f);
    EXPECT_EQ(Button("under")->GetState(), CPButton::kPressed);
    CPInterface::OnMouseMove(121.0f, 121.0f);
    EXPECT_EQ(Button("under")->GetState(), CPButton::kOver) << "a move turns a pressed button back to over";

    CPInterface::OnMouseDown(0, 120.0f, 120.0f);
    // MouseUp on this one screen, outside every button, resets the pressed button to normal.
    screen->MouseUp(0, 500.0f, 500.0f);
    EXPECT_EQ(Button("under")->GetState(), CPButton::kNormal);
    EXPECT_EQ(Take(menu), Commands{}) << "a release outside sends nothing";
}

// The arrows moved the focus off the button under a pointer that has not moved since: a click
// presses the button the player points at, not the focused one.
TEST_F(RoutingTest, AClickAfterTheArrowsMovedTheFocusPressesTheButtonUnderThePointer)
{
    CPInterface::OnMouseMove(120.0f, 120.0f);
    // The focus moves from under, where the pointer is, to over.
    CPInterface::OnMenuRight();
    ASSERT_EQ(screen->m_hovered->GetName(), "over");
    Take(hud);
    CPInterface::OnMouseDown(0, 120.0f, 120.0f);
    CPInterface::OnMouseUp(0, 120.0f, 120.0f);
    // The click goes to the button at the pointer, and the hover moves back to it.
    EXPECT_EQ(Take(menu), (Commands{"button:under"}));
    EXPECT_EQ(HoverEvents(), (Commands{"mouse_button_out:over", "mouse_button_over:under"}));
    EXPECT_EQ(Button("over")->GetState(), CPButton::kNormal);

    CPInterface::OnMenuRight();
    // Focus moves to over again; 390,390 is inside the panel but beside both buttons.
    CPInterface::OnMouseDown(0, 390.0f, 390.0f);
    CPInterface::OnMouseUp(0, 390.0f, 390.0f);
    EXPECT_EQ(Take(menu), (Commands{"window:panel,390.000000,390.000000"})) << "beside every button nothing is pressed";
}

TEST_F(RoutingTest, WindowsReportAReleaseOfAnyButtonWithItsPoint)
{
    CPInterface::OnMouseMove(5.0f, 6.0f);
    // Button 2 is used here: windows report any button's release.
    CPInterface::OnMouseUp(2, 5.0f, 6.0f);
    EXPECT_EQ(Take(menu), (Commands{"window:panel,5.000000,6.000000"}));
}

TEST_F(RoutingTest, DeactivatedScreenKeepsItsHoveredButton)
{
    CPInterface::OnMouseMove(120.0f, 120.0f);
    screen->Deactivate();
    // Drains the command the deactivation queued.
    Take(menu);
    EXPECT_TRUE(screen->m_hovered.IsValid());
    CPInterface::OnMouseUp(0, 120.0f, 120.0f);
    // The kept hover lets a release still click after deactivation.
    EXPECT_EQ(Take(menu), (Commands{"button:under"}));
}

TEST_F(RoutingTest, ArrowsSendMenuEventsToActiveScreensOnly)
{
    CPInterface::OnArrowUp();
    CPInterface::OnArrowDown();
    CPInterface::OnArrowLeft();
    CPInterface::OnArrowRight();
    EXPECT_EQ(Take(menu), (Commands{"menu_down:", "menu_up:", "menu_left:", "menu_right:"}));
    screen->Deactivate();
    EXPECT_EQ(Take(menu).size(), 1u) << "deactivation tells the script the object left";
    CPInterface::OnArrowUp();
    EXPECT_EQ(Take(menu), Commands{});
}

TEST_F(RoutingTest, FocusStepsWrapAndSkipButtonsThatDoNotQualify)
{
    const struct {
        bool next;
        const char* expected;
    } steps[] = {{true, "under"}, {true, "over"}, {true, "under"}, {false, "over"}, {false, "under"}};
    for (const auto& step : steps) {
        step.next ? CPInterface::OnMenuRight() : CPInterface::OnMenuLeft();
        ASSERT_TRUE(screen->m_hovered.IsValid());
        EXPECT_EQ(screen->m_hovered->GetName(), step.expected);
    }
    Button("over")->SetEnabled(false);
    CPInterface::OnMenuRight();
    // With over disabled, stepping right wraps straight back to under.
    EXPECT_EQ(screen->m_hovered->GetName(), "under") << "the only qualifying button is focused again";
    Take(hud);
    CPInterface::OnMenuLeft();
    // Refocusing the already focused button still sends its over event.
    EXPECT_EQ(HoverEvents(), (Commands{"mouse_button_over:under"}));

    Button("under")->SetEnabled(false);
    CPInterface::OnMenuRight();
    EXPECT_EQ(screen->m_hovered->GetName(), "under") << "with nothing qualifying the focus stays";
}

TEST_F(RoutingTest, EnterPressesAndReleasesTheFocusedButton)
{
    CPInterface::OnMenuRight();
    // OnMenuRight focuses under; Enter then presses and releases it.
    CPInterface::OnEnterDown();
    EXPECT_EQ(Button("under")->GetState(), CPButton::kPressed);
    CPInterface::OnEnterUp();
    EXPECT_EQ(Button("under")->GetState(), CPButton::kOver);
    EXPECT_EQ(Take(menu), (Commands{"button:under"}));

    // The panel is hovered but is no member of the focus list.
    CPInterface::OnMouseMove(300.0f, 300.0f);
    CPInterface::OnEnterUp();
    EXPECT_EQ(Take(menu), Commands{});
}

TEST_F(RoutingTest, LockingTheHoveredButtonTakesTheHoverOff)
{
    CPInterface::OnMouseMove(120.0f, 120.0f);
    Take(hud);
    // LockElement returns true for a known name.
    EXPECT_TRUE(screen->LockElement("under", false));
    EXPECT_FALSE(screen->m_hovered.IsValid());
    EXPECT_EQ(HoverEvents(), (Commands{"mouse_button_out:under"}));
    CPInterface::OnMouseMove(121.0f, 120.0f);
    EXPECT_EQ(HoverEvents(), (Commands{"mouse_window_over:panel"})) << "a locked button is passed over";
    EXPECT_TRUE(screen->LockElement("under", true));
    EXPECT_FALSE(screen->LockElement("Under", true)) << "names are exact";
}

TEST_F(RoutingTest, InputCallsReachTheScreens)
{
    // GetInputCalls exposes the same routing as the static calls; the clicked button and the menu
    // event both reach menu.
    IPInterfaceInput* calls = CPInterface::GetInputCalls();
    calls->OnMouseMove(120.0f, 120.0f);
    calls->OnMouseDown(0, 120.0f, 120.0f);
    calls->OnMouseUp(0, 120.0f, 120.0f);
    calls->OnArrowLeft();
    EXPECT_EQ(Take(menu), (Commands{"button:under", "menu_left:"}));
}

} // namespace

namespace {

TEST_F(RoutingTest, ActivationReplaysThePointerAndSilentActivationDoesNot)
{
    screen->Deactivate();
    CPInterface::OnMouseMove(120.0f, 120.0f);
    EXPECT_FALSE(screen->m_hovered.IsValid()) << "an inactive screen does not hover";
    screen->ActivateSilent(450);
    // Silent activation leaves the stored position unused.
    EXPECT_FALSE(screen->m_hovered.IsValid());
    screen->Deactivate();
    Take(hud);
    // Without an input task the last position the screen saw is replayed.
    screen->Activate(450);
    ASSERT_TRUE(screen->m_hovered.IsValid());
    EXPECT_EQ(screen->m_hovered->GetName(), "under");
    // The position 120,120 was stored while inactive and is replayed as 120/1024 ≈ 0.117188 and
    // 120/768 = 0.15625, which also hovers under.
    EXPECT_EQ(Take(hud), (Commands{"mouse_move:0.117188,0.156250", "mouse_button_over:under"}));
}

} // namespace
