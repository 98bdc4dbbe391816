/*
 * Covers the window layer's text input and message queue. It checks how typed UTF-8 becomes single
 * code page 1252 bytes and how control keys map to their character codes. It also checks the order
 * in which an EventPump hands queued messages, a quit and a close request to its procedure.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/EventPump.h"
#include "Platform/Window.h"

// Each UTF-8 sequence becomes one byte, or a question mark when it cannot be mapped or is
// malformed.
TEST(WindowTypedText, BecomesCodePage1252Bytes)
{
    struct Case {
        const char* utf8;
        std::string expected;
    };
    const Case cases[] = {
        {"A", "A"},
        {"az09 ~", "az09 ~"},
        {"\xC3\xA9", "\xE9"},                 // e acute: Latin-1 range maps straight
        {"\xE2\x82\xAC", "\x80"},             // euro sign sits in the 0x80..0x9F block
        {"\xC5\xBE", "\x9E"},                 // z caron
        {"\xE6\x97\xA5", "?"},                // a character the code page lacks
        {"\xF0\x9F\x98\x80", "?"},            // outside the basic plane
        {"\xC3", "?"},                        // truncated sequence
        {"\x80x", "?x"},                      // stray continuation byte, then text goes on
    };
    for (const Case& c : cases)
        EXPECT_EQ(Platform::Utf8ToCodePage1252(c.utf8), c.expected) << c.utf8;
}

// Backspace, tab, return and escape give their own codes, and Ctrl with a letter gives its
// alphabet position, so Ctrl+c is 3; -1 means the key types nothing here.
TEST(WindowTypedText, ControlKeysTypeTheirCodes)
{
    struct Case {
        int key;
        bool ctrl;
        bool alt;
        int expected;
    };
    const Case cases[] = {
        {8, false, false, 8},   {9, false, false, 9},  {13, false, false, 13}, {27, false, false, 27},
        {13, true, false, 13},  {'a', true, false, 1}, {'z', true, false, 26}, {'c', true, false, 3},
        {'a', false, false, -1}, // plain letters come through the text system
        {'a', true, true, -1},   // Ctrl+Alt is AltGr
        {'1', true, false, -1},  {' ', false, false, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Platform::ControlCharacter(c.key, c.ctrl, c.alt), c.expected) << c.key << " ctrl " << c.ctrl;
}

TEST(WindowEventPump, HandsOutOneMessagePerPumpThenQuit)
{
    Platform::EventPump pump;
    std::vector<Platform::WindowMessage> seen;
    pump.SetProcedure([&seen](const Platform::WindowMessage& m) { seen.push_back(m); });
    Platform::WindowMessage typed;
    typed.kind = Platform::MessageKind::Char;
    typed.character = 65;
    pump.Post(typed);
    pump.Post(typed);
    pump.PostQuit();

    // Messages come out in posting order, one per PumpOne. The quit comes back as Quit and never
    // reaches the procedure, which sees only the two characters, and an empty queue gives None.
    EXPECT_EQ(pump.PumpOne(), Platform::IMessagePump::Result::Dispatched);
    EXPECT_EQ(seen.size(), 1u);
    EXPECT_EQ(pump.PumpOne(), Platform::IMessagePump::Result::Dispatched);
    EXPECT_EQ(pump.PumpOne(), Platform::IMessagePump::Result::Quit);
    EXPECT_EQ(pump.PumpOne(), Platform::IMessagePump::Result::None);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].character, 65);
}

TEST(WindowEventPump, CloseRequestReachesTheProcedureAsClose)
{
    Platform::EventPump pump;
    std::vector<Platform::MessageKind> seen;
    pump.SetProcedure([&seen](const Platform::WindowMessage& m) { seen.push_back(m.kind); });
    Platform::RequestClose(); // what SIGINT and SIGTERM do
    // One close request yields one Close message, and after it the queue is empty.
    EXPECT_EQ(pump.PumpOne(), Platform::IMessagePump::Result::Dispatched);
    EXPECT_EQ(pump.PumpOne(), Platform::IMessagePump::Result::None) << "one request, one message";
    EXPECT_EQ(seen, std::vector<Platform::MessageKind>{Platform::MessageKind::Close});
}
