/*
 * Tests ReadFontMetrics and CPFontManager. A .fnt text opens with width, height, x and y lines in
 * that order, each a tab-separated key and number, then one line per character whose place in the
 * file picks its cell in the grid, row after row. The manager reads a list file of fonts and loads
 * each one's metrics, and BuildText turns a string into four vertices and six indices per
 * character on a mesh render object.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Core/PGameObject.h"
#include "Fixtures/TempDir.h"
#include "Interface/PFontManager.h"
#include "Render/PRenderObject.h"

namespace {

// A 256 by 128 texture of 16 by 12 cells.
const std::string kHeader = "width\t256\nheight\t128\nx\t16\ny\t12\n";

bool Read(const std::string& text, SPFont& font)
{
    // Passes the whole string with its length.
    return ReadFontMetrics(text.data(), static_cast<int>(text.size()), font);
}

// A text object as the screens make them: a game object with a mesh render object.
struct TextObject {
    // The render object is built with the game object's address and then set as its visual, so
    // object must exist first, as the member order ensures.
    TextObject() : object(std::make_unique<CPGameObject>("text")), render(std::make_unique<CPRenderObject>(object.get()))
    {
        object->SetVisual(CPSmartPointer<IPMMObject>(render.get()));
        object->SetVisualType(CPGameObject::kVisualMesh);
    }
    // Clears the visual before the members are destroyed, render first, so the object holds no
    // reference to render while it goes.
    ~TextObject() { object->SetVisual(nullptr); }
    std::unique_ptr<CPGameObject> object;
    std::unique_ptr<CPRenderObject> render;
};

// Each header is checked key by key: order, exact lower-case names, numeric values and positive
// texture sizes.
TEST(FontMetrics, BadHeadersAreRejected)
{
    const struct {
        const char* text;
        const char* why;
    } cases[] = {
        {"", "empty file"},
        {"width\t256\nheight\t128\nx\t16\n", "cell height missing"},
        {"height\t128\nwidth\t256\nx\t16\ny\t12\n", "out of order"},
        {"Width\t256\nheight\t128\nx\t16\ny\t12\n", "key in capitals"},
        {"width\t256\nheight\t128\nx\tsixteen\ny\t12\n", "value not a number"},
        {"width\t0\nheight\t128\nx\t16\ny\t12\n", "zero texture width"},
        {"width\t256\nheight\t-4\nx\t16\ny\t12\n", "negative texture height"},
    };
    for (const auto& c : cases) {
        SPFont font;
        // A seeded value that must survive a rejected file.
        font.advance['A'] = 7.0f;
        EXPECT_FALSE(Read(c.text, font)) << c.why;
        EXPECT_EQ(font.advance['A'], 7.0f) << c.why << ": a rejected file changes nothing";
    }
}

TEST(FontMetrics, CharacterLinesFillTheGridInReadingOrder)
{
    SPFont font;
    font.margin = 2.0f;
    font.extraWidth = 4.0f;
    std::string text = kHeader + "space\t5\nAbc\t10\n";
    for (int k = 2; k < 17; ++k)
        text += std::string(1, static_cast<char>('a' + k)) + "\t3\n";
    text += "\xe9\t8\n"; // line 17: row 1, column 1; a code above 127
    ASSERT_TRUE(Read(text, font));

    EXPECT_EQ(font.cellHeight, 12.0f);
    EXPECT_EQ(font.advance[32], 5.0f + 4.0f + 2.0f) << "\"space\" is the blank";
    EXPECT_EQ(font.advance['A'], 16.0f) << "a longer field takes its first byte";
    // A in cell 1 starts at 16/256 and reaches down one cell, 12/128; its right edge adds 16/258,
    // with the texture width plus the margin of 2 as the divisor.
    const SPGlyph& a = font.glyphs['A'];
    EXPECT_FLOAT_EQ(a.left, 16.0f / 256.0f);
    EXPECT_FLOAT_EQ(a.top, 0.0f);
    EXPECT_FLOAT_EQ(a.right, 16.0f / 256.0f + 16.0f / 258.0f);
    EXPECT_FLOAT_EQ(a.bottom, 12.0f / 128.0f);
    const SPGlyph& high = font.glyphs[0xe9];
    EXPECT_FLOAT_EQ(high.left, 16.0f / 256.0f);
    EXPECT_FLOAT_EQ(high.top, 12.0f / 128.0f);
    EXPECT_EQ(font.advance['Z'], 0.0f) << "unlisted characters stay empty";
}

// The cell size times the glyph's column overflowed an integer for a cell size near the largest.
TEST(FontMetrics, HugeCellSizesGiveFiniteRectanglesWithoutOverflow)
{
    SPFont font;
    // Column 1 at a cell width of 2147483647 starts at 2147483647/256, a finite float.
    ASSERT_TRUE(Read("width\t256\nheight\t128\nx\t2147483647\ny\t2147483647\nA\t10\nB\t10\n", font));
    EXPECT_FLOAT_EQ(font.glyphs['B'].left, 2147483647.0f / 256.0f);
    EXPECT_FLOAT_EQ(font.glyphs['B'].top, 0.0f);
}

TEST(FontMetrics, LaterLineReplacesButKeepsItsOwnCell)
{
    SPFont font;
    // The third line redefines A in cell 2, so left becomes 32/256, and its width 9 grows by 2 to
    // an advance of 11.
    ASSERT_TRUE(Read(kHeader + "A\t4\nB\t4\nA\t9\n", font));
    EXPECT_EQ(font.advance['A'], 11.0f);
    EXPECT_FLOAT_EQ(font.glyphs['A'].left, 32.0f / 256.0f);
}

// Each test gets a fresh temp data folder and an empty font manager.
class FontManagerTest : public ::testing::Test {
protected:
    TempDataFolder folder;
    CPFontManager fonts;
};

TEST_F(FontManagerTest, FontListDefaultsAndSkippedFonts)
{
    // The comment line is skipped; plain, given only a name, takes margin 2 and extra width 0; the
    // quoted name is read without its quotes, with margin 3 and extra width 4 from its second and
    // fourth fields; missing has no file and broken has its x and y lines swapped, so both are
    // left out.
    folder.Write("Data/Fonts/fonts.dat",
                 "// fonts\nplain\n\"wide\"\t3\t1\t4\nmissing\t2\nbroken\n");
    folder.Write("Data/Fonts/plain.fnt", kHeader + "A\t10\n");
    folder.Write("Data/Fonts/wide.fnt", kHeader + "A\t10\n");
    folder.Write("Data/Fonts/broken.fnt", "width\t256\nheight\t128\ny\t12\nx\t16\n");
    fonts.LoadFonts();

    const SPFont* plain = fonts.GetFont("plain");
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->margin, 2.0f);
    EXPECT_EQ(plain->extraWidth, 0.0f);
    const SPFont* wide = fonts.GetFont("wide");
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(wide->margin, 3.0f);
    EXPECT_EQ(wide->extraWidth, 4.0f);
    // 10 + 4 + 3 = 17.
    EXPECT_EQ(wide->advance['A'], 17.0f);
    EXPECT_EQ(fonts.GetFont("missing"), nullptr);
    EXPECT_EQ(fonts.GetFont("broken"), nullptr);
    EXPECT_EQ(fonts.GetFont("Plain"), nullptr) << "names are exact";
}

TEST_F(FontManagerTest, NoFontListLoadsNothing)
{
    fonts.LoadFonts();
    EXPECT_EQ(fonts.GetFont("plain"), nullptr);
}

TEST_F(FontManagerTest, BuildTextLaysQuadsAlongThePen)
{
    auto font = std::make_unique<SPFont>();
    font->margin = 2.0f;
    font->extraWidth = 4.0f;
    // The length covers the header and the five bytes of "A\t10\n".
    ASSERT_TRUE(ReadFontMetrics((kHeader + "A\t10\n").data(), static_cast<int>(kHeader.size() + 5), *font));
    fonts.AddFont("f", std::move(font));
    TextObject text;

    // Characters: A, A, two line breaks, A and the unlisted \xff, so four quads; each ^ gives
    // none.
    CPSmartPointer<CPRenderObject> built = fonts.BuildText(text.object.get(), 100.0f, 50.0f, "f", "AA^^A\xff");
    ASSERT_EQ(built.Get(), text.render.get());
    const auto& v = text.render->GetVertices();
    ASSERT_EQ(v.size(), 16u);
    // Quad width w + extra + margin = 16; the pen moves w + extra / 2 = 12.
    EXPECT_EQ(v[0].x, 100.0f);
    EXPECT_EQ(v[1].x, 116.0f);
    EXPECT_EQ(v[2].y, 62.0f);
    EXPECT_EQ(v[4].x, 112.0f);
    EXPECT_EQ(v[8].x, 100.0f) << "\"^\" returns to the starting x";
    // Two breaks move the pen down two cell heights: 50 + 2 × 12 = 74.
    EXPECT_EQ(v[8].y, 74.0f) << "two \"^\" leave an empty line";
    // The third A starts at 100 and moves the pen to 112, where the zero-width \xff quad sits.
    EXPECT_EQ(v[12].x, 112.0f);
    EXPECT_EQ(v[13].x, 112.0f) << "an unlisted character draws a zero-width quad";
    const auto& i = text.render->GetIndices();
    ASSERT_EQ(i.size(), 24u);
    // Quad 1 uses vertices 4 to 7 as two triangles, base, base+1, base+2 and base, base+2, base+3.
    EXPECT_EQ(std::vector<uint16_t>(i.begin() + 6, i.begin() + 12), (std::vector<uint16_t>{4, 5, 6, 4, 6, 7}));
    EXPECT_EQ(text.render->GetWorldVertices().size(), 16u);

    fonts.BuildText(text.object.get(), 0.0f, 0.0f, "f", "");
    EXPECT_TRUE(text.render->GetVertices().empty()) << "an empty text empties the quads";
}

TEST_F(FontManagerTest, BuildTextLeavesOtherVisualsAndUnknownFontsAlone)
{
    fonts.AddFont("f", std::make_unique<SPFont>());
    TextObject text;
    fonts.BuildText(text.object.get(), 0.0f, 0.0f, "f", "AB");
    text.object->SetVisualType(CPGameObject::kVisualSprite);
    // A non-mesh visual gets an invalid result and keeps the two quads from "AB".
    EXPECT_FALSE(fonts.BuildText(text.object.get(), 0.0f, 0.0f, "f", "ABC").IsValid());
    EXPECT_EQ(text.render->GetVertices().size(), 8u) << "a non-mesh object is left as it was";

    text.object->SetVisualType(CPGameObject::kVisualMesh);
    // An unknown font still returns the render object, emptied.
    EXPECT_TRUE(fonts.BuildText(text.object.get(), 0.0f, 0.0f, "nofont", "ABC").IsValid());
    EXPECT_TRUE(text.render->GetVertices().empty());
    EXPECT_EQ(fonts.GetFont("nofont"), nullptr) << "an unknown name adds no font";
}

} // namespace
