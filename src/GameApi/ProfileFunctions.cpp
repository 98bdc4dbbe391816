#include "GameApi/ProfileFunctions.h"

#include "Core/PFile.h"
#include "Core/PLog.h"
#include "Core/StringUtil.h"
#include "Game/PVehicle.h"
#include "GameApi/SaveSlot.h"
#include "GameApi/ShopFunctions.h"
#include "Platform/FileSystem.h"
#include "Script/ScriptArgs.h"

#include <algorithm>
#include <cstdint>
#include <utility>

using namespace ScriptArgs;

namespace {

void ResetProfile(CPGameData& data)
{
    data.m_saveSlot = -1;
    data.m_currentLevel = 1;
    for (SPLevelResult& level : data.m_levelResults)
        level = SPLevelResult();
}

// A slot LoadGame cannot use, or fields of it replaced by their defaults: one line each, naming
// the slot's file.
void SaySlot(const std::string& name, const std::string& what)
{
    ReportFailure(ShownPath(SPSaveSlot::kFolder + name) + ": " + what);
}

// Why a slot file whose bytes do not read as a slot cannot be loaded.
constexpr const char* kCutShort = "the file is cut short or a length in it runs past its end";

// The slot's contents; nothing, said as a failure, when the file is missing, free or damaged.
std::optional<SPSaveSlot> LoadSlotFile(const std::string& name)
{
    const std::string path = SPSaveSlot::kFolder + name;
    CPFile file(path, false);
    if (file.Load() < 0) {
        SaySlot(name, WhyFileDoesNotLoad(path) + "; nothing is loaded");
        return std::nullopt;
    }
    if (file.GetSize() == 0) {
        SaySlot(name, "the slot is free; nothing is loaded");
        return std::nullopt;
    }
    std::optional<SPSaveSlot> slot = SPSaveSlot::Read(file.GetData(), file.GetSize());
    if (!slot)
        SaySlot(name, std::string(kCutShort) + "; nothing is loaded");
    return slot;
}

// What the slot lists show for a slot whose file is damaged beyond its profile name.
constexpr const char* kDamagedSlotName = "(damaged save)";

// A slot as SaveGame and GetSaves see it. Only a missing or empty file is free: a damaged one
// keeps its place, so a new save never lands on a profile the player may still want back.
struct SPSlotContents {
    enum Kind { kFree, kSaved, kDamaged };
    Kind kind = kFree;
    // The profile name the file holds, its blanks folded as a name is saved; empty when it cannot
    // be read.
    std::string name;
    // When the file still holds it.
    std::optional<SPSaveTime> time;
    // Why LoadGame cannot load a damaged slot.
    std::string why;

    // The name the slot lists show.
    std::string Shown() const { return kind == kDamaged && name.empty() ? kDamagedSlotName : name; }
};

SPSlotContents InspectSlot(int slot)
{
    const std::string path = SPSaveSlot::SlotPath(slot);
    CPFile file(path, false);
    if (file.Load() < 0) {
        // A file that is there but cannot be read is damaged, not free.
        if (Platform::FindFile(path))
            return {SPSlotContents::kDamaged, {}, std::nullopt, WhyFileDoesNotLoad(path)};
        return {};
    }
    if (file.GetSize() == 0)
        return {};
    if (const std::optional<SPSaveSlot> stored = SPSaveSlot::Read(file.GetData(), file.GetSize()))
        return {SPSlotContents::kSaved, StrFoldBlanks(stored->profileName), stored->time, {}};
    const SPSlotPeek peek = SPSaveSlot::Peek(file.GetData(), file.GetSize());
    return {SPSlotContents::kDamaged, StrFoldBlanks(peek.profileName.value_or(std::string())), peek.time, kCutShort};
}

void WriteSlot(const CPGameData& data, int slot)
{
    SPSaveSlot image;
    image.profileName = data.m_profileName;
    image.playerName = data.m_playerName;
    image.time = GetLocalSaveTime();
    image.racesPassed = data.m_racesPassed;
    for (int i = 0; i < CPGameData::LEVELS; ++i)
        image.levels[i] = data.m_levelResults[i];
    image.garage = SPGarage{data.m_money, data.m_currentSetup};
    const std::vector<uint8_t> bytes = image.Write();
    CPFileWriter writer(SPSaveSlot::SlotPath(slot), false);
    writer.Write(bytes.data(), static_cast<int>(bytes.size()));
    if (writer.Save() < 0)
        ReportFailure(ShownPath(SPSaveSlot::SlotPath(slot)) + " cannot be written: the game is not saved");
}

// Which of two occupied slots a new save overwrites first: the one saved earlier; a damaged file
// whose time cannot be read counts as older than any readable time.
bool IsOverwrittenBefore(const SPSlotContents& a, const SPSlotContents& b)
{
    if (!a.time)
        return b.time.has_value();
    return b.time && IsEarlierSave(*a.time, *b.time);
}

// When the slot was saved, as one number that grows with the time, milliseconds included; -1 for
// a free slot or one whose time cannot be read. Each field takes the bits its largest written
// value needs (a leap second too), 52 in all, so a Lua number holds it exactly; a field a damaged
// file holds past its bits counts as its largest, which keeps the order of every other field.
double SavedAt(const SPSlotContents& slot)
{
    if (!slot.time)
        return -1.0;
    const SPSaveTime& t = *slot.time;
    const std::pair<uint16_t, int> fields[] = {{t.month, 4}, {t.day, 5},    {t.hour, 5},
                                                {t.minute, 6}, {t.second, 6}, {t.milliseconds, 10}};
    uint64_t stamp = t.year;
    for (const auto& [value, bits] : fields) {
        const uint64_t largest = (uint64_t{1} << bits) - 1;
        stamp = (stamp << bits) | std::min<uint64_t>(value, largest);
    }
    return static_cast<double>(stamp);
}

// The capital of a Windows-1252 letter (the code page names are typed in); any other byte as it is.
uint8_t Capital1252(uint8_t c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 0xe0 && c <= 0xfe && c != 0xf7))
        return static_cast<uint8_t>(c - 0x20);
    if (c == 0x9a || c == 0x9c || c == 0x9e) // s caron, oe, z caron
        return static_cast<uint8_t>(c - 0x10);
    return c == 0xff ? 0x9f : c; // y diaeresis
}

