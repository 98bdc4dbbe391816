/*
 * Answers the shop menu's queries and edits between races. The info functions look an item up by
 * name in one table and push its text name, its numbers, its description and its unlock mission.
 * The name functions list the unlocked items that the chosen set-up does not already hold. Scripts
 * edit m_currentSetup with SetCarInfo and fix it for the race with CommitCarSettings, while
 * GetRealCarInfo reads the committed one. Every money change goes through SetMoneyAndTell, which
 * also sends the new amount to the game menu script.
 */
#include "GameApi/ShopFunctions.h"

// The shop between races: the catalogue of the seven item tables, the player's money, the set-up
// being chosen, the set-up fitted for the race, and the automatic purchase of a preset set-up.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <initializer_list>

#include "Game/PGameData.h"
#include "Script/PScriptManager.h"
#include "Script/ScriptArgs.h"

using namespace ScriptArgs;

namespace {

// Without the difficulty flag an item is offered from its unlock mission on; with it, everything.
constexpr int32_t kAllUnlocked = 15;

// The text of a strings.txt key; a key the table lacks is entered with the empty text.
std::string Text(CPGameData& data, const std::string& key) { return data.m_strings[key]; }

// Numbers are pushed in list order, so the order a caller writes is the order the script receives.
void PushNumbers(lua_State* state, std::initializer_list<double> numbers)
{
    for (double number : numbers)
        lua_pushnumber(state, number);
}

// The record of a name in a table, or null (an unknown name gives no results: the scripts check
// names with IsValidGameDataName first).
template <class T>
const T* Find(lua_State* state, const SPItemTable<T>& table)
{
    // The item name is always the first argument.
    const auto found = table.items.find(ToString(state, 1));
    return found == table.items.end() ? nullptr : &found->second;
}

// Every info result list ends with the description text and the unlock mission.
int PushTail(lua_State* state, CPGameData& data, const std::string& descriptionKey, int32_t unlock, int count)
{
    // count is the caller's total of pushed values; returning it lets each info function end with
    // one return PushTail(...).
    PushString(state, Text(data, descriptionKey));
    lua_pushnumber(state, unlock);
    return count;
}

int PushPart(lua_State* state, const SPItemTable<SPPartItem>& table)
{
    CPGameData* data = CPGameData::GetInstance();
    // Find is only called when game data exists, so data is non-null whenever item is.
    const SPPartItem* item = data ? Find(state, table) : nullptr;
    if (!item)
        return 0;
    PushString(state, Text(*data, item->nameKey));
    PushNumbers(state, {static_cast<double>(item->price), item->value});
    // The five results are the name, price, value, description and unlock mission.
    return PushTail(state, *data, item->descriptionKey, item->unlockLevel, 5);
}

// Count and list of the unlocked items of a table that the chosen set-up does not already hold.
template <class T, class Chosen>
int PushNames(lua_State* state, const SPItemTable<T> CPGameData::*table, Chosen chosen)
{
    const CPGameData* data = CPGameData::GetInstance();
    if (!data)
        return 0;
    // For example, at mission 4 an item that unlocks at 5 is hidden, while with the difficulty
    // flag every item up to unlock 15 is shown.
    const int32_t limit = data->m_difficult ? kAllUnlocked : data->m_currentLevel;
    lua_newtable(state);
    int listed = 0;
    // Walks the table's order member, so the list follows that order rather than the look-up
    // map's.
    for (const auto& [name, item] : (data->*table).order) {
        if (item.unlockLevel <= limit && !chosen(data->m_currentSetup, name)) {
            PushString(state, name);
            // Indices count only the listed items, so the Lua list has no gaps.
            lua_rawseti(state, -2, ++listed);
        }
    }
    lua_pushnumber(state, listed);
    // Moves the count beneath the table, so scripts receive the count first and the list second.
    lua_insert(state, -2);
    return 2;
}

int PushSetup(lua_State* state, const SPCarSetup& setup)
{
    for (const std::string* slot : {&setup.weapon1, &setup.weapon2, &setup.weapon3, &setup.equipment1,
                                    &setup.equipment2, &setup.bumper, &setup.engine, &setup.armour,
                                    &setup.superWeapon})
        PushString(state, *slot);
    lua_pushnumber(state, setup.superWeaponCount);
    PushString(state, setup.mine);
    // Returns eleven results: the nine slot names, the charge count and the mine, in the same
    // order SetCarInfo takes its arguments.
    return 11;
}

} // namespace

