#include "Font.h"

#include <array>

#include "Pictures.h"

namespace DataGen {

namespace {

// The game's font grid: characters 32 to 191, sixteen to a row.
constexpr int kColumns = 16;
constexpr int kRows = 10;
constexpr int kFirst = 32;
constexpr int kCount = kColumns * kRows;
// Every glyph sits one pixel in from its cell's top left: a cell's first column and row stay
// paper, so no edge of a neighbouring glyph shows at a letter's side.
constexpr int kPad = 1;

int GlyphWidth(const FontGlyph& glyph) { return glyph.rows.empty() ? 0 : static_cast<int>(glyph.rows[0].size()); }

// What the game adds up to one character's quad: its width, then the margin.
int CharacterWidth(const FontDesc& font, const FontGlyph& glyph) { return kPad + GlyphWidth(glyph) * font.scale; }

std::string Name(unsigned char code) { return code == ' ' ? std::string("space") : std::string(1, static_cast<char>(code)); }

}  // namespace

std::string FontProblem(const FontDesc& font)
{
    std::array<bool, 256> seen{};
    for (const FontGlyph& glyph : font.glyphs) {
        const std::string name = "glyph " + Name(glyph.code);
        if (glyph.code < kFirst || glyph.code >= kFirst + kCount)
            return name + " is outside characters 32 to 191";
        if (seen[glyph.code])
            return name + " is given twice";
        seen[glyph.code] = true;
        if (glyph.rows.empty())
            return name + " has no rows";
        if (CharacterWidth(font, glyph) + font.margin > font.cellWidth)
            return name + " and the margin are wider than the cell";
        if (kPad + static_cast<int>(glyph.rows.size()) * font.scale > font.cellHeight)
            return name + " is taller than the cell";
    }
    if (!seen[' '])
        return "the font needs a glyph for the space";
    return "";
}

std::vector<GeneratedFile> FontFiles(const FontDesc& font)
{
    std::array<const FontGlyph*, 256> glyphs{};
    for (const FontGlyph& glyph : font.glyphs)
        glyphs[glyph.code] = &glyph;

    LevelGen::Picture picture(kColumns * font.cellWidth, kRows * font.cellHeight);
    // White paper with no alpha: the letters' edges blend into whatever is behind them.
    for (uint32_t& pixel : picture.pixels)
        pixel = 0x00ffffffu;
    std::string metrics = "// The sample font, made by datagen from data-src/font.txt: 16 columns by 10 rows of " +
                          std::to_string(font.cellWidth) + " by " + std::to_string(font.cellHeight) + " cells.\n";
    metrics += "width\t" + std::to_string(picture.width) + "\nheight\t" + std::to_string(picture.height) + "\nx\t" +
               std::to_string(font.cellWidth) + "\ny\t" + std::to_string(font.cellHeight) + "\n";
    for (int k = 0; k < kCount; ++k) {
        const auto code = static_cast<unsigned char>(kFirst + k);
        const FontGlyph* glyph = glyphs[code] ? glyphs[code] : glyphs[' '];
        metrics += Name(code) + "\t" + std::to_string(CharacterWidth(font, *glyph)) + "\n";
        if (!glyphs[code])
            continue;
        const int left = (k % kColumns) * font.cellWidth + kPad;
        const int top = (k / kColumns) * font.cellHeight + kPad;
        for (size_t row = 0; row < glyph->rows.size(); ++row)
            for (size_t column = 0; column < glyph->rows[row].size(); ++column)
                if (glyph->rows[row][column] == '#')
                    for (int dy = 0; dy < font.scale; ++dy)
                        for (int dx = 0; dx < font.scale; ++dx)
                            picture.At(left + static_cast<int>(column) * font.scale + dx,
                                       top + static_cast<int>(row) * font.scale + dy) = 0xffffffffu;
    }
    const std::string list =
        "// name, margin, layer offset, extra width\n" + font.name + "\t" + std::to_string(font.margin) + "\t0\t0\n";
    return {{"Data/Textures/" + font.name + ".tga", LevelGen::TgaFile(picture)},
            {"Data/Fonts/" + font.name + ".fnt", metrics},
            {"Data/Fonts/fonts.dat", list}};
}

}  // namespace DataGen
