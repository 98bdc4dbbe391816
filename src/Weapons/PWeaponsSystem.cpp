#include "Weapons/PWeaponsSystem.h"

CPWeaponsSystem* CPWeaponsSystem::s_instance = nullptr;

CPWeaponsSystem::~CPWeaponsSystem()
{
    if (s_instance == this)
        s_instance = nullptr;
}