// A profile name as a player reads it off the slot list: a letter the same whatever its case,
// blanks at either end not seen and a run of blanks (a tab or a no-break space among them) seen as
// one space.
std::string NameAsRead(const std::string& name)
{
    std::string read = StrFoldBlanks(name);
    for (char& c : read)
        c = static_cast<char>(Capital1252(static_cast<uint8_t>(c)));
    return read;
}

// A slot SaveGame would write, and what it holds before it does.
struct SPChosenSlot {
    int slot = 0;
    SPSlotContents contents;
    // The slot holds a profile of the saved profile's name.
    bool sameName = false;
};

// The slot to write when the profile has none yet: the one that holds a profile of its name, so
// that no two slots hold one name; else the first free one, else the one saved earliest (the
// lower number on equal times). Choosing writes nothing.
SPChosenSlot ChooseSlot(const std::string& profileName)
{
    SPSlotContents slots[SPSaveSlot::kSlotCount];
    for (int slot = 0; slot < SPSaveSlot::kSlotCount; ++slot)
        slots[slot] = InspectSlot(slot);
    const std::string name = NameAsRead(profileName);
    for (int slot = 0; slot < SPSaveSlot::kSlotCount && !name.empty(); ++slot) {
        if (NameAsRead(slots[slot].name) == name)
            return {slot, slots[slot], true};
    }
    for (int slot = 0; slot < SPSaveSlot::kSlotCount; ++slot) {
        if (slots[slot].kind == SPSlotContents::kFree)
            return {slot, slots[slot]};
    }
    int earliest = 0;
    for (int slot = 1; slot < SPSaveSlot::kSlotCount; ++slot) {
        if (IsOverwrittenBefore(slots[slot], slots[earliest]))
            earliest = slot;
    }
    return {earliest, slots[earliest]};
}

bool HasOwnSlot(const CPGameData& data)
{
    return data.m_saveSlot >= 0 && data.m_saveSlot < SPSaveSlot::kSlotCount;
}

// A slot file name from a script names a file in the saves folder and nothing else, so it can
// neither reach other files of the game nor climb out of it.
bool IsSlotFileName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\") == std::string::npos &&
           name.find('\0') == std::string::npos;
}

// The slot that "save<N>.sav" names, N one digit from 0 to 5, in any letter case; -1 for any
// other name. A file of another name is not a slot, whatever it starts with: a profile read from
// it that took a slot as its own would be saved over that slot's profile without a word.
int SlotFromFileName(const std::string& name)
{
    std::string lower = name;
    StrToLower(lower);
    if (lower.size() != 9 || lower.compare(0, 4, "save") != 0 || lower.compare(5, 4, ".sav") != 0)
        return -1;
    const int slot = lower[4] - '0';
    return slot >= 0 && slot < SPSaveSlot::kSlotCount ? slot : -1;
}

