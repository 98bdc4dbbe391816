#include "LevelDescription.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>

namespace LevelGen {

namespace {

constexpr double kLargest = 100000.0;

struct ParseError {
    std::string message;
};

[[noreturn]] void Fail(int line, const std::string& message)
{
    throw ParseError{"line " + std::to_string(line) + ": " + message};
}

std::vector<std::string> Words(const std::string& line)
{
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
        if ((words.size() - first) % 2 != 0)
            Fail(line, "'" + words.back() + "' has no value");
        for (size_t i = first; i < words.size(); i += 2) {
            if (!allowed.count(words[i]))
                Fail(line, "unknown key '" + words[i] + "' for " + command);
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
    double Get(const std::string& key, double fallback) const { return Has(key) ? Get(key) : fallback; }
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

const std::set<std::string> kSpotKeys = {"at", "side", "x", "y", "heading"};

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
    if (along == point)
        Fail(line, "give either 'at' (a distance along the road) or 'x' and 'y'");
    spot.alongTrack = along;
    if (along) {
        spot.at = pairs.Get("at");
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

void ParseLine(int line, const std::vector<std::string>& words, Description& d)
{
    const std::string& command = words[0];
    const auto needWords = [&](size_t n, const std::string& shape) {
        if (words.size() < n)
            Fail(line, "expected '" + shape + "'");
    };
    if (command == "level") {
        needWords(2, "level <name>");
        if (words.size() > 2)
            Fail(line, "'level' takes one name");
        if (!IsPlainName(words[1]))
            Fail(line, "level name '" + words[1] + "' may hold only lower-case letters, digits and '_'");
        if (!d.name.empty())
            Fail(line, "the level is named twice");
        d.name = words[1];
    } else if (command == "road") {
        const Pairs p(line, command, words, 1, {"width", "shoulder", "height"});
        d.roadWidth = Positive(line, "the road width", p.Get("width", d.roadWidth));
        d.shoulder = Positive(line, "the shoulder", p.Get("shoulder", d.shoulder));
        d.roadHeight = p.Get("height", d.roadHeight);
    } else if (command == "ground") {
        const Pairs p(line, command, words, 1, {"height", "margin", "look"});
        d.groundHeight = p.Get("height", d.groundHeight);
        d.margin = Positive(line, "the margin", p.Get("margin", d.margin));
        if (p.Has("look"))
            d.look = ReadLook(line, p.Text("look"));
    } else if (command == "walls") {
        if (d.walls.kind != WallKind::None)
            Fail(line, "the walls are given twice");
        const Pairs p(line, command, words, 1, {"kind", "width", "height"});
        d.walls.kind = ReadWallKind(line, p.Text("kind"));
        d.walls.width = Positive(line, "the corridor's width", p.Get("width", d.walls.width));
        d.walls.height = Positive(line, "the walls' height", p.Get("height", d.walls.height));
        if (d.walls.height > 20.0)
            Fail(line, "the walls' height must be at most 20");
        d.walls.line = line;
    } else if (command == "spline") {
        const Pairs p(line, command, words, 1, {"step", "until"});
        d.splineStep = p.Get("step");
        if (d.splineStep < 1.0)
            Fail(line, "the spline step must be at least 1");
        if (p.Has("until"))
            d.splineUntil = Positive(line, "'until'", p.Get("until"));
        d.splineLine = line;
    } else if (command == "start") {
        if (d.hasStart)
            Fail(line, "the start is given twice");
        const Pairs p(line, command, words, 1, {"x", "y", "heading"});
        d.hasStart = true;
        d.startX = p.Get("x");
        d.startY = p.Get("y");
        d.startHeading = p.Get("heading", 0.0);
        d.startLine = line;
    } else if (command == "straight") {
        needWords(2, "straight <length>");
        if (words.size() > 2)
            Fail(line, "'straight' takes one length");
        Segment s;
        s.length = Positive(line, "the length", Number(line, "the length", words[1]));
        s.line = line;
        d.segments.push_back(s);
    } else if (command == "turn") {
        const Pairs p(line, command, words, 1, {"radius", "angle"});
        Segment s;
        s.turn = true;
        s.radius = Positive(line, "the radius", p.Get("radius"));
        s.angle = p.Get("angle");
        if (s.angle == 0.0 || std::fabs(s.angle) > 360.0)
            Fail(line, "the angle must be between -360 and 360 degrees and not 0");
        s.length = s.radius * std::fabs(s.angle) * M_PI / 180.0;
        s.line = line;
        d.segments.push_back(s);
    } else if (command == "tunnel") {
        if (d.hasTunnel)
            Fail(line, "only one tunnel is supported");
        const Pairs p(line, command, words, 1, {"from", "to", "height"});
        d.hasTunnel = true;
        d.tunnelFrom = p.Get("from");
        d.tunnelTo = p.Get("to");
        d.tunnelHeight = Positive(line, "the tunnel height", p.Get("height", d.tunnelHeight));
        d.tunnelLine = line;
        if (!(d.tunnelTo > d.tunnelFrom))
            Fail(line, "the tunnel must end after it starts");
    } else if (command == "ramp") {
        const Pairs p(line, command, words, 1, {"at", "length", "height", "fall"});
        RampDesc r;
        r.at = p.Get("at");
        r.length = Positive(line, "the ramp length", p.Get("length"));
        r.fall = Positive(line, "the ramp's fall", p.Get("fall", r.length / 4.0));
        r.height = Positive(line, "the ramp height", p.Get("height"));
        if (r.height > 10.0)
            Fail(line, "the ramp height must be at most 10");
        r.line = line;
        d.ramps.push_back(r);
    } else if (command == "hill") {
        const Pairs p(line, command, words, 1, {"at", "length", "height"});
        HillDesc h;
        h.at = p.Get("at");
        h.length = Positive(line, "the hill length", p.Get("length"));
        h.height = p.Get("height");
        if (h.height == 0.0 || std::fabs(h.height) > 20.0)
            Fail(line, "the hill height must be between -20 and 20 and not 0");
        h.line = line;
        d.hills.push_back(h);
    } else if (command == "wire") {
        const Pairs p(line, command, words, 1, {"from", "to", "every", "side"});
        WireDesc w;
        w.from = p.Get("from");
        w.to = p.Get("to");
        w.every = p.Get("every", w.every);
        w.side = p.Get("side");
        w.line = line;
        if (!(w.to > w.from))
            Fail(line, "the wire must end after it starts");
        // The wire sags between poles 30 or more apart; much further apart it would touch the ground.
        if (w.every < 10.0 || w.every > 80.0)
            Fail(line, "the poles must stand 10 to 80 apart");
        if (w.to - w.from < w.every)
            Fail(line, "a wire needs two poles: 'to' must lie at least 'every' beyond 'from'");
        if ((w.to - w.from) / w.every > 100.0)
            Fail(line, "at most 100 poles a wire");
        d.wires.push_back(w);
    } else {
        PlacementDesc placement;
        placement.line = line;
        size_t first = 1;
        std::set<std::string> keys = kSpotKeys;
        if (command == "player") {
            placement.kind = PlacementKind::Player;
            for (const PlacementDesc& other : d.placements)
                if (other.kind == PlacementKind::Player)
                    Fail(line, "the player start is given twice");
        } else if (command == "checkpoint") {
            needWords(2, "checkpoint <number> model <model> ...");
            placement.kind = PlacementKind::Checkpoint;
            const double number = Number(line, "the checkpoint number", words[1]);
            if (number < 0 || number != std::floor(number) || number > 9999)
                Fail(line, "the checkpoint number must be a whole number from 0 to 9999");
            placement.number = static_cast<int>(number);
            first = 2;
            keys = With(keys, {"model"});
        } else if (command == "finish" || command == "dust") {
            placement.kind = command == "finish" ? PlacementKind::Finish : PlacementKind::Dust;
            keys = With(keys, {"width"});
        } else if (command == "bonus" || command == "prop") {
            needWords(2, command + " <model> ...");
            placement.kind = command == "bonus" ? PlacementKind::Bonus : PlacementKind::Prop;
            placement.model = words[1];
            CheckModelName(line, "the model", placement.model);
            first = 2;
        } else if (command == "source") {
            needWords(2, "source <key> ...");
            placement.kind = PlacementKind::Source;
            placement.key = words[1];
            CheckModelName(line, "the source key", placement.key);
            first = 2;
        } else {
            Fail(line, "unknown command '" + command + "'");
        }
        const Pairs p(line, command, words, first, keys);
        if (placement.kind == PlacementKind::Checkpoint) {
            placement.model = p.Text("model");
            CheckModelName(line, "the model", placement.model);
        }
        if (placement.kind == PlacementKind::Finish || placement.kind == PlacementKind::Dust)
            placement.width = Positive(line, "the width", p.Get("width"));
        placement.spot = ReadSpot(line, p);
        d.placements.push_back(placement);
    }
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
            ++line;
            const size_t comment = raw.find("//");
            if (comment != std::string::npos)
                raw.erase(comment);
            const std::vector<std::string> words = Words(raw);
            if (!words.empty())
                ParseLine(line, words, d);
        }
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
    out = std::move(d);
    return true;
}

}  // namespace LevelGen
