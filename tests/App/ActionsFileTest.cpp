/*
 * Checks that WriteActions writes one CRLF-ended line per entry of the action name list, in list
 * order, as name, description, key name and the last flag.
 */
#include <gtest/gtest.h>

#include "App/PApplication.h"
#include "Fixtures/TempDir.h"
#include "Input/NInput.h"

TEST(ActionsFile, WritesOneLinePerListedActionInFileOrder)
{
    TempDataFolder folder;
    CNInput input;
    input.GetActions()["fire"] = {0x1D, "LCtrl", "Fire", true, false};
    input.GetActions()["slot"] = {5, "5", "Weapon 5", true, true};
    input.GetActions()["jump"] = {0x39, "Space", "", true, false};
    // A name on two lines of the file is listed, and written, twice.
    input.GetActionNames() = {"slot", "fire", "jump", "fire"};

    ASSERT_EQ(WriteActions(input, "Actions.cfg"), 0);
    // The numeric code and fourth field are not written; an empty description leaves an empty
    // column, as jump's does.
    EXPECT_EQ(folder.Read("Actions.cfg"), "slot;Weapon 5;5;true\r\n"
                                          "fire;Fire;LCtrl;false\r\n"
                                          "jump;;Space;false\r\n"
                                          "fire;Fire;LCtrl;false\r\n");
}
