#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "App/EngineWiring.h"
#include "Input/NInput.h"
#include "Interface/PInterface.h"
#include "LevelScriptTest.h"
#include "Platform/Input.h"
#include "Render/PRenderObject.h"
#include "Script/ScriptArgs.h"

// The menus' cursor at the display's pace: the input reads the pointer once a step of the world,
// and each picture, wherever it falls between two steps, shows the cursor where the pointer is as
// the window system last told it.
namespace {

// A screen of one button and a cursor whose quad's corner 0 is its hot spot.
const char* const kMenu = R"(menu
menu.tga,512,256
light,off,0,0,1,1,1,1
button
play 120,150,60,20,0,0,64,32
play 0,0,60,20,64,0,64,32
play 0,0,60,20,128,0,64,32
window
cursor 0,0,16,16,256,0,16,16
)";

// Where each picture drew the cursor's corner 0, beside where the pointer was.
class CursorProbe : public IPTaskObserver {
public:
    CursorProbe(const CPRender& render, CPGameObject& cursor) : m_render(render), m_cursor(cursor) {}
    void BeforeUpdate(const IPTask*) override {}
    void AfterUpdate(const IPTask* task) override
    {
        if (task != &m_render)
            return;
        auto* mesh = dynamic_cast<CPRenderObject*>(m_cursor.GetVisual().Get());
        ASSERT_NE(mesh, nullptr);
        std::vector<SPVertex> vertices(static_cast<size_t>(mesh->GetVertexCount()));
        std::vector<uint16_t> indices(static_cast<size_t>(mesh->GetIndexCount()));
        ASSERT_FALSE(vertices.empty());
        mesh->Fill(vertices.data(), indices.data(), 0, m_render.GetPicture());
        drawn.push_back(Vec2(vertices[0].x, vertices[0].y));
        blends.push_back(m_render.GetPicture().blend);
    }

    std::vector<Vec2> drawn;
    std::vector<float> blends;

private:
    const CPRender& m_render;
    CPGameObject& m_cursor;
};

class CursorAtThePointerTest : public LevelScriptTest {};

TEST_F(CursorAtThePointerTest, EachPictureShowsTheCursorWhereThePointerIs)
{
    world.folder.Write("Data/Interface/menu" + std::to_string(Config::screenWidth) + ".int", kMenu);
    auto device = std::make_unique<Platform::SdlInputDevice>();
    Platform::SdlInputDevice& pointer = *device;
    CNInput input(std::move(device));
    input.SetPriority(EngineWiring::kInputPriority);
    ASSERT_TRUE(world.kernel->AddTask(&input));
    CNInput::SetInterface(CPInterface::GetInputCalls());
    Eval("screen = CreateInterface('menu', 0) ActivateInterface(screen)");
    lua_getglobal(script->GetState(), "screen");
    CPInterface* screen = ScriptArgs::ToObject<CPInterface>(script->GetState(), -1, "screen");
    lua_pop(script->GetState(), 1);
    ASSERT_TRUE(screen && screen->m_cursor.IsValid());
    // The menu's script shows its screen each step.
    world.EachStep([&] { Eval("UpdateInterface(screen)"); });
    CursorProbe probe(*world.render, *screen->m_cursor);
    world.kernel->SetTaskObserver(&probe);
    // The pointer glides 3 pixels a pass at 144 passes a second, so it moves in every picture,
    // which falls at another point between two steps each time.
    std::vector<Vec2> pointed;
    for (int pass = 0; pass < 72; ++pass) {
        const Vec2 at(100.0f + 3.0f * static_cast<float>(pass), 200.0f + 2.0f * static_cast<float>(pass));
        pointer.OnMotion(static_cast<int32_t>(at.x), static_cast<int32_t>(at.y));
        pointed.push_back(at);
        world.Frame(1.0f / 144.0f);
    }
    world.kernel->SetTaskObserver(nullptr);
    world.StopSteps();
    CNInput::SetInterface(nullptr);
    world.kernel->Forget(&input);
    ASSERT_EQ(probe.drawn.size(), pointed.size());
    int between = 0, off = 0;
    for (size_t i = 0; i < pointed.size(); ++i) {
        between += probe.blends[i] < 1.0f;
        off += Vec2Length(probe.drawn[i] - pointed[i]) > 1e-3f;
    }
    EXPECT_GT(between, 36) << "pictures between two steps";
    EXPECT_EQ(off, 0) << "pictures of " << pointed.size() << " that showed the cursor elsewhere than the pointer";
}

} // namespace
