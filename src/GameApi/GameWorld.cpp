/*
 * Implements the helpers the game-world functions share. Each looks up the level, vehicle, body or
 * car it needs through singletons and dynamic_cast, and returns null or an empty value when any
 * link is missing, so callers test one result instead of each step. The vector and number helpers
 * read from and push to the Lua stack in x, y, z order.
 */
#include "GameApi/GameWorld.h"

#include <string>

#include "Core/PLog.h"
#include "Core/StringUtil.h"
#include "Game/PCarCatalogue.h"
#include "Game/PLevel.h"
#include "Game/PPlayer.h"
#include "Physics/PCar.h"
#include "Physics/PPhysicData.h"
#include "Script/PScriptManager.h"
#include "Script/ScriptArgs.h"

namespace GameApi {

CPLevel* Level() { return CPLevel::GetInstance(); }

CPPlayer* PlayerVehicle(const CPLevel& level) { return dynamic_cast<CPPlayer*>(level.GetPlayer()); }

CPPlayer* ActiveVehicle(const CPLevel& level)
{
    // The followed car wins only when it is a CPPlayer; a followed object of another kind falls
    // back to the player vehicle.
    if (auto* followed = dynamic_cast<CPPlayer*>(level.GetFollowedCar()))
        return followed;
    return PlayerVehicle(level);
}

CPPlayer* ActiveVehicle()
{
    const CPLevel* level = Level();
    // Without a level there is nothing to follow, so the overload taking a level is never called
    // with a null one.
    return level ? ActiveVehicle(*level) : nullptr;
}

Vec3 ForwardAxis(const CPGameObject& object)
{
    // With an identity rotation the axis stays (0, -1, 0), so an unturned vehicle faces down the
    // world's negative y axis.
    return Vec3TransformNormal(Vec3(0.0f, -1.0f, 0.0f), MatRotationQuat(object.GetRotation()));
}

PhysRigidBody* RigidBodyOf(const CPGameObject& object)
{
    // Null both when the object holds no physics data and when its data is not a CPPhysicData.
    const auto* data = dynamic_cast<const CPPhysicData*>(object.GetPhysicData().Get());
    return data ? data->GetRigidBody() : nullptr;
}

CPCar* CarOf(const CPGameObject& object) { return dynamic_cast<CPCar*>(object.GetCar().Get()); }

CPGameObject* ToGameObject(lua_State* state, int index)
{
    return ScriptArgs::ToObject<CPGameObject>(state, index, "game object");
}

CPPlayer* ToVehicle(lua_State* state, int index) { return ScriptArgs::ToObject<CPPlayer>(state, index, "vehicle"); }

Vec3 ToVec3(lua_State* state, int index)
{
    // Argument index is x, index + 1 is y and index + 2 is z; ToVec3(state, 2) reads arguments 2,
    // 3 and 4.
    return Vec3(ScriptArgs::ToFloat(state, index), ScriptArgs::ToFloat(state, index + 1),
                ScriptArgs::ToFloat(state, index + 2));
}

// Pushes three values, so a script function returning one vector this way returns 3.
void PushVec3(lua_State* state, const Vec3& v) { PushNumbers(state, {v.x, v.y, v.z}); }

void PushNumbers(lua_State* state, std::initializer_list<double> values)
{
    for (double value : values)
        lua_pushnumber(state, value);
}

void SendByName(const char* script, const char* command, const std::string& params)
{
    if (CPScriptManager* scripts = GetScriptManager())
        scripts->SendCommandByName(script, command, params);
}

void SendByCategory(const char* category, const char* command, const std::string& params)
{
    if (CPScriptManager* scripts = GetScriptManager())
        scripts->SendCommandByCategory(category, command, params);
}

bool CheckPlainFileName(const char* function, const std::string& name)
{
    const bool plain = StrIsNameInsideFolder(name);
    if (!plain)
        ReportFailure(std::string(function) + ": '" + name + "' is not a plain file name inside its folder; refused");
    return plain;
}

std::string DisplayToModelName(const std::string& display)
{
    const SPCarEntry* car = FindCarByLabel(display);
    // An unknown label passes through unchanged, while ModelToDisplayName gives an empty string
    // for an unknown model.
    return car != nullptr ? car->model : display;
}

std::string ModelToDisplayName(const std::string& model)
{
    const SPCarEntry* car = FindCarEntry(model);
    return car != nullptr ? car->label : std::string();
}

} // namespace GameApi
