/*
 * Pins the string helpers' exact character sets, using table-driven cases that each name their
 * input when they fail. Trim and fold decide what counts as white space, the number checks decide
 * which characters they accept, the case changes touch only ASCII letters, and the folder-name
 * check decides which names stay inside a folder.
 */
#include <gtest/gtest.h>

#include <string>

#include "Core/StringUtil.h"

TEST(StringUtil, TrimStripsOnlyTheOuterWhiteSpace)
{
    struct Case {
        std::string in;
        std::string out;
    };
    // Both fully blank and empty input end up as an empty string.
    const Case cases[] = {
        {" \t \t ", ""},
        {"", ""},
        {"\r\n\tkey = value \r\n", "key = value"},
        {"inner  spaces stay", "inner  spaces stay"},
        {"\vvertical tab\f", "\vvertical tab\f"},  // only tab, LF, CR and space are trimmed
    };
    for (const Case& c : cases) {
        std::string s = c.in;
        StrTrim(s);
        EXPECT_EQ(s, c.out) << "input \"" << c.in << "\"";
    }
}

TEST(StringUtil, FoldingBlanksKeepsTheWordsAReaderSees)
{
    struct Case {
        std::string in;
        std::string out;
    };
    // Blanks here include the 0xA0 byte, vertical tab and form feed as well as the usual white
    // space. Any run of blanks becomes one space, and blanks at either end are dropped.
    const Case cases[] = {
        {"", ""},
        {" \t\xa0\r\n\v\f", ""},
        {"  BRAVO  ONE ", "BRAVO ONE"},
        {"BOB\xa0", "BOB"},
        {"\tANN\t\xa0 LEE\n", "ANN LEE"},
        {"A\xa0\xa0" "B", "A B"},
        // Not blanks: a soft hyphen, a zero byte, another control character.
        {"A\xad" "B", "A\xad" "B"},
        {std::string("A\0B", 3), std::string("A\0B", 3)},
        {"A\x1f" "B", "A\x1f" "B"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StrFoldBlanks(c.in), c.out) << "input \"" << c.in << "\"";
}

TEST(StringUtil, NumberAndIntegerAcceptOnlyTheirCharacters)
{
    struct Case {
        const char* text;
        bool number;
        bool integer;
    };
    // The checks look only at which characters appear, not their order, so the empty string and
    // "1.2.-" both pass; a sign other than '-', an exponent, or a space fails.
    const Case cases[] = {
        {"-3.5", true, false}, {"", true, true},     {"42", true, true},    {"-7", true, true},
        {"3e5", false, false}, {"1.2.-", true, false}, {" 1", false, false}, {"+1", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StrIsNumber(c.text), c.number) << c.text;
        EXPECT_EQ(StrIsInteger(c.text), c.integer) << c.text;
    }
}

TEST(StringUtil, CaseChangesTouchOnlyAsciiLetters)
{
    // The two bytes of 0x80 or above must come through both case changes unchanged.
    std::string s = "Data\\Meshes\\Jeep_01.RDF \xC4\xE4";
    StrToLower(s);
    EXPECT_EQ(s, "data\\meshes\\jeep_01.rdf \xC4\xE4");
    StrToUpper(s);
    EXPECT_EQ(s, "DATA\\MESHES\\JEEP_01.RDF \xC4\xE4");
}

TEST(StringUtil, NameInsideFolderRefusesEveryWayOut)
{
    const struct {
        std::string name;
        bool inside;
    } cases[] = {
        {"menu", true},       {"sub\\menu", true}, {"a..b", true},         {"...", true},
        {"", false},          {"..", false},       {"..\\config", false},  {"sub/../../x", false},
        {"\\menu", false},    {"/menu", false},    {"c:menu", false},      {std::string("a\0b", 3), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StrIsNameInsideFolder(c.name), c.inside) << c.name;
}
