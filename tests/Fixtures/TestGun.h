#pragma once
#include "Game/PGameData.h"

// The machine gun the weapon tests mount: one tracer a shot, 100 rounds, 5 shots a second, 7
// damage a hit; it goes into the shop's weapons table and the committed set-up's first slot.
inline void CommitTestGun(CPGameData& data)
{
    SPWeaponItem gun;
    gun.projectilesPerShot = 1;
    gun.roundsPerAmmo = 100;
    gun.fireRate = 5.0f;
    gun.damage = 7.0f;
    data.m_weapons.items["mgun"] = gun;
    data.m_committedSetup.weapon1 = "mgun";
}
