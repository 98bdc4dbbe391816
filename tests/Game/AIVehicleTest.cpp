#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Core/FrameGlobals.h"
#include "Core/PGameObject.h"
#include "Game/AI_Task.h"
#include "Game/AI_Vehicle.h"

namespace {

// A vehicle object: its place and ray test are the game object's; a solid car has a box around it.
class FakeCar : public CPGameObject, public IPAICar {
public:
    FakeCar() : CPGameObject("car") { Place({503.0f, 0.0f, 0.0f}); }
    bool IsDead() const override { return dead; }
    bool IsLocked() const override { return locked; }
    std::string GetCarModel() const override { return model; }
    float GetSpeed() const override { return speed; }
    Vec3 GetHeading() const override { return heading; }
    void SetControls(float t, float s) override
    {
        ++controls;
        throttle = t;
        steering = s;
    }
    void SetBrake(bool b) override { brake = b; }
    void Spawn(bool) override {}

    void Place(const Vec3& position)
    {
        SetPositionRecursive(position);
        UpdateMatrices();
    }
    void MakeSolid()
    {
        AddCollisionBox(CPBoundingBox(Vec3(0.0f, 0.0f, 0.0f), Vec3(1.0f, 1.0f, 1.0f)));
        Place(GetPosition());
    }

    bool dead = false;
    bool locked = false;
    std::string model = "kamaz";
    float speed = 8.0f;
    Vec3 heading = {1.0f, 0.0f, 0.0f};
    int controls = 0;
    float throttle = 0.0f;
    float steering = 0.0f;
    bool brake = false;
};

struct Command {
    std::string target;
    std::string command;
    std::string params;
};

class FakeWorld : public IPAIWorld {
public:
    FakeWorld()
    {
        // A long thin loop: along y = 0 eastwards, back along y = 50.
        std::vector<Vec3> points;
        for (int x = 0; x <= 1000; x += 10)
            points.push_back({static_cast<float>(x), 0.0f, 0.0f});
        for (int x = 1000; x >= 0; x -= 10)
            points.push_back({static_cast<float>(x), 50.0f, 0.0f});
        track.BuildRing(points);
    }
    CPTrackSpline* GetSpline(int index) const override { return index == 0 ? &track : nullptr; }
    SPSplineLine* GetReferenceLine() const override { return reference; }
    CPGameObject* GetPlayer() const override { return player; }
    void SendCommandByCategory(const std::string& c, const std::string& cmd, const std::string& p) override
    {
        commands.push_back({c, cmd, p});
    }
    void SendCommandByName(const std::string& s, const std::string& cmd, const std::string& p) override
    {
        commands.push_back({s, cmd, p});
    }
    void ApplyImpulse(CPGameObject*, const Vec3&, const Vec3&) override {}
    void CreateShot(const std::string&, const Vec3&, const Vec3&, float) override {}
    SPSplineLine* Line(int index) const
    {
        SPSplineLine* line = track.GetHead();
        for (int i = 0; i < index; ++i)
            line = line->ahead;
        return line;
    }
    int Count(const std::string& command) const
    {
        int n = 0;
        for (const Command& c : commands)
            n += c.command == command ? 1 : 0;
        return n;
    }

    mutable CPTrackSpline track;
    SPSplineLine* reference = nullptr;
    CPGameObject* player = nullptr;
    std::vector<Command> commands;
};

class AIVehicleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_TotalTime = 0.0;
        g_DeltaTime = 0.02f;
        AI_Vehicle::ResetLeaderTimers();
        AI_Vehicle::SetWorld(&world);
    }
    void TearDown() override
    {
        AI_Vehicle::SetWorld(nullptr);
        AI_Vehicle::ResetLeaderTimers();
        g_TotalTime = 0.0;
    }
    // A controller past its warm-up, driving car on the world's track.
    void Attach(AI_Vehicle& ai, FakeCar& car)
    {
        ai.SetCar(&car);
        ai.SetTrackLine(0, world.Line(48));  // near the car, as the level would place it
    }
    void UpdateAt(AI_Vehicle& ai, double time, const std::vector<CPGameObject*>& others = {})
    {
        g_TotalTime = time;
        ai.Update(others);
    }

    FakeWorld world;
};

TEST_F(AIVehicleTest, WithoutCarOnlyLastUpdateTimeMoves)
{
    FakeCar dead;
    AI_Vehicle ai;
    UpdateAt(ai, 3.5);
    EXPECT_FLOAT_EQ(ai.GetLastUpdateTime(), 3.5f);
    EXPECT_EQ(AI_Vehicle::GetLeaderTimer(0), 0.0f);
    EXPECT_EQ(AI_Vehicle::GetLeaderTimer(1), 0.0f);
    EXPECT_TRUE(world.commands.empty());

    dead.dead = true;
    ai.SetCar(&dead);
    UpdateAt(ai, 4.0);
    EXPECT_EQ(dead.controls, 0);
    EXPECT_EQ(AI_Vehicle::GetLeaderTimer(0), 0.0f);
}

