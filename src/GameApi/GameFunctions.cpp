/*
 * Builds the two name-to-function tables the game hands to scripts. The first concatenates each
 * topic's null-ended table, in the order listed, into one null-ended array. The second is a fixed
 * list whose names override the first's. Because the entries are copied, a topic's table only has
 * to be initialised by the time the join runs.
 */
#include "GameApi/GameFunctions.h"

#include <vector>

#include "GameApi/AIFunctions.h"
#include "GameApi/CameraFunctions.h"
#include "GameApi/HudFunctions.h"
#include "GameApi/InterfaceFunctions.h"
#include "GameApi/LevelFunctions.h"
#include "GameApi/LightningFunctions.h"
#include "GameApi/ObjectFunctions.h"
#include "GameApi/PlayerFunctions.h"
#include "GameApi/ProfileFunctions.h"
#include "GameApi/RaceFunctions.h"
#include "GameApi/RecordFunctions.h"
#include "GameApi/SettingsFunctions.h"
#include "GameApi/ShopFunctions.h"
#include "GameApi/ShotFunctions.h"
#include "GameApi/SoundFunctions.h"
#include "GameApi/SplineFunctions.h"
#include "GameApi/WeaponFunctions.h"

namespace {

// Names the game keeps callable although they no longer do anything.
int Empty(lua_State*) { return 0; }

// Retired names are bound to Empty, so a script calling them gets no results and no error. Like
// every table here, this one ends with a null record, which the join loop stops on.
const SPScriptFunction kRetiredFunctions[] = {
    {"SetBrightness", Empty},
    {"DumpAIInfo", Empty},
    {"DrawArrow", Empty},
    {nullptr, nullptr},
};

// The first table, topic by topic. No name is in two of them, so their order changes nothing;
// only the second table shadows names of the first.
const SPScriptFunction* const kFirstTableTopics[] = {
    kRetiredFunctions,
    GameApi::kPlayerFunctions,
    GameApi::kLevelFunctions,
    GameApi::kSoundFunctions,
    GameApi::kSettingsFunctions,
    GameApi::kProfileFunctions,
    GameApi::kRaceFunctions,
    GameApi::kAIFunctions,
    GameApi::kCameraFunctions,
    GameApi::kObjectFunctions,
    GameApi::kShotFunctions,
    GameApi::kWeaponFunctions,
    GameApi::kSplineFunctions,
    GameApi::kLightningFunctions,
    GameApi::kInterfaceFunctions,
    GameApi::kShopFunctions,
    GameApi::kHudFunctions,
    GameApi::kRecordFunctions,
};

const SPScriptFunction* JoinFirstTable()
{
    // As a function-local static, the join runs once, on the first call, and the vector lives to
    // program exit. Nothing appends to it afterwards, so its storage never moves and the pointer
    // handed out stays valid.
    static const std::vector<SPScriptFunction> joined = [] {
        std::vector<SPScriptFunction> all;
        for (const SPScriptFunction* topic : kFirstTableTopics) {
            // Copies records up to, but not including, each topic's null terminator; a topic
            // holding only the terminator adds nothing.
            for (const SPScriptFunction* entry = topic; entry->name; ++entry)
                all.push_back(*entry);
        }
        // One terminator for the whole joined table, which is how readers of g_GameFunctions find
        // its end.
        all.push_back({nullptr, nullptr});
        return all;
    }();
    return joined.data();
}

} // namespace

// Initialised dynamically at start-up by calling JoinFirstTable, because the joined array only
// exists at run time.
const SPScriptFunction* const g_GameFunctions = JoinFirstTable();

// Added after the first table, so its SetCursor and GetWindowPosition replace the interface
// topic's entries of those names (SetCursorFirst and GetWindowPositionFirst). ClearTimer reaches
// scripts here under the name ClearGlobalTimer.
const SPScriptFunction g_GameFunctions2[] = {
    {"PlayVideo", Empty},
    {"PlayVideoNoSound", Empty},
    {"PlayVideo1", Empty},
    {"StopVideo", Empty},
    {"StopVideo1", Empty},
    {"ClearGlobalTimer", GameApi::ClearTimer},
    {"GetWindowPosition", GameApi::GetWindowPosition},
    {"SetCursor", GameApi::SetCursor},
    {nullptr, nullptr},
};
