/*
 * Turns a text description into generated game data files. GenerateSampleData strips each line's
 * "//" comment, splits it into words and passes it to a DescriptionReader, which dispatches on the
 * first word through two tables. Standalone commands are parsed by the free functions here into
 * desc structs and write their files at once; sound, music, font, sheet and screen instead open a
 * block that collects the lines after them and writes its files when the next standalone command
 * or the end closes it. A finished sheet, the modes and the buttons persist in the layout set that
 * later screens use, and the first ParseError ends the run with its message and no files.
 */
#include "SampleData.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <map>
#include <sstream>

#include "Creatures.h"
#include "DescriptionLine.h"
#include "Fixtures/SampleCarGuns.h"
#include "Font.h"
#include "Formats/MeshWriter.h"
#include "Layouts.h"
#include "Markers.h"
#include "Models.h"
#include "Painters.h"
#include "Sheet.h"
#include "Synth.h"

namespace DataGen {

namespace {

// Copies the mesh writer's bytes into a string, the form a GeneratedFile's content takes here.
std::string Bytes(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

void Picture(Line& line, std::vector<GeneratedFile>& files)
{
    const std::string file = line.FileName("picture file", {"tga", "dds"});
    const std::string painter = line.Word("painter");
    PaintParams p;
    bool sized = false;
    while (!line.Done()) {
        const std::string key = line.Word("key");
        if (key == "size") {
            p.width = line.Int("width", 1, 1024);
            p.height = p.width;
            sized = true;
            // A second number is the height.
            try {
                // The height is optional: a copy of the line tries to read it and replaces the
                // line only on success, so otherwise the next word is left to be read as a key.
                // "size 64 32 seed 3" paints 64 x 32; "size 64 seed 3" fails the probe on "seed"
                // and paints 64 x 64.
                Line probe = line;
                p.height = probe.Int("height", 1, 1024);
                line = probe;
            } catch (const ParseError&) {
            }
        } else if (key == "seed") {
            p.seed = static_cast<uint32_t>(line.Int("seed", 0, 1000000));
        } else if (key == "cells") {
            p.cells = line.Int("cells", 1, 16);
        } else if (key == "colour") {
            p.colour = line.Colour();
        } else {
            line.Fail("unknown key '" + key + "' for picture");
        }
    }
    if (!sized)
        line.Fail("a picture needs its size");
    // A 1 x 1 placeholder that the chosen painter's result replaces; an unknown painter fails
    // before it is used.
    LevelGen::Picture picture(1, 1);
    if (painter == "puffs")
        picture = PuffsPicture(p);
    else if (painter == "glow")
        picture = GlowPicture(p);
    else if (painter == "bolt")
        picture = BoltPicture(p);
    else if (painter == "blob")
        picture = BlobPicture(p);
    else if (painter == "paint")
        picture = PaintPicture(p);
    else
        line.Fail("unknown painter '" + painter + "' (puffs, glow, bolt, blob or paint)");
    // FileName accepts only tga or dds, so the last three characters tell the format apart.
    const bool dds = file.substr(file.size() - 3) == "dds";
    files.push_back({"Data/Textures/" + file, dds ? LevelGen::DdsFile(picture) : LevelGen::TgaFile(picture)});
}

// The keys every part of a sound may have, after its own.
bool PartKey(Line& line, const std::string& key, SoundPart& part)
{
    // True when the key is one that tones and noises share and its values have been read; false
    // leaves the key for Part to try against its kind's own keys.
    if (key == "level")
        part.level = line.Number("level", 0.0, 4.0);
    else if (key == "start")
        part.start = line.Number("start", 0.0, 60.0);
    else if (key == "attack")
        part.attack = line.Number("attack", 0.0, 60.0);
    else if (key == "decay")
        part.decay = line.Number("decay", 0.0, 60.0);
    else if (key == "tremolo") {
        // tremolo takes two numbers in a row: the rate, then the depth.
        part.tremoloRate = line.Number("tremolo rate", 0.0, 1000.0);
        part.tremoloDepth = line.Number("tremolo depth", 0.0, 1.0);
    } else if (key == "seed")
        part.seed = static_cast<uint32_t>(line.Int("seed", 0, 1000000));
    else
        return false;
    return true;
}

SoundPart Part(Line& line, const std::string& kind)
{
    SoundPart part;
    part.noise = kind == "noise";
    // A tone's frequency is positional and comes right after the word tone; a noise has none and
    // takes lowpass instead, while to, harmonics and vibrato belong to tones, so giving one of
    // them to a noise is an unknown key.
    if (!part.noise)
        part.frequency = line.Number("frequency", 1.0, 11000.0);
    while (!line.Done()) {
        const std::string key = line.Word("key");
        if (PartKey(line, key, part))
            continue;
        if (part.noise && key == "lowpass") {
            part.lowpass = line.Number("lowpass", 1.0, 11000.0);
        } else if (!part.noise && key == "to") {
            part.glideTo = line.Number("glide frequency", 1.0, 11000.0);
        } else if (!part.noise && key == "harmonics") {
            part.harmonics = line.Int("harmonics", 1, 32);
        } else if (!part.noise && key == "vibrato") {
            part.vibratoRate = line.Number("vibrato rate", 0.0, 1000.0);
            part.vibratoDepth = line.Number("vibrato depth", 0.0, 1.0);
        } else {
            line.Fail("unknown key '" + key + "' for " + kind);
        }
    }
    return part;
}

MusicVoice Voice(Line& line)
{
    MusicVoice voice;
    while (!line.Done()) {
        const std::string key = line.Word("key");
        if (key == "harmonics")
            voice.harmonics = line.Int("harmonics", 1, 32);
        else if (key == "level")
            voice.level = line.Number("level", 0.0, 4.0);
        else if (key == "attack")
            voice.attack = line.Number("attack", 0.0, 10.0);
        else if (key == "decay")
            voice.decay = line.Number("decay", 0.0, 60.0);
        else
            line.Fail("unknown key '" + key + "' for voice");
    }
    return voice;
}

// Notes as <name>[:<beats>], "-" for a rest: "A4", "F#3:2", "-:0.5".
void Notes(Line& line, MusicVoice& voice)
{
    while (!line.Done()) {
        const std::string word = line.Word("note");
        const size_t colon = word.find(':');
        const std::string name = word.substr(0, colon);
        MusicNote note;
        // The name is the part before the colon, or the whole word when there is none; a rest
        // keeps MusicNote's default frequency and is still added as a note.
        if (name != "-" && !NoteFrequency(name, &note.frequency))
            line.Fail("not a note: '" + name + "' (a letter A to G, '#' or 'b', an octave 0 to 8, or '-')");
        if (colon != std::string::npos) {
            const std::string beats = word.substr(colon + 1);
            char* end = nullptr;
            note.beats = std::strtod(beats.c_str(), &end);
            // The beats must be all of the text after the colon: "A4:" fails as empty, "A4:2x" on
            // its trailing x, and the negated comparison also turns away a NaN; "F#3:2" gives 2
            // beats, and with no colon the beats stay at MusicNote's default.
            if (beats.empty() || *end != '\0' || !(note.beats > 0.0) || note.beats > 64.0)
                line.Fail("the beats of '" + word + "' must be a number above 0 and at most 64");
        }
        voice.notes.push_back(note);
    }
}

void Shadow(Line& line, std::vector<GeneratedFile>& files)
{
    const std::string name = line.FileName("shadow description", {"rdf"});
    double width = 2.0, length = 4.0;
    std::string texture;
    while (!line.Done()) {
        const std::string key = line.Word("key");
        if (key == "width")
            width = line.Number("width", 0.1, 100.0);
        else if (key == "length")
            length = line.Number("length", 0.1, 100.0);
        else if (key == "texture")
            texture = line.FileName("texture", {"tga", "dds"});
        else
            line.Fail("unknown key '" + key + "' for shadow");
    }
    if (texture.empty())
        line.Fail("a shadow needs its texture");
    // One flat quad facing up (+z), its length along y as the cars' are.
    SPMeshNode node;
    node.name = "shadow";
    LevelGen::MeshBuilder mesh(node);
    // Half sizes, so the default 2 by 4 puts the corners at x ±1 and y ±2; the uv order places the
    // texture's v = 0 edge at +y and u = 0 at -x.
    const float x = static_cast<float>(width / 2), y = static_cast<float>(length / 2);
    const float uv[8] = {0, 1, 1, 1, 1, 0, 0, 0};
    mesh.Quad(Vec3(-x, -y, 0), Vec3(x, -y, 0), Vec3(x, y, 0), Vec3(-x, y, 0), uv);
    // Drops the ".rdf" that FileName required, so "car.rdf" writes car.msh beside it in
    // Data/Meshes, and the description names that mesh and draws its shadow section with shadow.fx
    // and the texture.
    const std::string base = name.substr(0, name.size() - 4);
    files.push_back({"Data/Meshes/" + base + ".msh", Bytes(MeshWriter::MeshFile(EPMeshFormat::Old, {node}))});
    files.push_back({"Data/Meshes/" + name,
                     RdfWriter(base + ".msh").Section("shadow").Key("effectfile", "shadow.fx").Key("texturefile1", texture).Text()});
}

// "font <name> cell W H scale N margin M": the keys after the name may come in any order.
FontDesc Font(Line& line)
{
    FontDesc font;
    font.name = line.Word("font name");
    for (char c : font.name)
        if (!std::islower(static_cast<unsigned char>(c)) && !std::isdigit(static_cast<unsigned char>(c)))
            line.Fail("a font name is lower-case letters and digits: '" + font.name + "'");
    while (!line.Done()) {
        const std::string key = line.Word("key");
        if (key == "cell") {
            // cell takes two numbers, width then height, each 4 to 64.
            font.cellWidth = line.Int("cell width", 4, 64);
            font.cellHeight = line.Int("cell height", 4, 64);
        } else if (key == "scale") {
            font.scale = line.Int("scale", 1, 8);
        } else if (key == "margin") {
            font.margin = line.Int("margin", 0, 16);
        } else {
            line.Fail("unknown key '" + key + "' for font");
        }
    }
    return font;
}

// "glyph <character>": the character itself, or "space".
FontGlyph Glyph(Line& line)
{
    const std::string name = line.Word("character");
    FontGlyph glyph;
    // Words are split on whitespace, so a space cannot be a word of its own and is written
    // "space"; any other glyph is a one-character word, so "#" or "." names those very characters.
    if (name == "space")
        glyph.code = ' ';
    else if (name.size() == 1)
        glyph.code = static_cast<unsigned char>(name[0]);
    else
        line.Fail("a glyph is one character or 'space': '" + name + "'");
    if (!line.Done())
        line.Fail("a glyph line names its character only");
    return glyph;
}

// True when the word holds only '#' and '.'; Words never yields an empty word, so a row always has
// at least one character.
bool IsGlyphRow(const std::string& word) { return word.find_first_not_of("#.") == std::string::npos; }

// creature <name> size L W H span S flight F mass M texture T param P
void Creature(Line& line, std::vector<GeneratedFile>& files)
{
    CreatureDesc creature;
    creature.name = line.Word("creature name");
    for (char c : creature.name)
        if (!std::islower(static_cast<unsigned char>(c)) && !std::isdigit(static_cast<unsigned char>(c)) && c != '_')
            line.Fail("a creature name is plain lower-case: '" + creature.name + "'");
    while (!line.Done()) {
        const std::string key = line.Word("key");
        if (key == "size") {
            creature.length = static_cast<float>(line.Number("length", 0.05, 10.0));
            creature.width = static_cast<float>(line.Number("width", 0.05, 10.0));
            creature.height = static_cast<float>(line.Number("height", 0.05, 10.0));
        } else if (key == "span") {
            creature.span = static_cast<float>(line.Number("span", 0.05, 20.0));
        } else if (key == "flight") {
            creature.flight = static_cast<float>(line.Number("flight", 0.0, 20.0));
        } else if (key == "mass") {
            creature.mass = static_cast<float>(line.Number("mass", 0.1, 1000.0));
        } else if (key == "texture") {
            creature.texture = line.FileName("texture", {"tga", "dds"});
        } else if (key == "param") {
            creature.param = line.Word("param");
        } else {
            line.Fail("unknown key '" + key + "' for creature");
        }
    }
    if (creature.texture.empty() || creature.param.empty())
        line.Fail("a creature needs its texture and its param");
    if (creature.span <= creature.width)
        line.Fail("a creature's span must be wider than its body");
    MakeCreature(creature, files);
}

// piece <name> size X Y Z mass M texture T [glow G S T2]
void Piece(Line& line, std::vector<GeneratedFile>& files)
{
    PieceDesc piece;
    piece.name = line.FileName("piece description", {"rdf"});
    // Strips ".rdf" so the piece is known by its bare name: "crate.rdf" becomes "crate".
    piece.name.resize(piece.name.size() - 4);
    while (!line.Done()) {
        const std::string key = line.Word("key");
        if (key == "size") {
            const double x = line.Number("width", 0.01, 10.0), y = line.Number("length", 0.01, 10.0),
                         z = line.Number("height", 0.01, 10.0);
            piece.size = Vec3(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z));
        } else if (key == "mass") {
            piece.mass = static_cast<float>(line.Number("mass", 0.01, 10000.0));
        } else if (key == "texture") {
            piece.texture = line.FileName("texture", {"tga", "dds"});
        } else if (key == "glow") {
            // glow takes three values in order: the sprite's name, its size and its texture.
            piece.glow = line.Word("glow name");
            piece.glowSize = static_cast<float>(line.Number("glow size", 0.01, 100.0));
            piece.glowTexture = line.FileName("glow texture", {"tga", "dds"});
        } else {
            line.Fail("unknown key '" + key + "' for piece");
        }
    }
    if (piece.texture.empty())
        line.Fail("a piece needs its texture");
    MakePiece(piece, files);
}

// glow <file.rdf> sprite S size Z [height H] texture T
void Glow(Line& line, std::vector<GeneratedFile>& files)
{
    GlowDesc glow;
    glow.file = line.FileName("glow description", {"rdf"});
    while (!line.Done()) {
        const std::string key = line.Word("key");
        if (key == "sprite")
            glow.sprite = line.Word("sprite name");
        else if (key == "size")
            glow.size = static_cast<float>(line.Number("size", 0.01, 100.0));
        else if (key == "height")
            glow.height = static_cast<float>(line.Number("height", -100.0, 100.0));
        else if (key == "texture")
            glow.texture = line.FileName("texture", {"tga", "dds"});
        else
            line.Fail("unknown key '" + key + "' for glow");
    }
    // size and height keep GlowDesc's values when not given, but the sprite's name and texture
    // must be given.
    if (glow.sprite.empty() || glow.texture.empty())
        line.Fail("a glow needs its sprite and its texture");
    MakeGlow(glow, files);
}

// flare <file.int> texture T spot K S R G B [spot ...]: the lens-flare screen, one spot a line of
// the file. Every spot shows the whole texture (512 of its units square) at the scale S, K along
// the line from the sun (0) through the screen's centre (50) to the sun's mirror image (100).
void Flare(Line& line, std::vector<GeneratedFile>& files)
{
    const std::string file = line.FileName("lens-flare file", {"int"});
    // The texture must be the first key, since every spot line written below repeats it.
    if (line.Word("key") != "texture")
        line.Fail("a lens flare names its texture first");
    const std::string texture = line.FileName("texture", {"tga", "dds"});
    std::ostringstream out;
    int spots = 0;
    while (!line.Done()) {
        if (line.Word("key") != "spot")
            line.Fail("a lens flare holds spots");
        const int k = line.Int("distance", 0, 100);
        const double scale = line.Number("scale", 0.001, 4.0);
        uint32_t colour = 0;
        // Packs the three channels as 0xRRGGBB, written later in decimal: red 255, green 128, blue
        // 0 give 16744448.
        for (const char* channel : {"red", "green", "blue"})
            colour = colour << 8 | static_cast<uint32_t>(line.Int(channel, 0, 255));
        // Each spot becomes one tab-separated line: texture, distance, the scale twice, the
        // colour, then the fixed 512 x 512 extent and two zeros.
        out << texture << '\t' << k << '\t' << scale << '\t' << scale << '\t' << colour << "\t512\t512\t0\t0\n";
        ++spots;
    }
    if (spots == 0)
        line.Fail("a lens flare needs a spot");
    files.push_back({"Data/Interface/" + file, out.str()});
}

// marker <file.rdf> node N size X Y Z texture T glow G S T2
void Marker(Line& line, std::vector<GeneratedFile>& files)
{
    MarkerDesc marker;
    marker.file = line.FileName("marker description", {"rdf"});
    while (!line.Done()) {
        const std::string key = line.Word("key");
        if (key == "node") {
            marker.node = line.Word("node name");
        } else if (key == "size") {
            // size gives half extents, so the crystal is twice as wide, long and high as the
            // numbers.
            const double x = line.Number("half width", 0.05, 20.0), y = line.Number("half length", 0.05, 20.0),
                         z = line.Number("half height", 0.05, 20.0);
            marker.half = Vec3(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z));
        } else if (key == "texture") {
            marker.texture = line.FileName("texture", {"tga", "dds"});
        } else if (key == "glow") {
            marker.glow = line.Word("glow name");
            marker.glowSize = static_cast<float>(line.Number("glow size", 0.01, 100.0));
            marker.glowTexture = line.FileName("glow texture", {"tga", "dds"});
        } else {
            line.Fail("unknown key '" + key + "' for marker");
        }
    }
    // Of the glow's three values only the name is checked, since the glow key always sets all
    // three together.
    if (marker.node.empty() || marker.texture.empty() || marker.glow.empty())
        line.Fail("a marker needs its node, its texture and its glow");
    MakeMarker(marker, files);
}

// windmill <file.rdf> height H sail L turn S texture T
void Windmill(Line& line, std::vector<GeneratedFile>& files)
{
    WindmillDesc mill;
    mill.file = line.FileName("windmill description", {"rdf"});
    while (!line.Done()) {
        const std::string key = line.Word("key");
        if (key == "height")
            mill.height = static_cast<float>(line.Number("height", 2.0, 100.0));
        else if (key == "sail")
            mill.sail = static_cast<float>(line.Number("sail length", 0.5, 50.0));
        else if (key == "turn")
            mill.turn = static_cast<float>(line.Number("seconds a turn", 0.5, 600.0));
        else if (key == "texture")
            mill.texture = line.FileName("texture", {"tga", "dds"});
        else
            line.Fail("unknown key '" + key + "' for windmill");
    }
    // Height, sail length and turn time fall back to WindmillDesc's 8, 4 and 4; only the texture
    // is required.
    if (mill.texture.empty())
        line.Fail("a windmill needs its texture");
    MakeWindmill(mill, files);
}

// A car model like the sample car: its mesh and description, in its own paint, its body carrying
// the script that the vehicle takes over with the model.
void Car(Line& line, std::vector<GeneratedFile>& files)
{
    const std::string name = line.FileName("car model description", {"rdf"});
    std::string mesh, description, paint, script;
    while (!line.Done()) {
        const std::string key = line.Word("key");
        if (key == "mesh")
            mesh = line.FileName("mesh", {"p3d", "msh"});
        else if (key == "description")
            description = line.FileName("description", {"xml"});
        else if (key == "paint")
            paint = line.FileName("paint", {"tga", "dds"});
        else if (key == "script")
            script = line.Word("script");
        else
            line.Fail("unknown key '" + key + "' for car");
    }
    if (mesh.empty() || description.empty() || paint.empty())
        line.Fail("a car needs its mesh, description and paint");
    const auto material = [](const std::string& texture) {
        return "effectfile = simple.fx\ntexturefile1 = " + texture + "\n";
    };
    // The description is built around the given mesh: the description key, body and cabin sections
    // in the shared lit.fx with the paint, the script appended to the body only when given, the
    // sample guns' sections, the two rear flares in simple.fx with the paint, and the four wheels
    // w0 to w3 in tyre.tga.
    RdfWriter car(mesh);
    car.Key("description", description).Line("// Made by the data generator.");
    std::string body = "effectfile = lit.fx,shared\ntexturefile1 = " + paint;
    if (!script.empty())
        body += "\nscript = " + script;
    car.Section("body").Line(body);
    car.Section("cabin").Line("effectfile = lit.fx,shared\ntexturefile1 = " + paint + "\n");
    // The mesh's guns, those the shop sells.
    WriteSampleGunSections(car, paint);
    for (const char* node : {"lflarerear", "rflarerear"})
        car.Section(node).Line(material(paint));
    for (const char* wheel : {"w0", "w1", "w2", "w3"})
        car.Section(wheel).Line(material("tyre.tga"));
    files.push_back({"Data/Meshes/" + name, car.Text()});
}

// "box <name> at X Y size W H colour R G B [A] [edge R G B [A]]"
SheetPart SheetBox(Line& line)
{
    SheetPart part;
    part.kind = EPSheetPart::Box;
    part.name = line.Word("box name");
    // The words come in a fixed order: at X Y, size W H, colour, then an optional edge colour, and
    // nothing may follow.
    if (line.Word("key") != "at")
        line.Fail("a box gives its place after its name: box <name> at X Y size W H colour R G B");
    part.x = line.Int("x", 0, 1024);
    part.y = line.Int("y", 0, 1024);
    if (line.Word("key") != "size")
        line.Fail("a box gives its size after its place");
    part.width = line.Int("width", 1, 1024);
    part.height = line.Int("height", 1, 1024);
    if (line.Word("key") != "colour")
        line.Fail("a box gives its colour after its size");
    part.colour = line.Colour();
    if (!line.Done()) {
        if (line.Word("key") != "edge")
            line.Fail("a box ends with its colour and an optional edge colour");
        part.edged = true;
        part.edge = line.Colour();
    }
    if (!line.Done())
        line.Fail("a box ends with its edge colour");
    return part;
}

// "ink <character> R G B [A]": the character stands for the colour in the icons' rows.
void SheetInk(Line& line, SheetDesc& sheet)
{
    const std::string name = line.Word("ink character");
    // An ink is a single character that icon rows can use; '.' is refused because IsIconRow
    // accepts it in any row on its own, and each character may be given once per sheet.
    if (name.size() != 1 || name == "." || name == "/")
        line.Fail("an ink is one character other than '.' and '/': '" + name + "'");
    if (sheet.inks.count(name[0]))
        line.Fail("the ink '" + name + "' is given twice");
    sheet.inks[name[0]] = line.Colour();
    if (!line.Done())
        line.Fail("an ink ends with its colour");
}

// "icon <name> at X Y [scale N] [dim X Y]"
SheetPart SheetIcon(Line& line)
{
    SheetPart part;
    part.name = line.Word("icon name");
    if (line.Word("key") != "at")
        line.Fail("an icon gives its place after its name: icon <name> at X Y");
    part.x = line.Int("x", 0, 1024);
    part.y = line.Int("y", 0, 1024);
    // scale and dim may follow the place in any order; dim sets the dimmed flag and reads two more
    // coordinates.
    while (!line.Done()) {
        const std::string key = line.Word("key");
        if (key == "scale") {
            part.scale = line.Int("scale", 1, 8);
        } else if (key == "dim") {
            part.dimmed = true;
            part.dimX = line.Int("x", 0, 1024);
            part.dimY = line.Int("y", 0, 1024);
        } else {
            line.Fail("unknown key '" + key + "' for icon");
        }
    }
    return part;
}

// A row of an icon: its sheet's inks and '.' only.
bool IsIconRow(const SheetDesc& sheet, const std::string& word)
{
    // A word counts as a row only when every character is '.' or an ink of the current sheet, so
    // with no inks given only rows of '.' qualify.
    for (char c : word)
        if (c != '.' && !sheet.inks.count(c))
            return false;
    return true;
}

std::vector<std::string> Words(const std::string& text)
{
    // Everything from the first "//" on is dropped, then the rest splits on whitespace: "box a at
    // 1 2 // left" yields five words, and a blank or comment-only line yields none.
    std::istringstream in(text.substr(0, text.find("//")));
    std::vector<std::string> words;
    std::string word;
    while (in >> word)
        words.push_back(word);
    return words;
}

}  // namespace

