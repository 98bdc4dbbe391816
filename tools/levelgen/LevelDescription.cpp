/*
 * Turns a level description's text into a Description, one line at a time: ParseDescription drops
 * everything after "//", splits the rest into words and hands non-empty lines to ParseLine, which
 * finds the first word in kCommands and calls its reader. Readers take fixed words through
 * CommandLine and key/value pairs through Pairs, check each value and store it in the shared
 * Description. Any error throws ParseError carrying the line number. Only ParseDescription catches
 * it, so `out` changes only when the whole text reads and names a level, a start and at least one
 * straight or turn.
 */
#include "LevelDescription.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>

namespace LevelGen {

namespace {

// A bound on the size of every number read, of either sign: 100000 passes, 100000.5 fails.
constexpr double kLargest = 100000.0;

// Carries the finished message, already prefixed with "line N: ", up to ParseDescription.
struct ParseError {
    std::string message;
};

[[noreturn]] void Fail(int line, const std::string& message)
{
    throw ParseError{"line " + std::to_string(line) + ": " + message};
}

std::vector<std::string> Words(const std::string& line)
{
    // Reading with >> skips any run of spaces and tabs, so no word is empty and a blank line gives
    // no words.
    std::istringstream in(line);
    std::vector<std::string> words;
    std::string word;
    while (in >> word)
        words.push_back(word);
    return words;
}

double Number(int line, const std::string& what, const std::string& text)
{
    char* end = nullptr;
    // strtod must use up the whole word: "12abc" stops at 'a' and fails, while "inf" and "nan"
    // parse but fail isfinite.
    const double value = std::strtod(text.c_str(), &end);
    if (text.empty() || end != text.c_str() + text.size() || !std::isfinite(value))
        Fail(line, what + " is not a number: '" + text + "'");
    // The level is 3000 units across; anything far beyond is a slip of the keyboard.
    if (std::fabs(value) > kLargest)
        Fail(line, what + " is out of range: '" + text + "'");
    return value;
}

// Names end up in object names, file names and the level loader's prefix rules: lower-case
// letters, digits and "_" only.
bool IsPlainName(const std::string& name)
{
    // An empty name is never plain.
    if (name.empty())
        return false;
    for (char c : name)
        if (!(std::islower(static_cast<unsigned char>(c)) || std::isdigit(static_cast<unsigned char>(c)) || c == '_'))
            return false;
    return true;
}

// The level loader strips trailing digits from a placement's name before it looks at it, so a
// model or key ending in a digit would silently become another one.
void CheckModelName(int line, const std::string& what, const std::string& name)
{
    if (!IsPlainName(name))
        Fail(line, what + " '" + name + "' may hold only lower-case letters, digits and '_'");
    // back() is safe here because IsPlainName has already rejected an empty name; "tree2" fails,
    // "tree_b" passes.
    if (std::isdigit(static_cast<unsigned char>(name.back())))
        Fail(line, what + " '" + name + "' must not end in a digit");
}

// The key/value pairs after a command's fixed words, checked against the keys it takes.
class Pairs {
public:
    Pairs(int line, const std::string& command, const std::vector<std::string>& words, size_t first,
          const std::set<std::string>& allowed)
        : m_line(line), m_command(command)
    {
        // Callers make sure words.size() >= first (NeedWords comes before any start of 2). An odd
        // count leaves the last key bare: "road width 12 shoulder" has 3 words after the command,
        // so "'shoulder' has no value".
        if ((words.size() - first) % 2 != 0)
            Fail(line, "'" + words.back() + "' has no value");
        for (size_t i = first; i < words.size(); i += 2) {
            if (!allowed.count(words[i]))
                Fail(line, "unknown key '" + words[i] + "' for " + command);
            // A repeated key fails rather than letting the later value win.
            if (m_values.count(words[i]))
                Fail(line, "'" + words[i] + "' given twice");
            m_values[words[i]] = words[i + 1];
        }
    }
    bool Has(const std::string& key) const { return m_values.count(key) != 0; }
    double Get(const std::string& key) const
    {
        const auto it = m_values.find(key);
        if (it == m_values.end())
            Fail(m_line, m_command + " needs '" + key + "'");
        return Number(m_line, "'" + key + "'", it->second);
    }
    // The fallback is returned as it is, never passed through Number, so its range is not checked.
    double Get(const std::string& key, double fallback) const { return Has(key) ? Get(key) : fallback; }
    // Gives the raw word, for values that are names rather than numbers.
    const std::string& Text(const std::string& key) const
    {
        const auto it = m_values.find(key);
        if (it == m_values.end())
            Fail(m_line, m_command + " needs '" + key + "'");
        return it->second;
    }

private:
    int m_line;
    std::string m_command;
    std::map<std::string, std::string> m_values;
};

// The keys ReadSpot reads; commands that place something add their own keys through With.
const std::set<std::string> kSpotKeys = {"at", "side", "x", "y", "heading"};

// Takes `keys` by value, so kSpotKeys itself is never changed.
std::set<std::string> With(std::set<std::string> keys, const std::set<std::string>& more)
{
    keys.insert(more.begin(), more.end());
    return keys;
}

Spot ReadSpot(int line, const Pairs& pairs)
{
    Spot spot;
    const bool along = pairs.Has("at");
    const bool point = pairs.Has("x") || pairs.Has("y");
    // along == point when both forms or neither are given. Giving only 'x' counts as the point
    // form, and Get("y") then fails with "needs 'y'".
    if (along == point)
        Fail(line, "give either 'at' (a distance along the road) or 'x' and 'y'");
    spot.alongTrack = along;
    if (along) {
        spot.at = pairs.Get("at");
        // Without 'side' the spot lies on the centre line.
        spot.side = pairs.Get("side", 0.0);
    } else {
        if (pairs.Has("side"))
            Fail(line, "'side' goes with 'at', not with 'x' and 'y'");
        spot.x = pairs.Get("x");
        spot.y = pairs.Get("y");
    }
    if (pairs.Has("heading")) {
        spot.hasHeading = true;
        spot.heading = pairs.Get("heading");
    }
    return spot;
}

double Positive(int line, const std::string& what, double value)
{
    // Written as !(value > 0) so that 0, negatives and NaN all fail.
    if (!(value > 0.0))
        Fail(line, what + " must be greater than 0");
    return value;
}

GroundLook ReadLook(int line, const std::string& name)
{
    static const std::map<std::string, GroundLook> looks = {
        {"meadow", GroundLook::Meadow}, {"moor", GroundLook::Moor}, {"quarry", GroundLook::Quarry},
        {"dunes", GroundLook::Dunes}};
    const auto found = looks.find(name);
    if (found == looks.end())
        Fail(line, "no ground look '" + name + "' (the looks are: dunes, meadow, moor, quarry)");
    return found->second;
}

WallKind ReadWallKind(int line, const std::string& name)
{
    static const std::map<std::string, WallKind> kinds = {
        {"bank", WallKind::Bank}, {"rock", WallKind::Rock}, {"fence", WallKind::Fence}};
    const auto found = kinds.find(name);
    if (found == kinds.end())
        Fail(line, "no kind of wall '" + name + "' (the kinds are: bank, fence, rock)");
    return found->second;
}

// One line of a description: its number and its words, the command first.
struct CommandLine {
    int line;
    // A reference: a CommandLine lives only for the call that ParseLine makes with it.
    const std::vector<std::string>& words;

