/*
 * Checks how the input task reads and writes its action bindings, and its table of key names. Each
 * line of the bindings file holds four fields split by semicolons: the action's name, its shown
 * text, a key name or number, and a flag saying the key field is a number. A field may be quoted,
 * and a doubled quote inside quotes stands for one quote. Each test loads text written into a
 * temporary data folder through the fixture's Load, then compares the maps and key records the
 * input object holds, or the exact bytes Saved writes back.
 */
#include <gtest/gtest.h>

#include <map>

#include "Fixtures/TempDir.h"
#include "Input/NInput.h"

namespace {

class BindingsTest : public ::testing::Test {
protected:
    // Reuses the same input object for each call, so a test can load again. The cases of
    // SetActionMovesAKeyInTheMapOnly rely on each load starting afresh. A negative result fails
    // the expectation but still returns, so the checks that follow still run.
    CNInput& Load(const std::string& text)
    {
        folder.Write("Actions.cfg", text);
        EXPECT_GE(input.LoadActions("Actions.cfg"), 0);
        return input;
    }
    // Writes to a file other than Actions.cfg, so the loaded text stays untouched, and returns the
    // raw bytes, CRLF endings included.
    std::string Saved()
    {
        EXPECT_GE(input.SaveActions("Saved.cfg"), 0);
        return folder.Read("Saved.cfg");
    }

