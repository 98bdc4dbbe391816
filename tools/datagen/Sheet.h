#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Pictures.h"

// The interface screens' picture: one sheet of parts, each at the pixels the screens' layouts
// address: the buttons' strip, panels, and small icons drawn from rows of ink characters (the
// race display's weapons, cells and equipment).
namespace DataGen {

enum class EPSheetPart { Strip, Panel, Icon };

struct SheetPart {
    EPSheetPart kind = EPSheetPart::Icon;
    std::string name;
    int x = 0;
    int y = 0;
    int width = 0;   // strip and panel; an icon's comes from its rows
    int height = 0;
    uint32_t colour = 0;            // strip and panel, 0xAARRGGBB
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

// Why the sheet cannot be drawn (an icon without rows, a part outside the sheet, two parts on the
// same pixels), or "".
std::string SheetProblem(const SheetDesc& sheet);

// The sheet, clear where no part lies.
LevelGen::Picture SheetPicture(const SheetDesc& sheet);

}  // namespace DataGen
