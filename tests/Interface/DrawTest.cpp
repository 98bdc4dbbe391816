/*
 * Checks how interface screens reach the recording graphics device of RenderFixture. SetUp writes
 * one-pass effects, a small font and a "hud" layout into the temp data folder, starts rendering
 * and makes the material and font managers. A test loads a CPInterface, queues it with Draw,
 * clears the records and runs render->Update, then counts or inspects the DrawIndexedPrimitive
 * calls that Draws() picks out.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "Core/PGameObject.h"
#include "Interface/PFontManager.h"
#include "Interface/PInterface.h"
#include "Render/PMaterialManager.h"
#include "Render/PRenderBlock.h"
#include "Render/RenderFixture.h"

namespace {

using Platform::GfxCall;
using Platform::GfxRecord;

// Adds the managers and the screen to the render fixture and tears them down in an order of its
// own.
class DrawTest : public RenderFixture {
protected:
    void SetUp() override
    {
        RenderFixture::SetUp();
        for (const char* effect : {"interface.fx", "interface2.fx"})
            folder.Write(std::string("Data/Effects/") + effect, "technique T { pass P0 { Lighting = false; } }");
        folder.Write("Data/Fonts/fonts.dat", "small\t2\t1\n");
        // A 64 by 64 texture of 8 by 8 cells holding one glyph, A.
        folder.Write("Data/Fonts/small.fnt", "width\t64\nheight\t64\nx\t8\ny\t8\nA\t6\n");
        // One screen with a 64 by 64 picture, a light that is on, two windows, a cursor window and
        // a text "t" set in the font small.
        folder.Write("Data/Interface/hud1024.int", "hud\nhud.tga,64,64\nl,on,0,0,1,1,1,1,smooth\n"
                                                   "window\na 0,0,10,10,0,0,8,8\nwindow\nb 20,0,10,10,0,0,8,8\n"
                                                   "window\ncursor 0,0,4,4,0,0,4,4\ntext\nt small,5,5,key\n");
        ASSERT_TRUE(StartRender());
        materials = std::make_unique<CPMaterialManager>();
        fonts = std::make_unique<CPFontManager>();
        fonts->LoadFonts();
    }
    void TearDown() override
    {
        // The screen goes before the fonts and the renderer it was built with; the material
        // manager is released only after the render fixture's teardown.
        screen.reset();
        fonts.reset();
        RenderFixture::TearDown();
        materials.reset();
    }
    // The pointers lead into the recorder's records and hold only until the next ClearRecords.
    std::vector<const GfxRecord*> Draws() const
    {
        std::vector<const GfxRecord*> out;
        for (const GfxRecord& r : recorder->Records())
            if (r.call == GfxCall::DrawIndexedPrimitive)
                out.push_back(&r);
        return out;
    }

    std::unique_ptr<CPMaterialManager> materials;
    std::unique_ptr<CPFontManager> fonts;
    std::unique_ptr<CPInterface> screen;
};

TEST_F(DrawTest, ScreenCursorAndTextDrawInTheirLayersWithTheScreenLight)
{
    screen = std::make_unique<CPInterface>();
    screen->Load("hud", 0);
    ASSERT_TRUE(screen->GetRenderObject()->GetMaterial().IsValid());
    // With layer 0 the screen's quads use layer 200, its text 202 and its cursor 205.
    EXPECT_EQ(screen->GetRenderObject()->GetMaterial()->GetLayer(), 200);
    const auto* cursor = static_cast<CPRenderObject*>(screen->m_cursor->GetVisual().Get());
    EXPECT_EQ(cursor->GetMaterial()->GetLayer(), 205);
    const auto* text = static_cast<CPRenderObject*>(screen->m_texts.at("t").object->GetVisual().Get());
    ASSERT_TRUE(text->GetMaterial().IsValid()) << "the text takes its font's material";
    EXPECT_EQ(text->GetMaterial()->GetLayer(), 202);

    screen->Draw();
    // Queueing the screen adds the light from its "l,on" line.
    EXPECT_EQ(render->GetLightCount(), 1);
    // Cleared so only this frame's draw calls are counted.
    recorder->ClearRecords();
    render->Update();
    // The text is empty (no string table), so the screen's quads and the cursor are drawn.
    EXPECT_EQ(Draws().size(), 2u);

    recorder->ClearRecords();
    render->Update();
    EXPECT_TRUE(Draws().empty()) << "a screen is drawn only in frames that queue it";
}

// The sample title menu draws its panel first, under its buttons, from the panel half of the
// screens' picture.
TEST_F(DrawTest, SamplePanelIsDrawnFromThePanelOfTheScreensPicture)
{
    float sheetHeight = 0.0f;
    for (const char* f : {"Data/Interface/title1024.int", "Data/Textures/screens.tga"}) {
        // Copies the shipped files from the source tree into the temp folder.
        std::ifstream in(std::string(DM_SOURCE_DIR "/data/") + f, std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        folder.Write(f, bytes.str());
        // The picture's height, from its header.
        const std::string tga = bytes.str();
        if (tga.size() > 16 && std::string(f).find(".tga") != std::string::npos)
            sheetHeight = static_cast<float>(static_cast<uint8_t>(tga[14]) | static_cast<uint8_t>(tga[15]) << 8);
    }
    ASSERT_GT(sheetHeight, 0.0f);
    screen = std::make_unique<CPInterface>();
    screen->Load("title", 0);
    ASSERT_FALSE(screen->m_drawList.empty());
    // The draw list's front element is drawn first, beneath the rest.
    const CPWindow& panel = *screen->m_drawList.front();
    EXPECT_EQ(panel.GetName(), "panel");
    ASSERT_TRUE(panel.IsVisible());

    screen->Draw();
    recorder->ClearRecords();
    render->Update();
    bool drawn = false;
    for (const GfxRecord* draw : Draws()) {
        for (size_t at = 0; at + sizeof(SPVertex) <= draw->vertices.size(); at += sizeof(SPVertex)) {
            SPVertex v;
            // Copied out byte by byte since the recorded buffer need not be aligned for SPVertex.
            std::memcpy(&v, draw->vertices.data() + at, sizeof(v));
            // Matched exactly against the panel's corner.
            if (v.x == panel.GetX() && v.y == panel.GetY()) {
                drawn = true;
                // A v of at least 8 over the picture's height lies below its top 8 rows.
                EXPECT_GE(v.v, 8.0f / sheetHeight) << "the panel of the picture, below the buttons' strip";
            }
        }
    }
    EXPECT_TRUE(drawn) << "the panel's corner is among the frame's vertices";
}

} // namespace
