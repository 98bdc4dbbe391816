/*
 * Exercises the script functions for settings, input actions and key bindings by running code
 * through the fixture's Eval and Eval1, then checking the live Config globals, the frame time and
 * a CNInput that has a fake device. m_saved copies those globals when the fixture is constructed,
 * before the test body runs. TearDown writes them back, so one test's changes do not carry into
 * the next. LoadBindings writes binding text into the fixture's folder and loads it, so a test
 * starts from a known file.
 */
#include "Core/FrameGlobals.h"
#include "Core/PConfigManager.h"
#include "Core/PTaskManager.h"
#include "GameApiFixture.h"
#include "Input/NInput.h"

namespace {

class SettingsFunctionsTest : public ::testing::Test, public GameApiFixture {
protected:
    void TearDown() override
    {
        Config::soundVolume = m_saved.soundVolume;
        Config::musicVolume = m_saved.musicVolume;
        Config::mouse = m_saved.mouse;
        Config::plane = m_saved.plane;
        Config::screenWidth = m_saved.screenWidth;
        Config::cam_speed = m_saved.camSpeed;
        g_DeltaTime = m_saved.deltaTime;
    }

    // Writes the text as Actions.cfg and expects LoadActions to report a non-negative result, so a
    // file that fails to parse shows up as a test failure here.
    CNInput& LoadBindings(const std::string& text)
    {
        folder.Write("Actions.cfg", text);
        EXPECT_GE(input.LoadActions("Actions.cfg"), 0);
        return input;
    }

    CNInput input{std::make_unique<Platform::FakeInputDevice>()};

private:
    // The default member initializers read the globals when the fixture object is built, so the
    // copies hold the values from before any test touched them.
    struct {
        float soundVolume = Config::soundVolume;
        float musicVolume = Config::musicVolume;
        float mouse = Config::mouse;
        float plane = Config::plane;
        int32_t screenWidth = Config::screenWidth;
        int32_t camSpeed = Config::cam_speed;
        float deltaTime = g_DeltaTime;
    } m_saved;
};

// Three CRLF lines in file order. The tests read the second field back as an action's text and the
// third as its key name.
const char* const kBindings = "up;Forward;Up;false\r\n"
                              "fire;Fire;Space;false\r\n"
                              "slot5;Weapon 5;5;true\r\n";

} // namespace

TEST_F(SettingsFunctionsTest, SettingsReadAndWriteTheirConfigValues)
{
    // The difficulty cases show 0.7 reading back as false while both 2 and -1 read back as true.
    struct Case {
        const char* code;
        const char* expected;
    } const cases[] = {
        {"SetSoundVolume(0.25) return GetSoundVolume()", "0.25"},
        {"SetMusicVolume('0.75') return GetMusicVolume()", "0.75"},
        {"SetMouse(3) return GetMouse()", "3"},
        {"SetDifficulty(0.7) return GetDifficulty()", "false"},
        {"SetDifficulty(2) return GetDifficulty()", "true"},
        {"SetDifficulty(-1) return GetDifficulty()", "true"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Eval1(c.code), c.expected) << c.code;
    // After the cases, cam_speed is expected to hold -1, and TearDown puts the old value back.
    EXPECT_EQ(Config::cam_speed, -1);

    Config::plane = 1.5f;
    Config::screenWidth = 800;
    Config::screenHeight = 600;
    EXPECT_EQ(Eval1("return GetBrightness()"), "1.5");
    // Only the width comes back, as a single value, even though a height is set too.
    EXPECT_EQ(Eval("return GetCurrentResolution()"), std::vector<std::string>{"800"});
}

TEST_F(SettingsFunctionsTest, SetActionsAlsoStopsTheCurrentFrame)
{
    CPTaskManager kernel; // the frame time's one writer, whom SetActions asks
    g_DeltaTime = 0.04f;
    // Starting from a frame time of 0.04, disabling actions must also leave g_DeltaTime at zero.
    Eval("SetActions(false)");
    EXPECT_FALSE(input.AreActionsEnabled());
    EXPECT_EQ(g_DeltaTime, 0.0f);
    // In Lua only nil and false are false, so 0 enables the actions again.
    Eval("SetActions(0)");
    EXPECT_TRUE(input.AreActionsEnabled());
    Eval("SetAssignKey()");
    EXPECT_TRUE(input.IsWaitingForKey());
}

TEST_F(SettingsFunctionsTest, ActionNamesListKeysAndTextsInFileOrder)
{
    LoadBindings(kBindings);
    // This adds a name with no action behind it. The count still says 3, while each table gains an
    // empty entry for it.
    input.GetActionNames().push_back("unbound");
    EXPECT_EQ(Eval("return GetActionNames()"),
              (std::vector<std::string>{"3", "{'Up','Space','5',''}", "{'Forward','Fire','Weapon 5',''}"}));
    EXPECT_EQ(input.GetActions().count("unbound"), 0u) << "the listing works on a copy";
}

TEST_F(SettingsFunctionsTest, SaveActionsWritesOneLinePerActionAndIsStable)
{
    LoadBindings(kBindings);
    // The expected file below still lists 5 for slot5, so the key that gets written is not taken
    // from this keyName.
    input.GetActions()["slot5"].keyName = "whatever";
    input.GetActionNames().push_back("unbound");
    Eval("SetAction('Forward', 'W', true) SaveActions()");
    const std::string expected = "up;Forward;W;false\r\n"
                                 "fire;Fire;Space;false\r\n"
                                 "slot5;Weapon 5;5;true\r\n"
                                 "unbound;;;false\r\n";
    EXPECT_EQ(folder.Read("Actions.cfg"), expected);
    // Saving adds the unbound name to the action map, and a second save must produce the same
    // bytes.
    EXPECT_EQ(input.GetActions().count("unbound"), 1u);
    Eval("SaveActions()");
    EXPECT_EQ(folder.Read("Actions.cfg"), expected);
}

TEST_F(SettingsFunctionsTest, UpdateActionsWritesThenReloads)
{
    LoadBindings(kBindings);
    folder.Write("Other.cfg", "left;Left;Left;false\r\n");
    Eval("SetAction('Fire', 'LCtrl') UpdateActions()");
    EXPECT_EQ(input.GetActions()["fire"].keyName, "LCtrl");
    // The reload rebuilt the key records, so the new key now leads to "fire".
    EXPECT_EQ(input.GetKeyRecord(0x1D).text, "fire");

    Eval("LoadActions('Other.cfg')");
    // Loading another file replaces the whole list rather than merging into it.
    EXPECT_EQ(input.GetActionNames(), std::vector<std::string>{"left"});
}

TEST_F(SettingsFunctionsTest, BindingsNeverReadAreNotWrittenOver)
{
    // This text never loads, so saving and updating must leave the file exactly as it was.
    folder.Write("Actions.cfg", "kept as it is");
    Eval("SaveActions() UpdateActions()");
    EXPECT_EQ(folder.Read("Actions.cfg"), "kept as it is");
}
