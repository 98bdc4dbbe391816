#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

#include "Platform/Input.h"

namespace {

// USB usage numbers, which SDL's scancodes follow.
constexpr int kUsageA = 4;
constexpr int kUsageReturn = 40;
constexpr int kUsageEscape = 41;
constexpr int kUsageF12 = 69;
constexpr int kUsageRight = 79;
constexpr int kUsageUp = 82;
constexpr int kUsageKpEnter = 88;
constexpr int kUsageKp8 = 96;
constexpr int kUsageF16 = 107;
constexpr int kUsageLCtrl = 224;
constexpr int kUsageRAlt = 230;

} // namespace

TEST(InputScanCodes, UsagesMapToPcScanCodes)
{
    const struct {
        int usage;
        uint8_t code;
    } cases[] = {
        {kUsageA, 0x1E},       {kUsageReturn, 0x1C}, {kUsageEscape, 0x01}, {kUsageF12, 0x58},
        {kUsageRight, 0xCD},   {kUsageUp, 0xC8},     {kUsageKpEnter, 0x9C}, {kUsageKp8, 0x48},
        {kUsageLCtrl, 0x1D},   {kUsageRAlt, 0xB8},   {30, 0x02} /* 1 */,    {39, 0x0B} /* 0 */,
        {44, 0x39} /* space */, {51, 0x27} /* ; */,  {53, 0x29} /* ` */,    {103, 0x8D} /* keypad = */,
    };
    for (const auto& c : cases)
        EXPECT_EQ(Platform::ScanCodeFromSdl(c.usage), c.code) << c.usage;
}

TEST(InputScanCodes, KeysWithoutPcEquivalentGiveNoKey)
{
    for (int usage : {0, 1, 2, 3, kUsageF16, 300, 511, 512, -1, 100000})
        EXPECT_EQ(Platform::ScanCodeFromSdl(usage), 0) << usage;
}

TEST(InputScanCodes, EveryLetterDigitAndFunctionKeyHasItsOwnCode)
{
    std::set<uint8_t> codes;
    for (int usage = kUsageA; usage <= kUsageF12; ++usage) {
        const uint8_t code = Platform::ScanCodeFromSdl(usage);
        EXPECT_NE(code, 0) << usage;
        codes.insert(code);
    }
    // Usage 50 (the non-US hash key) shares the backslash key's place on the PC layout.
    EXPECT_EQ(codes.size(), static_cast<size_t>(kUsageF12 - kUsageA + 1 - 1));
}

TEST(InputDevice, KeyStateFollowsDownAndUpNotRepeats)
{
    Platform::SdlInputDevice device;
    Platform::KeyState keys;
    device.OnKey(kUsageA, true);
    device.OnKey(kUsageA, true); // a repeat
    ASSERT_TRUE(device.ReadKeyboard(keys));
    EXPECT_EQ(keys[0x1E], 0x80);
    device.OnKey(kUsageF16, true);
    ASSERT_TRUE(device.ReadKeyboard(keys));
    EXPECT_EQ(keys[0], 0) << "a key without equivalent must not press code 0";
    device.OnKey(kUsageA, false);
    ASSERT_TRUE(device.ReadKeyboard(keys));
    EXPECT_EQ(keys[0x1E], 0);
}

TEST(InputDevice, ButtonsTakeTheGamesOrder)
{
    const struct {
        int sdlButton;
        int index;
    } cases[] = {{1, 0}, {3, 1}, {2, 2}, {4, 3}};
    for (const auto& c : cases) {
        Platform::SdlInputDevice device;
        Platform::MouseState state;
        device.OnButton(c.sdlButton, true, 5, 6);
        ASSERT_TRUE(device.ReadMouse(state));
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(state.buttons[i], i == c.index ? 0x80 : 0) << c.sdlButton << " " << i;
        device.OnButton(c.sdlButton, false, 5, 6);
        ASSERT_TRUE(device.ReadMouse(state));
        EXPECT_EQ(state.buttons[c.index], 0);
    }
}

TEST(InputDevice, PointerAndWheelAreReadAsTheyStand)
{
    Platform::SdlInputDevice device;
    Platform::MouseState state;
    ASSERT_TRUE(device.ReadMouse(state));
    EXPECT_FALSE(state.placed) << "no pointer seen yet";
    device.OnMotion(3, 2);
    device.OnMotion(40, 10);
    device.OnWheel(2, false);
    device.OnWheel(1, true);
    device.OnButton(1, true, 40, 10);
    ASSERT_TRUE(device.ReadMouse(state));
    EXPECT_TRUE(state.placed);
    EXPECT_EQ(state.x, 40);
    EXPECT_EQ(state.y, 10);
    EXPECT_EQ(state.wheel, 120);
    ASSERT_TRUE(device.ReadMouse(state));
    EXPECT_EQ(state.x, 40) << "the pointer stays where it was";
    EXPECT_EQ(state.wheel, 0);
    EXPECT_EQ(state.buttons[0], 0x80) << "buttons are state, not events";
}

