#pragma once
#include <string>
#include <vector>

#include "LevelGenerator.h"

// The sample bitmap font drawn from glyphs written as rows of '#' (ink) and '.' (paper).
namespace DataGen {

using LevelGen::GeneratedFile;

struct FontGlyph {
    unsigned char code = 0;
    std::vector<std::string> rows;  // top row first, all of one width
};

struct FontDesc {
    std::string name;
    int cellWidth = 16;   // pixels of one cell of the picture's 16 x 10 grid
    int cellHeight = 20;
    int scale = 1;        // each glyph pixel drawn scale x scale
    int margin = 2;       // pixels the game adds after every character (fonts.dat)
    std::vector<FontGlyph> glyphs;
};

// Why the font cannot be drawn (a glyph too big for its cell, a character given twice), or "".
std::string FontProblem(const FontDesc& font);

// Data/Textures/<name>.tga (white letters, the shape in the alpha; where the texture cache looks),
// Data/Fonts/<name>.fnt (the picture's size, the cell size, then characters 32 to 191 in cell order
// with their widths) and Data/Fonts/fonts.dat.
// Characters without a glyph are blank and as wide as the space.
std::vector<GeneratedFile> FontFiles(const FontDesc& font);

}  // namespace DataGen