TEST_F(AIVehicleTest, WarmUpDrivesStraightAndAdvancesLeaderTimers)
{
    FakeCar car;  // outlives the controller that holds it
    AI_Vehicle ai;
    car.heading = {-1.0f, 0.0f, 0.0f};  // would brake and turn once the track is followed
    Attach(ai, car);
    UpdateAt(ai, 5.0);
    EXPECT_EQ(car.controls, 1);
    EXPECT_FLOAT_EQ(car.steering, 0.0f);
    EXPECT_FALSE(car.brake);
    EXPECT_FLOAT_EQ(AI_Vehicle::GetLeaderTimer(0), 0.02f);
    EXPECT_FLOAT_EQ(AI_Vehicle::GetLeaderTimer(1), 0.02f);

    ai.SetQuiet(true);
    UpdateAt(ai, 5.01);
    EXPECT_FLOAT_EQ(AI_Vehicle::GetLeaderTimer(0), 0.02f);
}

// A car still settling at its start stands for longer than the stuck check's 1.5 s: within the
// warm-up that is not stuck, and it keeps full throttle.
TEST_F(AIVehicleTest, WarmUpHasNoStuckCheck)
{
    FakeCar car;
    AI_Vehicle ai;
    Attach(ai, car);
    for (double t : {1.0, 2.6, 4.2, 5.0}) {
        UpdateAt(ai, t);
        EXPECT_FALSE(ai.IsBackingOut()) << t;
        EXPECT_FLOAT_EQ(car.throttle, 1.0f) << t;
    }
}

