// Writes the starting corpus of every fuzz target: the sample data of data/ and files made by the
// fixture writers, each in the form its target reads (a selector byte, or several files joined
// by the part separator). Usage: fuzz_seeds <folder>; the seeds go to <folder>/<target>/.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "FuzzTarget.h"
#include "Formats/ImageWriter.h"
#include "Formats/LevelWriter.h"
#include "Formats/MeshWriter.h"
#include "Formats/PackWriter.h"
#include "Formats/WaveWriter.h"
#include "Game/PScoresFile.h"
#include "GameApi/SaveSlot.h"

namespace fs = std::filesystem;

namespace {

using Seeds = std::map<std::string, std::string>;  // file name -> bytes

// Reads one file of the source tree's data folder whole. A missing sample ends the program with
// status 1, instead of producing an empty seed.
std::string Sample(const std::string& path)
{
    std::ifstream in(fs::path(DM_SOURCE_DIR) / "data" / path, std::ios::binary);
    if (!in) {
        std::cerr << "fuzz_seeds: missing sample " << path << "\n";
        std::exit(1);
    }
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Converts a writer's byte vector into the std::string that every seed is stored as.
std::string Bytes(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Replaces every occurrence. The search resumes after the inserted text, so it does not rescan the
// replacement. Example: Replace("a.txt b.txt", "txt", "dat") gives "a.dat b.dat".
std::string Replace(std::string text, const std::string& from, const std::string& to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// Puts kPartSeparator between parts, never before the first or after the last, which is the form
// Fuzz::Parts splits. A single part comes back unchanged, so a one-part seed leaves every later
// part empty.
std::string Join(const std::vector<std::string>& parts)
{
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i)
        out += (i ? std::string(Fuzz::kPartSeparator) : std::string()) + parts[i];
    return out;
}

std::string Le32(uint32_t v) { return WaveBytes::Le32(v); }

// A DDS file: the 124-byte header, the extension header when dx10 is given, then the payload.
std::string Dds(const std::string& fourCc, uint32_t w, uint32_t h, uint32_t mips, uint32_t caps2, size_t payload,
                int dx10Format = -1)
{
    // Zero everywhere except where put writes little-endian 32-bit values at byte offsets. fourCc
    // is copied raw at offset 80 and must be exactly four characters to keep the header at 124
    // bytes.
    std::string header(124, '\0');
    auto put = [&header](size_t at, uint32_t v) { header.replace(at, 4, Le32(v)); };
    put(0, 124);
    // A mip count above 1 adds extra bits here and at offset 104. With one level, both offsets
    // keep their base values.
    put(4, 0x1007 | (mips > 1 ? 0x20000u : 0u));
    put(8, h);
    put(12, w);
    put(24, mips);
    put(72, 32);
    put(76, 0x4);
    header.replace(80, 4, fourCc);
    put(104, 0x1000 | (mips > 1 ? 0x400008u : 0u));
    put(108, caps2);
    std::string out = "DDS " + header;
    // Five 32-bit values are added, the third being 4 when caps2 is non-zero and 0 otherwise. The
    // default dx10Format of -1 leaves the extension out.
    if (dx10Format >= 0)
        out += Le32(static_cast<uint32_t>(dx10Format)) + Le32(3) + Le32(caps2 ? 4 : 0) + Le32(1) + Le32(0);
    // Byte i of the payload is i * 7 truncated to a char, which gives varying bytes rather than
    // zeros.
    for (size_t i = 0; i < payload; ++i)
        out += static_cast<char>(i * 7);
    return out;
}

// Width, height and depth each occupy one header byte, so w and h must stay below 256. For type
// 10, a run count sits in seven bits, so w must be at most 128. Example: Tga(4, 2, 10, 32) is the
// 18-byte header plus two rows of packet byte 0x83 and four pixel bytes, 28 bytes in all. Tga(3,
// 3, 3, 8) is 18 + 9 bytes.
std::string Tga(int w, int h, int type, int bits)
{
    std::string out(18, '\0');
    out[2] = static_cast<char>(type);
    out[12] = static_cast<char>(w);
    out[14] = static_cast<char>(h);
    out[16] = static_cast<char>(bits);
    out[17] = 0x28;
    if (type == 10) {  // one run-length packet per row
        for (int y = 0; y < h; ++y)
            out += std::string(1, static_cast<char>(0x80 | (w - 1))) + std::string(static_cast<size_t>(bits / 8), '\x55');
    } else {
        out += std::string(static_cast<size_t>(w * h * bits / 8), '\x33');
    }
    return out;
}

// Builds three packs. two holds a weapons line that names prop.rdf, together with that sample
// description. deep nests a file five folders down beside an empty file. odd has one entry whose
// Size field is rewritten to 1000 after it is added.
Seeds PackSeeds()
{
    PackWriter two;
    two.Add("Data\\weapons.dat", "marker simple prop.rdf;player;0;0;marker;none\n");
    two.Add("Data\\Meshes\\prop.rdf", Sample("Data/Meshes/prop.rdf"));
    PackWriter deep;
    deep.Add("Data\\a\\b\\c\\d\\e.txt", "deep");
    deep.Add("Data\\a\\f.txt", "");
    PackWriter odd;
    odd.Add("Data\\x.txt", "x");
    odd.Patch(1, PackField::Size, 1000);
    return {{"two", Bytes(two.Build())}, {"deep", Bytes(deep.Build())}, {"odd", Bytes(odd.Build())}};
}

Seeds TextSeeds()
{
    // The first byte picks the reader the text target runs, and the rest is its text. The quotes
    // seed packs doubled quotes, a quoted separator, a block comment spanning lines, a section
    // header and a trailing line comment into one input.
    return {{"weapons", '\x01' + Sample("Data/weapons.dat")},
            {"strings", '\x05' + Sample("Data/strings.txt")},
            {"rdf", '\x06' + Sample("Data/Meshes/car.rdf")},
            {"quotes", std::string("\x01") + "a;\"b;c\";\"say \"\"hi\"\"\"\n/* block\n*/ [sect]\nx // note\n"},
            {"long", std::string("\x08") + "xaby aab ab\n"}};
}

Seeds MeshSeeds()
{
    // The box node gets a body, that body again as a geometry plus a cylinder copy, and one
    // bounding box. The grid node holds a child, and bat gets two identical frames of its own
    // vertices. In the seeds, the leading byte 0, 1 or 2 matches the old, p3d or animated writer
    // used.
    SPMeshNode box = BoxNode("Box", 1, 2, 3);
    SPMeshGeometry body;
    body.a = body.b = body.c = 1.0f;
    body.mass = 10.0f;
    box.body = body;
    box.geometries = {body};
    SPMeshGeometry cylinder = body;
    cylinder.shape = SPMeshGeometry::kCylinder;
    box.geometries.push_back(cylinder);
    box.boxes = {{Vec3(0, 0, 0), Vec3(1, 1, 1)}};
    SPMeshNode parent = GridNode("ground", 2, 10.0f);
    parent.children = {BoxNode("child", 0.5f, 0.5f, 0.5f)};
    SPMeshNode bat = BoxNode("bat", 1, 1, 1);
    bat.animation.rawDuration = 240.0f;
    bat.animation.frames = {{bat.vertices, bat.indices}, {bat.vertices, bat.indices}};
    const std::vector<SPMeshLocator> locators = {{"gun", MatTranslation(1, 2, 3)}};
    // Only the old-format seed is written with locators and the true flag.
    return {{"old", '\x00' + Bytes(MeshWriter::MeshFile(EPMeshFormat::Old, {box, parent}, locators, true))},
            {"p3d", '\x01' + Bytes(MeshWriter::MeshFile(EPMeshFormat::P3d, {box, parent}))},
            {"animated", '\x02' + Bytes(MeshWriter::AnimatedFile(bat))},
            {"sample_prop", '\x00' + Sample("Data/Meshes/prop.msh")},
            {"sample_car", '\x01' + Sample("Data/Meshes/car.p3d")}};
}

std::string FullRdf()
{
    // Sets many keys once each, including lists with several fields and a box section with its own
    // keys. The description and loader targets both use this text.
    return RdfWriter("fuzz.msh")
        .Key("sprite", "glow, 2, 0, 0, 1, 1, 45")
        .Key("lod", "wrong.rdf, 100")
        .Key("light", "lamp, 1, 0.5, 0.25, 0.1, 50")
        .Key("linekeypoint", "a, b")
        .Key("linecolor", "255, 0, 0")
        .Key("psystem", "smoke, spark, 0.5")
        .Key("shadowtextures", "s_, _x, _s")
        .Key("description", "jeep.xml")
        .Section("box")
        .Key("effectfile", "simple.fx")
        .Key("texturefile1", "crate.tga")
        .Key("type", "2")
        .Key("visible", "false")
        .Key("collision", "true")
        .Key("flametype", "1")
        .Key("script", "main")
        .Key("vertexeffect", "wave, 1, 2; shine")
        .Key("animation", "open, fuzz.anm")
        .Text();
}

Seeds DescriptionSeeds()
{
    return {{"car", Sample("Data/Meshes/car.rdf")}, {"prop", Sample("Data/Meshes/prop.rdf")}, {"full", FullRdf()}};
}

std::string PartAnimation()
{
    // Two parts, box and Lid, share the same three keys stepping one unit along x, but each has
    // its own three-float vector.
    std::vector<Mat4> keys = {MatIdentity(), MatTranslation(1, 0, 0), MatTranslation(2, 0, 0)};
    return Bytes(MeshWriter::PartAnimationFile({{"box", keys, {0.5f, 0.5f, 0.5f}}, {"Lid", keys, {1.0f, 0.0f, 1.0f}}}));
}

Seeds LoaderSeeds()
{
    SPMeshNode bat = BoxNode("bat", 1, 1, 1);
    bat.animation.rawDuration = 240.0f;
    bat.animation.frames = {{bat.vertices, bat.indices}};
    const std::string box = Bytes(MeshWriter::MeshFile(EPMeshFormat::Old, {BoxNode("Box", 1, 1, 1)}));
    // Each seed puts the description first and further files in a fixed order after it. full has
    // four parts with an empty third. empty is one part, so Parts fills the rest with empty
    // strings.
    return {{"full", Join({FullRdf(), box, "", PartAnimation()})},
            {"p3d", Join({"mesh = fuzz.p3d\n[body]\neffectfile = simple.fx\n", Sample("Data/Meshes/car.p3d")})},
            {"animated", Join({"mesh = anim; fly, anim.msh\n", "", Bytes(MeshWriter::AnimatedFile(bat))})},
            {"empty", Join({"mesh = empty\nsprite = s, 1, 0, 0, 1, 0, 0\nlight = l, 1, 1, 1, 1, 1\n"})}};
}

Seeds ImageSeeds()
{
    const std::string png = {'\x89', 'P', 'N', 'G', '\r', '\n', '\x1a', '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R', 0, 0, 0, 2,
                             0, 0, 0, 1, 8, 6, 0, 0, 0, '\xF4', '"', '\x7F', '\x8A', 0, 0, 0, 15, 'I', 'D', 'A', 'T',
                             'x', '\x9C', 'c', '\xF8', '\xCF', '\xC0', '\xF0', '\x1F', '\x08', '\x19', 0, '\x0F',
                             '\xF9', 2, '\xFE', '-', 'G', '\x81', '\xF4', 0, 0, 0, 0, 'I', 'E', 'N', 'D', '\xAE',
                             'B', '`', '\x82'};
    // rle8 is 3 by 2 at 8 bits, with compression 1 and a four-colour palette. rle4 copies it, then
    // changes to 4 bits and compression 2.
    ImageBytes::BmpHeader rle8;
    rle8.width = 3;
    rle8.height = 2;
    rle8.bits = 8;
    rle8.compression = 1;
    rle8.palette = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF};
    ImageBytes::BmpHeader rle4 = rle8;
    rle4.bits = 4;
    rle4.compression = 2;
    ImageBytes::BmpHeader topDown;
    topDown.width = 2;
    // A negative height gives the top-down seed, and gap is set to 6.
    topDown.height = -2;
    topDown.gap = 6;
    ImageBytes::BmpHeader masks;
    masks.width = 2;
    masks.bits = 32;
    masks.compression = 3;
    // masks uses the 124-byte info header, 32 bits, compression 3 and four channel masks.
    masks.infoSize = 124;
    masks.masks = {0xFF0000, 0xFF00, 0xFF, 0xFF000000};
    ImageBytes::DdsHeader p8;
    p8.pfFlags = 0x21;
    p8.bits = 8;
    ImageBytes::DdsHeader r32f;
    r32f.fourCc = 114;
    ImageBytes::DdsHeader dxt4;
    dxt4.fourCc = ImageBytes::FourCc("DXT4");
    // The dxt1_mips payload is the block data of an 8 by 4 image over four levels. That is two
    // 8-byte blocks for the top level and one each for 4x2, 2x1 and 1x1: 16 + 8 + 8 + 8 = 40
    // bytes. dxt5_cube gives six faces one 16-byte block each.
    return {{"bmp_rle8", ImageBytes::Bmp(rle8, std::string("\3\1\0\0\0\3\2\3\1\0\0\2\1\0\0\1", 16))},
            {"bmp_rle4", ImageBytes::Bmp(rle4, std::string("\4\x12\0\0\0\3\x31\x20\0\1", 10))},
            {"bmp_topdown_gap", ImageBytes::Bmp(topDown, std::string(16, '\x5A'))},
            {"bmp_masks", ImageBytes::Bmp(masks, std::string(8, '\x7F'))},
            {"dds_p8", ImageBytes::Dds(p8, std::string(1024 + 16, '\x21'))},
            {"dds_r32f", ImageBytes::Dds(r32f, std::string(64, '\0'))},
            {"dds_dxt4", ImageBytes::Dds(dxt4, std::string(16, '\x42'))},
            {"tga", Sample("Data/Textures/crate.tga")},
            {"tga_rle", Tga(4, 2, 10, 32)},
            {"tga_grey", Tga(3, 3, 3, 8)},
            {"png", png},
            {"dxt1_mips", Dds("DXT1", 8, 4, 4, 0, 16 + 8 + 8 + 8)},
            {"dxt5_cube", Dds("DXT5", 4, 4, 1, 0xFE00, 6 * 16)},
            {"dx10_bc1", Dds("DX10", 4, 4, 1, 0, 8, 71)},
            {"dx10_rgba", Dds("DX10", 2, 2, 1, 0, 16, 28)}};
}

Seeds EffectSeeds()
{
    // The sample effects are single-file seeds, while shaders has two parts. The second part
    // defines the Shade that the first calls after its #include. The first mixes a macro, a
    // sampler block, a struct, a shader array indexed from a pass, and states given as
    // expressions.
    Seeds seeds;
    for (const char* name : {"simple", "bloom", "error", "interface", "lensflare", "terrain2"})
        seeds[name] = Sample(std::string("Data/Effects/") + name + ".fx");
    // Shader code through an include, with shader variables and computed states.
    seeds["shaders"] = Join({"#include \"common.fxh\"\n"
                             "#define SCALE 2\n"
                             "shared float4x4 WorldViewProj : WORLDVIEWPROJECTION;\n"
                             "float4 tint = {1, 0.5, 0.25, 1};\n"
                             "texture tex0;\n"
                             "sampler2D s0 = sampler_state { Texture = <tex0>; MinFilter = Linear; };\n"
                             "struct VOut { float4 pos : POSITION; float2 uv : TEXCOORD0; };\n"
                             "VOut Vs(float4 p : POSITION, float2 uv : TEXCOORD0, uniform float k)\n"
                             "{ VOut o; o.pos = mul(p, WorldViewProj) * k; o.uv = uv * SCALE; return o; }\n"
                             "float4 Ps(float2 uv : TEXCOORD0) : COLOR { return Shade(tex2D(s0, uv)); }\n"
                             "VertexShader vsArray[2] = { compile vs_1_1 Vs(1), compile vs_2_0 Vs(2.5) };\n"
                             "technique t { pass p {\n"
                             "  VertexShader = (vsArray[1]); PixelShader = compile ps_2_0 Ps();\n"
                             "  AlphaBlendEnable = true; SrcBlend = SrcAlpha; AlphaRef = (tint.x * 255);\n"
                             "} }\n",
                             "float4 Shade(float4 c) { return c * tint; }\n"});
    return seeds;
}

Seeds LevelSeeds()
{
    // Placement names mix prefixes and digit suffixes, and one name holds a comma. The level seed
    // also passes 2 and one pair of names, and the empty seed has no placements.
    const std::vector<LevelWriter::Placement> placements = {
        {"player1", {1, 2, 3}}, {"tree12", {4, 5, 0}}, {"chk1_flag", {0, 10, 0}}, {"chk2_flag", {0, 20, 0}},
        {"enemy_jeep", {5, 5, 0}}, {"bonus_fast3", {1, 1, 0}}, {"src_gate7", {9, 9, 0}}, {"zone_a,12", {2, 2, 2}}};
    return {{"level", Bytes(LevelWriter::File(placements, 2, {{"tree12", "chk1_flag"}}))},
            {"empty", Bytes(LevelWriter::File({}))}};
}

Seeds WeaponsSeeds()
{
    // The kinds seed has one line per type keyword in the second field, followed by that type's
    // semicolon-separated values. boom1 and gboom leave a field empty that boom fills.
    return {{"sample", Sample("Data/weapons.dat")},
            {"kinds",
             "boom s_explosion fire.tga;gib;label;1;2;3;4;4;10;2;3;0.5;1;1,0.5,0.25;fire;2;smoke;1;scorch;none\n"
             "boom1 s_explosion1 fire.tga;;label;1;2;3;2;2;10;2;1;0.5;1;1,1,1;fire;1;smoke;1;scorch;none\n"
             "gboom g_explosion prop;fire.tga;;l;1;2;3;2;2;10;2;1;0.5;1;1,1,1;fire;1;smoke;1;scorch;none\n"
             "charge plazma 0.5;2;3;1;p.tga;e.fx;1;2;2;0.1;bolt;none\n"
             "bolt s_plazma enemy;40;5;0.5;p.tga;e.fx;20;1;0.5;0;10;0.1;boom;none\n"
             "rkt rocket prop.rdf;player;30;10;smoke;boom;0.5;1;0.2;2;none\n"
             "srkt s_rocket prop.rdf;player;30;10;smoke;boom;0.5;1;0.2;2;none\n"
             "line trasser player;200;5;0.1;t.tga;e.fx;30;boom;2;none\n"
             "flash super 2;3;4;none\n"
             "gib gib prop.rdf;0.1;smoke,fire;3\n"
             "gib1 gib1 prop.rdf;1;mark;0.5;10;0.2;4;3\n"
             "blood blood mark;oil;3;0.2;0.5;30\n"
             "emp emp prop.rdf;2;x;10;3;none\n"
             "mine mine prop.rdf;2;boom;none\n"
             "bonus bonus prop.rdf;fast;1;2;10;none\n"
             "gauss gauss player;100;10;0.2;g.tga;e.fx;31;boom;none\n"}};
}

Seeds ScreenSeeds()
{
    // Selector 0 reads an interface screen. Selector 1 reads tab-separated flare lines, here two
    // of them.
    return {{"screen", '\x00' + Sample("Data/Interface/sample1024.int")},
            {"flare", "\x01" "flare.tga\t0\t1\t1\t4294901760\t40\t40\t0\t0\n"
                      "flare.tga\t50\t1\t1\t16777215\t20\t30\t40\t0\n"}};
}

// A tab-separated first part, followed by the sample font file.
Seeds FontSeeds() { return {{"sample", Join({"fuzz\t2\t0\t0\n", Sample("Data/Fonts/sans.fnt")})}}; }

Seeds SkySeeds()
{
    // The file names referenced inside the samples become one fixed name per level. sky points at
    // weather.txt, weather at layer.txt and layer at cloud.txt, and the four joined parts follow
    // that chain in order.
    std::string sky = Sample("Data/Clouds/skyscape1.txt");
    sky = Replace(Replace(Replace(sky, "weather1.txt", "weather.txt"), "layer_fair.txt", "layer.txt"),
                  "layer_cloudy.txt", "layer.txt");
    const std::string weather = Replace(Replace(Sample("Data/Clouds/weather1.txt"), "layer_fair.txt", "layer.txt"),
                                        "layer_cloudy.txt", "layer.txt");
    const std::string layer = Replace(Replace(Sample("Data/Clouds/layer_cloudy.txt"), "puff_large.txt", "cloud.txt"),
                                      "puff_small.txt", "cloud.txt");
    return {{"sample", Join({sky, weather, layer, Sample("Data/Clouds/puff_large.txt")})}};
}

Seeds ParticleSeeds()
{
    // Four sample tables, joined in the order particles, spots, particle systems, flames.
    return {{"sample", Join({Sample("Data/particles.dat"), Sample("Data/spots.dat"),
                             Sample("Data/particlesystems.dat"), Sample("Data/flames.dat")})}};
}

Seeds WaveSeeds()
{
    using namespace WaveBytes;
    // The same 16-bit sample data serves as the data chunk of several seeds.
    const std::string tone = SineSamples16(8000, 440.0f, 64, 0.5f);
    // The format fields are followed by a 22-byte extension, whose last 14 bytes are copied
    // exactly as given.
    const std::string extensible = FmtFields(0xFFFE, 1, 8000, 16) + Le16(22) + Le16(16) + Le32(4) + Le16(1) +
                                   std::string("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 14);
    // The RIFF seeds vary the format tag, channel count and bit depth. pcm24_stereo and surround
    // append the first 64 bytes of tone again to their data.
    return {{"tone", Sample("Data/Sounds/tone.wav")},
            {"pcm8", PcmWave(2, 8000, 8, std::string(64, '\x80'))},
            {"float", Riff(Chunk("fmt ", FmtFields(3, 1, 8000, 32)) + Chunk("data", std::string(64, '\0')))},
            {"extensible", Riff(Chunk("fmt ", extensible) + Chunk("LIST", "INFO" + Chunk("ISFT", "x")) +
                                Chunk("data", tone))},
            {"adpcm", Riff(Chunk("fmt ", FmtFields(2, 1, 8000, 4) + Le16(4) + Le16(500) + Le16(7)) +
                           Chunk("fact", Le32(100)) + Chunk("data", tone))},
            {"pcm24_stereo", Riff(Chunk("fmt ", FmtFields(1, 2, 8000, 24)) + Chunk("data", tone + tone.substr(0, 64)))},
            {"float64", Riff(Chunk("fmt ", FmtFields(3, 1, 8000, 64)) + Chunk("data", tone))},
            {"surround", Riff(Chunk("fmt ", FmtFields(1, 6, 8000, 16)) + Chunk("data", tone + tone.substr(0, 64)))},
            {"mulaw", Riff(Chunk("fmt ", FmtFields(7, 1, 8000, 8) + Le16(0)) + Chunk("data", tone))}};
}

Seeds SaveSeeds()
{
    // slot fills in names and counters, and empty keeps every default. garage copies slot and adds
    // a garage whose setup names two items and a count.
    SPSaveSlot slot;
    slot.profileName = "profile";
    slot.playerName = "player";
    slot.racesPassed = 3;
    slot.time.year = 2026;
    SPSaveSlot empty;
    SPSaveSlot garage = slot;
    garage.garage = SPGarage{2700.0f, {}};
    garage.garage->setup.weapon1 = "mgun";
    garage.garage->setup.armour = "titan";
    garage.garage->setup.superWeaponCount = 2;
    return {{"slot", Bytes(slot.Write())}, {"empty", Bytes(empty.Write())}, {"garage", Bytes(garage.Write())}};
}

// The records tables as the game writes them, before scrambling: placeholders, and a table of names.
Seeds ScoresSeeds()
{
    // Each of the RECORD_TABLES tables starts with RECORD_ENTRIES default entries. placeholders is
    // written before names fills the first two entries of table 2, which needs at least three
    // tables of two entries.
    ScoresFile::Tables tables(CPGameData::RECORD_TABLES,
                              std::vector<SPRecordEntry>(CPGameData::RECORD_ENTRIES, SPRecordEntry{}));
    const std::string placeholders = Bytes(ScoresFile::Write(tables));
    tables[2][0] = SPRecordEntry{"ACE", 0, 9, 87};
    tables[2][1] = SPRecordEntry{"Bo", 1, 2, 3};
    return {{"placeholders", placeholders}, {"names", Bytes(ScoresFile::Write(tables))}};
}

Seeds ActionsSeeds()
{
    // The quoting lines end in CRLF and quote slashes, semicolons, doubled quotes and single
    // spaces. n pairs a word with a digit and true.
    return {{"sample", Sample("Actions.cfg")},
            {"quoting", "a;\"/\"/;Esc;false\r\nsemi;\";\";\";\";false\r\nq;\"say \"\"hi\"\"\";B;false\r\n"
                        "n;Five;5;true\r\nb;\" \";\" \";false\r\n"}};
}

Seeds GameDataSeeds()
{
    // Five sample files, joined in the order strings, player, coefficients, mission, shop.
    return {{"sample", Join({Sample("Data/strings.txt"), Sample("Data/player.dat"), Sample("Data/coeff.dat"),
                             Sample("Data/Levels/mission1.txt"), Sample("Data/shop.txt")})}};
}

Seeds ScriptListSeeds()
{
    // kinds lists a script with two categories, one of another type, one named missing, and one
    // whose name starts with ../.
    return {{"sample", Sample("Data/Scripts/list.dat")},
            {"kinds", "main t_system main,interface\nmain t_object\nmissing t_system\n../main t_system\n"}};
}

} // namespace

// Exactly one argument, the output folder, is accepted; anything else returns status 2.
int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: fuzz_seeds <folder>\n";
        return 2;
    }
    // The odd inline seeds cover two targets. For config, they use plus and minus prefixes, a bare
    // key and a non-numeric value. For spline, they use a comment line, a repeated point, values
    // near the float limits, negative zero and a subnormal.
    const std::map<std::string, Seeds> all = {
        {"pack", PackSeeds()},          {"text", TextSeeds()},
        {"config", {{"sample", Sample("config.cfg")}, {"odd", "+bloom\n-blur\nshadows\nscreenWidth = x\n"}}},
        {"mesh", MeshSeeds()},          {"description", DescriptionSeeds()},
        {"objectxml", {{"jeep", Sample("Data/Descriptions/jeep.xml")}}},
        {"loader", LoaderSeeds()},      {"partanimation", {{"parts", PartAnimation()}}},
        {"image", ImageSeeds()},        {"effect", EffectSeeds()},
        {"level", LevelSeeds()},        {"weapons", WeaponsSeeds()},
        {"screen", ScreenSeeds()},      {"font", FontSeeds()},
        {"sky", SkySeeds()},            {"particles", ParticleSeeds()},
        {"wave", WaveSeeds()},          {"sounds", {{"sample", Sample("Data/Sounds/Sounds.dat")}}},
        {"save", SaveSeeds()},          {"actions", ActionsSeeds()},
        {"gamedata", GameDataSeeds()},  {"scriptlist", ScriptListSeeds()},
        {"scores", ScoresSeeds()},
        {"spline", {{"level1", Sample("Data/Levels/level1_spline1.txt")}, {"level2", Sample("Data/Levels/level2_spline1.txt")},
                    {"odd", "// a line\n0 0 0\n0 0 0\n1e38 -1e38 0\n-0 5e-45 1\n"}}},
    };
    // Each target gets a subfolder and each seed a file named by its key, written in binary mode.
    // An existing file of the same name is replaced.
    for (const auto& [target, seeds] : all) {
        const fs::path folder = fs::path(argv[1]) / target;
        fs::create_directories(folder);
        for (const auto& [name, bytes] : seeds)
            std::ofstream(folder / name, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    return 0;
}
