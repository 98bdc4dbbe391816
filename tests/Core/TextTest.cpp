/*
 * Tests the text reader and the tokenizer from tables of cases. Each case's input goes through a
 * helper that drains the reader or tokenizer to the end, and the collected output is compared with
 * the expected list. The reader's cases pin its rules for comments, sections, blank lines and NUL
 * bytes; the tokenizer's cases pin separators, trimming and quoting. Each helper also checks that
 * the final call returning false leaves its out-parameter empty.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "Core/PTextReader.h"
#include "Core/PTokenizer.h"

namespace {
using Lines = std::vector<std::pair<std::string, int>>;  // line, IsDataLine

Lines ReadAll(const std::string& data)
{
    CPTextReader reader(data.data(), static_cast<int>(data.size()));
    Lines lines;
    // Seeded with a non-empty value so that the check below proves the ReadLine that returns false
    // clears the line.
    std::string line = "stale";
    while (reader.ReadLine(line))
        lines.emplace_back(line, reader.IsDataLine());
    EXPECT_EQ(line, "");
    return lines;
}

struct ReaderCase {
    const char* name;
    std::string data;
    Lines expected;
};
} // namespace

TEST(TextReader, CommentSectionAndWhiteSpaceRules)
{
    // Section lines read with IsDataLine 0 and lose only their outer brackets: "[a]b]" gives
    // "a]b", while "[x", having no closing bracket, stays a data line.
    const ReaderCase cases[] = {
        {"slashes drop the whole line", "key = 5 // note\nnext\n", {{"next", 1}}},
        {"slashes inside quotes too", "url = \"http://x\"\nb\n", {{"b", 1}}},
        {"slash line cannot open a block", "x // /*\ny\n", {{"y", 1}}},
        {"one-line block comment", "/* c */\nx\n", {{"x", 1}}},
        {"block drops its first and last lines whole", "a /* start\nmid\nend */ b\nafter\n", {{"after", 1}}},
        {"unterminated block swallows the rest", "a\n/*\nb\nc", {{"a", 1}}},
        {"sections", "  [Main]  \n[a]b]\n[x\n", {{"Main", 0}, {"a]b", 0}, {"[x", 1}}},
        {"empty section stops reading", "first\n[]\nmore\n", {{"first", 1}}},
        {"last line without a line feed", "a\nb", {{"a", 1}, {"b", 1}}},
        {"NUL breaks lines", std::string("a\0b\n\0\0c", 8), {{"a", 1}, {"b", 1}, {"c", 1}}},
        {"blank and CR-only lines skipped", " \t \n\r\n\r\n  z \r\n\n", {{"z", 1}}},
        {"only comments", "// a\n/* b */\n", {}},
        {"empty buffer", "", {}},
    };
    for (const ReaderCase& c : cases)
        EXPECT_EQ(ReadAll(c.data), c.expected) << c.name;
}

TEST(TextReader, CountsLineFeedsButNotNulBytes)
{
    // Seven bytes holding two line feeds: the NUL bytes split lines but add nothing to the count,
    // so it stays 2.
    const std::string data("a\0b\nc\n\0", 7);
    CPTextReader reader(data.data(), static_cast<int>(data.size()));
    std::string line;
    while (reader.ReadLine(line)) {
    }
    EXPECT_EQ(reader.GetLineCount(), 2);
}

TEST(TextReader, NullOrNegativeBufferGivesNoLines)
{
    std::string line;
    // A null buffer with a positive size and a buffer with a negative size both give no line at
    // all.
    EXPECT_FALSE(CPTextReader(nullptr, 10).ReadLine(line));
    EXPECT_FALSE(CPTextReader("abc", -1).ReadLine(line));
}

namespace {
struct TokenCase {
    std::string text;
    std::string separator;
    bool quoting;
    std::vector<std::string> expected;
};

std::vector<std::string> Tokens(const TokenCase& c)
{
    CPTokenizer tokenizer(c.text, c.separator, c.quoting);
    std::vector<std::string> tokens;
    std::string token;
    while (tokenizer.GetNextToken(token))
        tokens.push_back(token);
    EXPECT_EQ(token, "");
    // A drained tokenizer must keep returning false rather than restart.
    EXPECT_FALSE(tokenizer.GetNextToken(token)) << "keeps returning false";
    return tokens;
}
} // namespace

TEST(Tokenizer, SplitsAtSeparatorsWithQuoting)
{
    // Spaces outside quotes are trimmed but those inside are kept (" " stays " "), and a trailing
    // empty token is dropped (";a;" gives "" and "a"). With quoting on, quotes are removed and a
    // doubled quote becomes one; with quoting off, the text stays exactly as written.
    const TokenCase cases[] = {
        {"a;;b", ";", true, {"a", "", "b"}},
        {";a;", ";", true, {"", "a"}},
        {"  x  , y ,z\t", ",", true, {"x", "y", "z"}},
        {"ab\"c;d\"e", ";", true, {"abc;de"}},
        {"\"x \"\"y\"\"\",next", ",", true, {"x \"y\"", "next"}},
        {"\"x \"\"y\"\"\",next", ",", false, {"\"x \"\"y\"\"\"", "next"}},
        {"a,\" \",\" b \"", ",", true, {"a", " ", "b"}},
        {"\"a,b", ",", true, {"a,b"}},
        {"a b\tc", " ", true, {"a", "b\tc"}},
        {"", ",", true, {}},
        {"   ", ",", true, {}},
    };
    for (const TokenCase& c : cases)
        EXPECT_EQ(Tokens(c), c.expected) << c.text << " at '" << c.separator << "' quoting " << c.quoting;
}

TEST(Tokenizer, MultiCharacterSeparatorMatchesWhole)
{
    // The separator must match whole and in one run: in "aab" the partial match broken at the
    // second 'a' is not retried from that 'a', so no split happens.
    const TokenCase cases[] = {
        {"xaby", "ab", true, {"x", "y"}},
        {"aab", "ab", true, {"aab"}},
        {"1::2:3::", "::", true, {"1", "2:3"}},
        {"xa", "ab", true, {"xa"}},            // a text ending mid-match keeps those characters
        {"a\"q\"b", "ab", true, {"aqb"}},      // a quote breaks the match without losing the 'a'
        {"a, b", "", true, {"a, b"}},          // an empty separator never splits
    };
    for (const TokenCase& c : cases)
        EXPECT_EQ(Tokens(c), c.expected) << c.text << " at '" << c.separator << "'";
}
