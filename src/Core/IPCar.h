#pragma once
#include "Core/IPMMObject.h"

// The car that the physics builds for a vehicle node; Core only holds it.
class IPCar : public IPMMObject {
};