namespace {

// Reads a description line by line. A sound, music, font, sheet or screen line opens a block
// whose own lines follow; the next line that opens something (or the end) finishes it and writes
// its files. Only one block is open at a time.
class DescriptionReader {
public:
    // Keeps a reference to the caller's list; every standalone command and finished block appends
    // to it.
    explicit DescriptionReader(std::vector<GeneratedFile>& files) : m_files(files) {}

    void Read(Line& line, int number);
    void Finish();

private:
    // The order must match kBlockNames in Read, which is indexed by a block's value to name it in
    // errors.
    enum class Block { None, Sound, Music, Font, Sheet, Screen };
    using Run = void (DescriptionReader::*)(Line& line, const std::string& command);
    // A line that belongs to a block, and the block it needs.
    struct BlockCommand {
        const char* name;
        Block block;
        Run run;
    };
    // A line that stands on its own or opens a block.
    struct Command {
        const char* name;
        Run run;
    };
    static const BlockCommand kBlockCommands[];
    static const Command kCommands[];

    const BlockCommand* FindBlockCommand(const std::string& command) const;
    bool ReadRow(Line& line, const std::string& word);
    // Records the opening line's number so that finishing the block later reports its errors
    // against that line.
    void Open(Block block) { m_open = block; m_openLine = m_number; }