namespace GameApi {

void SetMoneyAndTell(CPGameData& data, float money)
{
    // The money is stored before the menu is told, so a missing script manager still leaves the
    // new amount in place.
    data.m_money = money;
    char text[64];
    // Two decimals are sent, so 1234.5 goes out as "1234.50".
    std::snprintf(text, sizeof(text), "%.2f", static_cast<double>(money));
    if (CPScriptManager* scripts = GetScriptManager())
        scripts->SendCommandByName("gamemenu", "change_money", text);
}

int GetWeaponInfo(lua_State* state)
{
    CPGameData* data = CPGameData::GetInstance();
    const SPWeaponItem* item = data ? Find(state, data->m_weapons) : nullptr;
    if (!item)
        return 0;
    PushString(state, Text(*data, item->nameKey));
    PushNumbers(state, {static_cast<double>(item->price), static_cast<double>(item->projectilesPerShot), item->value1,
                        static_cast<double>(item->value2), item->damage, item->value3,
                        static_cast<double>(item->roundsPerAmmo), item->fireRate, item->value4});
    // Returns twelve results: the name, nine numbers, the description and the unlock mission.
    return PushTail(state, *data, item->descriptionKey, item->unlockLevel, 12);
}

int GetMineInfo(lua_State* state)
{
    CPGameData* data = CPGameData::GetInstance();
    const SPMineItem* item = data ? Find(state, data->m_mines) : nullptr;
    if (!item)
        return 0;
    PushString(state, Text(*data, item->nameKey));
    PushNumbers(state, {static_cast<double>(item->price), static_cast<double>(item->value1), item->value2,
                        item->value3, static_cast<double>(item->value4), item->value5, item->value6, item->value7});
    // Returns eleven results: the name, eight numbers, the description and the unlock mission.
    return PushTail(state, *data, item->descriptionKey, item->unlockLevel, 11);
}

int GetSuperWeaponInfo(lua_State* state)
{
    CPGameData* data = CPGameData::GetInstance();
    const SPSuperWeaponItem* item = data ? Find(state, data->m_superWeapons) : nullptr;
    if (!item)
        return 0;
    PushString(state, Text(*data, item->nameKey));
    lua_pushnumber(state, item->price);
    // Returns four results: the name, price, description and unlock mission.
    return PushTail(state, *data, item->descriptionKey, item->unlockLevel, 4);
}

int GetBumperInfo(lua_State* state)
{
    const CPGameData* data = CPGameData::GetInstance();
    return data ? PushPart(state, data->m_bumpers) : 0;
}

int GetEquipmentInfo(lua_State* state)
{
    const CPGameData* data = CPGameData::GetInstance();
    return data ? PushPart(state, data->m_equipment) : 0;
}

int GetArmorInfo(lua_State* state)
{
    const CPGameData* data = CPGameData::GetInstance();
    return data ? PushPart(state, data->m_armour) : 0;
}

int GetEngineInfo(lua_State* state)
{
    CPGameData* data = CPGameData::GetInstance();
    const SPEngineItem* item = data ? Find(state, data->m_engines) : nullptr;
    if (!item)
        return 0;
    PushString(state, Text(*data, item->nameKey));
    lua_pushnumber(state, item->price);
    for (float value : item->values)
        lua_pushnumber(state, value);
    return PushTail(state, *data, item->descriptionKey, item->unlockLevel, 9);
}

int GetWeaponNames(lua_State* state)
{
    return PushNames(state, &CPGameData::m_weapons, [](const SPCarSetup& s, const std::string& name) {
        // A weapon is hidden once it fills any of the three weapon slots.
        return name == s.weapon1 || name == s.weapon2 || name == s.weapon3;
    });
}

int GetMineNames(lua_State* state)
{
    return PushNames(state, &CPGameData::m_mines,
                     [](const SPCarSetup& s, const std::string& name) { return name == s.mine; });
}

// Super weapons are bought by the charge: all are offered until three charges are held.
int GetSuperWeaponNames(lua_State* state)
{
    // Below three charges every unlocked super weapon is listed; at three or more none is,
    // whatever the name.
    return PushNames(state, &CPGameData::m_superWeapons,
                     [](const SPCarSetup& s, const std::string&) { return s.superWeaponCount >= 3; });
}

int GetBumperNames(lua_State* state)
{
    return PushNames(state, &CPGameData::m_bumpers,
                     [](const SPCarSetup& s, const std::string& name) { return name == s.bumper; });
}

int GetEquipmentNames(lua_State* state)
{
    return PushNames(state, &CPGameData::m_equipment, [](const SPCarSetup& s, const std::string& name) {
        // An equipment item is hidden once it fills either of the two equipment slots.
        return name == s.equipment1 || name == s.equipment2;
    });
}

int GetArmorNames(lua_State* state)
{
    return PushNames(state, &CPGameData::m_armour,
                     [](const SPCarSetup& s, const std::string& name) { return name == s.armour; });
}

int GetEngineNames(lua_State* state)
{
    return PushNames(state, &CPGameData::m_engines,
                     [](const SPCarSetup& s, const std::string& name) { return name == s.engine; });
}

int IsValidGameDataName(lua_State* state)
{
    const CPGameData* data = CPGameData::GetInstance();
    const std::string name = ToString(state, 1);
    // A name found in any of the seven tables passes, whichever info function the script calls
    // next.
    const bool valid = data && (data->m_weapons.items.count(name) || data->m_mines.items.count(name) ||
                                data->m_superWeapons.items.count(name) || data->m_bumpers.items.count(name) ||
                                data->m_equipment.items.count(name) || data->m_armour.items.count(name) ||
                                data->m_engines.items.count(name));
    lua_pushboolean(state, valid);
    return 1;
}

int GetMoney(lua_State* state)
{
    const CPGameData* data = CPGameData::GetInstance();
    lua_pushnumber(state, data ? data->m_money : 0.0f);
    return 1;
}

int SetMoney(lua_State* state)
{
    if (CPGameData* data = CPGameData::GetInstance())
        SetMoneyAndTell(*data, ToFloat(state, 1));
    return 0;
}

int GetCarInfo(lua_State* state)
{
    const CPGameData* data = CPGameData::GetInstance();
    // Without game data a default-constructed set-up is pushed, so the eleven results still
    // arrive.
    return PushSetup(state, data ? data->m_currentSetup : SPCarSetup{});
}

int GetRealCarInfo(lua_State* state)
{
    const CPGameData* data = CPGameData::GetInstance();
    return PushSetup(state, data ? data->m_committedSetup : SPCarSetup{});
}

int SetCarInfo(lua_State* state)
{
    CPGameData* data = CPGameData::GetInstance();
    if (!data)
        return 0;
    SPCarSetup& setup = data->m_currentSetup;
    int index = 1;
    // Arguments 1 to 9 fill the slots in PushSetup's order, so a GetCarInfo result can be passed
    // back unchanged. A missing argument clears its slot to the empty string.
    for (std::string* slot : {&setup.weapon1, &setup.weapon2, &setup.weapon3, &setup.equipment1, &setup.equipment2,
                              &setup.bumper, &setup.engine, &setup.armour, &setup.superWeapon})
        *slot = ToString(state, index++);
    // The charge count goes through ToInteger, so it is truncated and saturated, and NaN gives 0.
    setup.superWeaponCount = ToInteger(state, 10);
    setup.mine = ToString(state, 11);
    return 0;
}

int CommitCarSettings(lua_State*)
{
    if (CPGameData* data = CPGameData::GetInstance())
        data->CommitCarSetup();
    return 0;
}

// Trades the chosen set-up in for the dearest preset of the current mission's that the money and
// the trade-in together pay for. Nothing changes when none is affordable.
int AutoSetting(lua_State*)
{
    CPGameData* data = CPGameData::GetInstance();
    if (!data)
        return 0;
    // The current set-up's value counts as a trade-in; money 500 with a set-up worth 1500 gives a
    // budget of 2000.
    const float budget = data->m_money + data->GetSetupValue(data->m_currentSetup);
    // Three presets a mission; a list shorter than the mission needs offers what it holds.
    const int64_t last = std::min<int64_t>(int64_t{3} * data->m_currentLevel - 1,
                                           static_cast<int64_t>(data->m_setupPresets.size()) - 1);
    // Presets are tried from the highest index down, and the first affordable one is taken.
    for (int64_t i = last; i >= 0; --i) {
        const SPCarSetup& preset = data->m_setupPresets[static_cast<size_t>(i)];
        const float value = data->GetSetupValue(preset);
        if (value <= budget) {
            data->m_currentSetup = preset;
            // The money becomes the budget minus the preset's value; a budget of 2000 and a preset
            // worth 1800 leave 200.
            SetMoneyAndTell(*data, budget - value);
            break;
        }
    }
    return 0;
}

const SPScriptFunction kShopFunctions[] = {
    {"GetWeaponInfo", GetWeaponInfo},
    {"GetMineInfo", GetMineInfo},
    {"GetSuperWeaponInfo", GetSuperWeaponInfo},
    {"GetBumperInfo", GetBumperInfo},
    {"GetEquipmentInfo", GetEquipmentInfo},
    {"GetArmorInfo", GetArmorInfo},
    {"GetEngineInfo", GetEngineInfo},
    {"GetWeaponNames", GetWeaponNames},
    {"GetMineNames", GetMineNames},
    {"GetSuperWeaponNames", GetSuperWeaponNames},
    {"GetBumperNames", GetBumperNames},
    {"GetEquipmentNames", GetEquipmentNames},
    {"GetArmorNames", GetArmorNames},
    {"GetEngineNames", GetEngineNames},
    {"IsValidGameDataName", IsValidGameDataName},
    {"GetMoney", GetMoney},
    {"SetMoney", SetMoney},
    {"GetCarInfo", GetCarInfo},
    {"SetCarInfo", SetCarInfo},
    {"GetRealCarInfo", GetRealCarInfo},
    {"CommitCarSettings", CommitCarSettings},
    {"AutoSetting", AutoSetting},
    {nullptr, nullptr},
};

} // namespace GameApi
