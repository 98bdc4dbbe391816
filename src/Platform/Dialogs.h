#pragma once
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace Platform {

// Launcher answers: the ids of its three buttons. Closing the launcher answers Exit.
constexpr int kLauncherStart = 1000;
constexpr int kLauncherOptions = 1001;
constexpr int kLauncherExit = 1002;

// Shows the launcher modally and returns the chosen button's id. When the variable
// DM_LAUNCHER_ANSWER holds 1000 or 1002, that answer is returned without showing anything
// (tests must never wait on a dialog). A launcher that cannot be shown answers Exit.
int ShowLauncher();

// The options dialog's controls, by the ids its procedure knows them by.
enum OptionsControl {
    kOptionsOk = 1,
    kOptionsCancel = 2,
    kModeBox = 1004,
    kFrequencyBox = 1005,
    kBitrateBox = 1006,
    kBlurCheck = 1007,
    kLensFlareCheck = 1008,
    kBloomCheck = 1009,
    kDustCheck = 1010,
    kWheelCheck = 1011,
    kParticlesBar = 1014,
    kDistanceBar = 1015,
    kWeatherCheck = 1016,
    kContrastCheck = 1017,
    kShadowsCheck = 1018,
};
// Command sent when the dialog's window is closed (the procedure decides the ending).
constexpr int kOptionsClosed = -1;

struct ComboControl {
    std::vector<std::string> items;
    int selected = -1; // -1: no item selected
};

struct TrackBarControl {
    int minimum = 0;
    int maximum = 100;
    int position = 0;
    std::vector<int> ticks;
};

// What the options dialog shows; the controls write the user's changes back into it.
struct OptionsDialogState {
    ComboControl mode;
    ComboControl frequency;
    ComboControl bitrate;
    std::map<int, bool> checks; // check box id -> checked
    TrackBarControl particles;
    TrackBarControl distance;
};

// Runs the options dialog modally in its own small window. Every command (a check box id after
// it changed, OK, Cancel, kOptionsClosed) goes to procedure, which answers 0 to keep the dialog
// open or the code to end it with; that code is returned. A dialog that cannot be shown
// returns kOptionsCancel without calling the procedure.
int RunOptionsDialog(OptionsDialogState& state, const std::function<int(int command)>& procedure);

} // namespace Platform
