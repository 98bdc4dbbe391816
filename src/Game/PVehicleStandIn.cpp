#include "Game/PVehicleStandIn.h"

#include "Physics/PCar.h"
#include "Render/PPerspectiveCamera.h"
#include "Render/PRenderBlock.h"

IPVehicle* AsVehicle(CPGameObject* object) { return dynamic_cast<IPVehicle*>(object); }

CPSmartPointer<CPGameObject> CreateVehicle(const CPSmartPointer<CPGameObject>& model, const std::string& carName)
{
    auto* vehicle = new CPVehicleStandIn();
    // Taken into the smart pointer before CopyFrom and SetCarName, so the new object has an owner
    // from this point on and the same pointer is the one returned.
    CPSmartPointer<CPGameObject> held(vehicle);
    vehicle->CopyFrom(model);
    vehicle->SetCarName(carName);
    return held;
}

CPVehicleStandIn::CPVehicleStandIn() : CPGameObject("PLAYER") {}

CPCar* CPVehicleStandIn::Car() const { return dynamic_cast<CPCar*>(GetCar().Get()); }

float CPVehicleStandIn::GetSpeed() const
{
    const CPCar* car = Car();
    return car ? car->GetSpeed() : 0.0f;
}

Vec3 CPVehicleStandIn::GetHeading() const
{
    // A car faces its body's local -y axis.
    return Vec3Normalize(Vec3TransformNormal(Vec3(0.0f, -1.0f, 0.0f), MatRotationQuat(GetRotation())));
}

void CPVehicleStandIn::SetControls(float throttle, float steering)
{
    if (CPCar* car = Car())
        car->SetControls(throttle, steering);
}

void CPVehicleStandIn::SetBrake(bool brake)
{
    if (CPCar* car = Car())
        car->SetBrake(brake);
}

void CPVehicleStandIn::AddToRenderBlock(CPRenderBlock& block, const CPPerspectiveCamera& camera)
{
    const SPAxisBox& bounds = GetVisualBounds();
    if (camera.IsBoxVisible(&bounds.min, &bounds.max))
        block.AddGameObject(this);
}
