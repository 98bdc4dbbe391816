// A game object's XML description and what the car and the chase camera read from it.
#include "Core/PGameObject.h"
#include "FuzzTarget.h"
#include "Game/PCamera.h"
#include "Physics/PCar.h"

const FuzzLimits kFuzzLimits{};

void FuzzSetUp() {}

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
