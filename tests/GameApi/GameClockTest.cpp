#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "App/EngineWiring.h"
#include "CampaignDriving.h"
#include "Input/NInput.h"
#include "Platform/Input.h"
#include "Render/PRender.h"
#include "Script/PLuaScript.h"

// The game's clock as the game's own wiring runs it, in a race: the world steps on its own step
// whatever the passes, the picture goes up every pass, a main script that stops the clock goes on,
// and the input reaches the world once a step.

namespace {

constexpr float kStep = CPTaskManager::kWorldStep;

class GameClockTest : public CampaignDrivingTest {
protected:
    // A script of the test's own, run as the game runs its main script: a task of the world's band.
    CPLuaScript* RunScript(const std::string& name, const std::string& code)
    {
        world.folder.Write("Data/Scripts/" + name + ".lua", code);
        auto made = std::make_unique<CPLuaScript>();
        EXPECT_GE(made->Load(name), 0);
        made->SetPriority(EngineWiring::kMainScriptPriority);
        EXPECT_TRUE(world.kernel->AddTask(made.get()));
        m_scripts.push_back(std::move(made));
        return m_scripts.back().get();
    }
    Results Read(CPLuaScript& from, const std::string& code)
    {
        std::string error;
        Results out = EvalLua(from.GetState(), code, error);
        EXPECT_NE(out, Results{"error"}) << error;
        return out;
    }
    void TearDown() override
    {
        for (const auto& each : m_scripts)
            world.kernel->Forget(each.get());
    }

private:
    std::vector<std::unique_ptr<CPLuaScript>> m_scripts;
};

} // namespace

// The wiring puts the world's tasks in the kernel's band: in a race, at 144 passes a second or at
// 30, the world's own work runs 60 times a second of the clock and the race is drawn every pass.
TEST_F(GameClockTest, TheWiredWorldStepsOnItsStepAtAnyRateAndIsDrawnEveryPass)
{
    ASSERT_NE(BeginRace(1), nullptr);
    world.Frame(0.5f);
    for (const int rate : {144, 30}) {
        SCOPED_TRACE(std::to_string(rate) + " passes a second");
        int steps = 0;
        world.EachStep([&steps] { ++steps; });
        const int drawn = world.render->GetFrameCauses().drawn;
        for (int pass = 0; pass < rate; ++pass)
            world.Frame(1.0f / static_cast<float>(rate));
        EXPECT_NEAR(steps, 60, 1);
        EXPECT_EQ(world.render->GetFrameCauses().drawn - drawn, rate);
        world.StopSteps();
    }
}

// A main script that stops the global timer and lets frames pass goes on (every Update returns):
// the frame time it reads is 0 while the clock stands, where the clock stood, and the step's
// again once it starts the timer again; the same with a time scale of 0 and back. The timer's
// stop also clears the frame time of its own step, which the clock then does not count; a time
// scale takes from the next step.
TEST_F(GameClockTest, AMainScriptThatStopsTheClockGoesOnAndStartsItAgain)
{
    const struct {
        const char* stop;
        const char* start;
        int uncounted; // steps the clock took back when it stopped
    } ways[] = {{"StopGlobalTimer()", "StartGlobalTimer()", 1}, {"SetTemp(0)", "SetTemp(1)", 0}};
    int made = 0;
    for (const auto& way : ways) {
        SCOPED_TRACE(way.stop);
        CPLuaScript& main = *RunScript("clock" + std::to_string(++made),
                                       std::string("seen, at = {}, {}\n"
                                                   "local function note() seen[#seen + 1] = GetDeltaTime() "
                                                   "at[#at + 1] = GetFullTime() end\n"
                                                   "for i = 1, 10 do Update() note() end\n") +
                                           way.stop + "\nfor i = 1, 5 do Update() note() end\n" + way.start +
                                           "\nfor i = 1, 5 do Update() note() end\n"
                                           "done = true\nwhile true do Update() end\n");
        for (int pass = 0; pass < 144 && Read(main, "return done") != Results{"true"}; ++pass)
            world.Frame(1.0f / 144.0f);
        ASSERT_EQ(Read(main, "return done"), Results{"true"}) << "every Update returned";
        std::vector<float> seen, at;
        for (int i = 1; i <= 20; ++i) {
            seen.push_back(std::stof(Read(main, "return seen[" + std::to_string(i) + "]").at(0)));
            at.push_back(std::stof(Read(main, "return at[" + std::to_string(i) + "]").at(0)));
        }
        const float stoodAt = at[10];
        EXPECT_NEAR(stoodAt, at[9] - way.uncounted * kStep, 1e-5);
        for (int i = 0; i < 20; ++i) {
            const bool stood = i >= 10 && i < 15;
            EXPECT_FLOAT_EQ(seen[i], stood ? 0.0f : kStep) << "step " << i + 1;
            if (stood) {
                EXPECT_FLOAT_EQ(at[i], stoodAt) << "step " << i + 1;
            }
        }
        EXPECT_NEAR(at[15], stoodAt + kStep, 1e-5) << "the clock went on from where it stood";
        g_TimeScale = 1.0f;
    }
}

