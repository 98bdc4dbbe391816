// The player vehicle functions the driving keys need: the scripts turn the bound actions into the
// car's throttle, steering and brake.
#include "Game/PPlayer.h"
#include "GameApi/GameApiFunctions.h"
#include "Script/ScriptArgs.h"

using namespace ScriptArgs;

namespace GameApi {

// (vehicle, throttle, steering): the inputs the car gets every frame; nothing while it is locked.
int SetCarParams(lua_State* state)
{
    CPPlayer* vehicle = ToObject<CPPlayer>(state, 1, "vehicle");
    if (vehicle)
        vehicle->SetControls(ToFloat(state, 2), ToFloat(state, 3));
    return 0;
}

// (vehicle, flag): the car's brake (its lights, and a boost while it has nitro).
int SetBrake(lua_State* state)
{
    CPPlayer* vehicle = ToObject<CPPlayer>(state, 1, "vehicle");
    if (vehicle)
        vehicle->SetBrake(ToFlag(state, 2));
    return 0;
}

} // namespace GameApi
