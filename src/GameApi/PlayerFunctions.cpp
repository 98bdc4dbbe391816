#include "GameApi/PlayerFunctions.h"

// The player vehicle functions: controls, pushes, respawn and locks, damage and death, speed,
// direction, mass and position, abilities and mana, the engine icon and the development tuning
// keys. Functions without a vehicle argument act on the level's active vehicle.
#include <algorithm>
#include <cmath>

#include "Game/PCamera.h"
#include "Game/PCarCatalogue.h"
#include "Game/PGameData.h"
#include "Game/PLevel.h"
#include "Game/PPlayer.h"
#include "GameApi/GameWorld.h"
#include "Interface/PInterface.h"
#include "Physics/PCar.h"
#include "Platform/Physics.h"
#include "Render/PPerspectiveCamera.h"
#include "Render/PRender.h"
#include "Script/ScriptArgs.h"

using namespace ScriptArgs;

namespace {

float MassOf(const CPGameObject& object)
{
    const PhysRigidBody* body = GameApi::RigidBodyOf(object);
    return body ? body->GetMass() : 0.0f;
}

Vec3 UnitOrZero(const Vec3& v)
{
    const float length = Vec3Length(v);
    return length > 0.0f ? v / length : Vec3(0.0f, 0.0f, 0.0f);
}

// The development tuning table: each car parameter the keys step, and its step.
struct SPTuning {
    float SPCarParams::*field;
    float step;
};
constexpr SPTuning kTuning[] = {
    {&SPCarParams::x, 0.01f},           {&SPCarParams::y, 0.01f},
    {&SPCarParams::length, 0.01f},      {&SPCarParams::radius, 0.01f},
    {&SPCarParams::frontMinRadius, 0.01f}, {&SPCarParams::backMinRadius, 0.01f},
    {&SPCarParams::spring1, 1.0f},      {&SPCarParams::spring2, 1.0f},
    {&SPCarParams::damping, 10.0f},     {&SPCarParams::maxFrontSpeed, 1.0f},
    {&SPCarParams::maxRearSpeed, 1.0f}, {&SPCarParams::frictionFront, 1.0f},
    {&SPCarParams::frictionBack, 1.0f}, {&SPCarParams::frictionSlide, 0.05f},
    {&SPCarParams::accelFront, 1.0f},   {&SPCarParams::accelBack, 1.0f},
    {&SPCarParams::brake, 0.1f},        {&SPCarParams::inertionYaw, 0.05f},
    {&SPCarParams::inertionPitch, 0.05f},
};
constexpr int kLastTuning = static_cast<int>(std::size(kTuning)) - 1;

void StepTuningIndex(int step)
{
    if (CPRender* render = GetRender())
        render->m_tuning = std::clamp(render->m_tuning + step, 0, kLastTuning);
}

void StepTunedValue(float sign)
{
    const CPRender* render = GetRender();
    const CPPlayer* vehicle = GameApi::ActiveVehicle();
    CPCar* car = vehicle ? vehicle->GetCarObject() : nullptr;
    if (!render || !car || render->m_tuning < 0 || render->m_tuning > kLastTuning)
        return;
    const SPTuning& tuning = kTuning[render->m_tuning];
    car->GetParams().*tuning.field += sign * tuning.step;
}

} // namespace

