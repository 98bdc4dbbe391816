#include "GameApi/ShotFunctions.h"

// Shots, explosions and bonuses from scripts: prototypes of the weapons file launched by name, a
// random bonus at a checkpoint, the super weapon, the push near a blast and the bonus list.
#include "Core/PConfigManager.h"
#include "Game/PGameData.h"
#include "Game/PLevel.h"
#include "Game/PPlayer.h"
#include "GameApi/GameWorld.h"
#include "Platform/System.h"
#include "Script/ScriptArgs.h"
#include "Weapons/PWeaponsSystem.h"

using namespace ScriptArgs;

namespace {

// Every script launch: the prototype's own damage, no owner unless the function names one, and
// let go of by the carrier it names (see CPWeaponsSystem::CreateShot).
void Launch(const std::string& prototype, const Vec3& position, const Vec3& direction, CPGameObject* owner = nullptr,
            const CPGameObject* carrier = nullptr)
{
    if (CPWeaponsSystem* weapons = CPWeaponsSystem::GetInstance())
        weapons->CreateShot(prototype, &position, &direction, -1.0f, CPSmartPointer<CPGameObject>(owner), nullptr,
                            carrier);
}

} // namespace

namespace GameApi {

// (name, object, x, y, z, ...): the prototype at the point of the object's frame, while shots are
// allowed (from StartLevel until the level stops). The object lets it go (a mine laid behind a
// car): the pictures of its step show it leaving the object.
int Shot(lua_State* state)
{
    const std::string name = CheckString(state, 1);
    const CPGameObject* object = ToGameObject(state, 2);
    const CPLevel* level = Level();
    if (!object || !level || level->AreShotsBlocked())
        return 0;
    Launch(name, Vec3TransformCoord(ToVec3(state, 3), object->GetWorldMatrix()), Vec3(0.0f, 0.0f, 0.0f), nullptr,
           object);
    return 0;
}

// (name, x, y, z[, owner]): the owner, a car whose blast it is, makes a car the blast wrecks that
// car's kill, as its guns' shots do: the opponents' scripts blow up their cars near the player's
// car for the player's super weapon, whose wrecks count as the player's kills.
int Explosion(lua_State* state)
{
    Launch(ToString(state, 1), ToVec3(state, 2), Vec3(0.0f, 0.0f, 0.0f), ToGameObject(state, 5));
    return 0;
}

int DirectionalExplosion(lua_State* state)
{
    Launch(ToString(state, 1), ToVec3(state, 2), ToVec3(state, 5));
    return 0;
}

// (x, y, checkpoint): maybe a bonus of the checkpoint's list at (x, y, 0). The generator is
// seeded from the millisecond clock, so two calls in one millisecond choose alike (unless the
// settings fix a seed: the level's sequence then goes on).
int SetBonus(lua_State* state)
{
    const float x = ToFloat(state, 1);
    const float y = ToFloat(state, 2);
    const int32_t index = ToInteger(state, 3);
    const CPGameData* data = CPGameData::GetInstance();
    if (!data || index < 0 || static_cast<size_t>(index) >= data->m_checkPoints.size())
        return 0;
    const SPCheckPoint& record = data->m_checkPoints[static_cast<size_t>(index)];
    const int32_t chance = SaturateInteger(static_cast<double>(record.value5) * data->m_coeff3);
    if (Config::seed == 0)
        Platform::SeedRand(Platform::MilliClock());
    if (Platform::Rand() % 100 > chance)
        return 0;
    const int32_t r = Platform::Rand() % 100;
    for (const SPMissionEntry& entry : record.names2) {
        if (entry.rangeStart <= r && r < entry.rangeEnd) {
            const Vec3 at(x, y, 0.0f);
            Launch(entry.name, at, at);
            break;
        }
    }
    return 0;
}

// The super weapon, while charges are left; it flashes on the screen, so the active vehicle's
// position only places the shot and its sound. The flash is the active vehicle's: the scripts that
// answer it learn whose it is, and their blasts are that car's.
int SmartBomb(lua_State*)
{
    CPGameData* data = CPGameData::GetInstance();
    if (!data || data->m_committedSetup.superWeaponCount <= 0)
        return 0;
    CPPlayer* vehicle = ActiveVehicle();
    const Vec3 at = vehicle ? vehicle->GetPosition() : Vec3(0.0f, 0.0f, 0.0f);
    Launch("super", at, at, vehicle);
    --data->m_committedSetup.superWeaponCount;
    SendByName("gamemenu", "update_game_interface");
    return 0;
}

// (x, y, z, r): pushes back the first faction's vehicles within r of (x, y): the active vehicle
// and the first five AI cars.
int CheckIntersection(lua_State* state)
{
    const float x = ToFloat(state, 1);
    const float y = ToFloat(state, 2);
    const float r = ToFloat(state, 4);
    const CPLevel* level = Level();
    if (!level)
        return 0;
    std::vector<CPPlayer*> candidates{ActiveVehicle(*level)};
    const auto& cars = level->GetAICars();
    for (size_t i = 0; i < cars.size() && i < 5; ++i)
        candidates.push_back(dynamic_cast<CPPlayer*>(cars[i].Get()));
    for (CPPlayer* vehicle : candidates) {
        if (!vehicle || (vehicle->GetType() & CPPlayer::kFactionTwo) == 0)
            continue;
        const Vec3 at = vehicle->GetPosition();
        const float dx = at.x - x;
        const float dy = at.y - y;
        if (r * r < dx * dx + dy * dy)
            continue;
        const Vec3 v = vehicle->GetCarVelocity();
        const Vec3 direction = Vec3LengthSq(v) < 0.000001f ? Vec3(0.0f, 0.0f, 0.0f) : v / Vec3Length(v);
        const Vec3 impulse = direction * -72.0f;
        vehicle->ApplyImpulse(&at, &impulse);
    }
    return 0;
}

int AddBonus(lua_State* state)
{
    CPGameObject* object = ToGameObject(state, 1);
    CPGameData* data = CPGameData::GetInstance();
    if (object && data)
        data->m_bonuses.push_back({CPSmartPointer<IPMMObject>(object), ToInteger(state, 2)});
    return 0;
}

// Only the first entry of the object goes.
int EraseBonus(lua_State* state)
{
    const CPGameObject* object = ToGameObject(state, 1);
    CPGameData* data = CPGameData::GetInstance();
    if (!object || !data)
        return 0;
    for (auto it = data->m_bonuses.begin(); it != data->m_bonuses.end(); ++it) {
        if (it->object.Get() == object) {
            data->m_bonuses.erase(it);
            break;
        }
    }
    return 0;
}

int GetBonusesCount(lua_State* state)
{
    const CPGameData* data = CPGameData::GetInstance();
    lua_pushnumber(state, data ? static_cast<double>(data->m_bonuses.size()) : 0.0);
    return 1;
}

int ClearBonuses(lua_State*)
{
    if (CPGameData* data = CPGameData::GetInstance())
        data->m_bonuses.clear();
    return 0;
}

// {{object, value}, ...} in list order.
int GetBonusList(lua_State* state)
{
    lua_newtable(state);
    const CPGameData* data = CPGameData::GetInstance();
    if (!data)
        return 1;
    int key = 1;
    for (const SPBonusEntry& entry : data->m_bonuses) {
        lua_newtable(state);
        PushObject(state, entry.object.Get());
        lua_rawseti(state, -2, 1);
        lua_pushnumber(state, entry.value);
        lua_rawseti(state, -2, 2);
        lua_rawseti(state, -2, key++);
    }
    return 1;
}

const SPScriptFunction kShotFunctions[] = {
    {"Shot", Shot},
    {"Explosion", Explosion},
    {"DirectionalExplosion", DirectionalExplosion},
    {"SetBonus", SetBonus},
    {"SmartBomb", SmartBomb},
    {"CheckIntersection", CheckIntersection},
    {"AddBonus", AddBonus},
    {"EraseBonus", EraseBonus},
    {"GetBonusList", GetBonusList},
    {"GetBonusesCount", GetBonusesCount},
    {"ClearBonuses", ClearBonuses},
    {nullptr, nullptr},
};

} // namespace GameApi
