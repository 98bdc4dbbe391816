#pragma once
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Core/PGameObject.h"
#include "Physics/PPhysicData.h"
#include "Physics/PPhysics.h"

// A flat road along x (z = 0, x from -40 to 160, y from -15 to 15) in 5-unit squares, and beside it
// a ramp rising at `rampDegrees` along +x (x from 60 to 75, y from 20 to 30) with flat ground at its foot.
struct TestRoad {
    std::vector<Vec3> positions;
    std::vector<uint16_t> indices;
    float rampSlope = 0.0f;

    explicit TestRoad(float rampDegrees = 35.0f)
    {
        rampSlope = std::tan(rampDegrees * 3.14159265f / 180.0f);
        for (float x = -40; x < 160; x += 5)
            for (float y = -15; y < 15; y += 5)
                Quad(Vec3(x, y, 0), Vec3(x + 5, y, 0), Vec3(x + 5, y + 5, 0), Vec3(x, y + 5, 0));
        Quad(Vec3(30, 20, 0), Vec3(60, 20, 0), Vec3(60, 30, 0), Vec3(30, 30, 0));
        Quad(Vec3(60, 20, 0), Vec3(75, 20, 15 * rampSlope), Vec3(75, 30, 15 * rampSlope), Vec3(60, 30, 0));
    }
    float RampHeight(float x) const { return (x - 60) * rampSlope; }

    void Quad(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d)
    {
        const uint16_t base = static_cast<uint16_t>(positions.size());
        positions.insert(positions.end(), {a, b, c, d});
        indices.insert(indices.end(), {base, uint16_t(base + 1), uint16_t(base + 2), base, uint16_t(base + 2),
                                       uint16_t(base + 3)});
    }
};

// A game object with a box body; the object is released before its data.
struct RoadBody {
    std::vector<std::unique_ptr<CPGameObject>> children;
    std::unique_ptr<CPPhysicData> data;
    std::unique_ptr<CPGameObject> object;

    RoadBody(const std::string& name, const Vec3& position, const Vec3& size, float mass)
    {
        object = std::make_unique<CPGameObject>(name);
        data = std::make_unique<CPPhysicData>(object.get());
        object->SetPhysicData(data.get());
        object->SetPositionRecursive(position);
        const Vec3 zero;
        const Quat identity = QuatIdentity();
        data->SetBox(size.x, size.y, size.z, mass);
        // The kit takes a record's sizes as (first, third, second).
        data->AddBoxGeometry(&zero, &identity, size.x, size.z, size.y, mass);
    }
    ~RoadBody()
    {
        object->SetCar(nullptr);
        object.reset();
        children.clear();
    }
    void AddChild(const std::string& name, const Vec3& position)
    {
        children.push_back(std::make_unique<CPGameObject>(name));
        children.back()->SetPositionRecursive(position);
        object->AddChild(children.back().get());
    }
    // A four-wheeled car body, nose (-y) along world +x.
    void MakeCar()
    {
        AddChild("w0", Vec3(-0.8f, -1.3f, -0.3f));
        AddChild("w1", Vec3(0.8f, -1.3f, -0.3f));
        AddChild("w2", Vec3(-0.8f, 1.3f, -0.3f));
        AddChild("w3", Vec3(0.8f, 1.3f, -0.3f));
        object->SetRotationRecursive(QuatRotationAxis(Vec3(0, 0, 1), 3.14159265f / 2));
    }
};