    void NeedWords(size_t n, const std::string& shape) const
    {
        if (words.size() < n)
            Fail(line, "expected '" + shape + "'");
    }
    // The key/value pairs from word `first` on.
    Pairs PairsFrom(size_t first, const std::set<std::string>& allowed) const
    {
        // words[0], the command, names the command in the messages Pairs gives.
        return Pairs(line, words[0], words, first, allowed);
    }
};

void ReadLevel(const CommandLine& c, Description& d)
{
    c.NeedWords(2, "level <name>");
    if (c.words.size() > 2)
        Fail(c.line, "'level' takes one name");
    if (!IsPlainName(c.words[1]))
        Fail(c.line, "level name '" + c.words[1] + "' may hold only lower-case letters, digits and '_'");
    // An empty name means no 'level' line has been read yet.
    if (!d.name.empty())
        Fail(c.line, "the level is named twice");
    d.name = c.words[1];
}

void ReadRoad(const CommandLine& c, Description& d)
{
    const Pairs p = c.PairsFrom(1, {"width", "shoulder", "height"});
    // The current values serve as fallbacks, so omitted keys keep their defaults. A later 'road'
    // line overwrites an earlier one, since nothing checks for a repeat.
    d.roadWidth = Positive(c.line, "the road width", p.Get("width", d.roadWidth));
    d.shoulder = Positive(c.line, "the shoulder", p.Get("shoulder", d.shoulder));
    d.roadHeight = p.Get("height", d.roadHeight);
}

void ReadGround(const CommandLine& c, Description& d)
{
    const Pairs p = c.PairsFrom(1, {"height", "margin", "look"});
    d.groundHeight = p.Get("height", d.groundHeight);
    d.margin = Positive(c.line, "the margin", p.Get("margin", d.margin));
    if (p.Has("look"))
        d.look = ReadLook(c.line, p.Text("look"));
}

void ReadWalls(const CommandLine& c, Description& d)
{
    // The kind stays None only until a 'walls' line is read, because ReadWallKind never returns
    // None.
    if (d.walls.kind != WallKind::None)
        Fail(c.line, "the walls are given twice");
    const Pairs p = c.PairsFrom(1, {"kind", "width", "height"});
    d.walls.kind = ReadWallKind(c.line, p.Text("kind"));
    d.walls.width = Positive(c.line, "the corridor's width", p.Get("width", d.walls.width));
    d.walls.height = Positive(c.line, "the walls' height", p.Get("height", d.walls.height));
    // 20 itself passes.
    if (d.walls.height > 20.0)
        Fail(c.line, "the walls' height must be at most 20");
    d.walls.line = c.line;
}

void ReadSpline(const CommandLine& c, Description& d)
{
    const Pairs p = c.PairsFrom(1, {"step", "until"});
    // 'step' is required. Without 'until', splineUntil keeps its value below 0, which stands for
    // the road's end.
    d.splineStep = p.Get("step");
    if (d.splineStep < 1.0)
        Fail(c.line, "the spline step must be at least 1");
    if (p.Has("until"))
        d.splineUntil = Positive(c.line, "'until'", p.Get("until"));
    d.splineLine = c.line;
}

void ReadStart(const CommandLine& c, Description& d)
{
    if (d.hasStart)
        Fail(c.line, "the start is given twice");
    const Pairs p = c.PairsFrom(1, {"x", "y", "heading"});
    d.hasStart = true;
    d.startX = p.Get("x");
    d.startY = p.Get("y");
    d.startHeading = p.Get("heading", 0.0);
    d.startLine = c.line;
}

void ReadStraight(const CommandLine& c, Description& d)
{
    c.NeedWords(2, "straight <length>");
    if (c.words.size() > 2)
        Fail(c.line, "'straight' takes one length");
    Segment s;
    // Number checks the form and range of the length, then Positive rejects 0 and negatives.
    s.length = Positive(c.line, "the length", Number(c.line, "the length", c.words[1]));
    s.line = c.line;
    d.segments.push_back(s);
}

void ReadTurn(const CommandLine& c, Description& d)
{
    const Pairs p = c.PairsFrom(1, {"radius", "angle"});
    Segment s;
    s.turn = true;
    s.radius = Positive(c.line, "the radius", p.Get("radius"));
    s.angle = p.Get("angle");
    // A full circle (±360) is allowed. The sign keeps the turn's direction; the length ignores it.
    if (s.angle == 0.0 || std::fabs(s.angle) > 360.0)
        Fail(c.line, "the angle must be between -360 and 360 degrees and not 0");
    // The arc length: radius 50 and angle 90 (or -90) give 50 × 90 × π / 180 ≈ 78.54.
    s.length = s.radius * std::fabs(s.angle) * M_PI / 180.0;
    s.line = c.line;
    d.segments.push_back(s);
}

void ReadTunnel(const CommandLine& c, Description& d)
{
    if (d.hasTunnel)
        Fail(c.line, "only one tunnel is supported");
    const Pairs p = c.PairsFrom(1, {"from", "to", "height"});
    d.hasTunnel = true;
    d.tunnelFrom = p.Get("from");
    d.tunnelTo = p.Get("to");
    d.tunnelHeight = Positive(c.line, "the tunnel height", p.Get("height", d.tunnelHeight));
    d.tunnelLine = c.line;
    // Equal ends fail as well.
    if (!(d.tunnelTo > d.tunnelFrom))
        Fail(c.line, "the tunnel must end after it starts");
}

void ReadRamp(const CommandLine& c, Description& d)
{
    const Pairs p = c.PairsFrom(1, {"at", "length", "height", "fall"});
    RampDesc r;
    r.at = p.Get("at");
    r.length = Positive(c.line, "the ramp length", p.Get("length"));
    // Length must be read first, since the fall's default depends on it: length 40 gives a fall of
    // 10.
    r.fall = Positive(c.line, "the ramp's fall", p.Get("fall", r.length / 4.0));
    r.height = Positive(c.line, "the ramp height", p.Get("height"));
    if (r.height > 10.0)
        Fail(c.line, "the ramp height must be at most 10");
    r.line = c.line;
    d.ramps.push_back(r);
}

void ReadHill(const CommandLine& c, Description& d)
{
    const Pairs p = c.PairsFrom(1, {"at", "length", "height"});
    HillDesc h;
    h.at = p.Get("at");
    h.length = Positive(c.line, "the hill length", p.Get("length"));
    h.height = p.Get("height");
    // 0 and anything beyond ±20 fail; ±20 pass.
    if (h.height == 0.0 || std::fabs(h.height) > 20.0)
        Fail(c.line, "the hill height must be between -20 and 20 and not 0");
    h.line = c.line;
    d.hills.push_back(h);
}

void ReadWire(const CommandLine& c, Description& d)
{
    const Pairs p = c.PairsFrom(1, {"from", "to", "every", "side"});
    WireDesc w;
    w.from = p.Get("from");
    w.to = p.Get("to");
    // Without 'every' the poles keep WireDesc's spacing of 40.
    w.every = p.Get("every", w.every);
    w.side = p.Get("side");
    w.line = c.line;
    if (!(w.to > w.from))
        Fail(c.line, "the wire must end after it starts");
    // The wire sags between poles 30 or more apart; much further apart it would touch the ground.
    if (w.every < 10.0 || w.every > 80.0)
        Fail(c.line, "the poles must stand 10 to 80 apart");
    // from 0, to 30, every 40 fails (one pole only). from 0, to 100, every 40 passes: its span of
    // 100 is at least 40, and 100 / 40 = 2.5.
    if (w.to - w.from < w.every)
        Fail(c.line, "a wire needs two poles: 'to' must lie at least 'every' beyond 'from'");
    // The ratio may reach 100 exactly: from 0 to 8000 every 80 passes.
    if ((w.to - w.from) / w.every > 100.0)
        Fail(c.line, "at most 100 poles a wire");
    d.wires.push_back(w);
}

// A placement of this kind where the pairs put it.
void Place(const CommandLine& c, const Pairs& p, PlacementDesc placement, Description& d)
{
    // `placement` arrives as a copy, so the caller's value is left as it was; the finished copy is
    // appended.
    placement.line = c.line;
    placement.spot = ReadSpot(c.line, p);
    d.placements.push_back(placement);
}

void ReadPlayer(const CommandLine& c, Description& d)
{
    // Scans every placement read so far, so a second 'player' line fails wherever it stands.
    for (const PlacementDesc& other : d.placements)
        if (other.kind == PlacementKind::Player)
            Fail(c.line, "the player start is given twice");
    PlacementDesc placement;
    placement.kind = PlacementKind::Player;
    Place(c, c.PairsFrom(1, kSpotKeys), placement, d);
}

void ReadCheckpoint(const CommandLine& c, Description& d)
{
    c.NeedWords(2, "checkpoint <number> model <model> ...");
    PlacementDesc placement;
    placement.kind = PlacementKind::Checkpoint;
    const double number = Number(c.line, "the checkpoint number", c.words[1]);
    // The number is checked as a double before the cast, so "2.5" and "-1" fail, "12" becomes 12,
    // and the cast always stays in range.
    if (number < 0 || number != std::floor(number) || number > 9999)
        Fail(c.line, "the checkpoint number must be a whole number from 0 to 9999");
    placement.number = static_cast<int>(number);
    // Pairs begin at word 2 because word 1 is the number; 'model' is required through Text.
    const Pairs p = c.PairsFrom(2, With(kSpotKeys, {"model"}));
    placement.model = p.Text("model");
    CheckModelName(c.line, "the model", placement.model);
    Place(c, p, placement, d);
}

// The finish line and a dust cloud: a width across the road.
void ReadAcross(const CommandLine& c, PlacementKind kind, Description& d)
{
    PlacementDesc placement;
    placement.kind = kind;
    const Pairs p = c.PairsFrom(1, With(kSpotKeys, {"width"}));
    placement.width = Positive(c.line, "the width", p.Get("width"));
    Place(c, p, placement, d);
}

// A bonus or a prop: a model named after the command.
void ReadModel(const CommandLine& c, PlacementKind kind, Description& d)
{
    // The expected shape is built from the command itself, for example "bonus <model> ...".
    c.NeedWords(2, c.words[0] + " <model> ...");
    PlacementDesc placement;
    placement.kind = kind;
    // Here the model is the fixed second word, unlike a checkpoint's 'model' key.
    placement.model = c.words[1];
    CheckModelName(c.line, "the model", placement.model);
    Place(c, c.PairsFrom(2, kSpotKeys), placement, d);
}

void ReadSource(const CommandLine& c, Description& d)
{
    c.NeedWords(2, "source <key> ...");
    PlacementDesc placement;
    placement.kind = PlacementKind::Source;
    placement.key = c.words[1];
    // A source key follows the same naming rule as a model.
    CheckModelName(c.line, "the source key", placement.key);
    Place(c, c.PairsFrom(2, kSpotKeys), placement, d);
}

using ReadCommand = void (*)(const CommandLine& c, Description& d);

struct Command {
    const char* name;
    ReadCommand read;
};

// Readers that need a placement kind are wrapped in capture-less lambdas, which convert to
// ReadCommand.
const Command kCommands[] = {
    {"level", ReadLevel},
    {"road", ReadRoad},
    {"ground", ReadGround},
    {"walls", ReadWalls},
    {"spline", ReadSpline},
    {"start", ReadStart},
    {"straight", ReadStraight},
    {"turn", ReadTurn},
    {"tunnel", ReadTunnel},
    {"ramp", ReadRamp},
    {"hill", ReadHill},
    {"wire", ReadWire},
    {"player", ReadPlayer},
    {"checkpoint", ReadCheckpoint},
    {"finish", [](const CommandLine& c, Description& d) { ReadAcross(c, PlacementKind::Finish, d); }},
    {"dust", [](const CommandLine& c, Description& d) { ReadAcross(c, PlacementKind::Dust, d); }},
    {"bonus", [](const CommandLine& c, Description& d) { ReadModel(c, PlacementKind::Bonus, d); }},
    {"prop", [](const CommandLine& c, Description& d) { ReadModel(c, PlacementKind::Prop, d); }},
    {"source", ReadSource},
};

void ParseLine(int line, const std::vector<std::string>& words, Description& d)
{
    // ParseDescription passes only lines with words, so words[0] always exists.
    for (const Command& command : kCommands) {
        if (words[0] == command.name)
            return command.read({line, words}, d);
    }
    Fail(line, "unknown command '" + words[0] + "'");
}

}  // namespace

bool ParseDescription(const std::string& text, Description& out, std::string& error)
{
    Description d;
    std::istringstream in(text);
    std::string raw;
    int line = 0;
    try {
        while (std::getline(in, raw)) {
            // The count goes up before blank and comment-only lines are skipped, so the numbers
            // match the text's own lines.
            ++line;
            // Everything from the first "//" on is dropped, even inside a word.
            const size_t comment = raw.find("//");
            if (comment != std::string::npos)
                raw.erase(comment);
            const std::vector<std::string> words = Words(raw);
            if (!words.empty())
                ParseLine(line, words, d);
        }
        // These checks at the end of the text report the number of the last line read.
        if (d.name.empty())
            Fail(line, "the level has no name (a 'level <name>' line)");
        if (!d.hasStart)
            Fail(line, "the road has no start (a 'start x .. y ..' line)");
        if (d.segments.empty())
            Fail(line, "the road has no straights or turns");
    } catch (const ParseError& e) {
        error = e.message;
        return false;
    }
    // The result is moved into `out` only here, after every check has passed.
    out = std::move(d);
    return true;
}

}  // namespace LevelGen
