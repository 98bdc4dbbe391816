#include <gtest/gtest.h>

#include <set>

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
        device.OnButton(c.sdlButton, true);
        ASSERT_TRUE(device.ReadMouse(state));
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(state.buttons[i], i == c.index ? 0x80 : 0) << c.sdlButton << " " << i;
        device.OnButton(c.sdlButton, false);
        ASSERT_TRUE(device.ReadMouse(state));
        EXPECT_EQ(state.buttons[c.index], 0);
    }
}

TEST(InputDevice, MotionAndWheelAccumulateUntilRead)
{
    Platform::SdlInputDevice device;
    device.OnMotion(3, -2);
    device.OnMotion(4, 1);
    device.OnWheel(2, false);
    device.OnWheel(1, true);
    device.OnButton(1, true);
    Platform::MouseState state;
    ASSERT_TRUE(device.ReadMouse(state));
    EXPECT_EQ(state.dx, 7);
    EXPECT_EQ(state.dy, -1);
    EXPECT_EQ(state.wheel, 120);
    ASSERT_TRUE(device.ReadMouse(state));
    EXPECT_EQ(state.dx, 0);
    EXPECT_EQ(state.dy, 0);
    EXPECT_EQ(state.wheel, 0);
    EXPECT_EQ(state.buttons[0], 0x80) << "buttons are state, not events";
}