// The money and set-up a slot kept, chosen and fitted as they were; a slot saved without them
// leaves the money and set-up as they are.
void RestoreGarage(CPGameData& data, const SPSaveSlot& stored, const std::string& name)
{
    if (stored.garageDamaged)
        SaySlot(name, "the money and set-up it keeps are damaged; they are not restored");
    if (!stored.garage)
        return;
    data.m_currentSetup = stored.garage->setup;
    data.CommitCarSetup();
    GameApi::SetMoneyAndTell(data, stored.garage->money);
}

bool IsLevel(int32_t level) { return level >= 0 && level < CPGameData::LEVELS; }

} // namespace

namespace GameApi {

int InitPlayer(lua_State*)
{
    if (CPGameData* data = CPGameData::GetInstance())
        data->InitPlayer();
    return 0;
}

int NewPlayer(lua_State* state)
{
    const std::string name = ToString(state, 1);
    if (CPGameData* data = CPGameData::GetInstance()) {
        data->m_playerName = name;
        WriteSlot(*data, 0);
    }
    return 0;
}

int SetPlayerName(lua_State* state)
{
    const std::string name = ToString(state, 1);
    if (CPGameData* data = CPGameData::GetInstance())
        data->m_playerName = name;
    return 0;
}

int GetPlayerName(lua_State* state)
{
    // With an argument, the name of a vehicle's car model: the name the players panel compares.
    if (lua_gettop(state) >= 1) {
        CPGameObject* object = ToObject<CPGameObject>(state, 1, "vehicle");
        const IPVehicle* vehicle = object ? AsVehicle(object) : nullptr;
        PushString(state, vehicle ? vehicle->GetCarModel() : std::string());
        return 1;
    }
    const CPGameData* data = CPGameData::GetInstance();
    PushString(state, data ? data->m_playerName : std::string());
    return 1;
}

int SetProfileName(lua_State* state)
{
    // A profile goes by its name as the slot lists show it and names are compared: without the
    // blanks typed at its ends, and with one space for each run of them between its words.
    const std::string name = StrFoldBlanks(ToString(state, 1));
    if (CPGameData* data = CPGameData::GetInstance()) {
        if (name != data->m_profileName)
            ResetProfile(*data);
        data->m_profileName = name;
    }
    return 0;
}

int GetProfileName(lua_State* state)
{
    const CPGameData* data = CPGameData::GetInstance();
    PushString(state, data ? data->m_profileName : std::string());
    return 1;
}

int SaveGame(lua_State*)
{
    CPGameData* data = CPGameData::GetInstance();
    if (!data)
        return 0;
    if (!HasOwnSlot(*data))
        data->m_saveSlot = ChooseSlot(data->m_profileName).slot;
    WriteSlot(*data, data->m_saveSlot);
    return 0;
}

int GetSaveToReplace(lua_State* state)
{
    const CPGameData* data = CPGameData::GetInstance();
    if (!data || HasOwnSlot(*data))
        return 0;
    const SPChosenSlot chosen = ChooseSlot(data->m_profileName);
    if (chosen.contents.kind == SPSlotContents::kFree)
        return 0;
    lua_pushnumber(state, chosen.slot);
    PushString(state, chosen.contents.Shown());
    lua_pushboolean(state, chosen.sameName);
    return 3;
}

int LoadGame(lua_State* state)
{
    const std::string name = ToString(state, 1);
    CPGameData* data = CPGameData::GetInstance();
    if (!data || !IsSlotFileName(name))
        return 0;
    // A file that is missing, empty or cut short changes nothing.
    const std::optional<SPSaveSlot> stored = LoadSlotFile(name);
    if (!stored)
        return 0;
    for (const std::string& repair : stored->repairs)
        SaySlot(name, repair);
    // A slot written with other blanks (saved before names were folded, say) is the profile of the
    // name the lists show.
    const std::string profileName = StrFoldBlanks(stored->profileName);
    if (profileName != data->m_profileName)
        ResetProfile(*data);
    data->m_profileName = profileName;
    data->m_saveSlot = SlotFromFileName(name);
    data->m_playerName = stored->playerName;
    data->m_racesPassed = stored->racesPassed;
    for (int i = 0; i < CPGameData::LEVELS; ++i)
        data->m_levelResults[i] = stored->levels[i];
    RestoreGarage(*data, *stored, name);
    return 0;
}

int DeleteSave(lua_State* state)
{
    const std::string name = ToString(state, 1);
    if (!IsSlotFileName(name))
        return 0;
    // An empty slot file is a free slot.
    if (CPFileWriter(SPSaveSlot::kFolder + name, false).Save() < 0)
        SaySlot(name, "it cannot be written, so the slot is not freed");
    return 0;
}

int GetSaves(lua_State* state)
{
    SPSlotContents slots[SPSaveSlot::kSlotCount];
    for (int slot = 0; slot < SPSaveSlot::kSlotCount; ++slot)
        slots[slot] = InspectSlot(slot);
    lua_pushnumber(state, SPSaveSlot::kSlotCount);
    lua_newtable(state);
    for (int slot = 0; slot < SPSaveSlot::kSlotCount; ++slot) {
        PushString(state, slots[slot].Shown());
        lua_rawseti(state, -2, slot + 1);
    }
    // A third table the menus need to keep a slot they cannot load from Continue and to mark it on
    // the slot list: why each slot cannot be loaded, the empty string for a sound or free one.
    lua_newtable(state);
    for (int slot = 0; slot < SPSaveSlot::kSlotCount; ++slot) {
        PushString(state, slots[slot].why);
        lua_rawseti(state, -2, slot + 1);
    }
    // A fourth, so that Continue asks the game which slot was saved last and reads no slot file of
    // its own, which could be another file than the one listed: when each slot was saved.
    lua_newtable(state);
    for (int slot = 0; slot < SPSaveSlot::kSlotCount; ++slot) {
        lua_pushnumber(state, SavedAt(slots[slot]));
        lua_rawseti(state, -2, slot + 1);
    }
    return 4;
}

int GetNumRacesPassed(lua_State* state)
{
    const CPGameData* data = CPGameData::GetInstance();
    lua_pushnumber(state, data ? data->m_racesPassed : 0);
    return 1;
}

int SetNumRacesPassed(lua_State* state)
{
    const int32_t races = ToInteger(state, 1);
    if (CPGameData* data = CPGameData::GetInstance())
        data->m_racesPassed = races;
    return 0;
}

int ClearGameData(lua_State*)
{
    if (CPGameData* data = CPGameData::GetInstance())
        data->ClearGameData();
    return 0;
}

int GetCurrentMission(lua_State* state)
{
    const CPGameData* data = CPGameData::GetInstance();
    lua_pushnumber(state, data ? data->m_currentLevel : 1);
    return 1;
}

int SetCurrentMission(lua_State* state)
{
    const int32_t mission = ToInteger(state, 1);
    if (CPGameData* data = CPGameData::GetInstance())
        data->m_currentLevel = mission;
    return 0;
}

int SetLevelMedalTime(lua_State* state)
{
    const int32_t level = ToInteger(state, 1);
    const float time = ToFloat(state, 2);
    const int32_t medal = ToInteger(state, 3);
    CPGameData* data = CPGameData::GetInstance();
    // A level number past the fifteen results would write outside them.
    if (!data || !IsLevel(level))
        return 0;
    SPLevelResult& stored = data->m_levelResults[level];
    if (medal < stored.medal || (medal == stored.medal && time < stored.bestTime))
        stored = {time, medal};
    return 0;
}

int GetLevelMedalTime(lua_State* state)
{
    const int32_t level = ToInteger(state, 1);
    const CPGameData* data = CPGameData::GetInstance();
    const SPLevelResult result = data && IsLevel(level) ? data->m_levelResults[level] : SPLevelResult();
    lua_pushnumber(state, result.bestTime);
    lua_pushnumber(state, result.medal);
    return 2;
}

int GetMedalsCount(lua_State* state)
{
    const int32_t kind = ToInteger(state, 1);
    const CPGameData* data = CPGameData::GetInstance();
    int count = 0;
    if (data && (kind == 0 || kind == 1)) {
        for (const SPLevelResult& level : data->m_levelResults) {
            if (level.bestTime > 0.0f && level.medal == kind)
                ++count;
        }
    }
    lua_pushnumber(state, count);
    return 1;
}

const SPScriptFunction kProfileFunctions[] = {
    {"InitPlayer", InitPlayer},
    {"NewPlayer", NewPlayer},
    {"SetPlayerName", SetPlayerName},
    {"GetPlayerName", GetPlayerName},
    {"SetProfileName", SetProfileName},
    {"GetProfileName", GetProfileName},
    {"SaveGame", SaveGame},
    {"GetSaveToReplace", GetSaveToReplace},
    {"LoadGame", LoadGame},
    {"DeleteSave", DeleteSave},
    {"GetSaves", GetSaves},
    {"GetNumRacesPassed", GetNumRacesPassed},
    {"SetNumRacesPassed", SetNumRacesPassed},
    {"ClearGameData", ClearGameData},
    {"GetCurrentMission", GetCurrentMission},
    {"SetCurrentMission", SetCurrentMission},
    {"GetCurrentRace", GetCurrentMission},
    {"SetCurrentRace", SetCurrentMission},
    {"SetLevelMedalTime", SetLevelMedalTime},
    {"GetLevelMedalTime", GetLevelMedalTime},
    {"GetMedalsCount", GetMedalsCount},
    {nullptr, nullptr},
};

} // namespace GameApi
