#pragma once
#include <cstdint>
#include <string>

#include "Core/PGameObject.h"
#include "Core/PSmartPointer.h"
#include "Game/AI_Vehicle.h"

class CPPerspectiveCamera;
class CPRenderBlock;

// The player slot's seam: what the level asks of a vehicle object (the player's car and every AI
// car) beyond the game object it is. The player is a game object everywhere (one type: the game
// services hand it out as CPGameObject*); its vehicle behaviour is found with AsVehicle. The
// player-vehicle class implements this; until it exists CPVehicleStandIn does, over the plain car
// the physics builds.
class IPVehicle : public IPAICar {
public:
    // Faction bits 1 and 2, traffic 4, human player 8.
    virtual void SetType(int32_t type) = 0;
    virtual int32_t GetType() const = 0;
    // The player's per-frame update: timers, pick-ups and the driver's inputs handed to the car.
    virtual void Update() = 0;
    // Hands the vehicle (and its shadow) to the frame when the camera sees it.
    virtual void AddToRenderBlock(CPRenderBlock& block, const CPPerspectiveCamera& camera) = 0;
    // Builds the vehicle's shadow once the level has placed it.
    virtual void CreateShadow() = 0;
    // The vehicle's armour and its maximum; false when it has none.
    virtual bool GetArmour(float& armour, float& maximum) const = 0;
    virtual void SetArmour(float armour) = 0;
    // Gives the vehicle armour of that much, whole: it takes the hits before the damage does.
    virtual void FitArmour(float armour) = 0;

protected:
    ~IPVehicle() = default;
};

// The vehicle behaviour of a game object; null for any other object.
IPVehicle* AsVehicle(CPGameObject* object);

// A new vehicle object made from a loaded car model: the model's tree copied into it, carrying the
// car name. The level places it, activates it and asks the physics for its car.
CPSmartPointer<CPGameObject> CreateVehicle(const CPSmartPointer<CPGameObject>& model, const std::string& carName);
