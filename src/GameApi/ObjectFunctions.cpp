#include "GameApi/ObjectFunctions.h"

// Game objects from scripts: move, turn, find, show, clone and animate them, read their position
// and boxes, test their visibility and load arrow objects.
#include "Core/IPScript.h"
#include "Game/PCamera.h"
#include "Game/PLevel.h"
#include "GameApi/GameWorld.h"
#include "Render/PPerspectiveCamera.h"
#include "Render/PRenderObjectLoader.h"
#include "Script/ScriptArgs.h"

using namespace ScriptArgs;

namespace GameApi {

int SetPosition(lua_State* state)
{
    CPGameObject* object = ToGameObject(state, 1);
    if (!object)
        return 0;
    object->SetPositionRecursive(ToVec3(state, 2));
    object->Jump();
    object->UpdateMatrices();
    return 0;
}

// (object, ax, ay, az): turned about x first, then y, then z.
int SetRotation(lua_State* state)
{
    CPGameObject* object = ToGameObject(state, 1);
    if (!object)
        return 0;
    const Vec3 a = ToVec3(state, 2);
    const Mat4 m = MatRotationX(a.x) * MatRotationY(a.y) * MatRotationZ(a.z);
    object->SetRotationRecursive(QuatRotationMatrix(m));
    object->Jump();
    object->UpdateMatrices();
    return 0;
}

int GetPosition(lua_State* state)
{
    const CPGameObject* object = ToGameObject(state, 1);
    PushVec3(state, object ? object->GetPosition() : Vec3(0.0f, 0.0f, 0.0f));
    return 3;
}

// The placement box: centre, min, max; zeros without an object.
int GetBBoxInfo(lua_State* state)
{
    const CPGameObject* object = ToGameObject(state, 1);
    if (!object) {
        PushNumbers(state, {0, 0, 0, 0, 0, 0, 0, 0, 0});
        return 9;
    }
    const SPAxisBox& box = object->GetCollisionBounds();
    PushVec3(state, box.centre);
    PushVec3(state, box.min);
    PushVec3(state, box.max);
    return 9;
}

int CheckVisible(lua_State* state)
{
    const CPGameObject* object = ToGameObject(state, 1);
    const CPLevel* level = Level();
    const CPCamera* camera = level ? level->PeekCamera() : nullptr;
    bool visible = false;
    if (object && camera) {
        const SPAxisBox& box = object->GetVisualBounds();
        visible = camera->GetPerspectiveCamera()->IsBoxVisible(&box.min, &box.max);
    }
    lua_pushboolean(state, visible);
    return 1;
}

// (object, name): the child of that name; a handle holding no object (not nil) when there is none.
int FindObject(lua_State* state)
{
    const std::string name = CheckString(state, 2);
    const CPGameObject* object = ToGameObject(state, 1);
    CPSmartPointer<CPGameObject> found = object ? object->FindObject(name) : CPSmartPointer<CPGameObject>();
    PushObject(state, found.Get());
    return 1;
}

int SetObjectVisible(lua_State* state)
{
    if (CPGameObject* object = ToGameObject(state, 1))
        object->SetVisible(ToFlag(state, 2));
    return 0;
}

int IsRigid(lua_State* state)
{
    const CPGameObject* object = ToGameObject(state, 1);
    lua_pushboolean(state, object && RigidBodyOf(*object));
    return 1;
}

// A copy named like the object. Copies are never freed (as scripts keep them by handle only); the
// object registry keeps them reachable.
int Clone(lua_State* state)
{
    CPGameObject* object = ToGameObject(state, 1);
    if (!object) {
        PushObject(state, nullptr);
        return 1;
    }
    auto* copy = new CPGameObject(object->GetName());
    copy->CopyFrom(CPSmartPointer<CPGameObject>(object));
    PushObject(state, copy);
    return 1;
}

// (object, name, n, listener): plays the animation n times (0 or less for ever), reporting to
// the listener script when one is given.
int StartAnimation(lua_State* state)
{
    CPGameObject* object = ToGameObject(state, 1);
    if (!object)
        return 0;
    SPAnimationRequest request;
    request.name = ToString(state, 2);
    request.speed = 1.0f;
    request.loopCount = ToInteger(state, 3);
    request.listener = ToObject<IPScript>(state, 4, "script");
    request.reportFrame = -1;
    request.startDelay = 0.0f;
    object->SetAnimation(request, false);
    return 0;
}

// (name, n): an object description loaded with the number n + 205.
int CreateArrow(lua_State* state)
{
    const std::string name = ToString(state, 1);
    const int64_t number = static_cast<int64_t>(ToInteger(state, 2)) + 205;
    if (!CheckPlainFileName("CreateArrow", name)) {
        PushObject(state, nullptr);
        return 1;
    }
    CPRenderObjectLoader* loader = CPRenderObjectLoader::GetInstance();
    if (!loader) {
        PushObject(state, nullptr);
        return 1;
    }
    CPSmartPointer<CPGameObject> arrow = loader->LoadRenderObject(name, SaturateInteger(static_cast<double>(number)));
    PushObject(state, arrow.Get());
    return 1;
}

const SPScriptFunction kObjectFunctions[] = {
    {"SetPosition", SetPosition},
    {"GetPosition", GetPosition},
    {"SetRotation", SetRotation},
    {"GetBBoxInfo", GetBBoxInfo},
    {"CreateArrow", CreateArrow},
    {"CheckVisible", CheckVisible},
    {"FindObject", FindObject},
    {"SetObjectVisible", SetObjectVisible},
    {"Clone", Clone},
    {"StartAnimation", StartAnimation},
    {"IsRigid", IsRigid},
    {nullptr, nullptr},
};

} // namespace GameApi
