// A game object's XML description and what the car and the chase camera read from it.
#include "Core/PGameObject.h"
#include "FuzzTarget.h"
#include "Game/PCamera.h"
#include "Game/PGameServices.h"
#include "Physics/PCar.h"
#include "Physics/PPhysics.h"

const FuzzLimits kFuzzLimits{};

// The car reads its parameters through the physics world's services: the game's own, with no
// level running.
void FuzzSetUp()
{
    auto* physics = new CPPhysics();
    physics->SetServices(new CPGameServices());
}

void FuzzOne(const uint8_t* data, size_t size)
{
    Fuzz::WriteFile("Data/Descriptions/fuzz.xml", data, size);
    CPGameObject owner("car");
    owner.SetDescriptionName("fuzz.xml");
    if (!owner.LoadDescription())
        return;
    CPCar car(&owner);
    car.LoadParams(true);
    SPCameraPresets presets;
    CPCamera camera;
    ReadCameraPresets(owner.GetDescription(), presets, camera);
}
