#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Pictures.h"

// The interface screens' picture: one sheet of named parts that the screens' layouts show:
// boxes (panels, the buttons' states) and small icons drawn from rows of ink characters (the
// cursor, the race display's weapons, cells and equipment).
namespace DataGen {

enum class EPSheetPart { Box, Icon };

struct SheetPart {
    EPSheetPart kind = EPSheetPart::Icon;
    std::string name;
    int x = 0;
    int y = 0;
    int width = 0;   // box; an icon's comes from its rows
    int height = 0;
    uint32_t colour = 0;            // box, 0xAARRGGBB
    bool edged = false;             // box: a one-pixel edge in its own colour
    uint32_t edge = 0;
    int scale = 1;                  // icon: each row character drawn scale x scale
    std::vector<std::string> rows;  // icon: top row first, one ink character a pixel, '.' clear
    bool dimmed = false;            // icon: a darker, greyer copy too, at (dimX, dimY)
    int dimX = 0;
    int dimY = 0;
};

struct SheetDesc {
    int width = 0;
    int height = 0;
    std::map<char, uint32_t> inks;  // the icons' colours by their row character
    std::vector<SheetPart> parts;
};

// Where a part lies on the sheet, in pixels.
struct SheetRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// The named part's pixels, or its dimmed copy's; false when the sheet has no such part (or the
// part has no dimmed copy).
bool FindSheetPart(const SheetDesc& sheet, const std::string& name, bool dimmed, SheetRect& out);

// Why the sheet cannot be drawn (an icon without rows, a part outside the sheet, two parts on the
// same pixels), or "".
std::string SheetProblem(const SheetDesc& sheet);

// The sheet, clear where no part lies.
LevelGen::Picture SheetPicture(const SheetDesc& sheet);

}  // namespace DataGen
