#include "GameApi/HudFunctions.h"

// The race heads-up display: an ordinary screen whose elements carry fixed names, filled from the
// fitted set-up, the player's car and the race clock. The functions only read the game's state.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "Game/PCarCatalogue.h"
#include "Game/PGameData.h"
#include "Game/PLevel.h"
#include "Game/PPlayer.h"
#include "GameApi/RaceDisplay.h"
#include "GameApi/ScreenElements.h"
#include "Interface/PInterface.h"
#include "Render/PRender.h"
#include "Script/ScriptArgs.h"

using namespace ScriptArgs;

namespace {

constexpr const char* kWeapons[] = {"lgun",      "lgun2x",      "gauss",  "shotgun",     "mgun",       "mgun2x",
                                    "hmgun",     "rlauncher",   "ssrlauncher", "plasma", "firethrower", "autoshotgun"};
constexpr const char* kEquipment[] = {"analyzer", "repair", "laser", "bullets", "firerate", "damage", "regeneration"};
constexpr int kAmmunitionCells = 17;
constexpr int kOverheatCells = 12;

void Show(const CPInterface& screen, const std::string& name, bool visible)
{
    if (CPWindow* element = screen.FindElement(name))
        element->SetVisible(visible);
}

void Write(const CPInterface& screen, const std::string& element, const char* format, int32_t value)
{
    char text[32];
    std::snprintf(text, sizeof(text), format, value);
    GameApi::LayOutText(&screen, element, nullptr, text);
}

std::string Numbered(const char* base, int i) { return base + std::to_string(i); }

// Cells lit by a fraction of a gauge: the fraction times the cells, rounded half up.
int32_t LitCells(float fraction, int cells)
{
    const float x = fraction * static_cast<float>(cells);
    const int32_t t = SaturateInteger(x);
    return x - static_cast<float>(t) >= 0.5f ? t + 1 : t;
}

void LightGauge(const CPInterface& screen, const char* base, int cells, int32_t lit)
{
    for (int i = 1; i <= cells; ++i)
        Show(screen, Numbered(base, i), i <= lit);
}

// The player's vehicle of the running level; null outside a race.
CPPlayer* RacePlayer()
{
    const CPLevel* level = CPLevel::GetInstance();
    return level ? dynamic_cast<CPPlayer*>(level->GetPlayer()) : nullptr;
}

// The crosshair of a weapon kind; null keeps the cursor as it is.
const char* Crosshair(EWeaponKind kind)
{
    switch (kind) {
    case EWeaponKind::Gun:
    case EWeaponKind::TwinGun:
    case EWeaponKind::HeavyGun:
    case EWeaponKind::Shotgun:
        return "bullet";
    case EWeaponKind::SmallRockets:
    case EWeaponKind::Rockets:
        return "rocket";
    case EWeaponKind::Plasma:
    case EWeaponKind::Gauss:
        return "plazma";
    case EWeaponKind::FlameThrower:
        return "shotgun";
    default:
        return nullptr;
    }
}

// The standings key of a race record: its current round times its final counter, as 32-bit
// integers that wrap.
int32_t StandingKey(const SPRoundTimes& record)
{
    return static_cast<int32_t>(static_cast<uint32_t>(record.roundCount) * static_cast<uint32_t>(record.currentRound));
}

} // namespace

