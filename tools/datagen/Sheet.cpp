/*
 * Turns a sheet description into one ARGB picture and answers where each named part lies on it.
 * SheetProblem checks the description first: every icon has rows, no name is used twice, and every
 * area lies inside the sheet without overlapping another. It uses the same list of areas that
 * SheetPicture paints, including each icon's dimmed copy. SheetPicture starts from a zeroed
 * canvas, fills boxes with their edge and inside colours, and draws icons character by character,
 * drawing the dimmed copy through Dim. FindSheetPart gives the rectangle a screen layout needs for
 * a part or its dimmed copy.
 */
#include "Sheet.h"

#include <algorithm>
#include <cmath>

namespace DataGen {

using LevelGen::Picture;

namespace {

// One rectangle checked by SheetProblem; the name is the text used in its problem message.
struct Area {
    std::string name;
    int x, y, width, height;
};

// Only the first row's length counts: rows of 5 characters at scale 3 give a width of 15 pixels.
int IconWidth(const SheetPart& part) { return part.rows.empty() ? 0 : static_cast<int>(part.rows[0].size()) * part.scale; }

int IconHeight(const SheetPart& part) { return static_cast<int>(part.rows.size()) * part.scale; }

// The pixels each part covers: an icon's dimmed copy is an area of its own.
std::vector<Area> Areas(const SheetDesc& sheet)
{
    std::vector<Area> areas;
    for (const SheetPart& part : sheet.parts) {
        if (part.kind != EPSheetPart::Icon) {
            areas.push_back({"box " + part.name, part.x, part.y, part.width, part.height});
            continue;
        }
        areas.push_back({"icon " + part.name, part.x, part.y, IconWidth(part), IconHeight(part)});
        if (part.dimmed)
            areas.push_back({"icon " + part.name + "'s dimmed copy", part.dimX, part.dimY, IconWidth(part), IconHeight(part)});
    }
    return areas;
}

bool Overlap(const Area& a, const Area& b)
{
    // Each side is treated as half-open, so parts that only touch do not overlap: a at x 0 width 4
    // and b at x 4 give 4 < 4, false.
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

// A shift of 24, 16, 8 or 0 picks alpha, red, green or blue out of 0xAARRGGBB.
int Channel(uint32_t colour, int shift) { return static_cast<int>((colour >> shift) & 0xff); }

uint32_t Argb(int a, double r, double g, double b)
{
    // Each colour channel is rounded and clamped to 0..255; alpha is passed through as given.
    const auto c = [](double v) { return static_cast<uint32_t>(std::clamp(static_cast<int>(std::lround(v)), 0, 255)); };
    return static_cast<uint32_t>(a) << 24 | c(r) << 16 | c(g) << 8 | c(b);
}

// An inactive icon: half way to its grey, then darker, so it reads as switched off beside the
// active one.
uint32_t Dim(uint32_t colour)
{
    const double r = Channel(colour, 16), g = Channel(colour, 8), b = Channel(colour, 0);
    // The grey value weights green most and blue least. For opaque pure red 255: grey 76.5, red
    // (255+76.5)*0.275 gives 91, and green and blue each give 21.
    const double grey = 0.3 * r + 0.59 * g + 0.11 * b;
    const auto dim = [grey](double v) { return (v + grey) * 0.5 * 0.55; };
    return Argb(Channel(colour, 24), dim(r), dim(g), dim(b));
}

void Fill(Picture& out, const SheetPart& part)
{
    for (int y = 0; y < part.height; ++y)
        for (int x = 0; x < part.width; ++x) {
            const bool edge = x == 0 || y == 0 || x == part.width - 1 || y == part.height - 1;
            // With edged set, the outermost ring of pixels takes the edge colour and the inside
            // takes colour; otherwise the whole box takes colour.
            out.At(part.x + x, part.y + y) = part.edged && edge ? part.edge : part.colour;
        }
}

void DrawIcon(Picture& out, const SheetDesc& sheet, const SheetPart& part, int atX, int atY, bool dimmed)
{
    for (size_t row = 0; row < part.rows.size(); ++row)
        for (size_t column = 0; column < part.rows[row].size(); ++column) {
            const auto ink = sheet.inks.find(part.rows[row][column]);
            // A character with no ink is skipped and keeps what the canvas already held, which is
            // 0 from SheetPicture's fill.
            if (ink == sheet.inks.end())  // '.', clear
                continue;
            const uint32_t colour = dimmed ? Dim(ink->second) : ink->second;
            // Each character becomes a scale by scale block: with scale 3, column 2 covers x
            // offsets 6 to 8.
            for (int dy = 0; dy < part.scale; ++dy)
                for (int dx = 0; dx < part.scale; ++dx)
                    out.At(atX + static_cast<int>(column) * part.scale + dx, atY + static_cast<int>(row) * part.scale + dy) =
                        colour;
        }
}

}  // namespace

// Returns the first part with the name. When dimmed is asked for, parts whose dimmed flag is false
// are passed over, and a box gives its own rectangle.
bool FindSheetPart(const SheetDesc& sheet, const std::string& name, bool dimmed, SheetRect& out)
{
    for (const SheetPart& part : sheet.parts) {
        if (part.name != name || (dimmed && !part.dimmed))
            continue;
        if (part.kind == EPSheetPart::Box)
            out = {part.x, part.y, part.width, part.height};
        else if (dimmed)
            out = {part.dimX, part.dimY, IconWidth(part), IconHeight(part)};
        else
            out = {part.x, part.y, IconWidth(part), IconHeight(part)};
        return true;
    }
    return false;
}

std::string SheetProblem(const SheetDesc& sheet)
{
    // Checked before the area tests, so an icon with no rows is reported as such and not as a
    // zero-sized area.
    for (const SheetPart& part : sheet.parts)
        if (part.kind == EPSheetPart::Icon && part.rows.empty())
            return "icon " + part.name + " has no rows";
    // Each pair is compared once, and the message names the later of the two parts.
    for (size_t i = 0; i < sheet.parts.size(); ++i)
        for (size_t j = 0; j < i; ++j)
            if (sheet.parts[i].name == sheet.parts[j].name)
                return "the name " + sheet.parts[i].name + " is given twice";
    const std::vector<Area> areas = Areas(sheet);
    for (size_t i = 0; i < areas.size(); ++i) {
        const Area& a = areas[i];
        // The right and bottom edges are exclusive, so an area whose x + width equals the sheet
        // width still fits.
        if (a.x < 0 || a.y < 0 || a.x + a.width > sheet.width || a.y + a.height > sheet.height)
            return a.name + " lies outside the sheet";
        // Only earlier areas are compared, so the first overlap found names the later area first.
        for (size_t j = 0; j < i; ++j)
            if (Overlap(a, areas[j]))
                return a.name + " overlaps " + areas[j].name;
    }
    // An empty string means SheetPicture can draw the sheet.
    return "";
}

Picture SheetPicture(const SheetDesc& sheet)
{
    Picture out(sheet.width, sheet.height);
    // Zero is alpha 0, so every pixel no part covers stays transparent.
    std::fill(out.pixels.begin(), out.pixels.end(), 0u);
    for (const SheetPart& part : sheet.parts) {
        if (part.kind != EPSheetPart::Icon) {
            Fill(out, part);
            continue;
        }
        DrawIcon(out, sheet, part, part.x, part.y, false);
        if (part.dimmed)
            DrawIcon(out, sheet, part, part.dimX, part.dimY, true);
    }
    return out;
}

}  // namespace DataGen
