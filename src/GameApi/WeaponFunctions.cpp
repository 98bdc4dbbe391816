#include "GameApi/WeaponFunctions.h"

// The player's weapon from scripts: the trigger, the aim, the weapon object and the slot choice.
// Firing itself is the vehicle's weapon routine.
#include "Game/PLevel.h"
#include "Game/PPlayer.h"
#include "GameApi/GameWorld.h"
#include "Script/ScriptArgs.h"

using namespace ScriptArgs;

namespace GameApi {

// (vehicle, flag): the trigger holds only with a weapon slot and ammunition.
int SetShot(lua_State* state)
{
    if (CPPlayer* vehicle = ToVehicle(state, 1))
        vehicle->SetShot(ToFlag(state, 2));
    return 0;
}

// Mines are launched as prototypes by their own scripts; the trigger is kept for old scripts.
int SetMineShot(lua_State* state)
{
    ToVehicle(state, 1);
    return 0;
}

// (x, y, z, object): the level's player vehicle turns its weapon to the point and fires as its
// trigger and cooldown allow; the object goes to the weapon routine as its target.
int SetWeaponPos(lua_State* state)
{
    const Vec3 aim = ToVec3(state, 1);
    CPGameObject* target = ToGameObject(state, 4);
    const CPLevel* level = Level();
    CPPlayer* player = level ? PlayerVehicle(*level) : nullptr;
    if (player)
        player->UpdateWeapon(CPVector3(aim.x, aim.y, aim.z), CPSmartPointer<CPGameObject>(target));
    return 0;
}

// (vehicle, name): the vehicle's current weapon object becomes its child of that name (none when
// it has none). What the weapon fires stays the weapon of its slot.
int SetCurrentWeapon(lua_State* state)
{
    const std::string name = CheckString(state, 2);
    if (CPPlayer* vehicle = ToVehicle(state, 1))
        vehicle->SetWeaponModel(vehicle->FindObject(name).Get());
    return 0;
}

int SetPrevWeapon(lua_State* state)
{
    if (CPPlayer* vehicle = ToVehicle(state, 1))
        vehicle->SelectPrevWeapon();
    return 0;
}

int SetNextWeapon(lua_State* state)
{
    if (CPPlayer* vehicle = ToVehicle(state, 1))
        vehicle->SelectNextWeapon();
    return 0;
}

int PlayerShot(lua_State*) { return 0; }

const SPScriptFunction kWeaponFunctions[] = {
    {"SetShot", SetShot},
    {"SetMineShot", SetMineShot},
    {"SetWeaponPos", SetWeaponPos},
    {"SetCurrentWeapon", SetCurrentWeapon},
    {"SetPrevWeapon", SetPrevWeapon},
    {"SetNextWeapon", SetNextWeapon},
    {"PlayerShot", PlayerShot},
    {nullptr, nullptr},
};

} // namespace GameApi