    TempDataFolder folder;
    CNInput input{std::make_unique<Platform::FakeInputDevice>()};
};

TEST_F(BindingsTest, WritingBackGivesTheSameBytes)
{
    // Covers a named key, a numbered key, a quoted ";" as the key name, doubled quotes in the
    // text, the "undefined key" name and empty text and key fields. Saving must give back these
    // bytes exactly.
    const std::string text = "jump;Jump;LCtrl;false\r\n"
                             "slot5;Weapon 5;5;true\r\n"
                             "semicolon;Semicolon key;\";\";false\r\n"
                             "quoted;\"say \"\"hi\"\"\";B;false\r\n"
                             "nothing;Nothing;undefined key;false\r\n"
                             "lonely;;;false\r\n";
    Load(text);
    EXPECT_EQ(Saved(), text);

    // LCtrl is 0x1D in the name table, and ";" is 0x27.
    EXPECT_EQ(input.GetKeyRecord(0x1D).text, "jump");
    EXPECT_TRUE(input.GetKeyRecord(0x1D).bound);
    EXPECT_EQ(input.GetKeyRecord(0x27).text, "semicolon") << "the quoted \";\" names the key";
    EXPECT_EQ(input.GetActions().at("quoted").text, "say \"hi\"");
    // slot5 is numbered, so its 5 is kept as the action's code without binding key record 5.
    EXPECT_FALSE(input.GetKeyRecord(5).bound) << "a numbered line binds no key";
    const SPActionBinding& numbered = input.GetActions().at("slot5");
    EXPECT_EQ(numbered.code, 5);
    EXPECT_EQ(numbered.keyName, "5");
    EXPECT_TRUE(numbered.numbered);
    // Unknown and undefined names land on record 0, which no key produces.
    EXPECT_EQ(input.GetActions().at("lonely").code, 0);
    // Both "nothing" and "lonely" resolve to code 0, so record 0 is marked bound even though no
    // key produces it.
    EXPECT_TRUE(input.GetKeyRecord(0).bound);
}

// A binding read from a;"/"/;Esc;false was saved as a;//;Esc;false, a line the next load drops
// as a comment. Every loaded binding must survive saving and loading again.
TEST_F(BindingsTest, FieldsHoldingCommentMarkersSurviveSaveAndLoad)
{
    // Each line only spells a comment marker once its quotes are removed, because quoted and bare
    // pieces of one field run together: "/"/ reads as //. A save must not write any marker out
    // literally, and loading the saved text again must restore the same text, key name and code.
    const char* lines[] = {
        "a;\"/\"/;Esc;false",       // "//"
        "b;\"/\"*;Esc;false",       // "/*"
        "c;*\"/\";Esc;false",       // "*/"
        "\"/\"/\"/\";\"x;/\"/\"*\";Esc;false", // "///" and "x;//*"
        "e;\" \";\"\"\"/\"/;false",  // a lone blank, and a quote before "//"
    };
    for (const char* line : lines) {
        SCOPED_TRACE(line);
        Load(std::string(line) + "\r\n");
        // One action each: a line the loader took for a comment would leave none.
        ASSERT_EQ(input.GetActionNames().size(), 1u);
        const std::string name = input.GetActionNames()[0];
        const SPActionBinding first = input.GetActions().at(name);
        const std::string saved = Saved();
        for (const char* marker : {"//", "/*", "*/"})
            EXPECT_EQ(saved.find(marker), std::string::npos) << saved;
        Load(saved);
        ASSERT_EQ(input.GetActionNames(), std::vector<std::string>{name}) << saved;
        const SPActionBinding& again = input.GetActions().at(name);
        EXPECT_EQ(again.text, first.text) << saved;
        EXPECT_EQ(again.keyName, first.keyName) << saved;
        EXPECT_EQ(again.code, first.code) << saved;
    }
}

// fire and alt both name Space, and jump appears twice with different keys.
TEST_F(BindingsTest, LaterLinesWinKeysAndRepeatedNames)
{
    Load("fire;Fire;Space;false\r\n"
         "alt;Alt fire;Space;false\r\n"
         "jump;Jump;A;false\r\n"
         "jump;Jump again;B;false\r\n");
    // The later line takes the key record for Space, while fire's own binding still names Space.
    EXPECT_EQ(input.GetKeyRecord(0x39).text, "alt");
    EXPECT_EQ(input.GetActions().at("fire").keyName, "Space");
    EXPECT_EQ(input.GetKeyRecord(0x1E).text, "jump") << "the earlier line's key stays bound";
    // The list of names keeps both jump lines, but the map holds one entry per name, the later
    // one. Saving walks the list and writes that entry for each listed name, so both jump lines
    // come out as "Jump again;B".
    EXPECT_EQ(input.GetActionNames(), (std::vector<std::string>{"fire", "alt", "jump", "jump"}));
    EXPECT_EQ(Saved(), "fire;Fire;Space;false\r\n"
                       "alt;Alt fire;Space;false\r\n"
                       "jump;Jump again;B;false\r\n"
                       "jump;Jump again;B;false\r\n");
}

TEST_F(BindingsTest, NumberedKeysKeepTheLowByte)
{
    // A numbered key keeps only its low byte: 300 is 256 + 44, so it gives 44. -1 gives 255, and x
    // cannot be read as a number, so it gives 0. Saving writes the reduced number.
    Load("a;A;300;true\r\nb;B;-1;true\r\nc;C;x;true\r\n");
    EXPECT_EQ(input.GetActions().at("a").code, 44);
    EXPECT_EQ(input.GetActions().at("b").code, 255);
    EXPECT_EQ(input.GetActions().at("c").code, 0);
    EXPECT_EQ(Saved(), "a;A;44;true\r\nb;B;255;true\r\nc;C;0;true\r\n");
}

TEST_F(BindingsTest, AnUnreadableFileChangesNothing)
{
    Load("jump;Jump;LCtrl;false\r\n");
    // A failed load returns a negative value and leaves the earlier bindings and key records as
    // they were.
    EXPECT_LT(input.LoadActions("Missing.cfg"), 0);
    EXPECT_EQ(input.GetActionNames(), std::vector<std::string>{"jump"});
    EXPECT_EQ(input.GetKeyRecord(0x1D).text, "jump");

    CNInput fresh(std::make_unique<Platform::FakeInputDevice>());
    EXPECT_LT(fresh.LoadActions("Missing.cfg"), 0);
    // A load that fails before any load has succeeded leaves the loaded flag false.
    EXPECT_FALSE(fresh.AreBindingsLoaded()) << "shutdown must not write over the player's file";
}

// SetAction finds the action by its shown text, not its name, and the key by its name. Whoever
// held that key loses it to undefined key 0, even when no action has that text, as in "Nobody". An
// unknown key name changes nothing. A numbered action given a named key takes that key's code and
// keeps its flag. Key records only change on the next load.
TEST_F(BindingsTest, SetActionMovesAKeyInTheMapOnly)
{
    const struct {
        const char* text;
        const char* key;
        std::map<std::string, std::pair<std::string, int>> expected;
    } cases[] = {
        {"Jump", "Space", {{"jump", {"Space", 0x39}}, {"fire", {"undefined key", 0}}, {"slot", {"5", 5}}}},
        {"Jump", "NoSuchKey", {{"jump", {"LCtrl", 0x1D}}, {"fire", {"Space", 0x39}}, {"slot", {"5", 5}}}},
        {"Fire", "LCtrl", {{"jump", {"undefined key", 0}}, {"fire", {"LCtrl", 0x1D}}, {"slot", {"5", 5}}}},
        {"Weapon", "Tab", {{"jump", {"LCtrl", 0x1D}}, {"fire", {"Space", 0x39}}, {"slot", {"Tab", 0x0F}}}},
        {"Nobody", "Space", {{"jump", {"LCtrl", 0x1D}}, {"fire", {"undefined key", 0}}, {"slot", {"5", 5}}}},
    };
    for (const auto& c : cases) {
        Load("jump;Jump;LCtrl;false\r\nfire;Fire;Space;false\r\nslot;Weapon;5;true\r\n");
        input.SetAction(c.text, c.key);
        for (const auto& [action, key] : c.expected) {
            EXPECT_EQ(input.GetActions().at(action).keyName, key.first) << c.text << " " << c.key << " " << action;
            EXPECT_EQ(input.GetActions().at(action).code, key.second) << c.text << " " << c.key << " " << action;
        }
        EXPECT_TRUE(input.GetActions().at("slot").numbered) << "the flags stay";
        EXPECT_EQ(input.GetKeyRecord(0x1D).text, "jump") << "key records wait for the next read";
        EXPECT_EQ(input.GetKeyRecord(0x39).text, "fire");
    }
}

TEST(KeyNames, EveryEntryOfTheTable)
{
    const std::map<int, std::string> named = {
        {0x01, "Esc"}, {0x02, "1"}, {0x03, "2"}, {0x04, "3"}, {0x05, "4"}, {0x06, "5"}, {0x07, "6"}, {0x08, "7"},
        {0x09, "8"}, {0x0A, "9"}, {0x0B, "0"}, {0x0C, "-"}, {0x0D, "="}, {0x0E, "Backspace"}, {0x0F, "Tab"},
        {0x10, "Q"}, {0x11, "W"}, {0x12, "E"}, {0x13, "R"}, {0x14, "T"}, {0x15, "Y"}, {0x16, "U"}, {0x17, "I"},
        {0x18, "O"}, {0x19, "P"}, {0x1A, "["}, {0x1B, "]"}, {0x1C, "Enter"}, {0x1D, "LCtrl"}, {0x1E, "A"},
        {0x1F, "S"}, {0x20, "D"}, {0x21, "F"}, {0x22, "G"}, {0x23, "H"}, {0x24, "J"}, {0x25, "K"}, {0x26, "L"},
        {0x27, ";"}, {0x28, "'"}, {0x29, "`"}, {0x2A, "LShift"}, {0x2B, "\\"}, {0x2C, "Z"}, {0x2D, "X"},
        {0x2E, "C"}, {0x2F, "V"}, {0x30, "B"}, {0x31, "N"}, {0x32, "M"}, {0x33, ","}, {0x34, "."}, {0x35, "/"},
        {0x36, "RShift"}, {0x37, "*"}, {0x38, "LAlt"}, {0x39, "Space"}, {0x3A, "CapsLock"}, {0x3B, "F1"},
        {0x3C, "F2"}, {0x3D, "F3"}, {0x3E, "F4"}, {0x3F, "F5"}, {0x40, "F6"}, {0x41, "F7"}, {0x42, "F8"},
        {0x43, "F9"}, {0x44, "F10"}, {0x45, "NumLock"}, {0x46, "ScrollLock"}, {0x47, "NumPad 7"},
        {0x48, "NumPad 8"}, {0x49, "NumPad 9"}, {0x4A, "NumPad -"}, {0x4B, "NumPad 4"}, {0x4C, "NumPad 5"},
        {0x4D, "NumPad 6"}, {0x4E, "NumPad +"}, {0x4F, "NumPad 1"}, {0x50, "NumPad 2"}, {0x51, "NumPad 3"},
        {0x52, "NumPad 0"}, {0x53, "NumPad ."}, {0x57, "F11"}, {0x58, "F12"}, {0x64, "F13"}, {0x65, "F14"},
        {0x66, "F15"}, {0x70, "Kana"}, {0x79, "Convert"}, {0x7B, "NoConvert"}, {0x7D, "Yen"},
        {0x8D, "Numpad ="}, {0x90, "CircumFlex"}, {0x91, "@"}, {0x92, ":"}, {0x93, "_"}, {0x94, "Kanji"},
        {0x95, "Stop"}, {0x96, "Ax"}, {0x97, "Unlabeled"}, {0x9C, "NumPad Enter"}, {0x9D, "RCtrl"},
        {0xB3, "Numpad ,"}, {0xB5, "Numpad /"}, {0xB7, "SysRq"}, {0xB8, "RAlt"}, {0xC5, "Pause"},
        {0xC7, "Home"}, {0xC8, "Up"}, {0xC9, "PgUp"}, {0xCB, "Left"}, {0xCD, "Right"}, {0xCF, "End"},
        {0xD0, "Down"}, {0xD1, "PgDn"}, {0xD2, "Ins"}, {0xD3, "Del"},
    };
    // Every code from 0 to 255 is checked: codes absent from the table must read "undefined key".
    for (int code = 0; code < 256; ++code) {
        const auto found = named.find(code);
        EXPECT_EQ(CNInput::GetKeyName(code), found != named.end() ? found->second : "undefined key") << code;
    }
}

TEST(KeyNames, LookupIsExactAndFindsTheFirstEntry)
{
    // The lookup is exact and case-sensitive: "NumPad =" and "esc" miss and give -1, as does the
    // empty name. "undefined key" gives 0.
    const struct {
        const char* name;
        int code;
    } cases[] = {
        {"Numpad =", 0x8D}, {"NumPad =", -1}, {"esc", -1}, {"Esc", 0x01}, {"undefined key", 0},
        {"NumPad Enter", 0x9C}, {"", -1}, {"Del", 0xD3},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CNInput::FindKeyCode(c.name), c.code) << c.name;
}

} // namespace
