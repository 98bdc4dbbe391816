/*
 * Checks the game tables as Lua sees them. No game name may hide an engine function or Update. The
 * first table repeats no name, and only two names are shared with the second. Every entry becomes
 * a global function. Sample calls show how arguments convert. Names gathers one table's names,
 * walking it up to the entry with a null name.
 */
#include <set>

#include "GameApiFixture.h"

namespace {

class GameFunctionsTest : public ::testing::Test, public GameApiFixture {};

std::set<std::string> Names(const SPScriptFunction* table)
{
    std::set<std::string> names;
    for (; table->name; ++table)
        names.insert(table->name);
    return names;
}

} // namespace

TEST_F(GameFunctionsTest, NoGameFunctionHidesAnEngineFunctionOrUpdate)
{
    // Update is added by hand because it is not an entry of the engine table.
    std::set<std::string> engine = Names(g_EngineFunctions);
    engine.insert("Update");
    for (const SPScriptFunction* table : {g_GameFunctions, g_GameFunctions2})
        for (const std::string& name : Names(table))
            EXPECT_EQ(engine.count(name), 0u) << name;
}

// The first table is joined from the topic files' tables, whose order is not kept: a name given
// twice there would depend on it. Only the second table may shadow, and only these two names.
TEST_F(GameFunctionsTest, OnlyTheSecondTableShadowsAndOnlyWindowPositionAndCursor)
{
    // A multiset keeps repeats, so a name given twice counts 2 and the check below names it.
    std::multiset<std::string> first;
    for (const SPScriptFunction* entry = g_GameFunctions; entry->name; ++entry)
        first.insert(entry->name);
    for (const std::string& name : first)
        EXPECT_EQ(first.count(name), 1u) << name;
    std::set<std::string> shadowed;
    for (const std::string& name : Names(g_GameFunctions2)) {
        if (first.count(name))
            shadowed.insert(name);
    }
    // The shared names are compared as a whole set, so a new shared name fails as surely as a lost
    // one.
    EXPECT_EQ(shadowed, (std::set<std::string>{"GetWindowPosition", "SetCursor"}));
}

TEST_F(GameFunctionsTest, EveryEntryBecomesAGlobalFunction)
{
    for (const SPScriptFunction* table : {g_GameFunctions, g_GameFunctions2})
        for (const std::string& name : Names(table))
            EXPECT_EQ(Eval1("return type(" + name + ")"), "'function'") << name;
}

TEST_F(GameFunctionsTest, EmptyBodiesIgnoreArgumentsAndReturnNothing)
{
    for (const char* name :
         {"SetBrightness", "DumpAIInfo", "DrawArrow", "PlayVideo", "PlayVideoNoSound", "PlayVideo1", "StopVideo",
          "StopVideo1"}) {
        // Each body gets a number, a string, a boolean, nil and a table, and must give back an
        // empty result.
        EXPECT_TRUE(Eval(std::string("return ") + name + "(1, 'x', true, nil, {})").empty()) << name;
    }
}

TEST_F(GameFunctionsTest, ArgumentsConvertAsLuaConvertsThem)
{
    // In these rows '12' reads as 12, while 'many', NaN and no argument read as 0. 7.9 and -7.9
    // cut toward zero, and 1e300 clamps to the int maximum. SetDifficult reads a truth value: 0
    // and '' are true, false and nil are false. A number given as the profile name comes back as
    // the string '42'.
    struct Case {
        const char* call;
        const char* expected;
    } const cases[] = {
        {"SetNumRacesPassed('12') return GetNumRacesPassed()", "12"},
        {"SetNumRacesPassed('many') return GetNumRacesPassed()", "0"},
        {"SetNumRacesPassed(7.9) return GetNumRacesPassed()", "7"},
        {"SetNumRacesPassed(-7.9) return GetNumRacesPassed()", "-7"},
        {"SetNumRacesPassed(1e300) return GetNumRacesPassed()", "2147483647"},
        {"SetNumRacesPassed(0/0) return GetNumRacesPassed()", "0"},
        {"SetNumRacesPassed() return GetNumRacesPassed()", "0"},
        {"SetDifficult(0) return GetDifficult()", "1"},
        {"SetDifficult('') return GetDifficult()", "1"},
        {"SetDifficult(false) return GetDifficult()", "0"},
        {"SetDifficult() return GetDifficult()", "0"},
        {"SetProfileName(42) return GetProfileName()", "'42'"},
        {"SetProfileName() return GetProfileName()", "''"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Eval1(c.call), c.expected) << c.call;
}

TEST_F(GameFunctionsTest, RequiredStringAcceptsNumbersAndRaisesOnNil)
{
    // A number is accepted where a string is required, since Lua turns it into one. nil and a
    // table raise the argument error instead.
    EXPECT_EQ(Eval1("return IsSpecialSoundPlaying(5)"), "false");
    EXPECT_EQ(Eval("return IsSpecialSoundPlaying(nil)"), std::vector<std::string>{"error"});
    EXPECT_NE(lastError.find("string expected, got nil"), std::string::npos) << lastError;
    EXPECT_EQ(Eval("PlaySpecialSound({})"), std::vector<std::string>{"error"});
    EXPECT_NE(lastError.find("string expected, got table"), std::string::npos) << lastError;
}
