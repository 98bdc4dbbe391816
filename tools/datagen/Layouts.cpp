/*
 * Reads the layout commands of the screens' description and writes one interface file for each
 * screen and mode. ReadModes and ReadButtons fill the shared LayoutSet. ReadScreen opens a screen,
 * ReadFrom sets the origin that later ReadElement calls copy, and ReadElement checks each
 * element's keys as it reads them. For every mode, LayoutFiles expands repeated elements into
 * numbered copies, checks their names and bounds, and prints the elements in the order they were
 * given. Errors found after reading carry the element's own line number through a temporary Line.
 */
#include "Layouts.h"

#include <cstdio>
#include <set>

namespace DataGen {

namespace {

bool IsNameCharacter(char c)
{
    return std::islower(static_cast<unsigned char>(c)) || std::isdigit(static_cast<unsigned char>(c)) || c == '_';
}

// Element names stand before the first blank of a layout line, and texts between its commas.
std::string ElementName(Line& line, const std::string& what)
{
    const std::string name = line.Word(what);
    size_t marks = 0;
    // 'slot#' passes, while 'a#b#' and the bare '#' fail. Upper-case letters and any punctuation
    // other than '_' fail too.
    for (char c : name) {
        if (c == '#')
            ++marks;
        else if (!IsNameCharacter(c))
            line.Fail("a " + what + " is lower-case letters, digits, '_' and at most one '#': '" + name + "'");
    }
    if (marks > 1 || name == "#")
        line.Fail("a " + what + " is lower-case letters, digits, '_' and at most one '#': '" + name + "'");
    return name;
}

std::string PlainWord(Line& line, const std::string& what)
{
    const std::string word = line.Word(what);
    // Commas and quotes are refused because the written layout separates its fields with commas.
    if (word.find_first_of(",\"") != std::string::npos)
        line.Fail("a " + what + " holds no ',' or '\"': '" + word + "'");
    return word;
}

SheetRect Picture(Line& line, const LayoutSet& set, const std::string& name, bool dimmed)
{
    SheetRect rect;
    // Looks up the named part, or its dimmed copy, in the set's sheet, and fails on this line
    // instead of returning an empty rectangle.
    if (!FindSheetPart(set.sheet, name, dimmed, rect))
        line.Fail("the sheet " + set.sheetFile + " has no " + (dimmed ? "dimmed copy of " : "") + "part '" + name + "'");
    return rect;
}

// "left", "centre-160", "right-8"; the words of the other direction for y.
void ReadPlace(Line& line, const char* const words[3], int& from, int& offset)
{
    const std::string text = line.Word("place");
    // Each word is tried as a prefix, and its index becomes 'from' (0, 1 or 2). Whatever follows
    // must be a signed offset: 'centre-160' gives 1 and -160, while 'centre160', 'centre+' and
    // offsets beyond 4096 fail.
    for (int i = 0; i < 3; ++i) {
        const std::string word = words[i];
        if (text.compare(0, word.size(), word) != 0)
            continue;
        from = i;
        const std::string rest = text.substr(word.size());
        if (rest.empty()) {
            offset = 0;
            return;
        }
        char* end = nullptr;
        const long value = std::strtol(rest.c_str(), &end, 10);
        if ((rest[0] == '+' || rest[0] == '-') && *end == '\0' && value >= -4096 && value <= 4096) {
            offset = static_cast<int>(value);
            return;
        }
    }
    line.Fail("not a place: '" + text + "' (" + words[0] + ", " + words[1] + " or " + words[2] +
              ", with an offset such as " + words[1] + "-100)");
}

void ReadRepeat(Line& line, LayoutElement& element)
{
    element.count = line.Int("repeat count", 1, 100);
    // The word 'step' is required even though it carries no value.
    if (line.Word("key") != "step")
        line.Fail("a repeat gives its step: repeat N step DX DY");
    element.stepX = line.Int("step x", -1024, 1024);
    element.stepY = line.Int("step y", -1024, 1024);
}

// The keys of an element after its place, in any order.
void ReadKeys(Line& line, LayoutElement& element, const LayoutSet& set, const std::string& kind)
{
    std::string picture;
    bool dimmed = false;
    bool sized = false;
    bool repeated = false;
    // Each key is accepted only for the kinds named beside it. An unknown key, or a key on the
    // wrong kind, fails. A key given twice overwrites the earlier value.
    while (!line.Done()) {
        const std::string key = line.Word("key");
        if (key == "picture" && (kind == "window" || kind == "cursor")) {
            picture = line.Word("part name");
        } else if (key == "dim" && kind == "window") {
            dimmed = true;
        } else if (key == "size" && kind != "text" && kind != "edit") {
            element.width = line.Int("width", 1, 4096);
            element.height = line.Int("height", 1, 4096);
            sized = true;
        } else if (key == "hidden" && kind == "window") {
            element.hidden = true;
        } else if (key == "label" && kind == "button") {
            element.label = ElementName(line, "label name");
        } else if (key == "says" && (kind == "text" || kind == "button")) {
            element.says = PlainWord(line, "strings key");
        } else if (key == "length" && kind == "edit") {
            element.length = line.Int("length", 1, 256);
        } else if (key == "holds" && kind == "edit") {
            element.holds = PlainWord(line, "text");
        } else if (key == "repeat" && kind != "edit" && kind != "cursor") {
            ReadRepeat(line, element);
            repeated = true;
        } else if (key == "first" && kind != "edit" && kind != "cursor") {
            element.first = line.Int("first number", 0, 1000);
            repeated = true;
        } else {
            line.Fail("unknown key '" + key + "' for " + kind);
        }
    }
    if (kind == "window" || kind == "cursor") {
        if (picture.empty())
            line.Fail("a " + kind + " shows a picture: " + kind + " ... picture <part>");
        element.picture = Picture(line, set, picture, dimmed);
        // Windows and cursors take their size from the sheet part unless 'size' was given.
        if (!sized) {
            element.width = element.picture.width;
            element.height = element.picture.height;
        }
    }
    if (kind == "button" && !sized)
        line.Fail("a button gives its size");
    if (kind == "edit" && element.length == 0)
        line.Fail("an edit box gives the length of its text");
    // A button's 'says' text is shown through its label, so a button without a label may not have
    // one.
    if (!element.says.empty() && kind == "button" && element.label.empty())
        line.Fail("only a button's label says a text");
    const bool numbered = element.name.find('#') != std::string::npos;
    // 'repeat' or 'first' must go with a '#' in the name, and the reverse holds too. 'slot# at 0 0
    // repeat 3 step 0 40' passes, while 'slot' with a repeat, or 'slot#' without one, fails.
    if (numbered != repeated)
        line.Fail("a repeated element has '#' in its name, where its number goes, and only a repeated one");
    if (element.label.find('#') != std::string::npos && !numbered)
        line.Fail("a label is numbered only on a repeated button");
}

// from * extent / 2 picks the near edge, the middle or the far edge. On a screen 800 wide,
// 'centre-160' gives 800/2 - 160 = 240 and 'right-8' gives 800 - 8 = 792.
int Origin(int from, int offset, int extent) { return from * extent / 2 + offset; }

std::string Numbered(const std::string& name, int number)
{
    const size_t mark = name.find('#');
    // Only the first '#' is replaced: 'slot#' with 3 gives 'slot3'. A name without '#', including
    // an empty label, comes back unchanged.
    return mark == std::string::npos ? name : name.substr(0, mark) + std::to_string(number) + name.substr(mark + 1);
}

// One element of the screen at one mode, its number and place worked out.
struct Placed {
    const LayoutElement* element;
    std::string name;
    std::string label;
    int x;
    int y;
};

// Expands each element into count copies numbered from 'first', and copy i sits i steps past the
// origin plus (x, y). With first 1, count 3, step 0 40 and y 100, the copies are numbers 1, 2 and
// 3 at y 100, 140 and 180. The element pointers point into the screen.
std::vector<Placed> Place(const LayoutScreen& screen, const LayoutMode& mode)
{
    std::vector<Placed> placed;
    for (const LayoutElement& e : screen.elements)
        for (int i = 0; i < e.count; ++i)
            placed.push_back({&e, Numbered(e.name, e.first + i), Numbered(e.label, e.first + i),
                              Origin(e.origin.fromX, e.origin.x, mode.width) + e.x + i * e.stepX,
                              Origin(e.origin.fromY, e.origin.y, mode.height) + e.y + i * e.stepY});
    return placed;
}

void CheckOnScreen(const Placed& p, const LayoutMode& mode, const LayoutSet& set)
{
    const LayoutElement& e = *p.element;
    const auto fail = [&](const std::string& what) {
        // The Line with no words exists only to raise a ParseError that carries the element's line
        // number.
        Line(e.line, {}).Fail(what + " lies outside the " + std::to_string(mode.width) + "x" +
                              std::to_string(mode.height) + " screen");
    };
    // Windows and buttons must fit whole on the screen. Texts and edit boxes have no size here, so
    // only their corner is tested. Cursors are not tested.
    if (e.kind == ELayoutElement::Window || e.kind == ELayoutElement::Button) {
        if (p.x < 0 || p.y < 0 || p.x + e.width > mode.width || p.y + e.height > mode.height)
            fail(p.name);
    } else if (e.kind == ELayoutElement::Text || e.kind == ELayoutElement::Edit) {
        if (p.x < 0 || p.y < 0 || p.x >= mode.width || p.y >= mode.height)
            fail(p.name);
    }
    // A button's label corner must also fall inside the screen at the label offset given by the
    // set.
    if (e.kind == ELayoutElement::Button && !p.label.empty() &&
        (p.x + set.labelX >= mode.width || p.y + set.labelY >= mode.height))
        fail(p.label);
}

// Windows and buttons share one name map of the screen, texts and edit boxes another.
void CheckNames(const LayoutScreen& screen, const std::vector<Placed>& placed)
{
    // Labels go into the text names, so a label may not repeat the name of a text, an edit box or
    // another label. A screen may hold only one cursor.
    std::set<std::string> elements, texts;
    bool cursor = false;
    for (const Placed& p : placed) {
        const LayoutElement& e = *p.element;
        const auto once = [&](std::set<std::string>& names, const std::string& name) {
            if (!names.insert(name).second)
                Line(e.line, {}).Fail("the screen " + screen.name + " has two elements named " + name);
        };
        if (e.kind == ELayoutElement::Cursor) {
            if (cursor)
                Line(e.line, {}).Fail("the screen " + screen.name + " has two cursors");
            cursor = true;
        } else if (e.kind == ELayoutElement::Window || e.kind == ELayoutElement::Button) {
            once(elements, p.name);
        } else {
            once(texts, p.name);
        }
        if (!p.label.empty())
            once(texts, p.label);
    }
}

std::string Rect(const SheetRect& r)
{
    return std::to_string(r.x) + "," + std::to_string(r.y) + "," + std::to_string(r.width) + "," +
           std::to_string(r.height);
}

std::string WindowLine(const std::string& name, int x, int y, int width, int height, const SheetRect& picture)
{
    return name + " " + std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(width) + "," +
           std::to_string(height) + "," + Rect(picture);
}

std::string TextBlock(const std::string& name, const std::string& font, int x, int y, const std::string& says)
{
    return "text\n" + name + " " + font + "," + std::to_string(x) + "," + std::to_string(y) + "," + says + "\n";
}

// A button writes one window line for each of the set's three states, all at the same place, and
// then its label as a text block. A hidden window appends ',false'.
std::string Element(const Placed& p, const LayoutSet& set, const std::string& font)
{
    const LayoutElement& e = *p.element;
    switch (e.kind) {
    case ELayoutElement::Window:
        return "window\n" + WindowLine(p.name, p.x, p.y, e.width, e.height, e.picture) + (e.hidden ? ",false" : "") + "\n";
    case ELayoutElement::Button: {
        std::string out = "button\n";
        for (const SheetRect& state : set.buttonStates)
            out += WindowLine(p.name, p.x, p.y, e.width, e.height, state) + "\n";
        if (!p.label.empty())
            out += TextBlock(p.label, font, p.x + set.labelX, p.y + set.labelY, e.says);
        return out;
    }
    case ELayoutElement::Text:
        return TextBlock(p.name, font, p.x, p.y, e.says);
    case ELayoutElement::Edit:
        return "textedit\n" + p.name + " " + std::to_string(p.x) + "," + std::to_string(p.y) + "," + font + "," +
               std::to_string(e.length) + (e.holds.empty() ? "" : "," + e.holds) + "\n";
    case ELayoutElement::Cursor:
        // The cursor's quad starts at the pointer; its own place plays no part.
        return "window\n" + WindowLine("cursor", 0, 0, e.width, e.height, e.picture) + "\n";
    }
    return "";
}

}  // namespace

bool IsLayoutElement(const std::string& command)
{
    return command == "window" || command == "button" || command == "text" || command == "edit" || command == "cursor";
}

void ReadModes(Line& line, LayoutSet& set)
{
    // 'modes' may appear only once, and it must list at least one mode.
    if (!set.modes.empty())
        line.Fail("the modes are given twice");
    std::set<int> widths;
    while (!line.Done()) {
        const std::string word = line.Word("mode");
        const size_t x = word.find('x');
        LayoutMode mode;
        const int read = std::sscanf(word.c_str(), "%dx%d", &mode.width, &mode.height);
        // The round trip through to_string refuses '0800x600', '+800x600' and '800x600x', which
        // sscanf alone accepts.
        if (read != 2 || x == std::string::npos || word != std::to_string(mode.width) + "x" + std::to_string(mode.height) ||
            mode.width < 320 || mode.width > 4096 || mode.height < 200 || mode.height > 4096)
            line.Fail("a mode is <width>x<height>, from 320x200 to 4096x4096: '" + word + "'");
        // The output file is named by the width alone, so 800x600 and 800x480 would write to the
        // same file.
        if (!widths.insert(mode.width).second)
            line.Fail("two modes of width " + std::to_string(mode.width) + " would write the same layouts");
        set.modes.push_back(mode);
    }
    if (set.modes.empty())
        line.Fail("modes lists at least one mode");
}

void ReadButtons(Line& line, LayoutSet& set)
{
    // The sheet must already be read because the three state pictures are looked up in it, and
    // every button later reuses them.
    if (set.sheetFile.empty())
        line.Fail("the buttons' pictures come from a sheet given before them");
    // Reads exactly three part names, one for each button state, in array order.
    for (SheetRect& state : set.buttonStates)
        state = Picture(line, set, line.Word("part name"), false);
    if (line.Word("key") != "label")
        line.Fail("the buttons give where their label stands: label X Y");
    set.labelX = line.Int("label x", 0, 1024);
    set.labelY = line.Int("label y", 0, 1024);
    if (!line.Done())
        line.Fail("buttons ends with its label's place");
    set.hasButtons = true;
}

LayoutScreen ReadScreen(Line& line, int number)
{
    LayoutScreen screen;
    screen.line = number;
    screen.name = ElementName(line, "screen name");
    // The screen name goes into the file names unnumbered, so it may not contain '#'.
    if (screen.name.find('#') != std::string::npos)
        line.Fail("a screen name has no '#'");
    while (!line.Done()) {
        const std::string key = line.Word("key");
        if (key == "script")
            screen.script = PlainWord(line, "script name");
        else if (key == "font")
            screen.font = PlainWord(line, "font name");
        else
            line.Fail("unknown key '" + key + "' for screen");
    }
    if (screen.script.empty() || screen.font.empty())
        line.Fail("a screen names its script and its texts' font");
    return screen;
}

void ReadFrom(Line& line, LayoutOrigin& origin)
{
    static const char* const across[3] = {"left", "centre", "right"};
    static const char* const down[3] = {"top", "middle", "bottom"};
    ReadPlace(line, across, origin.fromX, origin.x);
    ReadPlace(line, down, origin.fromY, origin.y);
    if (!line.Done())
        line.Fail("from gives two places: from <across> <down>");
}

LayoutElement ReadElement(Line& line, const std::string& kind, const LayoutSet& set, const LayoutOrigin& origin,
                          int number)
{
    LayoutElement element;
    element.line = number;
    element.origin = origin;
    // A cursor takes neither a name nor a place, only keys. Every other kind first reads '<name>
    // at X Y'. The origin is copied, so a later 'from' does not move this element.
    if (kind == "cursor") {
        element.kind = ELayoutElement::Cursor;
        element.name = "cursor";
    } else {
        element.kind = kind == "window" ? ELayoutElement::Window
                       : kind == "button" ? ELayoutElement::Button
                       : kind == "text"   ? ELayoutElement::Text
                                          : ELayoutElement::Edit;
        element.name = ElementName(line, kind + " name");
        // 'cursor' is reserved because a cursor's window line is always written under that name.
        if (element.name == "cursor")
            line.Fail("the cursor is given by its own command: cursor picture <part>");
        if (line.Word("key") != "at")
            line.Fail("a " + kind + " gives its place after its name: " + kind + " <name> at X Y");
        element.x = line.Int("x", -4096, 4096);
        element.y = line.Int("y", -4096, 4096);
    }
    ReadKeys(line, element, set, kind);
    // This is checked after the keys, so an error in a button's keys is reported first.
    if (kind == "button" && !set.hasButtons)
        line.Fail("a button needs the buttons' pictures given before it");
    return element;
}

std::vector<GeneratedFile> LayoutFiles(const LayoutSet& set, const LayoutScreen& screen)
{
    std::vector<GeneratedFile> files;
    for (const LayoutMode& mode : set.modes) {
        const std::vector<Placed> placed = Place(screen, mode);
        // Names are checked for each mode before any element is written, and each element is
        // checked against the screen as it is printed. The header gives the script, the sheet file
        // with its size, and a fixed light line.
        CheckNames(screen, placed);
        std::string text = "// Made by datagen from the screens' description in data-src: edit that, not this file.\n" +
                           screen.script + "\n" + set.sheetFile + "," + std::to_string(set.sheet.width) + "," +
                           std::to_string(set.sheet.height) + "\nlight,off,0,0,1,1,1,1\n";
        for (const Placed& p : placed) {
            CheckOnScreen(p, mode, set);
            text += Element(p, set, screen.font);
        }
        // 'menu' at 800x600 gives Data/Interface/menu800.int.
        files.push_back({"Data/Interface/" + screen.name + std::to_string(mode.width) + ".int", text});
    }
    return files;
}

}  // namespace DataGen