    // The command word, "tone" or "noise", is the kind that Part reads.
    void Tone(Line& line, const std::string& command) { m_sound.parts.push_back(Part(line, command)); }
    void Voice(Line& line, const std::string&) { m_music.voices.push_back(DataGen::Voice(line)); }
    void Notes(Line& line, const std::string&);
    void Glyph(Line& line, const std::string&) { m_font.glyphs.push_back(DataGen::Glyph(line)); }
    void Box(Line& line, const std::string&) { m_sheet.parts.push_back(SheetBox(line)); }
    void Ink(Line& line, const std::string&) { SheetInk(line, m_sheet); }
    void Icon(Line& line, const std::string&) { m_sheet.parts.push_back(SheetIcon(line)); }
    void From(Line& line, const std::string&) { ReadFrom(line, m_origin); }
    void Element(Line& line, const std::string& command);

    void Picture(Line& line, const std::string&) { DataGen::Picture(line, m_files); }
    void Sound(Line& line, const std::string&);
    void Music(Line& line, const std::string&);
    void Font(Line& line, const std::string&);
    void Sheet(Line& line, const std::string&);
    void Modes(Line& line, const std::string&) { ReadModes(line, m_layouts); }
    void Buttons(Line& line, const std::string&) { ReadButtons(line, m_layouts); }
    void Screen(Line& line, const std::string&);
    void Shadow(Line& line, const std::string&) { DataGen::Shadow(line, m_files); }
    void Creature(Line& line, const std::string&) { DataGen::Creature(line, m_files); }
    void Piece(Line& line, const std::string&) { DataGen::Piece(line, m_files); }
    void Car(Line& line, const std::string&) { DataGen::Car(line, m_files); }
    void Flare(Line& line, const std::string&) { DataGen::Flare(line, m_files); }
    void Glow(Line& line, const std::string&) { DataGen::Glow(line, m_files); }
    void Marker(Line& line, const std::string&) { DataGen::Marker(line, m_files); }
    void Windmill(Line& line, const std::string&) { DataGen::Windmill(line, m_files); }