// Keys pressed and released between two reads (a tap shorter than a frame) are not lost: each
// read hands out at most one change of each key, in the order they came.
TEST(InputDevice, EveryChangeOfAKeyBetweenReadsComesOutInItsOwnRead)
{
    struct Event {
        int usage;
        bool down;
    };
    const int a = kUsageA, up = kUsageUp;
    const struct {
        const char* what;
        std::vector<Event> events;
        std::vector<std::pair<bool, bool>> reads; // A down, Up down
    } cases[] = {
        {"a tap", {{a, true}, {a, false}}, {{true, false}, {false, false}, {false, false}}},
        {"two taps", {{a, true}, {a, false}, {a, true}, {a, false}},
         {{true, false}, {false, false}, {true, false}, {false, false}, {false, false}}},
        {"taps of two keys together", {{a, true}, {up, true}, {a, false}, {up, false}},
         {{true, true}, {false, false}}},
        {"a repeat is no change", {{a, true}, {a, true}, {a, true}}, {{true, false}, {true, false}}},
    };
    for (const auto& c : cases) {
        Platform::SdlInputDevice device;
        for (const Event& e : c.events)
            device.OnKey(e.usage, e.down);
        for (size_t i = 0; i < c.reads.size(); ++i) {
            Platform::KeyState keys;
            ASSERT_TRUE(device.ReadKeyboard(keys));
            EXPECT_EQ(keys[0x1E] != 0, c.reads[i].first) << c.what << ", read " << i;
            EXPECT_EQ(keys[0xC8] != 0, c.reads[i].second) << c.what << ", read " << i;
        }
    }
    // Held across a read, then let go and pressed again before the next: both edges come out.
    Platform::SdlInputDevice device;
    Platform::KeyState keys;
    device.OnKey(a, true);
    ASSERT_TRUE(device.ReadKeyboard(keys));
    device.OnKey(a, false);
    device.OnKey(a, true);
    ASSERT_TRUE(device.ReadKeyboard(keys));
    EXPECT_EQ(keys[0x1E], 0);
    ASSERT_TRUE(device.ReadKeyboard(keys));
    EXPECT_EQ(keys[0x1E], 0x80);
}

// A click between two reads is a press and then a release, both where the pointer was when it
// clicked, even when the pointer moved on before the next read.
TEST(InputDevice, AClickBetweenReadsCountsWhereItHappened)
{
    Platform::SdlInputDevice device;
    device.OnMotion(10, 20);
    device.OnButton(1, true, 10, 20);
    device.OnButton(1, false, 10, 20);
    device.OnMotion(300, 200);
    device.OnButton(3, true, 300, 200);
    const struct {
        int x, y;
        uint8_t left, right;
    } reads[] = {{10, 20, 0x80, 0}, {10, 20, 0, 0}, {300, 200, 0, 0x80}, {300, 200, 0, 0x80}};
    for (const auto& r : reads) {
        Platform::MouseState state;
        ASSERT_TRUE(device.ReadMouse(state));
        EXPECT_EQ(state.x, r.x);
        EXPECT_EQ(state.y, r.y);
        EXPECT_EQ(state.buttons[0], r.left) << r.x;
        EXPECT_EQ(state.buttons[1], r.right) << r.x;
    }
}

// A game that stops reading (a long load) keeps a bounded backlog; what it reads then ends in the
// state the keys are really in.
TEST(InputDevice, ABacklogOfTapsStaysBoundedAndEndsInTheRealState)
{
    Platform::SdlInputDevice device;
    for (int i = 0; i < 1000; ++i) {
        device.OnKey(kUsageA, true);
        device.OnKey(kUsageA, false);
        device.OnButton(1, true, i, i);
        device.OnButton(1, false, i, i);
    }
    device.OnKey(kUsageUp, true);
    Platform::KeyState keys;
    Platform::MouseState mouse;
    for (size_t i = 0; i < Platform::SdlInputDevice::kMaxSlices; ++i) {
        ASSERT_TRUE(device.ReadKeyboard(keys));
        ASSERT_TRUE(device.ReadMouse(mouse));
    }
    EXPECT_EQ(keys[0x1E], 0);
    EXPECT_EQ(keys[0xC8], 0x80);
    EXPECT_EQ(mouse.buttons[0], 0);
    EXPECT_EQ(mouse.x, 999);
}
