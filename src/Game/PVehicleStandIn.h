#pragma once
#include <cstdint>
#include <string>

#include "Game/PVehicle.h"

class CPCar;

// The vehicle object until the player vehicle is built: a game object whose car (the physics'
// CPCar in its car slot) takes the driver's inputs at once. It keeps no weapons, life, pick-ups or
// shadow; its per-frame update does nothing.
class CPVehicleStandIn : public CPGameObject, public IPVehicle {
public:
    CPVehicleStandIn();

    // IPAICar
    bool IsDead() const override { return false; }
    std::string GetCarModel() const override { return m_carName; }
    float GetSpeed() const override;
    Vec3 GetHeading() const override;
    void SetControls(float throttle, float steering) override;
    void SetBrake(bool brake) override;
    void Spawn(bool) override {}

    // IPVehicle
    void SetCarName(const std::string& name) override { m_carName = name; }
    void SetType(int32_t type) override { m_type = type; }
    int32_t GetType() const override { return m_type; }
    void Update() override {}
    void AddToRenderBlock(CPRenderBlock& block, const CPPerspectiveCamera& camera) override;
    void CreateShadow() override {}
    bool GetArmour(float&, float&) const override { return false; }
    void SetArmour(float) override {}

private:
    CPCar* Car() const;

    std::string m_carName;
    int32_t m_type = 0;
};
