#include "Physics/PPhysics.h"

CPPhysics* CPPhysics::s_instance = nullptr;

CPPhysics::~CPPhysics()
{
    if (s_instance == this)
        s_instance = nullptr;
}
