/*
 * Checks the sample-data generator by feeding text descriptions to DataGen::GenerateSampleData.
 * For bad input, each test expects the exact error and no files. For good input, it reads each
 * output back the way its consumer would: pictures through Platform::DecodeImage, WAV files
 * through the local PCM reader, fonts through their .fnt text and texture, and music through
 * SynthesiseMusic, OggFile and DecodeSound. Find and Samples are the shared helpers: one locates a
 * generated file by its path, the other unpacks its samples. Each test builds its own description,
 * so no test depends on another's output or order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "Fixtures/TempDir.h"
#include "Platform/Image.h"
#include "SampleData.h"
#include "Synth.h"

namespace {

// Linear search by exact path that returns the first match. It returns nullptr when no generated
// file has that path, so each caller either asserts on the result or names a file its description
// is certain to produce.
const DataGen::GeneratedFile* Find(const std::vector<DataGen::GeneratedFile>& files, const std::string& path)
{
    for (const DataGen::GeneratedFile& f : files)
        if (f.path == path)
            return &f;
    return nullptr;
}

// The samples of a mono 16-bit PCM file as our writer lays it out.
std::vector<int16_t> Samples(const std::string& wave, uint32_t* rate)
{
    // The header is read at the fixed offsets of a 44-byte RIFF header with the fmt chunk first:
    // the tag at 0, "WAVEfmt " at 8, the format at 20, the channels at 22, the rate at 24 and the
    // bits per sample at 34.
    EXPECT_EQ(wave.substr(0, 4), "RIFF");
    EXPECT_EQ(wave.substr(8, 8), "WAVEfmt ");
    // Little-endian 16-bit read. Each char is cast to uint8_t first so that bytes above 127 do not
    // sign-extend into the high half; for example, bytes 0x40 0x1F give 0x1F40 = 8000.
    const auto u16 = [&](size_t at) { return static_cast<uint16_t>(static_cast<uint8_t>(wave[at]) | static_cast<uint8_t>(wave[at + 1]) << 8); };
    EXPECT_EQ(u16(20), 1);  // PCM
    EXPECT_EQ(u16(22), 1);  // mono
    EXPECT_EQ(u16(34), 16);
    *rate = u16(24) | static_cast<uint32_t>(u16(26)) << 16;
    std::vector<int16_t> samples;
    // The samples are taken to start right after the 44-byte header, and a trailing odd byte is
    // dropped by the at + 1 bound.
    for (size_t at = 44; at + 1 < wave.size(); at += 2)
        samples.push_back(static_cast<int16_t>(u16(at)));
    return samples;
}

}  // namespace

// Unlike the level generator's test, this one compares the whole error string exactly, so any
// change of wording or line number in an error breaks a case.
TEST(SampleDataGenerator, DescriptionsThatCannotBeBuiltSayWhy)
{
    struct Case {
        std::string text;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"paint x.tga glow size 4\n", "line 1: unknown command 'paint'"},
        {"picture x.tga glow\n", "line 1: a picture needs its size"},
        {"picture X.tga glow size 4\n", "line 1: picture file must be a plain lower-case name ending in .tga or .dds: 'X.tga'"},
        {"picture x.tga glow size 2000\n", "line 1: width must be from 1 to 1024: '2000'"},
        {"picture x.tga sparkle size 4\n", "line 1: unknown painter 'sparkle' (puffs, glow, bolt, blob or paint)"},
        {"picture x.tga glow size 4 colour 1 2\n", "line 1: missing blue"},
        {"// a comment\ntone 440\n", "line 2: tone outside a sound"},
        {"sound a.wav\n", "line 1: a sound needs its length"},
        {"sound a.wav length 1\nsound b.wav length 1\ntone 5\n", "line 1: the sound a.wav has no tone or noise"},
        {"sound a.wav length 1\nnoise to 50\n", "line 2: unknown key 'to' for noise"},
        {"sound a.wav length 1\ntone 440 level x\n", "line 2: level is not a number: 'x'"},
        {"sound a.ogg length 1\n", "line 1: sound file must be a plain lower-case name ending in .wav: 'a.ogg'"},
        {"shadow s.rdf width 2\n", "line 1: a shadow needs its texture"},
        {"car c.rdf mesh car.p3d description jeep.xml\n", "line 1: a car needs its mesh, description and paint"},
        {"music m.ogg\n", "line 1: a music needs its tempo"},
        {"music m.ogg tempo 100\nvoice\n", "line 1: the music m.ogg has no notes"},
        {"music m.ogg tempo 100\nnotes A4\n", "line 2: notes before a voice"},
        {"voice\n", "line 1: voice outside a music"},
        {"music m.ogg tempo 100\nvoice\nnotes A4 H2\n",
         "line 3: not a note: 'H2' (a letter A to G, '#' or 'b', an octave 0 to 8, or '-')"},
        {"music m.ogg tempo 100\nvoice\nnotes A4:0\n", "line 3: the beats of 'A4:0' must be a number above 0 and at most 64"},
        {"glyph A\n", "line 1: glyph outside a font"},
        {"font f cell 8 8 size 2\n", "line 1: unknown key 'size' for font"},
        {"font f cell 8 8\n#.\n", "line 2: glyph rows before a glyph"},
        {"font f cell 8 8\nglyph AB\n", "line 2: a glyph is one character or 'space': 'AB'"},
        {"font f cell 8 8\nglyph space\n.\nglyph A\n#.\n###\n", "line 6: the rows of a glyph must be of one width"},
        {"font f cell 8 8\nglyph A\n#\n", "line 1: font f: the font needs a glyph for the space"},
        {"font f cell 7 8 margin 2\nglyph space\n.\nglyph W\n#####\n", "line 1: font f: glyph W and the margin are wider than the cell"},
        {"font f cell 8 4 scale 2\nglyph space\n.\n.\n", "line 1: font f: glyph space is taller than the cell"},
        {"font f cell 8 8\nglyph space\n.\nglyph space\n.\n", "line 1: font f: glyph space is given twice"},
        {"creature Crow texture a.tga param claw\n", "line 1: a creature name is plain lower-case: 'Crow'"},
        {"creature crow param claw\n", "line 1: a creature needs its texture and its param"},
        {"creature crow span 0.2 texture a.tga param claw\n", "line 1: a creature's span must be wider than its body"},
        {"creature crow size 0.5 0.3\n", "line 1: missing height"},
        {"piece p.rdf mass 1\n", "line 1: a piece needs its texture"},
        {"box b at 0 0 size 4 4 colour 1 2 3\n", "line 1: box outside a sheet"},
        {"sheet s.tga size 8 8\nink # 1 2 3\n#.\n", "line 3: icon rows before an icon"},
        {"sheet s.tga size 8 8\nink # 1 2 3\nicon a at 0 0\n#.\n#q\n",
         "line 5: unknown command '#q' (an icon's rows hold its sheet's inks and '.' only)"},
        {"sheet s.tga size 8 8\nink # 1 2 3\nicon a at 0 0\n#.\n###\n", "line 5: the rows of an icon must be of one width"},
        {"sheet s.tga size 8 8\nink . 1 2 3\n", "line 2: an ink is one character other than '.' and '/': '.'"},
        {"sheet s.tga size 8 8\nicon a at 0 0\n", "line 1: sheet s.tga: icon a has no rows"},
        {"sheet s.tga size 8 8\nink # 1 2 3\nicon a at 6 0 scale 2\n##\n", "line 1: sheet s.tga: icon a lies outside the sheet"},
        {"sheet s.tga size 8 8\nbox b at 0 0 size 4 4 colour 1 2 3\nink # 1 2 3\nicon a at 2 4 dim 3 3\n#\n",
         "line 1: sheet s.tga: icon a's dimmed copy overlaps box b"},
        {"sheet s.tga size 8 8\nbox b at 0 0 size 2 2 colour 1 2 3\nbox b at 4 4 size 2 2 colour 1 2 3\n",
         "line 1: sheet s.tga: the name b is given twice"},
        {"sheet s.tga size 8 8\nbox b at 0 0 size 2 2 colour 1 2 3 rim 4 5 6\n",
         "line 2: a box ends with its colour and an optional edge colour"},
        {"piece p.rdf size 1 1 1 mass 0 texture a.tga\n", "line 1: mass must be from 0.01 to 10000: '0'"},
    };
    for (const Case& c : cases) {
        std::vector<DataGen::GeneratedFile> files;
        std::string error;
        EXPECT_FALSE(DataGen::GenerateSampleData(c.text, files, error)) << c.text;
        EXPECT_EQ(error, c.message) << c.text;
        // A failed description must leave no partly generated files behind.
        EXPECT_TRUE(files.empty());
    }
}

// The painted pictures read back through the game's picture reader with the shapes they promise.
TEST(SampleDataGenerator, PicturesReadBackWithTheirShapes)
{
    std::vector<DataGen::GeneratedFile> files;
    std::string error;
    // There is one picture per painter. For puffs, "size 64 cells 2" makes a 2 by 2 grid of
    // 32-pixel cells.
    ASSERT_TRUE(DataGen::GenerateSampleData("picture p.tga puffs size 64 cells 2\n"
                                            "picture g.tga glow size 16 colour 255 0 0\n"
                                            "picture b.dds bolt size 16 32\n"
                                            "picture o.tga blob size 16 colour 0 0 0 200\n",
                                            files, error))
        << error;
    // On a missing or undecodable file the lambda only records a failure and returns a default
    // Image, so the width assertions that follow stop the test.
    const auto decode = [&](const std::string& path) {
        const DataGen::GeneratedFile* f = Find(files, path);
        Platform::Image image;
        EXPECT_NE(f, nullptr) << path;
        if (f) {
            EXPECT_GE(Platform::DecodeImage(reinterpret_cast<const uint8_t*>(f->bytes.data()), f->bytes.size(), &image), 0)
                << path;
        }
        return image;
    };
    // Level 0 is the full-size image with 4 bytes per pixel and alpha at offset 3; for example,
    // pixel (8, 8) of a 16-wide image has its alpha at byte 4 * (8 * 16 + 8) + 3 = 547.
    const auto alpha = [](const Platform::Image& image, int x, int y) {
        return static_cast<int>(image.levels[0].bytes[static_cast<size_t>(4 * (y * image.width + x) + 3)]);
    };
    const Platform::Image puffs = decode("Data/Textures/p.tga");
    ASSERT_EQ(puffs.width, 64);
    for (int cell = 0; cell < 4; ++cell) {
        // Maps a cell index to its corner; cell 3 gives (32, 32). The test then probes the cell's
        // centre and the middle of its left border.
        const int x0 = (cell % 2) * 32, y0 = (cell / 2) * 32;
        EXPECT_GT(alpha(puffs, x0 + 16, y0 + 16), 200) << "cell " << cell << ": a puff in the middle";
        EXPECT_EQ(alpha(puffs, x0, y0 + 16), 0) << "cell " << cell << ": clear at its border";
    }
    const Platform::Image glow = decode("Data/Textures/g.tga");
    ASSERT_EQ(glow.width, 16);
    EXPECT_GT(alpha(glow, 8, 8), 180);
    EXPECT_EQ(alpha(glow, 0, 0), 0);
    const Platform::Image bolt = decode("Data/Textures/b.dds");
    EXPECT_EQ(bolt.width, 16);
    EXPECT_EQ(bolt.height, 32);
    // The .dds output carries a mipmap chain, while the .tga outputs are read as a single level.
    EXPECT_GT(bolt.levelCount, 1);
    const Platform::Image blob = decode("Data/Textures/o.tga");
    // The blob's fourth colour value, 200, is its alpha at the centre, and the alpha falls off
    // almost to clear at the corner.
    EXPECT_EQ(alpha(blob, 8, 8), 200);
    EXPECT_LT(alpha(blob, 0, 0), 20);
}

// The screens' sheet: a box in its colour and alpha, another with its one-pixel edge, an icon's
// inks drawn scale x scale at its place, its dimmed copy darker with the same alpha, and clear
// pixels everywhere else.
TEST(SampleDataGenerator, SheetPlacesItsPartsWhereTheLayoutsAddressThem)
{
    std::vector<DataGen::GeneratedFile> files;
    std::string error;
    // The framed box has an edge colour with an alpha of 250, while its fill has three values and
    // reads back with an alpha of 255. The inks # and r default to an alpha of 255 and take 128
    // respectively. Icon a at (1, 4) with scale 2 covers x 1 to 4 and y 4 to 7, and its dimmed
    // copy starts at (9, 4).
    ASSERT_TRUE(DataGen::GenerateSampleData("sheet s.tga size 16 12\n"
                                            "box framed at 0 0 size 8 3 colour 200 100 40 edge 1 2 3 250\n"
                                            "box panel at 8 0 size 8 2 colour 30 20 6 192\n"
                                            "ink # 250 200 50\n"
                                            "ink r 200 40 40 128\n"
                                            "icon a at 1 4 scale 2 dim 9 4\n"
                                            "#.\n"
                                            ".r\n",
                                            files, error))
        << error;
    const DataGen::GeneratedFile* f = Find(files, "Data/Textures/s.tga");
    ASSERT_NE(f, nullptr);
    Platform::Image image;
    ASSERT_GE(Platform::DecodeImage(reinterpret_cast<const uint8_t*>(f->bytes.data()), f->bytes.size(), &image), 0);
    ASSERT_EQ(image.width, 16);
    ASSERT_EQ(image.height, 12);
    // R, G, B, A of a pixel (stored B, G, R, A).
    const auto pixel = [&](int x, int y) {
        // The image stores each pixel as B, G, R, A, and this lambda reorders it to R, G, B, A.
        const uint8_t* p = &image.levels[0].bytes[static_cast<size_t>(4 * (y * image.width + x))];
        return std::vector<int>{p[2], p[1], p[0], p[3]};
    };
    // These are the four corners of the 8 by 3 box, a point on its left side and one on its top;
    // all of them carry the one-pixel edge colour.
    for (const auto& [x, y] : {std::pair{0, 0}, {7, 0}, {0, 2}, {7, 2}, {0, 1}, {4, 0}})
        EXPECT_EQ(pixel(x, y), (std::vector<int>{1, 2, 3, 250})) << "the edge at " << x << "," << y;
    EXPECT_EQ(pixel(6, 1), (std::vector<int>{200, 100, 40, 255})) << "inside the edge";
    EXPECT_EQ(pixel(12, 1), (std::vector<int>{30, 20, 6, 192}));
    // The top-left '#' of the icon, scaled by 2, fills x 1 to 2 and y 4 to 5.
    for (const auto& [x, y] : {std::pair{1, 4}, {2, 4}, {1, 5}, {2, 5}})
        EXPECT_EQ(pixel(x, y), (std::vector<int>{250, 200, 50, 255})) << x << "," << y;
    EXPECT_EQ(pixel(3, 4)[3], 0) << "'.' is clear";
    // The 'r' sits in glyph row 1, column 1, so at scale 2 it fills x 3 to 4 and y 6 to 7, and (4,
    // 7) lies inside it.
    EXPECT_EQ(pixel(4, 7), (std::vector<int>{200, 40, 40, 128}));
    // (9, 4) is the dimmed copy of '#'. It keeps the ink's alpha of 255, while its red value must
    // drop below 160 and move closer to its blue value.
    const std::vector<int> dimmed = pixel(9, 4);
    EXPECT_EQ(dimmed[3], 255);
    EXPECT_LT(dimmed[0], 160) << "the dimmed copy is darker";
    EXPECT_LT(dimmed[0] - dimmed[2], 250 - 50) << "and greyer";
    // (12, 7) is the dimmed copy of 'r': x 9 + 3 and y 4 + 3. It keeps the alpha of 128.
    EXPECT_EQ(pixel(12, 7)[3], 128);
    EXPECT_EQ(pixel(0, 11)[3], 0) << "clear where no part lies";
}

// A font: each glyph pixel drawn scale x scale one pixel in from its cell's corner, the widths in
// cell order from the space, characters without a glyph blank and as wide as the space.
TEST(SampleDataGenerator, FontDrawsItsGlyphsInTheirCells)
{
    std::vector<DataGen::GeneratedFile> files;
    std::string error;
    // A glyph's width is its columns times the scale plus the margin. The space has 2 columns,
    // giving 2 * 2 + 1 = 5, and 'A' has 3, giving 3 * 2 + 1 = 7.
    ASSERT_TRUE(DataGen::GenerateSampleData("font f cell 8 10 scale 2 margin 1\nglyph space\n..\nglyph A\n.#.\n#.#\n",
                                            files, error))
        << error;
    const DataGen::GeneratedFile* fnt = Find(files, "Data/Fonts/f.fnt");
    const DataGen::GeneratedFile* tga = Find(files, "Data/Textures/f.tga");
    const DataGen::GeneratedFile* list = Find(files, "Data/Fonts/fonts.dat");
    ASSERT_TRUE(fnt && tga && list);
    EXPECT_NE(list->bytes.find("f\t1\t0\t0\n"), std::string::npos) << list->bytes;
    // The texture holds 16 cells of 8 across (128 pixels) and 10 rows of 10 (100 pixels), which
    // makes 160 cells. '!' has no glyph, so it takes the space's width of 5.
    EXPECT_NE(fnt->bytes.find("width\t128\nheight\t100\nx\t8\ny\t10\nspace\t5\n!\t5\n"), std::string::npos) << fnt->bytes;
    EXPECT_NE(fnt->bytes.find("\nA\t7\n"), std::string::npos);
    // The header's width, height, x and y lines give 4 tabs, and each of the 160 character lines
    // gives one more.
    EXPECT_EQ(std::count(fnt->bytes.begin(), fnt->bytes.end(), '\t'), 4 + 160) << "the header, then 160 characters";

    Platform::Image image;
    ASSERT_GE(Platform::DecodeImage(reinterpret_cast<const uint8_t*>(tga->bytes.data()), tga->bytes.size(), &image), 0);
    ASSERT_EQ(image.width, 128);
    const auto ink = [&](int x, int y) { return image.levels[0].bytes[static_cast<size_t>(4 * (y * image.width + x) + 3)] != 0; };
    // 'A' is character 65: cell 33, column 1 of row 2, so its cell starts at (8, 20).
    std::string drawn;
    // The loop reads 5 rows of cell 33: one blank margin row, then the two glyph rows of 'A', each
    // drawn twice by the scale.
    for (int y = 20; y < 25; ++y) {
        for (int x = 8; x < 16; ++x)
            drawn += ink(x, y) ? '#' : '.';
        drawn += '\n';
    }
    EXPECT_EQ(drawn, "........\n"
                     "...##...\n"
                     "...##...\n"
                     ".##..##.\n"
                     ".##..##.\n");
    int inked = 0;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            inked += ink(x, y);
    // 'A' has 3 inked pixels, each drawn 2 by 2, which gives 12 pixels. The space's '.' pixels
    // draw nothing.
    EXPECT_EQ(inked, 12) << "only the A is drawn";
}

// Sounds: the length and rate asked for, audible, within full scale, a looped one joining its
// end to its start, and the same description always giving the same bytes.
TEST(SampleDataGenerator, SoundsHaveTheirLengthAndLoopsJoin)
{
    // The first sound is 0.5 s at 8000 Hz, which gives 4000 samples. The tone at level 3 drives
    // the mix above full scale. The looped sound gives no rate, and the test expects 22050 samples
    // for its 1 s.
    const std::string text = "sound a.wav length 0.5 rate 8000\n"
                             "tone 440 harmonics 3 level 3 decay 0.1\n"
                             "noise lowpass 500 level 0.5 seed 2\n"
                             "sound l.wav length 1 loop\n"
                             "tone 101.3 level 0.5\n";
    std::vector<DataGen::GeneratedFile> files, again;
    std::string error;
    ASSERT_TRUE(DataGen::GenerateSampleData(text, files, error)) << error;
    ASSERT_TRUE(DataGen::GenerateSampleData(text, again, error)) << error;
    ASSERT_EQ(files.size(), 2u);
    // Two runs must match byte for byte, which includes the seeded noise.
    EXPECT_TRUE(files[0].bytes == again[0].bytes && files[1].bytes == again[1].bytes);
    uint32_t rate = 0;
    const std::vector<int16_t> oneShot = Samples(Find(files, "Data/Sounds/a.wav")->bytes, &rate);
    EXPECT_EQ(rate, 8000u);
    EXPECT_EQ(oneShot.size(), 4000u);
    const auto peak = [](const std::vector<int16_t>& s) {
        int p = 0;
        for (int16_t v : s)
            p = std::max(p, std::abs(static_cast<int>(v)));
        return p;
    };
    // Clipping is checked by the peak sitting exactly at 32767. A wrapped sum would show as sign
    // flips rather than a flat top.
    EXPECT_EQ(peak(oneShot), 32767) << "a mix above full scale is limited, not wrapped";
    EXPECT_EQ(oneShot.back(), 0) << "a one-shot sound fades out";
    const std::vector<int16_t> loop = Samples(Find(files, "Data/Sounds/l.wav")->bytes, &rate);
    ASSERT_EQ(loop.size(), 22050u);
    EXPECT_GT(peak(loop), 16000);
    // The step from the last sample back to the first is no bigger than a step inside the tone.
    const int join = std::abs(loop.front() - loop.back());
    // The bound is twice the first step inside the tone plus 2 for rounding.
    EXPECT_LE(join, 2 * std::abs(loop[1] - loop[0]) + 2);
}

// A tune lasts its longest voice times its repeats, its notes at their pitch; the Ogg file
// decodes to it and is the same bytes every time.
TEST(SampleDataGenerator, MusicPlaysItsNotes)
{
    double a4 = 0.0, c4 = 0.0, bb3 = 0.0;
    // Pitches are equal-tempered from A4 = 440 Hz. C4 sits nine semitones below, at about 261.63
    // Hz, and Bb3 eleven below, at about 233.08 Hz.
    ASSERT_TRUE(DataGen::NoteFrequency("A4", &a4));
    ASSERT_TRUE(DataGen::NoteFrequency("C4", &c4));
    ASSERT_TRUE(DataGen::NoteFrequency("Bb3", &bb3));
    EXPECT_DOUBLE_EQ(a4, 440.0);
    EXPECT_NEAR(c4, 261.63, 0.01);
    EXPECT_NEAR(bb3, 233.08, 0.01);
    DataGen::MusicDesc music;
    music.tempo = 120.0;
    music.rate = 8000;
    music.repeat = 2;
    DataGen::MusicVoice voice;
    voice.harmonics = 1;
    voice.level = 0.5;
    voice.decay = 0.0;
    // A frequency of 0 is a rest, and 1.0 is the length in beats. With decay 0 the note keeps its
    // level.
    voice.notes = {{a4, 1.0}, {0.0, 1.0}};
    music.voices = {voice};
    const std::vector<int16_t> samples = DataGen::SynthesiseMusic(music);
    // At tempo 120 a beat lasts 0.5 s, which is 4000 samples at 8000 Hz. Two beats repeated twice
    // make 16000 samples.
    ASSERT_EQ(samples.size(), 2u * 2u * 4000u);  // two beats of half a second, twice
    // The note: 440 crossings upward a second; the rest: silence.
    int rises = 0;
    // A 440 Hz tone over the first half second crosses zero upward about 220 times.
    for (size_t i = 1; i < 4000; ++i)
        rises += samples[i - 1] < 0 && samples[i] >= 0;
    EXPECT_NEAR(rises, 220, 2);
    // The rest must be exact digital silence, with no tail left over from the note before it.
    for (size_t i = 4000; i < 8000; ++i)
        ASSERT_EQ(samples[i], 0) << i;
    const std::string ogg = DataGen::OggFile(samples, music.rate);
    ASSERT_FALSE(ogg.empty());
    EXPECT_TRUE(ogg == DataGen::OggFile(samples, music.rate)) << "the same samples encode to the same bytes";
    int rate = 0;
    // The Ogg round trip must keep the sample count and the rate.
    EXPECT_EQ(DataGen::DecodeSound(ogg, &rate).size(), samples.size());
    EXPECT_EQ(rate, 8000);
}