// Each way the game clears the frame time in the middle of a step (the script functions
// StopGlobalTimer, ClearTimer, ClearGlobalTimer and SetActions, and the level's start) reads 0 from
// the call on, for the caller and for the world's tasks after it in that step, and the game's
// clock does not count that step: the race clock, which the level's update runs on the frame time
// as the physics does, keeps with the game's clock across it. The timer's stop holds the step
// after it as well, in which the script starts it again; SetActions clears the frame time whatever
// its flag, so the step that lets the actions act again stands still too.
TEST_F(GameClockTest, AFrameTimeClearedInAStepIsNotCountedByTheGamesClock)
{
    const struct {
        const char* call;
        const char* next; // what the script does in the step after
        int stood;        // the steps that stood still
    } calls[] = {{"StopGlobalTimer()", "StartGlobalTimer()", 2},
                 {"ClearTimer()", "", 1},
                 {"ClearGlobalTimer()", "", 1},
                 {"SetActions(false)", "SetActions(true)", 2},
                 {"StartLevel()", "", 1}};
    ASSERT_EQ(Eval("SetPlayerName('car') InitLevel('level1') StartLevel() SetUpdateTime(true)"), Results{});
    world.Run(0.25f);
    for (const auto& c : calls) {
        SCOPED_TRACE(c.call);
        int step = 0;
        Results read;
        float later = -1.0f;
        world.EachStep([&] {
            ++step;
            if (step == 3)
                read = Eval(std::string("local before = GetDeltaTime() ") + c.call + " return before, GetDeltaTime()");
            if (step == 4)
                Eval(c.next);
        });
        // A task of the world after the caller in its step.
        world.EachStep([&] {
            if (step == 3)
                later = g_DeltaTime;
        });
        const double clock = world.kernel->GetWorldTime();
        const float race = Number("return GetTime2()");
        for (int frame = 0; frame < 8; ++frame)
            world.Frame(kStep);
        world.StopSteps();
        ASSERT_GE(step, 6);
        ASSERT_EQ(read.size(), 2u);
        EXPECT_FLOAT_EQ(std::stof(read[0]), kStep) << "the step's time before the call";
        EXPECT_EQ(read[1], "0") << "and 0 from the call on";
        EXPECT_EQ(later, 0.0f);
        const double counted = world.kernel->GetWorldTime() - clock;
        EXPECT_NEAR(counted, (step - c.stood) * kStep, 1e-5);
        EXPECT_NEAR(Number("return GetTime2()") - race, counted, 1e-4) << "the race clock keeps with the game's";
    }
}

// A tap of the fire key shorter than a pass (5 ms, at 144 passes a second) fires the gun: the
// input reads the keys once a step, so the press and its release reach the car's script in two
// steps. Read once a pass, they met in one step whenever no step fell between the two passes, and
// cancelled out.
TEST_F(GameClockTest, AFiveMillisecondFireTapAt144PassesFiresTheGun)
{
    CPPlayer* player = BeginRace(1);
    ASSERT_NE(player, nullptr);
    // Nothing here looks at the picture: the renderer rests.
    world.kernel->SuspendTask(world.render);
    auto device = std::make_unique<Platform::SdlInputDevice>();
    Platform::SdlInputDevice& keys = *device;
    CNInput input(std::move(device));
    input.SetPriority(EngineWiring::kInputPriority);
    ASSERT_TRUE(world.kernel->AddTask(&input));
    bool started = false;
    world.EachStep([&] {
        Eval("Race.Step()");
        started = started || Eval("return IsRaceStarted()") == Results{"true"};
    });
    for (int pass = 0; pass < 30 * 8 && !started; ++pass)
        world.Frame(1.0f / 30.0f);
    ASSERT_TRUE(started);
    constexpr int kLeftCtrl = 224; // the window system's scancode of the fire key (Actions.cfg: LCtrl)
    constexpr double kPass = 1.0 / 144.0;
    int silent = 0;
    for (int tap = 0; tap < 16; ++tap) {
        // Each tap starts at another point of a pass, a quarter of a second after the one before
        // (the gun's rate is 8 a second).
        const double press = 0.1 + kPass * tap / 16.0, release = press + 0.005;
        const float before = player->GetAmmunition(0);
        bool pressed = false, released = false;
        for (double t = 0.0; t < 0.25; t += kPass) {
            if (!pressed && t >= press) {
                keys.OnKey(kLeftCtrl, true);
                pressed = true;
            }
            if (!released && t >= release) {
                keys.OnKey(kLeftCtrl, false);
                released = true;
            }
            world.Frame(static_cast<float>(kPass));
        }
        silent += player->GetAmmunition(0) < before ? 0 : 1;
    }
    EXPECT_EQ(silent, 0) << "taps that fired nothing, of 16";
    world.StopSteps();
    world.kernel->Forget(&input);
}
