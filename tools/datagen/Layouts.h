#pragma once
#include <string>
#include <vector>

#include "DescriptionLine.h"
#include "LevelGenerator.h"
#include "Sheet.h"

// The interface screens' layouts: one description of each screen, placed from the edges and the
// middle of the screen, becomes a layout file Data/Interface/<screen><width>.int for every screen
// size the game offers. Parts of the screens' sheet are named, not addressed by their pixels.
namespace DataGen {

using LevelGen::GeneratedFile;

struct LayoutMode {
    int width = 0;
    int height = 0;
};

// A place on the screen: from its left edge, middle or right edge (0, 1, 2), and likewise from its
// top, middle or bottom, plus an offset in pixels.
struct LayoutOrigin {
    int fromX = 0;
    int fromY = 0;
    int x = 0;
    int y = 0;
};

enum class ELayoutElement { Window, Button, Text, Edit, Cursor };

struct LayoutElement {
    ELayoutElement kind = ELayoutElement::Window;
    int line = 0;                 // in the description, for errors
    std::string name;             // '#' stands for the number of a repeated element
    LayoutOrigin origin;
    int x = 0;                    // from the origin
    int y = 0;
    int width = 0;                // window, button, cursor
    int height = 0;
    SheetRect picture;            // window, cursor
    bool hidden = false;          // window
    std::string label;            // button: the text element inside it ('#' as in the name)
    std::string says;             // text, button label: the key of its text in strings.txt
    int length = 0;               // edit: the longest text it takes
    std::string holds;            // edit: the text it starts with
    int count = 1;                // repeated: how many, each moved on by (stepX, stepY), numbered from first
    int stepX = 0;
    int stepY = 0;
    int first = 1;
};

struct LayoutScreen {
    std::string name;
    std::string script;
    std::string font;
    int line = 0;
    std::vector<LayoutElement> elements;
};

// What every screen shares: the sizes written, the sheet, the buttons' pictures in their three
// states and where a button's label stands inside it.
struct LayoutSet {
    std::vector<LayoutMode> modes;
    std::string sheetFile;
    SheetDesc sheet;
    SheetRect buttonStates[3];
    bool hasButtons = false;
    int labelX = 0;
    int labelY = 0;
};

// The commands of a layout, each reading the rest of its line ("modes", "buttons" for the set;
// "from", "window", "button", "text", "edit", "cursor" for the open screen). The current origin
// lives with the screen being read.
void ReadModes(Line& line, LayoutSet& set);
void ReadButtons(Line& line, LayoutSet& set);
LayoutScreen ReadScreen(Line& line, int number);
void ReadFrom(Line& line, LayoutOrigin& origin);
LayoutElement ReadElement(Line& line, const std::string& kind, const LayoutSet& set, const LayoutOrigin& origin,
                          int number);
bool IsLayoutElement(const std::string& command);

// The screen's layout file for every mode; fails (ParseError) on an element that leaves a screen,
// a name given twice, or a button without the buttons' pictures.
std::vector<GeneratedFile> LayoutFiles(const LayoutSet& set, const LayoutScreen& screen);

}  // namespace DataGen
