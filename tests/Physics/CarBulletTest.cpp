/*
 * Runs a car and a box on the full physics simulator over the test road, at 60 steps a second. It
 * checks that the car settles on its wheel rays, drives under throttle and stops under brake, and
 * that a box dropped on the ramp slides down. SetUp sets weight_div to 10, copies the sample jeep
 * description, builds the collision grid before Init, then adds, enables and makes the car.
 * TearDown frees the car controller, clears the world and puts the globals back.
 */
#include <gtest/gtest.h>

#include <memory>

#include "CarRig.h"
#include "TestRoad.h"

using namespace PhysicsTest;

namespace {

// The physics world on a real simulator over a flat road with a ramp, run frame by frame.
class CarOnRoad : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_savedWeightDiv = Config::weight_div;
        Config::weight_div = 10;
        folder.Write("Data/Descriptions/jeep.xml", ReadSampleCar());
        physics.SetServices(&services);
        physics.BuildCollisionGrid(road.positions, road.indices, MatIdentity());
        physics.Init();
        car = std::make_unique<RoadBody>("PLAYER", Vec3(0, 0, 2), Vec3(2, 4, 0.8f), 300);
        car->MakeCar();
        car->object->SetDescriptionName("jeep.xml");
        // ReadSampleCar returns empty text when the sample file cannot be opened, and loading the
        // description then fails here.
        ASSERT_TRUE(car->object->LoadDescription());
        physics.AddObject(car->object.get(), true, 1);
        physics.EnableObject(car->object.get());
        physics.CreateCar(car->object.get(), 1);
    }
    void TearDown() override
    {
        // The pointer is taken before the object lets go of the car, since Car() reads it through
        // the object.
        CPCar* driven = &Car();
        car->object->SetCar(nullptr);
        delete driven;
        physics.Clear();
        Config::weight_div = m_savedWeightDiv;
        g_DeltaTime = 0.0f;
    }
    static std::string ReadSampleCar()
    {
        std::FILE* file = std::fopen((std::string(DM_SOURCE_DIR) + "/data/Data/Descriptions/jeep.xml").c_str(), "rb");
        std::string text;
        if (!file)
            return text;
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof(buffer), file)) > 0)
            text.append(buffer, n);
        std::fclose(file);
        return text;
    }
    void Run(float seconds)
    {
        g_DeltaTime = 1.0f / 60.0f;
        // Seconds are rounded to whole steps: 3.0 s gives 180 steps. The frame counter goes up
        // before each step.
        for (int i = 0; i < static_cast<int>(seconds * 60 + 0.5f); ++i) {
            ++g_FrameCount;
            physics.Update();
        }
    }
    // Valid only after CreateCar has given the object a car.
    CPCar& Car() const { return *static_cast<CPCar*>(car->object->GetCar().Get()); }
    Vec3 Position() const { return car->object->GetPosition(); }

    TempDataFolder folder;
    RecordingServices services;
    CPPhysics physics;
    TestRoad road;
    std::unique_ptr<RoadBody> car;
    int32_t m_savedWeightDiv = 0;
};

TEST_F(CarOnRoad, SettlesAtARideHeightAndStaysPut)
{
    Run(3.0f);
    const Vec3 settled = Position();
    EXPECT_GT(settled.z, 0.4f);   // the body floats on its wheel rays
    EXPECT_LT(settled.z, 1.7f);
    Run(2.0f);
    const Vec3 later = Position();
    // Two more seconds move the body by at most 2 cm in height and 10 cm sideways.
    EXPECT_NEAR(later.z, settled.z, 0.02f);
    EXPECT_NEAR(later.x, 0.0f, 0.1f);
    EXPECT_NEAR(later.y, 0.0f, 0.1f);
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(Car().GetWheel(i).touching) << i;
}

TEST_F(CarOnRoad, DrivesForwardUnderThrottleAndStopsUnderBrake)
{
    Run(2.0f);
    const float start = Position().x;
    // Full throttle with straight wheels; two seconds must carry it more than 3 m along +x.
    physics.SetCarControls(car->object.get(), 1.0f, 0.0f);
    Run(2.0f);
    EXPECT_GT(Position().x, start + 3.0f);
    EXPECT_NEAR(Position().y, 0.0f, 0.5f);
    EXPECT_GT(Car().GetSpeed(), 2.0f);

    physics.SetCarControls(car->object.get(), 0.0f, 0.0f);
    // With the controls zeroed and the wheels locked, it must come almost to rest within three
    // seconds and then hold.
    Car().SetLocked(true);
    Run(3.0f);
    EXPECT_LT(Car().GetSpeed(), 0.3f);
    const float stopped = Position().x;
    Run(1.0f);
    EXPECT_NEAR(Position().x, stopped, 0.2f);
}

TEST_F(CarOnRoad, ABoxDroppedOnTheRampSlidesDown)
{
    RoadBody box("box", Vec3(70, 25, road.RampHeight(70) + 1.0f), Vec3(1, 1, 1), 100);
    // The box starts 1 m above the ramp at x = 70, tilted by 35 degrees about y. Half a second
    // lets it land before the slide is measured.
    box.object->SetRotationRecursive(QuatRotationAxis(Vec3(0, 1, 0), -35.0f * 3.14159265f / 180));
    box.data->Activate(4);
    physics.EnableObject(box.object.get());
    Run(0.5f);
    const Vec3 landed = box.object->GetPosition();
    Run(2.0f);
    const Vec3 later = box.object->GetPosition();
    EXPECT_LT(later.x, landed.x - 1.0f);
    EXPECT_LT(later.z, landed.z - 0.5f);
    EXPECT_GT(later.z, -1.0f);  // on the ramp or the ground, never through it
}

} // namespace
