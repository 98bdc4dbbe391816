#include "GameApi/LightningFunctions.h"

// The lightning strike that scripts fire and drive frame by frame, and the debug line.
#include "GameApi/GameWorld.h"
#include "Script/ScriptArgs.h"
#include "Weapons/PLightningStrike.h"

using namespace ScriptArgs;

namespace GameApi {

// (name, x, y, z, dx, dy, dz): a new strike launched from the point along the direction.
int StartLighting(lua_State* state)
{
    CPLightningStrike* strike = CPLightningStrike::StartLighting(ToString(state, 1), ToVec3(state, 2), ToVec3(state, 5));
    PushObject(state, strike);
    return 1;
}

// (strike): 1 flying, 0 hit a car (and the car), -1 finished, or no live strike.
int UpdateTrasser(lua_State* state)
{
    CPLightningStrike* strike = ToObject<CPLightningStrike>(state, 1, "lightning strike");
    CPSmartPointer<CPGameObject> hit;
    const int32_t result = CPLightningStrike::UpdateTrasser(strike, hit);
    lua_pushnumber(state, result);
    if (!hit.IsValid())
        return 1;
    PushObject(state, hit.Get());
    return 2;
}

int DrawLine(lua_State* state)
{
    CPLightningStrike::DrawLine(ToVec3(state, 1), ToVec3(state, 4));
    return 0;
}

const SPScriptFunction kLightningFunctions[] = {
    {"StartLighting", StartLighting},
    {"UpdateTrasser", UpdateTrasser},
    {"DrawLine", DrawLine},
    {nullptr, nullptr},
};

} // namespace GameApi