namespace GameApi {

int InitGameInterface(lua_State* state)
{
    const CPInterface* screen = ToScreen(state);
    const CPGameData* data = CPGameData::GetInstance();
    if (!screen || !data)
        return 0;
    for (const char* name : {"krest", "steel", "steelfibre", "titan", "energy", "engine1", "engine2", "engine3"})
        Show(*screen, name, false);
    for (const char* suffix : {"", "2"})
        for (const char* name : kEquipment)
            Show(*screen, std::string(name) + suffix, false);
    Show(*screen, "noequipment1", false);
    Show(*screen, "noequipment2", false);

    const SPCarSetup& fitted = data->m_committedSetup;
    Show(*screen, fitted.armour.empty() ? std::string("krest") : fitted.armour, true);
    if (!fitted.engine.empty())
        Show(*screen, fitted.engine, true);
    Show(*screen, fitted.equipment1.empty() ? std::string("noequipment1") : fitted.equipment1, true);
    Show(*screen, fitted.equipment2.empty() ? std::string("noequipment2") : fitted.equipment2 + "2", true);
    return 0;
}

void ShowRaceStatus(CPInterface& screen, const CPGameData& data, const CPPlayer& player)
{
    for (const char* suffix : {"", "_off"})
        for (const char* name : kWeapons)
            Show(screen, std::string(name) + suffix, false);
    for (const char* name : {"contact", "emcontact", "timer", "nocontact", "emnocontact", "cassette", "no_mina",
                             "mines", "slot1", "slot2", "slot3", "nosuper1", "nosuper2", "nosuper3", "super1",
                             "super2", "super3"})
        Show(screen, name, false);

    const SPCarSetup& fitted = data.m_committedSetup;
    for (int i = 1; i <= 3; ++i)
        Show(screen, Numbered(i <= fitted.superWeaponCount ? "super" : "nosuper", i), true);

    // Truncated, as every figure of the display, except below 1: a car with life left never reads
    // 000, which the display keeps for the wreck.
    const float life = player.GetLife();
    Write(screen, "life", "%03d", SaturateInteger(life > 0.0f ? std::max(life, 1.0f) : life));

    const int32_t active = player.GetWeaponSlot();
    // The gun in use that can no longer fire (its ammunition does not cover a shot) shows dimmed,
    // as one not in use does, and the text beside the ammunition bar says it is empty: the rule lit
    // its icon whatever it held, and the bar's dark cells alone read as a gauge still to fill.
    const bool empty = active >= 0 && active < 3 && player.IsOutOfAmmunition();
    const std::string* weapons[] = {&fitted.weapon1, &fitted.weapon2, &fitted.weapon3};
    for (int k = 1; k <= 3; ++k) {
        const std::string frame = Numbered("slot", k);
        const std::string& weapon = *weapons[k - 1];
        if (weapon.empty()) {
            Show(screen, frame, true);
            continue;
        }
        CPWindow* icon = screen.FindElement(weapon + (active == k - 1 && !empty ? "" : "_off"));
        if (!icon)
            continue;
        // Without its frame the icon stays where the layout put it.
        if (const CPWindow* anchor = screen.FindElement(frame))
            icon->SetPosition(anchor->GetX(), anchor->GetY());
        icon->SetVisible(true);
    }

    // The car carries no mines.
    Show(screen, "no_mina", true);
    LayOutText(&screen, "mines", nullptr, "00");

    const float ammunition = active >= 0 && active < 3 ? player.GetAmmunition(active) : 0.0f;
    LightGauge(screen, "bullet", kAmmunitionCells, LitCells(ammunition, kAmmunitionCells));
    LayOutText(&screen, "ammo", nullptr, empty ? "empty" : "");

    if (const char* crosshair = Crosshair(player.GetWeaponKind()))
        screen.SetCursor(crosshair);
    screen.UpdateBuffers();
}

void ShowRaceClock(CPInterface& screen, const CPGameData& data, const CPPlayer* player)
{
    const float clock = data.m_raceClock;
    const int32_t minutes = SaturateInteger(clock * 0.016666668f);
    const int32_t seconds = SaturateInteger(clock - 60.0f * static_cast<float>(minutes));
    char text[32];
    std::snprintf(text, sizeof(text), "%02d:%02d", minutes, seconds);
    LayOutText(&screen, "time", nullptr, text);

    const float temperature = player ? player->GetEngineTemperature() : 0.0f;
    LightGauge(screen, "overheat", kOverheatCells, LitCells(temperature, kOverheatCells));

    Write(screen, "kills", "%05d", data.m_kills);
    screen.UpdateBuffers();
}

int UpdateGameInterface(lua_State* state)
{
    CPInterface* screen = ToScreen(state);
    const CPGameData* data = CPGameData::GetInstance();
    const CPPlayer* player = RacePlayer();
    // Outside a race there is no car to show.
    if (screen && data && player)
        ShowRaceStatus(*screen, *data, *player);
    return 0;
}

int UpdateScore(lua_State* state)
{
    if (const CPInterface* screen = ToScreen(state))
        Write(*screen, "score", "%05d", ToInteger(state, 2));
    return 0;
}

int UpdateTime(lua_State* state)
{
    if (!CPLevel::GetInstance())
        return 0;
    CPInterface* screen = ToScreen(state);
    const CPGameData* data = CPGameData::GetInstance();
    if (screen && data)
        ShowRaceClock(*screen, *data, RacePlayer());
    return 0;
}

// The six cars' labels in standing order: by ascending key, equal keys in the table's order.
int SetPlayersPanel(lua_State* state)
{
    CPGameData* data = CPGameData::GetInstance();
    if (!CPLevel::GetInstance() || !data)
        return 0;
    lua_newtable(state);
    const CPPlayer* player = RacePlayer();
    const std::string playerModel = player ? player->GetModelName() : std::string();
    std::vector<std::pair<int32_t, const char*>> standings;
    for (const SPCarEntry& car : CarCatalogue()) {
        const std::string model = car.model;
        const SPRoundTimes& record = player && playerModel == model ? data->m_roundTimes : data->m_playersPanel[model];
        const int32_t key = StandingKey(record);
        auto place = standings.begin();
        while (place != standings.end() && place->first <= key)
            ++place;
        standings.insert(place, {key, car.label});
    }
    int index = 0;
    for (const auto& entry : standings) {
        lua_pushstring(state, entry.second);
        lua_rawseti(state, -2, ++index);
    }
    return 1;
}

int InitWarning(lua_State* state)
{
    if (CPRender* render = CPRender::GetInstance())
        render->DrawLoadingScreen(ToInteger(state, 1));
    return 0;
}

int SetKills(lua_State* state)
{
    if (CPGameData* data = CPGameData::GetInstance())
        data->m_kills = ToInteger(state, 1);
    return 0;
}

const SPScriptFunction kHudFunctions[] = {
    {"InitGameInterface", InitGameInterface},
    {"UpdateGameInterface", UpdateGameInterface},
    {"UpdateScore", UpdateScore},
    {"UpdateTime", UpdateTime},
    {"SetPlayersPanel", SetPlayersPanel},
    {"InitWarning", InitWarning},
    {"SetKills", SetKills},
    {nullptr, nullptr},
};

} // namespace GameApi
