/*
 * Checks how CNInput turns the fake device's key, button, wheel and pointer state into script
 * commands and into the entries of ui.calls. Each test sets state on device, runs one update
 * through Step() and compares the commands it returns, written as "name:params", with an expected
 * list. Commands follow changes since the previous update, so most tests press, step, release and
 * step again, clearing ui.calls before each case of a table.
 */
#include <filesystem>

#include "InputFixture.h"

namespace {

// Key codes handed to device->Press and Release; the navigation keys and numpad Enter carry the
// 0x80 bit, which sets them apart from keys with the same low bits, such as Enter 0x1C and numpad
// Enter 0x9C.
constexpr uint8_t kEsc = 0x01;
constexpr uint8_t kBackspace = 0x0E;
constexpr uint8_t kEnter = 0x1C;
constexpr uint8_t kLCtrl = 0x1D;
constexpr uint8_t kA = 0x1E;
constexpr uint8_t kNumPad8 = 0x48;
constexpr uint8_t kNumPad2 = 0x50;
constexpr uint8_t kNumPadEnter = 0x9C;
constexpr uint8_t kUp = 0xC8;
constexpr uint8_t kLeft = 0xCB;
constexpr uint8_t kRight = 0xCD;
constexpr uint8_t kDown = 0xD0;
constexpr uint8_t kLeftWindows = 0xDB;

// Adds nothing to InputFixture; it only names the tests of the input task.
class InputTaskTest : public InputFixture {};

TEST_F(InputTaskTest, MouseButtonsSendPressAsZeroAndReleaseAsOne)
{
    // Button 0 sends no script command at all, while buttons 1 and 2 send mouse1 and mouse2 with 0
    // on the press and 1 on the release, the reverse of the key flags.
    const struct {
        int button;
        const char* press;
        const char* release;
    } cases[] = {{0, nullptr, nullptr}, {1, "key_action:mouse1,0", "key_action:mouse1,1"},
                 {2, "key_action:mouse2,0", "key_action:mouse2,1"}};
    for (const auto& c : cases) {
        ui.calls.clear();
        // 0x80 holds the button down and 0 lets it go; the update reports the change, not the
        // level.
        device->mouse.buttons[c.button] = 0x80;
        const Commands pressed = Step();
        EXPECT_EQ(Step(), Commands()) << "a held button sends nothing more";
        EXPECT_EQ(Step(), Commands());
        device->mouse.buttons[c.button] = 0;
        const Commands released = Step();
        EXPECT_EQ(pressed, c.press ? Commands{c.press} : Commands()) << c.button;
        EXPECT_EQ(released, c.release ? Commands{c.release} : Commands()) << c.button;
        const std::string b = std::to_string(c.button);
        // Every button, button 0 included, reaches ui.calls once down and once up, here at the
        // point 0,0.
        EXPECT_EQ(ui.calls, (Commands{"down " + b + " 0,0", "up " + b + " 0,0"}));
    }
}

TEST_F(InputTaskTest, WheelSendsOneCommandPerUpdateWhateverItsSize)
{
    // Three notches of 120 up give one prev_weapon and five notches down give one next_weapon, so
    // only the sign counts.
    device->mouse.wheel = 3 * 120;
    EXPECT_EQ(Step(), Commands{"key_action:prev_weapon,0"});
    device->mouse.wheel = -5 * 120;
    EXPECT_EQ(Step(), Commands{"key_action:next_weapon,0"});
    // The following update sends nothing, so one wheel reading yields one command.
    EXPECT_EQ(Step(), Commands());
}

TEST_F(InputTaskTest, CursorStandsWhereThePointerIsAndStaysOnScreen)
{
    Config::mouse = 1.0f; // the desktop sets the pointer's speed: no scaling on top of it
    // Traced: a pointer at 700,520 is clamped to 639,479, the place it already had, so no move
    // goes out; -5,470 becomes 0,470, which differs, so a move does.
    const struct {
        bool placed;
        int px, py;
        int x, y;
        bool moved;
    } steps[] = {
        {false, 300, 200, 0, 0, false}, // no pointer seen yet: the cursor waits at the corner
        {true, 3, 0, 3, 0, true},
        {true, 3, 0, 3, 0, false},      // not moved: no move call
        {true, 639, 479, 639, 479, true},
        {true, 700, 520, 639, 479, false}, // dragged past the edge: kept on the last pixel
        {true, -5, 470, 0, 470, true},
        {true, 0, 0, 0, 0, true},
    };
    for (const auto& s : steps) {
        ui.calls.clear();
        device->mouse.placed = s.placed;
        device->mouse.x = s.px;
        device->mouse.y = s.py;
        Step();
        // -1 would show through if GetMousePosition left the outputs unset.
        int x = -1, y = -1;
        input->GetMousePosition(x, y);
        EXPECT_EQ(x, s.x) << s.px << "," << s.py;
        EXPECT_EQ(y, s.y) << s.px << "," << s.py;
        // A move call carries the clamped place, not the raw pointer.
        const Commands expected = s.moved ? Commands{"move " + std::to_string(s.x) + "," + std::to_string(s.y)} : Commands();
        EXPECT_EQ(ui.calls, expected) << s.px << "," << s.py;
    }
}

// A click the device hands out with the pointer's place reaches the screens there; the buttons
// go before the move, as they always have.
TEST_F(InputTaskTest, AClickGoesToTheScreensWhereThePointerIs)
{
    device->mouse.placed = true;
    device->mouse.x = 600;
    device->mouse.y = 10;
    device->mouse.buttons[0] = 0x80;
    Step();
    device->mouse.buttons[0] = 0;
    Step();
    // The press and the move come from the same first update, with down ahead of move; in the
    // second update the pointer has not moved, so only up is added.
    EXPECT_EQ(ui.calls, (Commands{"down 0 600,10", "move 600,10", "up 0 600,10"}));
}

TEST_F(InputTaskTest, EnterPressAndReleaseReachScriptsAndScreens)
{
    // Main and numpad Enter give identical commands and calls.
    for (uint8_t key : {kEnter, kNumPadEnter}) {
        ui.calls.clear();
        device->Press(key);
        EXPECT_EQ(Step(), Commands{"standart_action:enter,1"});
        EXPECT_EQ(ui.calls, Commands{"enter down"});
        device->Release(key);
        // any_key follows the release's own command.
        EXPECT_EQ(Step(), (Commands{"standart_action:enter,0", "any_key:"}));
        EXPECT_EQ(ui.calls, (Commands{"enter down", "enter up"}));
    }
}

TEST_F(InputTaskTest, ArrowsCallScreensOnPressAndOnlyLeftRightSendCommands)
{
    // Up and Down, from the arrow block or the numpad, only call the screens; Left and Right also
    // send standart_action commands. Each key makes exactly one call, on its press, and each
    // release ends with any_key.
    const struct {
        uint8_t key;
        Commands pressed;
        const char* call;
        Commands released;
    } cases[] = {
        {kUp, {}, "arrow up", {"any_key:"}},
        {kNumPad8, {}, "arrow up", {"any_key:"}},
        {kDown, {}, "arrow down", {"any_key:"}},
        {kNumPad2, {}, "arrow down", {"any_key:"}},
        {kLeft, {"standart_action:left,1"}, "arrow left", {"standart_action:left,0", "any_key:"}},
        {kRight, {"standart_action:right,1"}, "arrow right", {"standart_action:right,0", "any_key:"}},
    };
    for (const auto& c : cases) {
        ui.calls.clear();
        device->Press(c.key);
        EXPECT_EQ(Step(), c.pressed) << int(c.key);
        device->Release(c.key);
        EXPECT_EQ(Step(), c.released) << int(c.key);
        EXPECT_EQ(ui.calls, Commands{c.call}) << int(c.key);
    }
}

TEST_F(InputTaskTest, BoundKeysSendTheirActionThenAnyStandardAction)
{
    device->Press(kLCtrl);
    device->Press(kEsc);
    // Keys are handled in code order, Esc (0x01) before LCtrl (0x1D): Esc sends its bound fire
    // action and then its escape standard action, and LCtrl sends jump.
    EXPECT_EQ(Step(), (Commands{"key_action:fire,1", "standart_action:escape,1", "key_action:jump,1"}));
    device->Release(kLCtrl);
    device->Release(kEsc);
    // The releases keep the same order and one any_key closes the update.
    EXPECT_EQ(Step(), (Commands{"key_action:fire,0", "standart_action:escape,0", "key_action:jump,0", "any_key:"}));
}

TEST_F(InputTaskTest, DisabledActionsKeepStandardKeysAndAnyKey)
{
    // With actions off no key_action goes out, yet Esc and Backspace keep their standard actions.
    input->SetActionsEnabled(false);
    device->Press(kLCtrl);
    device->Press(kEsc);
    device->Press(kBackspace);
    EXPECT_EQ(Step(), (Commands{"standart_action:escape,1", "standart_action:backspace,1"}));
    device->Release(kLCtrl);
    // LCtrl's release has no standard action, which leaves only any_key.
    EXPECT_EQ(Step(), Commands{"any_key:"});
}

TEST_F(InputTaskTest, KeyAssignTakesTheFirstReleaseBeforeEverythingElse)
{
    input->SetActionsEnabled(false);
    device->Press(kEsc);
    Step();
    // Waiting starts after the press, so only the release can be taken.
    input->SetWaitingForKey(true);
    device->Release(kEsc);
    // key_assign comes first even with actions off, followed by the key's usual release commands.
    EXPECT_EQ(Step(), (Commands{"key_assign:Esc,false", "standart_action:escape,0", "any_key:"}));
    // One assignment ends the wait: the next release sends only any_key.
    EXPECT_FALSE(input->IsWaitingForKey());
    device->Press(kA);
    Step();
    device->Release(kA);
    EXPECT_EQ(Step(), Commands{"any_key:"});
}

TEST_F(InputTaskTest, KeyAssignOfACodePastTheNameTableSendsUndefinedKey)
{
    // 0xDB has no entry in the name table, so the assignment names it "undefined key"; it has no
    // standard action either.
    device->Press(kLeftWindows);
    Step();
    input->SetWaitingForKey(true);
    device->Release(kLeftWindows);
    EXPECT_EQ(Step(), (Commands{"key_assign:undefined key,false", "any_key:"}));
}

TEST_F(InputTaskTest, KeyAssignOfTheCommaKeyKeepsItsName)
{
    constexpr uint8_t kComma = 0x33;
    device->Press(kComma);
    Step();
    input->SetWaitingForKey(true);
    device->Release(kComma);
    // Read straight from the script queue: in the joined "name:params" form a comma name could not
    // be told from the separator.
    input->Update();
    ASSERT_TRUE(script->SetNextCommand());
    EXPECT_EQ(script->GetCurrentCommand()->name, "key_assign");
    // The name stays one whole parameter.
    EXPECT_EQ(script->GetCurrentCommand()->params, (std::vector<std::string>{",", "false"}));
}

TEST_F(InputTaskTest, TwoReleasesInOneUpdateSendOneAnyKey)
{
    device->Press(kA);
    device->Press(kBackspace);
    Step();
    device->Release(kA);
    device->Release(kBackspace);
    // A sends nothing of its own here, and any_key goes out once per update however many keys were
    // let go.
    EXPECT_EQ(Step(), (Commands{"standart_action:backspace,0", "any_key:"}));
}

TEST_F(InputTaskTest, KeysHeldAtTheFirstUpdateCountAsPressed)
{
    device->Press(kLCtrl);
    // A key already down at the first update counts as newly pressed; the second update sees no
    // change.
    EXPECT_EQ(Step(), Commands{"key_action:jump,1"});
    EXPECT_EQ(Step(), Commands());
}

TEST_F(InputTaskTest, StartFailsWithoutBindingsAndOnASecondStart)
{
    // The fixture has already started input, so a second Start fails.
    EXPECT_FALSE(input->Start()) << "already started";
    CNInput other(std::make_unique<Platform::FakeInputDevice>());
    // Without Actions.cfg in the data folder a fresh CNInput fails to start and reports no
    // bindings.
    std::filesystem::remove(folder.Path() / "Actions.cfg");
    EXPECT_FALSE(other.Start());
    EXPECT_FALSE(other.AreBindingsLoaded());
}

} // namespace