namespace GameApi {

// (vehicle, throttle, steering): the inputs the car gets every frame; nothing while it is locked.
int SetCarParams(lua_State* state)
{
    CPPlayer* vehicle = ToVehicle(state, 1);
    if (vehicle)
        vehicle->SetControls(ToFloat(state, 2), ToFloat(state, 3));
    return 0;
}

// (vehicle, flag): the car's brake (its lights, and a boost while it has nitro).
int SetBrake(lua_State* state)
{
    CPPlayer* vehicle = ToVehicle(state, 1);
    if (vehicle)
        vehicle->SetBrake(ToFlag(state, 2));
    return 0;
}

// (object, ix, iy, iz): the impulse on the object's rigid body at its position.
int Jump(lua_State* state)
{
    const CPGameObject* object = ToGameObject(state, 1);
    PhysRigidBody* body = object ? RigidBodyOf(*object) : nullptr;
    if (body)
        body->ApplyImpulse(ToVec3(state, 2), object->GetPosition());
    return 0;
}

int Spawn(lua_State* state)
{
    if (CPPlayer* vehicle = ToVehicle(state, 1))
        vehicle->Spawn(true);
    return 0;
}

int LockPlayers(lua_State* state)
{
    const bool on = ToFlag(state, 1);
    const CPLevel* level = Level();
    if (!level)
        return 0;
    if (CPPlayer* vehicle = ActiveVehicle(*level))
        vehicle->Lock(on);
    for (const auto& car : level->GetAICars())
        if (auto* vehicle = dynamic_cast<CPPlayer*>(car.Get()))
            vehicle->Lock(on);
    return 0;
}

int LockPlayer(lua_State* state)
{
    if (CPPlayer* vehicle = ActiveVehicle())
        vehicle->Lock(ToFlag(state, 1));
    return 0;
}

int StopPlayerCar(lua_State*)
{
    if (CPPlayer* vehicle = ActiveVehicle()) {
        const Vec3 at = vehicle->GetPosition();
        const Vec3 impulse = vehicle->GetCarVelocity() * -4.0f;
        vehicle->ApplyImpulse(&at, &impulse);
    }
    return 0;
}

// (a) a nitro impulse of strength a; (a, b) the car's nitro state.
int PlayerNitro(lua_State* state)
{
    CPPlayer* vehicle = ActiveVehicle();
    if (!vehicle)
        return 0;
    if (lua_gettop(state) >= 2)
        vehicle->SetNitro(ToFloat(state, 1), ToFloat(state, 2));
    else
        vehicle->NitroImpulse(ToFloat(state, 1));
    return 0;
}

int GetNitro(lua_State* state)
{
    const CPPlayer* vehicle = ActiveVehicle();
    const CPCar* car = vehicle ? vehicle->GetCarObject() : nullptr;
    lua_pushnumber(state, car ? car->GetNitro() : 0.0f);
    return 1;
}

// (px, py, pz, ix, iy, iz) at the point, or (ix, iy, iz) at the vehicle's position.
int PlayerApplyImpulse(lua_State* state)
{
    CPPlayer* vehicle = ActiveVehicle();
    if (!vehicle)
        return 0;
    const bool withPoint = lua_gettop(state) >= 4;
    const Vec3 point = withPoint ? ToVec3(state, 1) : vehicle->GetPosition();
    const Vec3 impulse = ToVec3(state, withPoint ? 4 : 1);
    vehicle->ApplyImpulse(&point, &impulse);
    return 0;
}

int ApplyImpulse(lua_State* state)
{
    CPPlayer* vehicle = ToVehicle(state, 1);
    if (!vehicle)
        return 0;
    const Vec3 point = vehicle->GetPosition();
    const Vec3 impulse = ToVec3(state, 2);
    vehicle->ApplyImpulse(&point, &impulse);
    return 0;
}

// (vehicle): throws a car of the second faction up by its tail.
int ThrowPlayer(lua_State* state)
{
    CPPlayer* vehicle = ToVehicle(state, 1);
    if (!vehicle || (vehicle->GetType() & CPPlayer::kFactionOne) == 0)
        return 0;
    const Vec3 f = ForwardAxis(*vehicle);
    const float m = MassOf(*vehicle);
    const SPCarEntry* car = FindCarEntry(vehicle->GetModelName());
    const bool truck = car != nullptr && car->truck;
    const Vec3 impulse(0.0f, 0.0f, (truck ? 31.25f : 62.5f) * m);
    const Vec3 point = vehicle->GetPosition() - f * (truck ? 2.0f : 1.0f);
    vehicle->ApplyImpulse(&point, &impulse);
    return 0;
}

int GetPlayerSpeed(lua_State* state)
{
    const CPLevel* level = Level();
    lua_pushnumber(state, level ? level->Chase().GetCarSpeed() : 0.0f);
    return 1;
}

int GetObjectSpeed(lua_State* state)
{
    const CPGameObject* object = ToGameObject(state, 1);
    const PhysRigidBody* body = object ? RigidBodyOf(*object) : nullptr;
    const Vec3 v = body ? body->GetVelocity() : Vec3(0.0f, 0.0f, 0.0f);
    lua_pushnumber(state, Vec3LengthSq(v) < 0.000001f ? 0.0f : Vec3Length(v));
    return 1;
}

int GetPlayerDirection(lua_State* state)
{
    const CPPlayer* vehicle = ActiveVehicle();
    if (!vehicle)
        return 0;
    PushVec3(state, ForwardAxis(*vehicle));
    return 3;
}

// () the active vehicle's mass; (object) that object's, 0 for none. Nothing without a level.
int GetPlayerMass(lua_State* state)
{
    const CPLevel* level = Level();
    if (!level)
        return 0;
    const CPGameObject* object = lua_gettop(state) >= 1 ? ToGameObject(state, 1) : ActiveVehicle(*level);
    lua_pushnumber(state, object ? MassOf(*object) : 0.0f);
    return 1;
}

int GetPlayerPosition(lua_State* state)
{
    const CPPlayer* vehicle = ActiveVehicle();
    PushVec3(state, vehicle ? vehicle->GetPosition() : Vec3(0.0f, 0.0f, 0.0f));
    return 3;
}

// True while the car moves at most a right angle away from the camera's view direction.
int IsPlayerMoveForward(lua_State* state)
{
    const CPLevel* level = Level();
    if (!level)
        return 0;
    const CPPlayer* vehicle = ActiveVehicle(*level);
    const CPCamera* camera = level->PeekCamera();
    const Vec3 v = UnitOrZero(vehicle ? vehicle->GetCarVelocity() : Vec3(0.0f, 0.0f, 0.0f));
    Vec3 d(0.0f, 0.0f, 0.0f);
    if (camera) {
        const CPSmartPointer<CPPerspectiveCamera> view = camera->GetPerspectiveCamera();
        d = UnitOrZero(view->m_target - view->m_eye);
    }
    const float a = std::acos(std::clamp(Vec3Dot(v, d), -1.0f, 1.0f));
    lua_pushboolean(state, a + 1.5707964f <= 3.1415927f);
    return 1;
}

int IsPlayerMovingBackwards(lua_State* state)
{
    const CPLevel* level = Level();
    lua_pushboolean(state, level && level->IsPlayerMovingBackwards());
    return 1;
}

// (x, y, z, dx, dy, dz): clear, then the direction as far as the ray got (the whole direction
// when clear, the unit direction otherwise).
int CrossPlayerRay(lua_State* state)
{
    const Vec3 origin = ToVec3(state, 1);
    const Vec3 direction = ToVec3(state, 4);
    const Vec3 unit = UnitOrZero(direction);
    const CPLevel* level = Level();
    if (!level) {
        lua_pushboolean(state, false);
        PushVec3(state, unit);
        return 4;
    }
    SPRayHit ray;
    ray.origin = origin;
    ray.direction = unit;
    ray.distance = Vec3Length(direction);
    Vec3 end;
    const bool clear = !level->Queries().CrossPlayerRay(ray, end);
    lua_pushboolean(state, clear);
    PushVec3(state, clear ? unit * ray.distance : unit);
    return 4;
}

int KillPlayer(lua_State* state)
{
    if (CPPlayer* vehicle = ToVehicle(state, 1))
        vehicle->Kill();
    return 0;
}

// (vehicle, amount): true while the vehicle lives on; true without a vehicle.
int DamagePlayer(lua_State* state)
{
    CPPlayer* vehicle = ToVehicle(state, 1);
    lua_pushboolean(state, vehicle ? vehicle->Damage(ToFloat(state, 2)) : true);
    return 1;
}

int GetPlayerDamage(lua_State* state)
{
    const CPPlayer* vehicle = ActiveVehicle();
    if (!vehicle)
        return 0;
    lua_pushnumber(state, vehicle->GetDamage());
    return 1;
}

// () the active vehicle's damage reached 100; (display name) that AI car's, else the active
// vehicle's when it is of that model.
int IsPlayerDead(lua_State* state)
{
    const CPLevel* level = Level();
    if (!level)
        return 0;
    const CPPlayer* active = ActiveVehicle(*level);
    if (lua_gettop(state) < 1) {
        lua_pushboolean(state, active && active->GetDamage() >= 100.0f);
        return 1;
    }
    const std::string model = DisplayToModelName(ToString(state, 1));
    for (const auto& car : level->GetAICars()) {
        const auto* vehicle = dynamic_cast<const CPPlayer*>(car.Get());
        if (vehicle && vehicle->GetModelName() == model) {
            lua_pushboolean(state, vehicle->GetDamage() >= 100.0f);
            return 1;
        }
    }
    lua_pushboolean(state, active && active->GetModelName() == model && active->GetDamage() >= 100.0f);
    return 1;
}

int IsDead(lua_State* state)
{
    const CPPlayer* vehicle = ActiveVehicle();
    lua_pushboolean(state, !vehicle || vehicle->IsDead());
    return 1;
}

int IsInGloom(lua_State* state)
{
    const CPPlayer* vehicle = ToVehicle(state, 1);
    lua_pushboolean(state, vehicle && vehicle->IsInGloom());
    return 1;
}

// Neither the level nor the vehicles raise a damage message: always false.
int IsDamageMsg(lua_State* state)
{
    lua_pushboolean(state, false);
    return 1;
}

int SetAbilitiesCount(lua_State* state)
{
    if (CPPlayer* vehicle = ActiveVehicle())
        vehicle->SetAbilities(ToInteger(state, 1));
    return 0;
}

int SetMaxAbilityCount(lua_State* state)
{
    if (CPGameData* data = CPGameData::GetInstance())
        data->m_abilityLimit = ToInteger(state, 1);
    return 0;
}

int ActivateAbilities(lua_State* state)
{
    const CPPlayer* vehicle = ActiveVehicle();
    const CPGameData* data = CPGameData::GetInstance();
    if (!vehicle)
        return 0;
    PushNumbers(state, {static_cast<double>(vehicle->GetAbilities()),
                        static_cast<double>(data ? data->m_abilityLimit : 0)});
    return 2;
}

int GetPlayerMana(lua_State* state)
{
    const CPGameData* data = CPGameData::GetInstance();
    lua_pushnumber(state, data ? data->m_mana : 0.0f);
    return 1;
}

int SetPlayerMana(lua_State* state)
{
    if (CPGameData* data = CPGameData::GetInstance())
        data->m_mana = static_cast<float>(ToInteger(state, 1));
    return 0;
}

// The display name of the level's car model; empty for a model without one, or without a level.
int GetActiveCar(lua_State* state)
{
    const CPLevel* level = Level();
    PushString(state, level ? ModelToDisplayName(level->GetCarName()) : std::string());
    return 1;
}

// (screen, flag): shows or hides the screen's window named after the fitted engine.
int EngineState(lua_State* state)
{
    const auto* screen = ToObject<CPInterface>(state, 1, "screen");
    const CPGameData* data = CPGameData::GetInstance();
    if (!screen || !data || data->m_committedSetup.engine.empty())
        return 0;
    if (CPWindow* window = screen->FindElement(data->m_committedSetup.engine))
        window->SetVisible(ToFlag(state, 2));
    return 0;
}

int Pup(lua_State*)
{
    StepTuningIndex(-1);
    return 0;
}

int Pdown(lua_State*)
{
    StepTuningIndex(1);
    return 0;
}

int Pleft(lua_State*)
{
    StepTunedValue(-1.0f);
    return 0;
}

int Pright(lua_State*)
{
    StepTunedValue(1.0f);
    return 0;
}

const SPScriptFunction kPlayerFunctions[] = {
    {"SetCarParams", SetCarParams},
    {"SetBrake", SetBrake},
    {"Jump", Jump},
    {"Spawn", Spawn},
    {"LockPlayers", LockPlayers},
    {"LockPlayer", LockPlayer},
    {"StopPlayerCar", StopPlayerCar},
    {"PlayerNitro", PlayerNitro},
    {"GetNitro", GetNitro},
    {"PlayerApplyImpulse", PlayerApplyImpulse},
    {"ApplyImpulse", ApplyImpulse},
    {"ThrowPlayer", ThrowPlayer},
    {"GetPlayerSpeed", GetPlayerSpeed},
    {"GetObjectSpeed", GetObjectSpeed},
    {"GetPlayerDirection", GetPlayerDirection},
    {"GetPlayerMass", GetPlayerMass},
    {"GetPlayerPosition", GetPlayerPosition},
    {"IsPlayerMoveForward", IsPlayerMoveForward},
    {"IsPlayerMovingBackwards", IsPlayerMovingBackwards},
    {"CrossPlayerRay", CrossPlayerRay},
    {"KillPlayer", KillPlayer},
    {"DamagePlayer", DamagePlayer},
    {"GetPlayerDamage", GetPlayerDamage},
    {"IsPlayerDead", IsPlayerDead},
    {"IsDead", IsDead},
    {"IsInGloom", IsInGloom},
    {"IsDamageMsg", IsDamageMsg},
    {"SetAbilitiesCount", SetAbilitiesCount},
    {"SetMaxAbilityCount", SetMaxAbilityCount},
    {"ActivateAbilities", ActivateAbilities},
    {"GetPlayerMana", GetPlayerMana},
    {"SetPlayerMana", SetPlayerMana},
    {"GetActiveCar", GetActiveCar},
    {"EngineState", EngineState},
    {"Pup", Pup},
    {"Pdown", Pdown},
    {"Pleft", Pleft},
    {"Pright", Pright},
    {nullptr, nullptr},
};

} // namespace GameApi
