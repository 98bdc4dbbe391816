/*
 * Checks that the data files shipped in the source tree load in full. SampleFile reads each file
 * from the source data folder, and the test writes it into the fixture's folder under the same
 * path. The test then loads the fonts and the "sample" screen and checks font metrics and the
 * elements built.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "Game/PGameData.h"
#include "InterfaceFixture.h"
#include "Render/PRenderObject.h"

namespace {

std::string SampleFile(const std::string& relative)
{
    // Opened in binary so the bytes reach the fixture's folder unchanged.
    std::ifstream in(DM_SOURCE_DIR "/data/" + relative, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class SampleDataTest : public InterfaceFixture {};

// The committed screen and font load whole: every line of the layout gives its element and the
// font lists all 160 characters.
TEST_F(SampleDataTest, SampleScreenAndFontLoad)
{
    for (const char* f : {"Data/Fonts/fonts.dat", "Data/Fonts/sans.fnt", "Data/Interface/sample1024.int"})
        folder.Write(f, SampleFile(f));
    fonts.LoadFonts();
    const SPFont* sans = fonts.GetFont("sans");
    ASSERT_NE(sans, nullptr);
    EXPECT_EQ(sans->cellHeight, 20.0f);
    EXPECT_EQ(sans->advance['A'], 13.0f) << "a pixel in, five pixels drawn twice, the margin";
    EXPECT_EQ(sans->advance['i'], 5.0f);
    EXPECT_EQ(sans->advance[191], 9.0f) << "the last cell of the grid, blank and as wide as the space";

    // Must stay alive across LoadScreen so the "title" key resolves.
    CPGameData data;
    data.m_strings["title"] = "Dravenmoor";
    auto screen = LoadScreen("sample");
    EXPECT_EQ(screen->GetScriptName(), "main");
    EXPECT_EQ(screen->m_drawList.size(), 2u);
    EXPECT_EQ(screen->m_focusList.size(), 1u);
    EXPECT_TRUE(screen->m_cursor.IsValid());
    EXPECT_EQ(screen->m_editBoxes.at("name")->m_text, "Player");
    const auto* title = static_cast<CPRenderObject*>(screen->m_texts.at("title").object->GetVisual().Get());
    // "Dravenmoor" has ten characters, one quad of four vertices each: 40.
    EXPECT_EQ(title->GetVertices().size(), 40u);
}

} // namespace
