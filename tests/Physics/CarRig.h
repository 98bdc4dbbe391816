/*
 * Builds one car for a test out of real game objects and the physics fakes, then lets the test
 * drive it one step at a time. The constructor works in a fixed order. It hooks the recording
 * services into physics and writes the XML to the place the vehicle loads its description from. It
 * then hangs wheels and lights under the vehicle and gives the vehicle physic data on the fake
 * body. Only after that does it create the car, initialise it and load its sounds. Ground and Face
 * shape what the body and its rays report, and Step runs one controller step and returns the
 * torque the car set.
 */
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "Core/FrameGlobals.h"
#include "Core/PConfigManager.h"
#include "Core/PGameObject.h"
#include "Physics/PCar.h"
#include "Physics/PPhysicData.h"
#include "Physics/PPhysics.h"
#include "PhysicsFakes.h"
#include "Fixtures/TempDir.h"

// Named apart so that fakes of other folders may share a test program with these.
namespace PhysicsTest {

// A car standing on a fake body: the vehicle object with its four wheels and lights, a description
// read from the test's XML, and every service call recorded.
struct CarRig {
    // Four wheels, radius 0.5, accelerations of 200 forward and 80 back; the control tests rely on
    // these numbers, e.g. full reverse gives a drive force of -80.
    static constexpr const char* kDefaultXml = R"(<physics>
  <geometry><wheels count="4" x="0" y="0.3" length="1.5" radius="0.5" front_min_radius="0.2" back_min_radius="0.3"/></geometry>
  <params>
    <wheels spring1="150" spring2="150" damping="100"/>
    <acceleration front="200" back="80" brake="50"/>
    <inertion yaw="0.5" pitch="0.1"/>
  </params>
</physics>)";

    // By default the rig is the player's car with four wheel objects; a shorter list builds a car
    // that lacks the later wheels.
    explicit CarRig(const std::string& xml = kDefaultXml, bool player = true,
                    const std::vector<std::string>& wheels = {"w0", "w1", "w2", "w3"})
    {
        physics.SetServices(&services);
        folder.Write("Data/Descriptions/car.xml", xml);
        vehicle = std::make_unique<CPGameObject>("PLAYER");
        vehicle->SetDescriptionName("car.xml");
        vehicle->LoadDescription();
        // Wheel i sits at places[i % 4]: the first two at y -1.3, the nose end, the last two at y
        // +1.3.
        const Vec3 places[4] = {Vec3(-0.8f, -1.3f, 0), Vec3(0.8f, -1.3f, 0), Vec3(-0.8f, 1.3f, 0), Vec3(0.8f, 1.3f, 0)};
        for (size_t i = 0; i < wheels.size(); ++i)
            AddChild(wheels[i], places[i % 4]);
        for (const char* light : {"stoplights", "stoplights2", "backlights", "backlights2"})
            AddChild(light, Vec3());
        data = std::make_unique<CPPhysicData>(vehicle.get());
        vehicle->SetPhysicData(data.get());
        data->SetBox(2, 4, 1, 1000);
        data->SetRigidBody(&body);
        car = std::make_unique<CPCar>(vehicle.get());
        vehicle->SetCar(car.get());
        car->Init(nullptr, player);
        car->LoadSounds("jeep", player);
    }
    ~CarRig()
    {
        // The car is detached from the vehicle and destroyed before the vehicle it was made for,
        // and the body is taken off the physic data before the members go.
        vehicle->SetCar(nullptr);
        car.reset();
        vehicle.reset();
        children.clear();
        data->SetRigidBody(nullptr);
    }

    void AddChild(const std::string& name, const Vec3& position)
    {
        children.push_back(std::make_unique<CPGameObject>(name));
        children.back()->SetPositionRecursive(position);
        vehicle->AddChild(children.back().get());
    }
    CPGameObject* Child(const std::string& name) const { return vehicle->FindObject(name).Get(); }

    FakeSensor& Sensor(int wheel, int index) const
    {
        // The cast holds because FakeRigidBody only hands out FakeSensor; the slot must be filled,
        // since a wheel past the pool or without an object has null there.
        return *static_cast<FakeSensor*>(car->GetWheel(wheel).sensors[index]);
    }
    // Wheels resting on flat ground: the straight-down ray hits at the given depth.
    void Ground(std::initializer_list<int> wheels, float depth = 0.4f) const
    {
        // The downward ray, index 4, of every wheel that has one is cleared first, so only the
        // listed wheels touch.
        for (int wheel = 0; wheel < 4; ++wheel) {
            if (car->GetWheel(wheel).sensors[4])
                Sensor(wheel, 4).depth = 0.0f;
        }
        for (int wheel : wheels) {
            FakeSensor& sensor = Sensor(wheel, 4);
            sensor.depth = depth;
            const Vec3 origin = Vec3TransformCoord(sensor.pos, body.pose);
            // The contact lies 1.5 - depth below the ray's world origin; with the default depth of
            // 0.4 that is 1.1 down.
            sensor.contact = origin + Vec3(0, 0, -(1.5f - depth));
        }
    }
    // The car's heading: yaw 0 points its nose (-y) along world +x.
    void Face(float degrees)
    {
        // Yaw 0 turns 90 degrees about z, which carries -y onto +x; body and vehicle get the same
        // rotation so their poses agree.
        const Quat q = QuatRotationAxis(Vec3(0, 0, 1), (90.0f + degrees) * 3.14159265f / 180.0f);
        body.SetRotation(q);
        vehicle->SetRotationRecursive(q);
    }
    Vec3 Step(bool newFrame = true)
    {
        if (newFrame)
            ++g_FrameCount;
        // Calls the car's controller callback directly with the fixed physics step; newFrame false
        // runs a second step within the same frame count.
        car->OnControllerStep(body.controller.get(), CPPhysics::kStep);
        return body.controller->torque;
    }
    int Count(const std::vector<std::string>& list, const std::string& entry) const
    {
        int n = 0;
        for (const auto& e : list)
            n += e == entry;
        return n;
    }

    // Declared first, so it is destroyed last, after every object that read the description.
    TempDataFolder folder;
    RecordingServices services;
    CPPhysics physics;
    FakeRigidBody body;
    std::unique_ptr<CPPhysicData> data;
    std::unique_ptr<CPGameObject> vehicle;
    std::vector<std::unique_ptr<CPGameObject>> children;
    std::unique_ptr<CPCar> car;
};

} // namespace PhysicsTest
