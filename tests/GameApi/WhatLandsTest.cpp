#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "CampaignDriving.h"
#include "Game/PCamera.h"
#include "Render/PPerspectiveCamera.h"

// What lands: a thing put somewhere else, rather than driven there, is drawn where it landed by the
// first picture after the step that put it there, whatever that picture's blend, and a view that
// jumped is not swept there from the view before. Each case happens inside a step of the world,
// where the game and its scripts do it, in race 1 on the throttle.
namespace {

bool Same(const Mat4& a, const Mat4& b) { return std::memcmp(&a, &b, sizeof(Mat4)) == 0; }

class WhatLandsTest : public CampaignDrivingTest {};

TEST_F(WhatLandsTest, TheFirstPicturesAfterALandingShowItWhereItLandedAndTheViewUnswept)
{
    CPPlayer* player = BeginRace(1);
    ASSERT_NE(player, nullptr);
    CPLevel& level = *CPLevel::GetInstance();
    const CPPerspectiveCamera& view = *level.PeekCamera()->GetPerspectiveCamera();
    Key("accelerate", true);
    // What the next step does where the scripts run, once.
    std::function<void()> inTheStep;
    world.EachStep([&] {
        Eval("Race.Step()");
        if (inTheStep)
            std::exchange(inTheStep, nullptr)();
    });
    const auto frames = [&](int count) {
        for (int i = 0; i < count; ++i)
            world.Frame(CPTaskManager::kWorldStep);
    };
    // The countdown, then the car on its way.
    for (int i = 0; i < 10 * 60 && OnTheGrid(); ++i)
        frames(1);
    frames(2 * 60);
    ASSERT_GT(player->GetSpeed(), 5.0f);

    // A rocket fired into the road in front of the car: it bursts at once and waits in its pool.
    const auto fireARocket = [&](float ahead) {
        const Vec3 at = player->GetPosition() + Vec3(ahead, 0.0f, 2.0f);
        const Vec3 down(1.0f, 0.0f, -1.2f);
        world.weapons->CreateShot("rocket1", &at, &down, -1.0f, CPSmartPointer<CPGameObject>(), nullptr);
        return world.weapons->GetLiveShots().back().Get();
    };
    const CPShot* pooled = nullptr;
    inTheStep = [&] { pooled = fireARocket(5.0f); };
    for (int i = 0; i < 60 && (!pooled || world.weapons->GetPrototypeList("rocket1").size() < 2); ++i)
        frames(1);
    ASSERT_EQ(world.weapons->GetPrototypeList("rocket1").size(), 2u) << "the rocket never burst";

    const CPShot* again = nullptr;
    struct Case {
        const char* what;
        std::function<void()> before;  // the steps that set it up
        std::function<void()> land;    // what a step does
        std::function<const CPGameObject*()> landed;  // what landed; null for the view alone
        bool cut;                      // the view jumps with it
    } cases[] = {
        {"a respawn",
         [&] {
             // Put off the road, to be put back on it.
             player->SetPositionRecursive(player->GetPosition() + Vec3(0.0f, 25.0f, 3.0f));
             player->Jump();
             player->UpdateMatrices();
             frames(1);
         },
         [&] { player->Spawn(true); }, [&] { return player; }, true},
        {"a pooled shot fired again", [] {}, [&] { again = fireARocket(40.0f); },
         [&] {
             EXPECT_EQ(again, pooled) << "the rocket came out of its pool";
             return again;
         },
         false},
        {"a script's SetCameraPos", [] {},
         [&] {
             const Vec3 p = player->GetPosition();
             Eval("SetCameraPos(" + std::to_string(p.x + 60.0f) + ", " + std::to_string(p.y - 40.0f) + ", " +
                  std::to_string(p.z) + ")");
         },
         [] { return nullptr; }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        frames(3);
        c.before();
        const Mat4 viewBefore = view.GetView();
        // The step that lands it with its picture, then every picture until the next step.
        inTheStep = c.land;
        frames(1);
        const int step = g_FrameCount;
        const CPGameObject* landed = c.landed();
        int pictures = 0;
        for (; world.render->GetPicture().step == step; world.Frame(0.3f * CPTaskManager::kWorldStep)) {
            const SPPicture& picture = world.render->GetPicture();
            SCOPED_TRACE(::testing::Message() << "the picture at " << picture.blend);
            ++pictures;
            // Where the step left it: its world matrix, the view with it.
            const SPPicture stepEnd{step, 1.0f};
            if (landed) {
                EXPECT_TRUE(Same(landed->GetDrawnMatrix(picture), landed->GetWorldMatrix())) << "drawn where it landed";
                EXPECT_TRUE(Same(landed->GetDrawnMatrix(stepEnd), landed->GetWorldMatrix()));
            }
            if (c.cut) {
                EXPECT_FALSE(Same(view.GetView(), viewBefore)) << "the view changed in the step";
                EXPECT_TRUE(Same(view.GetDrawnView(picture), view.GetDrawnView(stepEnd))) << "the view is not swept";
            }
        }
        EXPECT_GE(pictures, 2);
    }
    world.StopSteps();
    EndRace();
}

} // namespace
