#include "GameApi/AIFunctions.h"

// AI cars and enemies: enemy types and spawn spots from the mission description, the enemy
// sources near the player, the radar, health bars, the nearest car of a faction and the AI
// vehicles' abilities, speed, nitro and direction.
#include <algorithm>
#include <cmath>

#include "Core/PConfigManager.h"
#include "Game/PCarCatalogue.h"
#include "Game/PCamera.h"
#include "Game/PGameData.h"
#include "Game/PLevel.h"
#include "Game/PPlayer.h"
#include "GameApi/GameWorld.h"
#include "Platform/System.h"
#include "Render/PPerspectiveCamera.h"
#include "Script/ScriptArgs.h"

using namespace ScriptArgs;

namespace {

// The spawn square's size when the caller names no spot: about the enemy sources' reach.
constexpr float kOpenSpawnSize = 60.0f;

bool InSourceRange(const Vec3& a, const Vec3& b)
{
    const float d = Vec3Length(a - b);
    return d > 25.0f && d < 40.0f;
}

// The name whose [low, high) range holds r; empty when none does.
std::string PickName(const std::vector<SPMissionEntry>& entries, int32_t r)
{
    for (const SPMissionEntry& entry : entries)
        if (entry.rangeStart <= r && r < entry.rangeEnd)
            return entry.name;
    return {};
}

const std::vector<SPEnemyInfo>* SourcesOf(const std::string& key)
{
    const CPGameData* data = CPGameData::GetInstance();
    if (!data)
        return nullptr;
    const auto found = data->m_enemySources.find(key);
    return found == data->m_enemySources.end() ? nullptr : &found->second;
}

// The first n AI cars of the level that are vehicles.
std::vector<CPPlayer*> FirstAICars(const CPLevel& level, size_t n)
{
    std::vector<CPPlayer*> cars;
    const auto& list = level.GetAICars();
    for (size_t i = 0; i < list.size() && i < n; ++i)
        if (auto* vehicle = dynamic_cast<CPPlayer*>(list[i].Get()))
            cars.push_back(vehicle);
    return cars;
}

// 1 while one of the first five AI cars of the faction is not wrecked.
int PushFactionLeft(lua_State* state, int32_t faction)
{
    const CPLevel* level = GameApi::Level();
    bool left = false;
    if (level)
        for (const CPPlayer* car : FirstAICars(*level, 5))
            left = left || ((car->GetType() & faction) != 0 && car->GetDamage() < 100.0f);
    lua_pushnumber(state, left ? 1 : 0);
    return 1;
}

// The nearest car to the point among the first n AI cars that qualify, then the active vehicle
// when it is of the faction; x, y, z, the car, the distance, or nothing.
int PushNearest(lua_State* state, int32_t faction, bool wide, bool livingOnly)
{
    const Vec3 point = GameApi::ToVec3(state, 1);
    const CPLevel* level = GameApi::Level();
    if (!level)
        return 0;
    const CPPlayer* best = nullptr;
    float d = 10000.0f;
    for (const CPPlayer* car : FirstAICars(*level, wide ? 20 : 5)) {
        const bool ofFaction = (car->GetType() & faction) != 0 && (!livingOnly || car->GetDamage() < 100.0f);
        const bool traffic = wide && (car->GetType() & CPPlayer::kTraffic) != 0;
        if (!ofFaction && !traffic)
            continue;
        const float e = Vec3Length(car->GetPosition() - point);
        if (e <= d) {
            best = car;
            d = e;
        }
    }
    const CPPlayer* active = GameApi::ActiveVehicle(*level);
    if (active && (active->GetType() & faction) != 0) {
        const float e = Vec3Length(active->GetPosition() - point);
        if (e < d) {
            best = active;
            d = e;
        }
    }
    if (!best)
        return 0;
    GameApi::PushVec3(state, best->GetPosition());
    PushObject(state, best);
    lua_pushnumber(state, d);
    return 5;
}

// A car of the active car's side; the first side's bit wins when a type carries both.
bool Marked(int32_t type, const std::string& model)
{
    const int32_t side = (type & CPPlayer::kFactionOne) != 0 ? CPPlayer::kFactionOne : type & CPPlayer::kFactionTwo;
    return side != 0 && FactionOfModel(model) == side;
}

} // namespace

