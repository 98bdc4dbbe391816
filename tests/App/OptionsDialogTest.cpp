/*
 * Checks the options dialog against the configuration globals. FillOptionsDialog copies Config
 * values into the dialog state, picking list entries by value. OptionsDlgProc stages check changes
 * and writes everything back only on OK. The fixture's CPConfigManager resets every variable to
 * its default, and the expectations rely on those defaults: 640 wide, distance 200, bloom 1,
 * bitrate 8. A last test checks that every display mode offered has an interface layout file for
 * each screen in the sample data.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>

#include "App/OptionsDialog.h"
#include "Core/PConfigManager.h"

namespace {

// The configuration store sets every variable to its default.
class OptionsDialogTest : public ::testing::Test {
protected:
    CPConfigManager config;
    Platform::OptionsDialogState dialog;
};

} // namespace

TEST_F(OptionsDialogTest, FillSelectsEntriesByValueOrTheFirst)
{
    struct Case {
        int width, height, bpp, frequency, bitrate;
        int mode, frequencyItem, bitrateItem;
    };
    // Each row sets the variables and the selected indexes it expects. 800x600x32 is item 4 of the
    // six modes, 44100 is item 2 and 16 bits is item 1. A value not listed, such as 1280 wide or
    // 48000, selects item 0.
    const Case cases[] = {
        {640, 480, 16, 22050, 8, 0, 1, 0},
        {800, 600, 32, 44100, 16, 4, 2, 1},
        {1024, 768, 32, 11025, 16, 5, 0, 1},
        {1280, 1024, 32, 48000, 24, 0, 0, 0}, // nothing matches: the first entries
        {800, 600, 24, 22050, 8, 0, 1, 0},    // all three of the mode must match
    };
    for (const Case& c : cases) {
        Config::screenWidth = c.width;
        Config::screenHeight = c.height;
        Config::screenBPP = c.bpp;
        Config::frequency = c.frequency;
        Config::bitrate = c.bitrate;
        FillOptionsDialog(dialog);
        EXPECT_EQ(dialog.mode.selected, c.mode) << c.width << "x" << c.height << "x" << c.bpp;
        EXPECT_EQ(dialog.frequency.selected, c.frequencyItem) << c.frequency;
        EXPECT_EQ(dialog.bitrate.selected, c.bitrateItem) << c.bitrate;
    }
    // The lists are fixed, with the sixteen-bit modes before the thirty-two-bit ones; filling
    // never adds a current value that is missing from a list.
    EXPECT_EQ(dialog.mode.items, (std::vector<std::string>{"640x480x16", "800x600x16", "1024x768x16", "640x480x32",
                                                           "800x600x32", "1024x768x32"}));
    EXPECT_EQ(dialog.frequency.items, (std::vector<std::string>{"11025", "22050", "44100"}));
    EXPECT_EQ(dialog.bitrate.items, (std::vector<std::string>{"8", "16"}));
}

TEST_F(OptionsDialogTest, OkWritesTheSelectionsBarsAndStagedChecks)
{
    // 1280 wide matches no mode, so the mode combo falls back to item 0 and OK later writes
    // 640x480x16.
    Config::screenWidth = 1280;
    Config::psystems = 40;
    Config::distance = 200;
    Config::blur = 0;
    FillOptionsDialog(dialog);
    EXPECT_EQ(dialog.particles.position, 25) << "a value past the bar sits at its end";
    EXPECT_EQ(dialog.distance.position, 200);
    EXPECT_FALSE(dialog.checks[Platform::kBlurCheck]);
    EXPECT_TRUE(dialog.checks[Platform::kShadowsCheck]);

    dialog.checks[Platform::kBlurCheck] = true;
    // A check click returns 0 and changes only the staged checks, not the variable.
    EXPECT_EQ(OptionsDlgProc(dialog, Platform::kBlurCheck), 0);
    dialog.checks[Platform::kShadowsCheck] = false;
    EXPECT_EQ(OptionsDlgProc(dialog, Platform::kShadowsCheck), 0);
    dialog.frequency.selected = 2;
    EXPECT_EQ(Config::blur, 0) << "nothing changes before OK";

    // OK returns its own id and writes every control. The particle bar gives 25 and frequency item
    // 2 gives 44100. The staged blur and shadows checks give 1 and 0, while bloom, never touched,
    // stays 1.
    EXPECT_EQ(OptionsDlgProc(dialog, Platform::kOptionsOk), Platform::kOptionsOk);
    EXPECT_EQ(Config::screenWidth, 640);
    EXPECT_EQ(Config::screenHeight, 480);
    EXPECT_EQ(Config::screenBPP, 16);
    EXPECT_EQ(Config::psystems, 25);
    EXPECT_EQ(Config::distance, 200);
    EXPECT_EQ(Config::frequency, 44100);
    EXPECT_EQ(Config::blur, 1);
    EXPECT_EQ(Config::shadows, 0);
    EXPECT_EQ(Config::bloom, 1);
}

TEST_F(OptionsDialogTest, CancelAndCloseChangeNothing)
{
    // Cancel and the window's close are tried in turn, each after a staged bloom change, a new
    // mode and a moved distance bar.
    for (int ending : {int(Platform::kOptionsCancel), Platform::kOptionsClosed}) {
        FillOptionsDialog(dialog);
        dialog.checks[Platform::kBloomCheck] = false;
        OptionsDlgProc(dialog, Platform::kBloomCheck);
        dialog.mode.selected = 5;
        dialog.distance.position = 600;
        // Cancel returns 2 and closing returns 1002; neither one writes any variable.
        EXPECT_EQ(OptionsDlgProc(dialog, ending), ending == Platform::kOptionsCancel ? 2 : 1002);
        EXPECT_EQ(Config::bloom, 1);
        EXPECT_EQ(Config::screenWidth, 640);
        EXPECT_EQ(Config::distance, 200);
        FillOptionsDialog(dialog);
        EXPECT_TRUE(dialog.checks[Platform::kBloomCheck]) << "reopened, the dialog shows the variable again";
    }
}

TEST_F(OptionsDialogTest, ComboWithoutSelectionKeepsItsVariables)
{
    Config::screenWidth = 1024;
    Config::screenHeight = 768;
    Config::screenBPP = 32;
    FillOptionsDialog(dialog);
    // -1 is a combo with nothing selected. OK then leaves that combo's variables as they were,
    // here 1024x768x32 and the default bitrate 8.
    dialog.mode.selected = -1;
    dialog.bitrate.selected = -1;
    OptionsDlgProc(dialog, Platform::kOptionsOk);
    EXPECT_EQ(Config::screenWidth, 1024);
    EXPECT_EQ(Config::screenBPP, 32);
    EXPECT_EQ(Config::bitrate, 8);
}

// Every display mode the dialog offers shows every screen: the sample data holds a layout of each
// screen (Data/Interface/<screen><width>.int) for the width of each mode offered. The lens flare's
// file (lensflare2.int) names no width: one file serves every mode.
TEST(OptionsDialogModes, EveryModeOfferedHasALayoutOfEveryScreen)
{
    const std::filesystem::path folder = DM_SOURCE_DIR "/data/Data/Interface";
    std::set<std::string> screens;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string stem = entry.path().stem().string();
        // The stem's trailing digits are its width. For hud800 the last non-digit is at index 2,
        // so named is 3, the screen is hud and the width is 800. lensflare2 gives width 2, which
        // no mode has, so it is not collected as a screen.
        const size_t named = stem.find_last_not_of("0123456789") + 1;
        const std::string width = stem.substr(named);
        const bool layout = std::any_of(std::begin(kDisplayModes), std::end(kDisplayModes),
                                        [&](const SPDisplayMode& mode) { return std::to_string(mode.width) == width; });
        // Only .int files whose width belongs to an offered mode count, and any screen seen at one
        // width must then exist at every width.
        if (entry.path().extension() == ".int" && layout)
            screens.insert(stem.substr(0, named));
    }
    EXPECT_TRUE(screens.count("title") && screens.count("hud")) << "the menus and the race display";
    for (const SPDisplayMode& mode : kDisplayModes)
        for (const std::string& screen : screens)
            EXPECT_TRUE(std::filesystem::exists(folder / (screen + std::to_string(mode.width) + ".int")))
                << screen << " has no layout for " << mode.width << "x" << mode.height;
}