    void FinishSound();
    void FinishMusic();
    void FinishFont();
    void FinishSheet();

    std::vector<GeneratedFile>& m_files;
    // The number of the line being read, used by Open and passed to ReadScreen and ReadElement.
    int m_number = 0;
    Block m_open = Block::None;
    int m_openLine = 0;
    SoundDesc m_sound;
    std::string m_soundFile;
    MusicDesc m_music;
    std::string m_musicFile;
    FontDesc m_font;
    SheetDesc m_sheet;
    std::string m_sheetFile;
    // The screens' layouts show the parts of the sheet before them.
    LayoutSet m_layouts;
    // m_layouts outlives each screen and holds the last finished sheet, the modes and the buttons;
    // m_screen and m_origin belong to the open screen and are reset when one opens.
    LayoutScreen m_screen;
    LayoutOrigin m_origin;
};

const DescriptionReader::BlockCommand DescriptionReader::kBlockCommands[] = {
    {"tone", Block::Sound, &DescriptionReader::Tone},     {"noise", Block::Sound, &DescriptionReader::Tone},
    {"voice", Block::Music, &DescriptionReader::Voice},   {"notes", Block::Music, &DescriptionReader::Notes},
    {"glyph", Block::Font, &DescriptionReader::Glyph},    {"box", Block::Sheet, &DescriptionReader::Box},
    {"ink", Block::Sheet, &DescriptionReader::Ink},       {"icon", Block::Sheet, &DescriptionReader::Icon},
    {"from", Block::Screen, &DescriptionReader::From},
};

const DescriptionReader::Command DescriptionReader::kCommands[] = {
    {"picture", &DescriptionReader::Picture},   {"sound", &DescriptionReader::Sound},
    {"music", &DescriptionReader::Music},       {"font", &DescriptionReader::Font},
    {"sheet", &DescriptionReader::Sheet},       {"modes", &DescriptionReader::Modes},
    {"buttons", &DescriptionReader::Buttons},   {"screen", &DescriptionReader::Screen},
    {"shadow", &DescriptionReader::Shadow},     {"creature", &DescriptionReader::Creature},
    {"piece", &DescriptionReader::Piece},       {"car", &DescriptionReader::Car},
    {"flare", &DescriptionReader::Flare},       {"glow", &DescriptionReader::Glow},
    {"marker", &DescriptionReader::Marker},     {"windmill", &DescriptionReader::Windmill},
};

// The screen's elements are named by the layouts' own vocabulary, so they have no row above.
const DescriptionReader::BlockCommand* DescriptionReader::FindBlockCommand(const std::string& command) const
{
    // Layout elements have no table row of their own, so any word IsLayoutElement accepts shares
    // this one entry, which needs an open screen; the table is searched first, so its names win
    // over an element of the same name.
    static const BlockCommand element{"", Block::Screen, &DescriptionReader::Element};
    for (const BlockCommand& c : kBlockCommands) {
        if (command == c.name)
            return &c;
    }
    return IsLayoutElement(command) ? &element : nullptr;
}

void DescriptionReader::Read(Line& line, int number)
{
    m_number = number;
    const std::string command = line.Word("command");
    const BlockCommand* inBlock = FindBlockCommand(command);
    // Block commands are tried first, so inside a sheet "box" is always a box even when its
    // letters are all inks.
    if (inBlock && inBlock->block == m_open)
        return (this->*inBlock->run)(line, command);
    // Rows come next, before any block is closed, so while a sheet is open a word made only of its
    // inks and '.' is taken as an icon row even if it also names a command.
    if (ReadRow(line, command))
        return;
    // A block command outside its own block is an error naming the block it belongs to; it never
    // opens that block itself.
    if (inBlock) {
        static const char* const kBlockNames[] = {"", "a sound", "a music", "a font", "a sheet", "a screen"};
        if (command == "notes")
            line.Fail("notes before a voice");
        line.Fail(command + " outside " + kBlockNames[static_cast<int>(inBlock->block)]);
    }
    // An icon row with a character that is no ink reads as an unknown command.
    const bool afterIcon = m_open == Block::Sheet && !m_sheet.parts.empty() && m_sheet.parts.back().kind == EPSheetPart::Icon;
    // Any standalone command first finishes the open block, writing its files; this is what lets a
    // screen right after a sheet find the sheet finished. The hint flag above is taken before,
    // because Finish clears the open block.
    Finish();
    for (const Command& c : kCommands) {
        if (command == c.name)
            return (this->*c.run)(line, command);
    }
    line.Fail("unknown command '" + command + "'" + (afterIcon ? " (an icon's rows hold its sheet's inks and '.' only)" : ""));
}

// The rows of a glyph ('#' and '.') or of an icon (its sheet's inks and '.'); false for other words.
bool DescriptionReader::ReadRow(Line& line, const std::string& word)
{
    // A glyph row needs an open font and an icon row an open sheet; both cannot hold at once,
    // since only one block is open.
    const bool glyph = m_open == Block::Font && IsGlyphRow(word);
    const bool icon = m_open == Block::Sheet && IsIconRow(m_sheet, word);
    if (!glyph && !icon)
        return false;
    if (glyph && m_font.glyphs.empty())
        line.Fail("glyph rows before a glyph");
    if (icon && (m_sheet.parts.empty() || m_sheet.parts.back().kind != EPSheetPart::Icon))
        line.Fail("icon rows before an icon");
    if (!line.Done())
        line.Fail(glyph ? "a glyph row is one word of '#' and '.'" : "an icon row is one word of inks and '.'");
    std::vector<std::string>& rows = glyph ? m_font.glyphs.back().rows : m_sheet.parts.back().rows;
    // Every row of a glyph or icon must be as wide as its first: "#.#" then "##" fails.
    if (!rows.empty() && rows[0].size() != word.size())
        line.Fail(glyph ? "the rows of a glyph must be of one width" : "the rows of an icon must be of one width");
    rows.push_back(word);
    return true;
}

void DescriptionReader::Notes(Line& line, const std::string&)
{
    // Notes always extend the last voice given, so a music's notes follow their voice line.
    if (m_music.voices.empty())
        line.Fail("notes before a voice");
    DataGen::Notes(line, m_music.voices.back());
}

void DescriptionReader::Element(Line& line, const std::string& command)
{
    // The element is read against the layout set, the origin set by from lines and the line
    // number, and joins the open screen.
    m_screen.elements.push_back(ReadElement(line, command, m_layouts, m_origin, m_number));
}

void DescriptionReader::Sound(Line& line, const std::string&)
{
    m_soundFile = line.FileName("sound file", {"wav"});
    // The block opens before the keys are read; a failing key ends the whole run anyway. m_sound
    // is reset so that an earlier sound's parts do not carry over.
    Open(Block::Sound);
    m_sound = SoundDesc{};
    bool hasLength = false;
    while (!line.Done()) {
        const std::string key = line.Word("key");
        if (key == "length") {
            m_sound.length = line.Number("length", 0.01, 60.0);
            hasLength = true;
        } else if (key == "rate") {
            m_sound.rate = line.Int("rate", 8000, 48000);
        } else if (key == "loop") {
            m_sound.loop = true;
        } else {
            line.Fail("unknown key '" + key + "' for sound");
        }
    }
    // length must be given; rate (8000 to 48000) and loop are optional.
    if (!hasLength)
        line.Fail("a sound needs its length");
}

void DescriptionReader::Music(Line& line, const std::string&)
{
    m_musicFile = line.FileName("music file", {"ogg"});
    Open(Block::Music);
    m_music = MusicDesc{};
    bool hasTempo = false;
    while (!line.Done()) {
        const std::string key = line.Word("key");
        if (key == "tempo") {
            m_music.tempo = line.Number("tempo", 20.0, 400.0);
            hasTempo = true;
        } else if (key == "rate") {
            m_music.rate = line.Int("rate", 8000, 48000);
        } else if (key == "repeat") {
            m_music.repeat = line.Int("repeat", 1, 16);
        } else {
            line.Fail("unknown key '" + key + "' for music");
        }
    }
    if (!hasTempo)
        line.Fail("a music needs its tempo");
}

void DescriptionReader::Font(Line& line, const std::string&)
{
    // Parsed into a fresh FontDesc, replacing any earlier font's glyphs; glyph lines and their
    // rows then fill it.
    m_font = DataGen::Font(line);
    Open(Block::Font);
}

void DescriptionReader::Sheet(Line& line, const std::string&)
{
    m_sheetFile = line.FileName("sheet file", {"tga"});
    Open(Block::Sheet);
    m_sheet = SheetDesc{};
    if (line.Word("key") != "size")
        line.Fail("a sheet gives its size: sheet <file> size W H");
    m_sheet.width = line.Int("width", 1, 1024);
    m_sheet.height = line.Int("height", 1, 1024);
    if (!line.Done())
        line.Fail("a sheet line ends with its size");
}

void DescriptionReader::Screen(Line& line, const std::string&)
{
    // sheetFile is set only when a sheet block finishes and modes only by a modes line, so both
    // must come earlier in the description; each screen starts from a fresh origin.
    if (m_layouts.sheetFile.empty() || m_layouts.modes.empty())
        line.Fail("a screen comes after its sheet and the modes");
    m_screen = ReadScreen(line, m_number);
    m_origin = LayoutOrigin{};
    Open(Block::Screen);
}

void DescriptionReader::Finish()
{
    // The block is cleared before its files are written, so a second Finish writes nothing twice
    // and a failing finish leaves no block open.
    const Block open = m_open;
    m_open = Block::None;
    switch (open) {
    case Block::Sound: return FinishSound();
    case Block::Music: return FinishMusic();
    case Block::Font: return FinishFont();
    case Block::Sheet: return FinishSheet();
    case Block::Screen:
        // A screen's files come from the whole layout set together with this screen.
        for (GeneratedFile& f : LayoutFiles(m_layouts, m_screen))
            m_files.push_back(std::move(f));
        return;
    case Block::None: return;
    }
}

void DescriptionReader::FinishSound()
{
    if (m_sound.parts.empty())
        Line(m_openLine, {}).Fail("the sound " + m_soundFile + " has no tone or noise");
    m_files.push_back({"Data/Sounds/" + m_soundFile, WaveFile(Synthesise(m_sound), m_sound.rate)});
}

void DescriptionReader::FinishMusic()
{
    bool notes = false;
    // A rest counts as a note here, since Notes adds it to the voice; voices without notes are
    // allowed as long as one voice has some.
    for (const MusicVoice& voice : m_music.voices)
        notes = notes || !voice.notes.empty();
    if (!notes)
        Line(m_openLine, {}).Fail("the music " + m_musicFile + " has no notes");
    const std::string ogg = OggFile(SynthesiseMusic(m_music), m_music.rate);
    // An empty result from OggFile is taken as the encoder failing.
    if (ogg.empty())
        Line(m_openLine, {}).Fail("the Ogg Vorbis encoder could not write " + m_musicFile);
    m_files.push_back({"Data/Music/" + m_musicFile, ogg});
}

void DescriptionReader::FinishFont()
{
    // FontProblem returns an empty string when the font can be written, otherwise the reason.
    const std::string problem = FontProblem(m_font);
    if (!problem.empty())
        Line(m_openLine, {}).Fail("font " + m_font.name + ": " + problem);
    for (GeneratedFile& f : FontFiles(m_font))
        m_files.push_back(std::move(f));
}

void DescriptionReader::FinishSheet()
{
    const std::string problem = SheetProblem(m_sheet);
    if (!problem.empty())
        Line(m_openLine, {}).Fail("sheet " + m_sheetFile + ": " + problem);
    m_files.push_back({"Data/Textures/" + m_sheetFile, LevelGen::TgaFile(SheetPicture(m_sheet))});
    // The finished sheet replaces any earlier one in the layout set, so each screen shows the last
    // sheet finished before it.
    m_layouts.sheetFile = m_sheetFile;
    m_layouts.sheet = m_sheet;
}

}  // namespace

bool GenerateSampleData(const std::string& descriptionText, std::vector<GeneratedFile>& files, std::string& error)
{
    // Output starts empty; lines are numbered from 1 for error messages, and lines with no words
    // are skipped without closing an open block.
    files.clear();
    std::istringstream in(descriptionText);
    std::string text;
    DescriptionReader reader(files);
    try {
        for (int number = 1; std::getline(in, text); ++number) {
            Line line(number, Words(text));
            if (!line.Done())
                reader.Read(line, number);
        }
        // Closes the last open block, which no later command is left to finish.
        reader.Finish();
    } catch (const ParseError& e) {
        error = e.message;
        // On a ParseError the message is returned and the files made so far are dropped, so the
        // caller gets all of the data or none.
        files.clear();
        return false;
    }
    return true;
}

bool WriteSampleData(const std::string& descriptionPath, const std::string& dataFolder,
                     std::vector<std::string>& written, std::string& error)
{
    // Hands GenerateSampleData to LevelGen::WriteGenerated together with the description path and
    // the data folder.
    return LevelGen::WriteGenerated(GenerateSampleData, descriptionPath, dataFolder, written, error);
}

}  // namespace DataGen
