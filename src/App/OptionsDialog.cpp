/*
 * Shows the launcher and an options dialog over the configuration variables. FillOptionsDialog
 * loads the combo boxes, track bars and check boxes from Config and copies the check values into a
 * file-wide staging array. ShowOptionsDialog then hands each command to OptionsDlgProc through the
 * dialog runner. That function updates the staging copy as boxes are clicked and writes everything
 * back to Config only on OK. FillOptionsDialog must run before the dialog opens, because it is
 * what resets the staging array.
 */
#include "App/OptionsDialog.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "Core/PConfigManager.h"

const SPDisplayMode kDisplayModes[6] = {
    {640, 480, 16}, {800, 600, 16}, {1024, 768, 16}, {640, 480, 32}, {800, 600, 32}, {1024, 768, 32},
};
const int kFrequencies[3] = {11025, 22050, 44100};
const int kBitrates[2] = {8, 16};

namespace {

// Returned when the dialog window is closed instead of answered; no variable changes.
constexpr int kEndedByClose = 1002;

struct SPCheckBinding {
    int id;
    int32_t* variable;
};

// Each check box and the variable it edits.
const SPCheckBinding kChecks[] = {
    {Platform::kShadowsCheck, &Config::shadows}, {Platform::kBloomCheck, &Config::bloom},     {Platform::kLensFlareCheck, &Config::lensflare},
    {Platform::kDustCheck, &Config::dust},       {Platform::kWheelCheck, &Config::wheel},     {Platform::kWeatherCheck, &Config::weather},
    {Platform::kBlurCheck, &Config::blur},       {Platform::kContrastCheck, &Config::contrast},
};

// The check boxes' values while the dialog is open; they reach the variables only on OK.
int g_staging[std::size(kChecks)] = {};

// Position of a check box id in kChecks, and so in g_staging; -1 for any other command.
int StagingIndex(int id)
{
    for (size_t i = 0; i < std::size(kChecks); ++i)
        if (kChecks[i].id == id)
            return static_cast<int>(i);
    return -1;
}

std::string Format(const char* format, int a, int b = 0, int c = 0)
{
    // Output longer than 47 characters is cut, and a format with fewer %d than arguments ignores
    // the rest.
    char text[48];
    std::snprintf(text, sizeof(text), format, a, b, c);
    return text;
}

template <class T, class Same>
void FillCombo(Platform::ComboControl& combo, const T* table, size_t count, Same same, std::string (*text)(const T&))
{
    // If no entry matches the current setting, the first one stays selected and OK would write
    // that entry: a 1280x1024x32 setting shows as 640x480x16.
    combo.items.clear();
    combo.selected = 0;
    for (size_t i = 0; i < count; ++i)
        combo.items.push_back(text(table[i]));
    for (size_t i = 0; i < count; ++i) {
        if (same(table[i])) {
            combo.selected = static_cast<int>(i);
            break;
        }
    }
}

// A track bar shows a position outside its range at the nearer end.
void FillBar(Platform::TrackBarControl& bar, int minimum, int maximum, int position, std::vector<int> ticks)
{
    bar.minimum = minimum;
    bar.maximum = maximum;
    // Example: a Config::psystems of 40 shows at 25, and OK writes 25 back.
    bar.position = std::clamp(position, minimum, maximum);
    bar.ticks = std::move(ticks);
}

// Guards the table lookups on OK: a selection of -1 or past the end leaves the variable as it was.
bool Selected(const Platform::ComboControl& combo, size_t count) { return combo.selected >= 0 && combo.selected < static_cast<int>(count); }

} // namespace

void FillOptionsDialog(Platform::OptionsDialogState& dialog)
{
    dialog.checks.clear();
    for (size_t i = 0; i < std::size(kChecks); ++i) {
        // The staging copy starts equal to the variable, so OK without any click keeps it.
        g_staging[i] = *kChecks[i].variable;
        dialog.checks[kChecks[i].id] = *kChecks[i].variable != 0;
    }
    FillCombo<SPDisplayMode>(
        dialog.mode, kDisplayModes, std::size(kDisplayModes),
        [](const SPDisplayMode& m) {
            return m.width == Config::screenWidth && m.height == Config::screenHeight && m.bitsPerPixel == Config::screenBPP;
        },
        [](const SPDisplayMode& m) { return Format("%dx%dx%d", m.width, m.height, m.bitsPerPixel); });
    FillCombo<int>(
        dialog.frequency, kFrequencies, std::size(kFrequencies), [](const int& f) { return f == Config::frequency; },
        [](const int& f) { return Format("%d", f); });
    FillCombo<int>(
        dialog.bitrate, kBitrates, std::size(kBitrates), [](const int& b) { return b == Config::bitrate; },
        [](const int& b) { return Format("%d", b); });
    // The particle bar ticks at every value from 1 to 24 between its ends 0 and 25; the distance
    // bar ticks every 50 between 100 and 600.
    std::vector<int> everyStep;
    for (int i = 1; i < 25; ++i)
        everyStep.push_back(i);
    FillBar(dialog.particles, 0, 25, Config::psystems, everyStep);
    FillBar(dialog.distance, 100, 600, Config::distance, {150, 200, 250, 300, 350, 400, 450, 500, 550});
}

int OptionsDlgProc(Platform::OptionsDialogState& dialog, int command)
{
    switch (command) {
    case Platform::kOptionsOk:
        if (Selected(dialog.mode, std::size(kDisplayModes))) {
            const SPDisplayMode& mode = kDisplayModes[dialog.mode.selected];
            Config::screenWidth = mode.width;
            Config::screenHeight = mode.height;
            Config::screenBPP = mode.bitsPerPixel;
        }
        if (Selected(dialog.frequency, std::size(kFrequencies)))
            Config::frequency = kFrequencies[dialog.frequency.selected];
        if (Selected(dialog.bitrate, std::size(kBitrates)))
            Config::bitrate = kBitrates[dialog.bitrate.selected];
        for (size_t i = 0; i < std::size(kChecks); ++i)
            *kChecks[i].variable = g_staging[i];
        // Track bar positions are written as the dialog holds them, with no range check here.
        Config::psystems = dialog.particles.position;
        Config::distance = dialog.distance.position;
        return Platform::kOptionsOk;
    // Cancel and closing leave Config untouched; the staging values are simply dropped.
    case Platform::kOptionsCancel:
        return Platform::kOptionsCancel;
    case Platform::kOptionsClosed:
        return kEndedByClose;
    default:
        break;
    }
    // Any other command is either a check box click or unknown: only a check id updates its
    // staging slot from the box's state, and both cases return 0 to keep the dialog open.
    const int index = StagingIndex(command);
    if (index >= 0)
        g_staging[index] = dialog.checks[command] ? 1 : 0;
    return 0;
}

int ShowOptionsDialog()
{
    Platform::OptionsDialogState dialog;
    FillOptionsDialog(dialog);
    // The lambda holds dialog by reference, so dialog must outlive RunOptionsDialog, as this local
    // does.
    return Platform::RunOptionsDialog(dialog, [&dialog](int command) { return OptionsDlgProc(dialog, command); });
}

int ShowLauncherDialog()
{
    // Options goes back to the launcher whatever the dialog returned; only other answers end the
    // loop.
    for (;;) {
        const int answer = Platform::ShowLauncher();
        if (answer != Platform::kLauncherOptions)
            return answer;
        ShowOptionsDialog();
    }
}