TEST_F(AIVehicleTest, SteeringThrottleAndBrakeFollowTheHeadingError)
{
    struct Case {
        const char* name;
        float angle;  // heading relative to the track
        float speed;
        float throttle;
        float steering;
        bool brake;
        float pitch = 0.0f;  // the nose above the ground plane
    };
    const float full = 0.7f;  // clamped error 0.7 steers 0.7 * 0.7 / 0.7
    const Case cases[] = {
        {"on line", 0.0f, 8.0f, 1.0f, 0.0f, false},
        {"small error is ignored", 0.15f, 8.0f, 1.0f, 0.0f, false},
        {"moderate error steers left", 0.4f, 8.0f, 1.0f / 3.0f, 0.4f * 0.4f / 0.7f, false},
        {"moderate error steers right", -0.4f, 8.0f, 1.0f / 3.0f, -0.4f * 0.4f / 0.7f, false},
        {"wrong way and moving reverses and brakes", 3.0f, 8.0f, -1.0f / 3.0f, full, true},
        {"wrong way but slow turns forwards", 3.0f, 3.0f, 1.0f / 3.0f, full, false},
        {"sharp error while moving brakes", 0.65f, 8.0f, -1.0f / 3.0f, 0.65f * 0.65f / 0.7f, true},
        // Over a crest or in the air the nose points up or down: the error is the heading's in plan.
        {"nose up on line", 0.0f, 8.0f, 1.0f, 0.0f, false, 0.65f},
        {"nose down on line", 0.0f, 8.0f, 1.0f, 0.0f, false, -0.65f},
        {"nose up with a moderate error", 0.4f, 8.0f, 1.0f / 3.0f, 0.4f * 0.4f / 0.7f, false, 0.5f},
        {"nose straight up keeps the last heading", 0.0f, 8.0f, 1.0f, 0.0f, false, 1.5707964f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_TotalTime = 0.0;
        FakeCar car;  // outlives the controller that holds it
        AI_Vehicle ai;
        car.speed = c.speed;
        car.heading = {std::cos(c.angle) * std::cos(c.pitch), std::sin(c.angle) * std::cos(c.pitch), std::sin(c.pitch)};
        Attach(ai, car);
        UpdateAt(ai, 6.0);
        EXPECT_NEAR(car.throttle, c.throttle, 1e-4f);
        EXPECT_NEAR(car.steering, c.steering, 1e-4f);
        EXPECT_EQ(car.brake, c.brake);
    }
}

TEST_F(AIVehicleTest, StuckCarBacksOutWithSteeringReversedUntilNextCheck)
{
    FakeCar car;  // outlives the controller that holds it
    AI_Vehicle ai;
    car.heading = {std::cos(0.4f), std::sin(0.4f), 0.0f};
    Attach(ai, car);
    UpdateAt(ai, 6.0);  // first check: far from the origin, so not stuck
    EXPECT_FALSE(ai.IsBackingOut());
    const float steering = car.steering;
    ASSERT_GT(steering, 0.0f);

    UpdateAt(ai, 7.6);
    EXPECT_TRUE(ai.IsBackingOut());
    EXPECT_LT(car.throttle, 0.0f);
    EXPECT_NEAR(car.steering, -steering, 1e-3f);

    UpdateAt(ai, 8.0);  // before the next check it keeps backing out
    EXPECT_TRUE(ai.IsBackingOut());
    EXPECT_LT(car.throttle, 0.0f);

    UpdateAt(ai, 9.2);
    EXPECT_FALSE(ai.IsBackingOut());
    EXPECT_GT(car.throttle, 0.0f);
    EXPECT_GT(car.steering, 0.0f);

    // A car that moved at least a unit is not stuck.
    car.Place(car.GetPosition() + Vec3(2.0f, 0.0f, 0.0f));
    UpdateAt(ai, 10.8);
    EXPECT_FALSE(ai.IsBackingOut());
}

// The race holds the cars on the grid for its countdown, longer than the stuck check's 1.5 s: a
// held car is not stuck (counted so, it backed out as it was let go, into the car behind). Once
// let go, the check counts from then.
TEST_F(AIVehicleTest, CarHeldOnTheGridIsNotStuck)
{
    FakeCar car;
    AI_Vehicle ai;
    Attach(ai, car);
    car.locked = true;
    for (double t : {6.0, 7.6, 9.2, 10.8}) {
        UpdateAt(ai, t);
        EXPECT_FALSE(ai.IsBackingOut()) << t;
        EXPECT_GT(car.throttle, 0.0f) << t;
    }
    car.locked = false;
    UpdateAt(ai, 11.5);
    EXPECT_FALSE(ai.IsBackingOut()) << "0.7 s after it was let go";
    UpdateAt(ai, 12.5);
    EXPECT_TRUE(ai.IsBackingOut()) << "1.7 s after it was let go, still where it stood";
}

// The controllers live from start-up and drive a new car every race; the warm-up counts from the
// first update with each car, so every race, however long after start-up, begins with it.
TEST_F(AIVehicleTest, WarmUpCountsFromEachCarsFirstUpdate)
{
    FakeCar first;
    FakeCar second;
    AI_Vehicle ai;
    for (FakeCar* car : {&first, &second}) {
        car->heading = {-1.0f, 0.0f, 0.0f};  // would brake and turn once the track is followed
        g_TotalTime += 60.0;
        Attach(ai, *car);
        UpdateAt(ai, g_TotalTime + 4.0);
        EXPECT_FLOAT_EQ(car->throttle, 1.0f);
        EXPECT_FLOAT_EQ(car->steering, 0.0f);
        EXPECT_FALSE(car->brake);
        UpdateAt(ai, g_TotalTime + 2.0);
        EXPECT_NE(car->steering, 0.0f) << "past its warm-up, it follows the track";
    }
}

TEST_F(AIVehicleTest, ReferenceLineSetsBrakeOrEasesOff)
{
    // The car's current line is line 50, the one it is on.
    struct Case {
        const char* name;
        int reference;
        float throttle;
        bool brake;
    };
    const Case cases[] = {
        {"just ahead of the reference", 50 - 5, 1.0f, false}, {"beyond the slow distance", 50 - 15, 0.4f, false},
        {"beyond the brake distance", 50 - 25, 1.0f, true},   {"reference close ahead", 50 + 5, 0.4f, false},
        {"reference far ahead", 50 + 30, 1.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_TotalTime = 0.0;
        world.reference = world.Line(c.reference);
        FakeCar car;  // outlives the controller that holds it
        AI_Vehicle ai;
        Attach(ai, car);
        ai.SetRaceDistances(20, 10);
        UpdateAt(ai, 6.0);
        ASSERT_EQ(ai.GetTrackLine(0), world.Line(50));
        EXPECT_NEAR(car.throttle, c.throttle, 1e-4f);
        EXPECT_EQ(car.brake, c.brake);
    }
}

TEST_F(AIVehicleTest, DistanceActionsByModel)
{
    struct Case {
        const char* model;
        float distance;
        const char* action;  // empty: none
    };
    const Case cases[] = {
        {"audi_tt", 19.0f, "audi_action"},
        {"audi_tt", 21.0f, ""},
        {"bmw", 14.0f, "bmw_action"},
        {"bmw", 16.0f, ""},
        {"volswagen_toureg", 9.0f, "volk_action"},
        {"volswagen_toureg", 11.0f, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.model) + " at " + std::to_string(c.distance));
        world.commands.clear();
        g_TotalTime = 0.0;
        FakeCar car;  // outlives the controller that holds it
        AI_Vehicle ai;
        car.model = c.model;
        Attach(ai, car);
        FakeCar enemy;
        enemy.model = "uaz";
        enemy.Place({503.0f, c.distance, 0.0f});
        FakeCar friendCar;  // same side: never a target
        friendCar.model = "bmw";
        friendCar.Place(car.GetPosition());
        UpdateAt(ai, 6.0, {&car, &enemy, &friendCar});
        const std::string expected = c.action;
        ASSERT_EQ(world.commands.size(), expected.empty() ? 0u : 1u);
        if (!expected.empty()) {
            EXPECT_EQ(world.commands[0].target, "action_listener");
            EXPECT_EQ(world.commands[0].command, expected);
            EXPECT_EQ(world.commands[0].params, "");
        }
    }
}

TEST_F(AIVehicleTest, RayActionsAndOneLeaderCallPerTimerPeriod)
{
    FakeCar car;  // outlives the controller that holds it
    AI_Vehicle ai;
    car.model = "uaz";
    Attach(ai, car);
    // Ahead within the uaz's 20 units: the other controller's car, then the player's car.
    FakeCar first;
    first.model = "audi_tt";
    first.MakeSolid();
    first.Place({520.0f, 0.0f, 0.0f});
    FakeCar player;
    player.model = "bmw";
    player.MakeSolid();
    player.Place({510.0f, 0.0f, 0.0f});
    world.player = &player;
    // Beyond the ray's reach: no action.
    FakeCar far;
    far.model = "bmw";
    far.MakeSolid();
    far.Place({525.0f, 0.0f, 0.0f});

    g_DeltaTime = 41.0f;  // pushes the first side's leader timer over its threshold
    UpdateAt(ai, 6.0, {&first, &far});
    EXPECT_EQ(world.Count("uaz_action"), 2);
    ASSERT_EQ(world.Count("start"), 1);
    for (const Command& c : world.commands)
        if (c.command == "start") {
            EXPECT_EQ(c.target, "talvin");
            EXPECT_EQ(c.params, car.GetHandleText());
        }
    EXPECT_EQ(AI_Vehicle::GetLeaderTimer(0), 0.0f);
    EXPECT_FLOAT_EQ(AI_Vehicle::GetLeaderTimer(1),
                    41.0f);  // the second side has not fired

    // The rear-facing model looks backwards, further: the cars ahead are out of its sight, the
    // ones 25 units behind are in it.
    car.model = "gaz_3110_main";
    world.commands.clear();
    g_DeltaTime = 0.02f;
    UpdateAt(ai, 6.1, {&first, &far});
    EXPECT_EQ(world.Count("gaz_action"), 0);
    first.Place(car.GetPosition() - Vec3(25.0f, 0.0f, 0.0f));
    player.Place(car.GetPosition() - Vec3(25.0f, 0.0f, 0.0f));
    UpdateAt(ai, 6.2, {&first, &far});
    EXPECT_EQ(world.Count("gaz_action"), 2);
    EXPECT_EQ(world.Count("start"), 0);
}

TEST_F(AIVehicleTest, TaskUpdatesListsRoundRobin)
{
    std::vector<FakeCar> cars(10);
    AI_Task task;
    EXPECT_EQ(GetAITask(), &task);
    EXPECT_EQ(task.GetPriority(), 5000);
    ASSERT_EQ(task.GetVehicleCount(), 10);
    for (int i = 0; i < 10; ++i)
        task.GetVehicle(i)->SetCar(&cars[i]);

    std::vector<int> order;
    auto frame = [&] {
        std::vector<int> before;
        for (const FakeCar& car : cars)
            before.push_back(car.controls);
        task.Update();
        for (int i = 0; i < 10; ++i)
            if (cars[i].controls != before[i])
                order.push_back(i);
    };
    for (int i = 0; i < 6; ++i)
        frame();
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 0}));

    order.clear();
    task.SetSecondListOn(true);
    for (int i = 0; i < 3; ++i)
        frame();
    EXPECT_EQ(order, (std::vector<int>{1, 5, 2, 6, 3, 7}));

    // Track lines go to the controller the index names; out-of-range indices are ignored.
    SPSplineLine* line = world.Line(3);
    task.SetVehicleTrackLine(7, 2, line);
    task.SetVehicleTrackLine(10, 0, line);
    task.SetVehicleTrackLine(-1, 0, line);
    EXPECT_EQ(task.GetVehicle(7)->GetTrackLine(2), line);
    EXPECT_EQ(task.GetVehicle(7)->GetTrackLine(0), nullptr);

    for (int i = 0; i < 10; ++i)
        task.GetVehicle(i)->ReleaseCar();
    EXPECT_EQ(task.GetVehicle(0)->PeekCar(), nullptr);
}

}  // namespace