namespace GameApi {

// (checkpoint number, flag): an enemy name from a source 25 to 40 units away, or from the
// checkpoint's enemy list at the vehicle; name, found, x, y.
int GetEnemyType(lua_State* state)
{
    const std::string key = ToString(state, 1);
    const int64_t index = static_cast<int64_t>(ToInteger(state, 1)) - 1;
    const bool flag = ToFlag(state, 2);
    const CPPlayer* vehicle = ActiveVehicle();
    if (!vehicle) {
        PushString(state, std::string());
        lua_pushboolean(state, false);
        PushNumbers(state, {0, 0});
        return 4;
    }
    const Vec3 at = vehicle->GetPosition();
    std::vector<const SPEnemyInfo*> near;
    if (const std::vector<SPEnemyInfo>* sources = SourcesOf(key))
        for (const SPEnemyInfo& source : *sources)
            if (source.active == flag && InSourceRange(source.position, at))
                near.push_back(&source);
    std::string name;
    Vec3 spot = at;
    if (!near.empty()) {
        const SPEnemyInfo& source = *near[static_cast<size_t>(Platform::Rand()) % near.size()];
        spot = source.position;
        name = PickName(source.names, Platform::Rand() % 100);
    } else {
        const int32_t r = Platform::Rand() % 100;
        const CPGameData* data = CPGameData::GetInstance();
        if (data && index >= 0 && static_cast<size_t>(index) < data->m_checkPoints.size())
            name = PickName(data->m_checkPoints[static_cast<size_t>(index)].names1, r);
    }
    PushString(state, name);
    lua_pushboolean(state, !near.empty());
    PushNumbers(state, {spot.x, spot.y});
    return 4;
}

int IsEnemySourceNear(lua_State* state)
{
    const bool flag = ToFlag(state, 1);
    const std::vector<SPEnemyInfo>* sources = SourcesOf(ToString(state, 2));
    const CPPlayer* vehicle = ActiveVehicle();
    bool near = false;
    if (sources && vehicle)
        for (const SPEnemyInfo& source : *sources)
            near = near || (source.active == flag && InSourceRange(source.position, vehicle->GetPosition()));
    lua_pushboolean(state, near);
    return 1;
}

// (name, n, near, x, y): a spot for a new enemy inside the level's bounds less 20 units: beside
// (x, y) when near names a spot, else around the active vehicle (ahead of it while it drives).
int GetPositionForEnemy(lua_State* state)
{
    const bool nearSpot = lua_type(state, 3) == LUA_TSTRING;
    const float x = ToFloat(state, 4);
    const float y = ToFloat(state, 5);
    const CPLevel* level = Level();
    const CPPlayer* vehicle = level ? ActiveVehicle(*level) : nullptr;
    if (!vehicle) {
        lua_pushboolean(state, false);
        PushNumbers(state, {0, 0});
        return 3;
    }
    const float halfX = level->GetExtentX() * 0.5f - 20.0f;
    const float halfY = level->GetExtentY() * 0.5f - 20.0f;
    const Vec3 p = vehicle->GetPosition();
    const Mat4 r = MatRotationQuat(vehicle->GetRotation());
    const float s = nearSpot ? 2.0f : kOpenSpawnSize;
    const int32_t span = static_cast<int32_t>(s);
    const int32_t quarter = static_cast<int32_t>(s * 0.25f);
    bool valid = false;
    Vec2 candidate(0.0f, 0.0f);
    for (int attempt = 0; attempt < 2 && !valid; ++attempt) {
        Vec2 offset(0.0f, 0.0f);
        if (level->Chase().GetCarSpeed() > 2.0f && Platform::Rand() % 5 > 0) {
            // A quarter of a spot two units wide is no range to draw from; the spot is not used then.
            const float across = quarter > 0 ? static_cast<float>(Platform::Rand() % quarter) - s * 0.125f : 0.0f;
            const Vec3 v = Vec3Normalize(Vec3TransformNormal(Vec3(across, -s * 0.5f, 0.0f), r)) * (s * 0.5f);
            offset = Vec2(v.x, v.y);
        } else {
            const bool alongX = Platform::Rand() % 2 == 1;
            const float along = static_cast<float>(Platform::Rand() % span) - s * 0.5f;
            const float side = Platform::Rand() % 2 == 1 ? -s * 0.5f : s * 0.5f;
            offset = alongX ? Vec2(along, side) : Vec2(side, along);
        }
        candidate = nearSpot ? Vec2(x + 2.0f, y + 2.0f) : Vec2(p.x + offset.x, p.y + offset.y);
        valid = -halfX <= candidate.x && candidate.x <= halfX && -halfY <= candidate.y && candidate.y <= halfY;
    }
    lua_pushboolean(state, valid);
    PushNumbers(state, {candidate.x, candidate.y});
    return 3;
}

int AddEnemy(lua_State*) { return 0; }

// No table of enemy records exists: the empty record.
int GetEnemyData(lua_State* state)
{
    CheckString(state, 1);
    lua_pushnumber(state, 0);
    PushString(state, std::string());
    lua_pushnumber(state, 0);
    PushString(state, std::string());
    PushString(state, std::string());
    return 5;
}

// (display name): the damage of the first AI car of that model, then its life as the race display
// counts the player's (100 less the damage, plus the armour left; 0 once wrecked): the damage
// alone stays 0 while an opponent's armour takes the hits. 0 alone when no car is of the model.
int GetAIDamage(lua_State* state)
{
    const CPLevel* level = Level();
    if (!level)
        return 0;
    const std::string model = DisplayToModelName(ToString(state, 1));
    for (const auto& car : level->GetAICars()) {
        const auto* vehicle = dynamic_cast<const CPPlayer*>(car.Get());
        if (vehicle && vehicle->GetModelName() == model) {
            lua_pushnumber(state, vehicle->GetDamage());
            lua_pushnumber(state, vehicle->GetLife());
            return 2;
        }
    }
    lua_pushnumber(state, 0.0);
    return 1;
}

// The number of the level's AI cars; 0 without a level.
int GetAICount(lua_State* state)
{
    const CPLevel* level = Level();
    lua_pushnumber(state, level ? static_cast<double>(level->GetAICars().size()) : 0.0);
    return 1;
}

// The radar: for each AI car's last known position its screen x and y in the radar's corner (or
// off the screen beyond its reach) and whether it is marked for the player's faction.
int GetAIPositions(lua_State* state)
{
    const CPLevel* level = Level();
    const CPGameData* data = CPGameData::GetInstance();
    if (!level || !data)
        return 0;
    const float extent = std::max(level->GetExtentX(), level->GetExtentY());
    const float scale = extent > 0.0f ? 500.0f / extent : 0.0f;
    const CPCamera* camera = level->PeekCamera();
    const Mat4 m = MatRotationZ((camera ? camera->m_yaw : 0.0f) - 1.5707964f);
    const CPPlayer* active = ActiveVehicle(*level);
    const Vec3 p = active ? active->GetPosition() : Vec3(0.0f, 0.0f, 0.0f);
    const int32_t type = active ? active->GetType() : 0;
    const float width = static_cast<float>(Config::screenWidth);
    lua_pushnumber(state, 3.0 * static_cast<double>(data->m_aiPositions.size()));
    lua_newtable(state);
    int key = 1;
    for (const auto& [model, a] : data->m_aiPositions) {
        const Vec3 d = Vec3TransformNormal(Vec3(a.x - p.x, -(a.y - p.y), 0.0f), m);
        float sx = (width - 109.0f) + d.x * scale;
        const float sy = d.y * scale + 100.0f;
        if (sx < width - 205.0f || sy > 200.0f)
            sx = width + 50.0f;
        lua_pushnumber(state, sx);
        lua_rawseti(state, -2, key++);
        lua_pushnumber(state, sy);
        lua_rawseti(state, -2, key++);
        lua_pushboolean(state, Marked(type, model));
        lua_rawseti(state, -2, key++);
    }
    return 2;
}

// (vehicle): where its health bar goes on the screen, and its width; off the screen (-100, -100,
// 0) without a vehicle or when it lies outside the camera's view cone.
int GetHelthBarCoord(lua_State* state)
{
    const CPPlayer* vehicle = ToVehicle(state, 1);
    const CPLevel* level = Level();
    if (!level)
        return 0;
    const CPCamera* camera = level->PeekCamera();
    if (!vehicle || !camera) {
        PushNumbers(state, {-100, -100, 0});
        return 3;
    }
    const CPSmartPointer<CPPerspectiveCamera> view = camera->GetPerspectiveCamera();
    const Vec3 look = Vec3Normalize(view->m_target - view->m_eye);
    const Vec3 toCar = Vec3Normalize(vehicle->GetPosition() - view->m_eye);
    const float fov = view->m_fov * 57.295776f * 0.017453292f;
    if (std::acos(std::clamp(Vec3Dot(look, toCar), -1.0f, 1.0f)) > fov) {
        PushNumbers(state, {-100, -100, 0});
        return 3;
    }
    float xmin = 0.0f;
    float ymin = 0.0f;
    const CPBoundingBox& box = vehicle->GetBoundingBox();
    for (int i = 0; i < 8; ++i) {
        const Vec4 h = Vec3Transform(box.m_corners[i] * 0.5f, view->m_viewProjection);
        const float sx = h.x / h.w;
        const float sy = -(h.y / h.w);
        xmin = i == 0 ? sx : std::min(xmin, sx);
        ymin = i == 0 ? sy : std::min(ymin, sy);
    }
    PushNumbers(state, {(xmin + 1.0f) * static_cast<float>(Config::screenWidth) * 0.5f,
                        (ymin + 1.0f) * static_cast<float>(Config::screenHeight) * 0.5f,
                        (100.0f - vehicle->GetDamage()) * 0.47001317f});
    return 3;
}

int GetNearestQuorrelPlayer(lua_State* state)
{
    return PushNearest(state, CPPlayer::kFactionOne, ToFlag(state, 4), true);
}

int GetNearestSelvanePlayer(lua_State* state) { return PushNearest(state, CPPlayer::kFactionTwo, false, false); }

int IsDarkLeft(lua_State* state) { return PushFactionLeft(state, CPPlayer::kFactionTwo); }

int IsLightLeft(lua_State* state) { return PushFactionLeft(state, CPPlayer::kFactionOne); }

int ActivateAbilitiesAI(lua_State* state)
{
    const CPPlayer* vehicle = ToVehicle(state, 1);
    lua_pushnumber(state, vehicle ? vehicle->GetAbilities() : 0);
    return 1;
}

int SetAbilitiesCountAI(lua_State* state)
{
    if (CPPlayer* vehicle = ToVehicle(state, 1))
        vehicle->SetAbilities(ToInteger(state, 2));
    return 0;
}

int GetPlayerSpeedAI(lua_State* state)
{
    const CPPlayer* vehicle = ToVehicle(state, 1);
    lua_pushnumber(state, vehicle ? vehicle->GetSpeed() : 0.0f);
    return 1;
}

// (vehicle, a) a nitro impulse; (vehicle, a, b) the car's nitro state.
int PlayerNitroAI(lua_State* state)
{
    CPPlayer* vehicle = ToVehicle(state, 1);
    if (!vehicle)
        return 0;
    if (lua_gettop(state) >= 3)
        vehicle->SetNitro(ToFloat(state, 2), ToFloat(state, 3));
    else
        vehicle->NitroImpulse(ToFloat(state, 2));
    return 0;
}

int GetPlayerDirectionAI(lua_State* state)
{
    const CPPlayer* vehicle = ToVehicle(state, 1);
    PushVec3(state, vehicle ? ForwardAxis(*vehicle) : Vec3(0.0f, 0.0f, 0.0f));
    return 3;
}

const SPScriptFunction kAIFunctions[] = {
    {"AddEnemy", AddEnemy},
    {"GetEnemyType", GetEnemyType},
    {"GetEnemyData", GetEnemyData},
    {"GetPositionForEnemy", GetPositionForEnemy},
    {"IsEnemySourceNear", IsEnemySourceNear},
    {"GetAIPositions", GetAIPositions},
    {"GetAICount", GetAICount},
    {"GetAIDamage", GetAIDamage},
    {"ActivateAbilitiesAI", ActivateAbilitiesAI},
    {"GetPlayerSpeedAI", GetPlayerSpeedAI},
    {"PlayerNitroAI", PlayerNitroAI},
    {"SetAbilitiesCountAI", SetAbilitiesCountAI},
    {"GetPlayerDirectionAI", GetPlayerDirectionAI},
    {"GetNearestQuorrelPlayer", GetNearestQuorrelPlayer},
    {"GetNearestSelvanePlayer", GetNearestSelvanePlayer},
    {"IsDarkLeft", IsDarkLeft},
    {"IsLightLeft", IsLightLeft},
    {"GetHelthBarCoord", GetHelthBarCoord},
    {nullptr, nullptr},
};

} // namespace GameApi
