#pragma once
#include "Platform/Dialogs.h"

// The options dialog's logic over the configuration variables; the window is Platform's.

struct SPDisplayMode {
    int width;
    int height;
    int bitsPerPixel;
};

// The fixed choices, in list order.
extern const SPDisplayMode kDisplayModes[6];
extern const int kFrequencies[3];
extern const int kBitrates[2];

// Fills the controls from the variables and takes the check boxes' staging copies.
void FillOptionsDialog(Platform::OptionsDialogState& dialog);
// One command of the dialog: 0 keeps it open, anything else ends it with that code. The
// variables change only on OK.
int OptionsDlgProc(Platform::OptionsDialogState& dialog, int command);
// Runs the dialog modally over the variables; returns how it ended.
int ShowOptionsDialog();
// Shows the launcher until Start Game or Exit is chosen, opening the options on the way.
int ShowLauncherDialog();
