#pragma once
#include <string>

#include "Core/PGameObject.h"
#include "Platform/Math.h"
#include "Script/PLuaScript.h"

class CPCar;
class CPLevel;
class CPPlayer;
class PhysRigidBody;

// What the game-world functions share: the level they act on, its vehicles, the bodies and cars
// behind game objects, and reading and pushing vectors. "No level" is decided here: Level() is
// null before InitLevel and after DeleteLevel, and every function that needs one checks it.
namespace GameApi {

CPLevel* Level();
// The level's player vehicle; null without one.
CPPlayer* PlayerVehicle(const CPLevel& level);
// The vehicle the camera follows and the player functions act on: the followed car when it is a
// vehicle, else the player vehicle; null when the level has neither.
CPPlayer* ActiveVehicle(const CPLevel& level);
// The active vehicle of the current level, or null without a level.
CPPlayer* ActiveVehicle();

// A vehicle's forward axis: its local (0, -1, 0) turned by its orientation.
Vec3 ForwardAxis(const CPGameObject& object);
// The rigid body of an object's physics data; null without one.
PhysRigidBody* RigidBodyOf(const CPGameObject& object);
// The car that drives an object; null without one.
CPCar* CarOf(const CPGameObject& object);

// Handle arguments: a live object of the kind, or null (with a line on stderr for a handle that
// names nothing live).
CPGameObject* ToGameObject(lua_State* state, int index);
CPPlayer* ToVehicle(lua_State* state, int index);

// Three number arguments from index on, each narrowed to a float with saturation.
Vec3 ToVec3(lua_State* state, int index);
void PushVec3(lua_State* state, const Vec3& v);
void PushNumbers(lua_State* state, std::initializer_list<double> values);

// Commands to scripts through the script manager; nothing when there is none.
void SendByName(const char* script, const char* command, const std::string& params = "");
void SendByCategory(const char* category, const char* command, const std::string& params = "");

// A file name from a script is a plain name inside its folder: no ".." part, no leading separator,
// no drive or ':'. Otherwise a failure report naming the function, and false.
bool CheckPlainFileName(const char* function, const std::string& name);

// The car model names scripts use for display, mapped to the model names and back.
std::string DisplayToModelName(const std::string& display);
std::string ModelToDisplayName(const std::string& model);

} // namespace GameApi
