#include "GameApi/CameraFunctions.h"

// Cameras, screen effects and the level light: the chase camera's target, angles, orbit and field
// of view, a default camera for the menus, the speed blurs and the level's directional light.
#include "DynamicSky/SkyShared.h"
#include "Game/PCamera.h"
#include "Game/PGameServices.h"
#include "Game/PLevel.h"
#include "GameApi/GameWorld.h"
#include "Interface/PLensFlare.h"
#include "Platform/System.h"
#include "Render/PPerspectiveCamera.h"
#include "Render/PRender.h"
#include "Script/ScriptArgs.h"

using namespace ScriptArgs;

namespace {

CPCamera* ChaseCamera()
{
    const CPLevel* level = GameApi::Level();
    return level ? level->PeekCamera() : nullptr;
}

} // namespace

namespace GameApi {

// The menus' camera, one object that the game services keep: each call sets it afresh.
int SetDefaultCamera(lua_State*)
{
    CPGameServices* owner = CPGameServices::GetInstance();
    if (!owner)
        return 0;
    CPPerspectiveCamera& camera = owner->DefaultCamera();
    camera.m_eye = Vec3(0.0f, 0.0f, 0.0f);
    camera.m_target = Vec3(1.0f, 0.0f, 0.0f);
    camera.m_up = Vec3(0.0f, 0.0f, 1.0f);
    camera.m_fov = 1.2217305f;
    camera.m_near = 1.0f;
    camera.m_far = 1000.0f;
    camera.m_projectionDirty = true;
    camera.m_viewDirty = true;
    camera.Update();
    if (CPRender* render = GetRender())
        render->SetLayerCamera(19, CPSmartPointer<CPBaseCamera>(&camera));
    return 0;
}

// (x, y, z): the point the chase camera looks at, taken at its next update.
int SetCameraPos(lua_State* state)
{
    const Vec3 target = ToVec3(state, 1);
    if (CPCamera* camera = ChaseCamera()) {
        camera->m_focus = target;
        camera->m_changed = true;
        camera->Cut();
    }
    return 0;
}

int SetCameraZAngle(lua_State* state)
{
    const float yaw = ToFloat(state, 1);
    if (CPCamera* camera = ChaseCamera())
        camera->SetYaw(yaw);
    return 0;
}

int GetCameraZAngle(lua_State* state)
{
    const CPCamera* camera = ChaseCamera();
    if (!camera)
        return 0;
    lua_pushnumber(state, camera->m_yaw);
    return 1;
}

// The main camera's eye, then the look point of the current mode; zeros without a level.
int GetCameraPositions(lua_State* state)
{
    const CPCamera* camera = ChaseCamera();
    if (!camera) {
        PushNumbers(state, {0, 0, 0, 0, 0, 0});
        return 6;
    }
    PushVec3(state, camera->GetPerspectiveCamera()->m_eye);
    PushVec3(state, camera->m_fixedView ? camera->m_fixedTarget : camera->m_focus);
    return 6;
}

// (flag): the orbit mode; a flag equal to the current one changes nothing (and draws nothing). The
// orbit's direction and pitch only show (it turns by the real clock): they are the looks' numbers.
int SetCamera(lua_State* state)
{
    const bool orbit = ToFlag(state, 1);
    CPLevel* level = Level();
    if (!level || level->Chase().IsOrbiting() == orbit)
        return 0;
    level->Chase().SetOrbit(orbit, Platform::VisualRand() % 2 == 1 ? 1.0f : -1.0f);
    CPCamera* camera = level->PeekCamera();
    if (!orbit && camera)
        camera->SetYaw(level->Chase().GetLastHeading());
    const float pitch = Platform::VisualRand() % 4 != 0 ? -1.5707964f : -0.2617994f;
    if (camera) {
        camera->SetPitch(pitch);
        camera->Cut();
    }
    return 0;
}

// Views 0, 1 and 2 in turn (the chase camera, its second preset, the view from the car); the new
// view, or -1 without a level.
int ChangeGameCamera(lua_State* state)
{
    CPLevel* level = Level();
    if (!level) {
        lua_pushnumber(state, -1);
        return 1;
    }
    const int32_t view = level->Chase().GetView() >= 0 && level->Chase().GetView() < 2 ? level->Chase().GetView() + 1 : 0;
    level->SetCameraMode(view);
    lua_pushnumber(state, view);
    return 1;
}

// (flag): view 1 when true, else view 0, without cycling.
int SetCameraPlayer(lua_State* state)
{
    if (CPLevel* level = Level())
        level->SetCameraMode(ToFlag(state, 1) ? 1 : 0);
    return 0;
}

// (x, y, z): a new lens-flare screen for the level, its sun ten times the point.
int SetLensFlare(lua_State* state)
{
    const Vec3 sun = ToVec3(state, 1);
    CPGameServices* owner = CPGameServices::GetInstance();
    CPLensFlare* flare = owner ? owner->NewLensFlare() : nullptr;
    if (!flare)
        return 0;
    g_vSunPosition = Vec3(sun.x * 10.0f, sun.y * 10.0f, sun.z * 10.0f);
    flare->Load("lensflare2", 198);
    return 0;
}

int GetCameraPlayer(lua_State* state)
{
    const CPLevel* level = Level();
    if (!level)
        return 0;
    lua_pushnumber(state, level->Chase().GetView());
    return 1;
}

// (degrees): both perspective cameras' field of view.
int SetFOV(lua_State* state)
{
    const float degrees = ToFloat(state, 1);
    CPCamera* camera = ChaseCamera();
    if (!camera)
        return 0;
    camera->m_fov = degrees;
    for (CPPerspectiveCamera* each : {camera->GetPerspectiveCamera().Get(), camera->GetSecondCamera()}) {
        each->m_fov = degrees * kDegreesToRadians;
        each->m_projectionDirty = true;
    }
    camera->m_changed = true;
    return 0;
}

int GetFov1(lua_State* state)
{
    const CPLevel* level = Level();
    if (!level)
        return 0;
    lua_pushnumber(state, level->Chase().GetPresets().main.fov);
    return 1;
}

int GetFov2(lua_State* state)
{
    const CPLevel* level = Level();
    if (!level)
        return 0;
    lua_pushnumber(state, level->Chase().GetPresets().second.fov);
    return 1;
}

// (x): x not 0 turns the motion blur on with that strength; 0 turns it off.
int SetMotionBlur(lua_State* state)
{
    const float x = ToFloat(state, 1);
    if (CPRender* render = GetRender()) {
        SPScreenEffects& effects = render->GetScreenEffects();
        effects.motionBlurEnabled = x != 0.0f;
        effects.motionBlurAmount = x;
    }
    return 0;
}

int SetRadialBlur(lua_State* state)
{
    const float x = ToFloat(state, 1);
    if (CPRender* render = GetRender())
        render->GetScreenEffects().radialBlurAmount = x;
    return 0;
}

int SetLightCoeff(lua_State* state)
{
    const float x = ToFloat(state, 1);
    if (CPRender* render = GetRender())
        render->m_lightCoeff = x;
    return 0;
}

// Diffuse, specular and ambient colours (red, green, blue, alpha each), then the direction.
int SetLight(lua_State* state)
{
    CPLevel* level = Level();
    if (!level)
        return 0;
    Platform::GfxLight& light = level->Light();
    int index = 1;
    for (Platform::GfxColor* colour : {&light.diffuse, &light.specular, &light.ambient}) {
        colour->r = ToFloat(state, index++);
        colour->g = ToFloat(state, index++);
        colour->b = ToFloat(state, index++);
        colour->a = ToFloat(state, index++);
    }
    light.direction = ToVec3(state, index);
    return 0;
}

int GetLight(lua_State* state)
{
    const CPLevel* level = Level();
    const Platform::GfxLight light = level ? level->GetLight() : Platform::GfxLight{};
    for (const Platform::GfxColor* colour : {&light.diffuse, &light.specular, &light.ambient})
        PushNumbers(state, {colour->r, colour->g, colour->b, colour->a});
    PushVec3(state, level ? light.direction : Vec3(0.0f, 0.0f, 0.0f));
    return 15;
}

const SPScriptFunction kCameraFunctions[] = {
    {"SetDefaultCamera", SetDefaultCamera},
    {"ChangeGameCamera", ChangeGameCamera},
    {"SetCameraPlayer", SetCameraPlayer},
    {"SetLensFlare", SetLensFlare},
    {"SetCameraPos", SetCameraPos},
    {"SetCameraZAngle", SetCameraZAngle},
    {"SetCamera", SetCamera},
    {"GetCameraPositions", GetCameraPositions},
    {"GetCameraZAngle", GetCameraZAngle},
    {"GetCameraPlayer", GetCameraPlayer},
    {"SetFOV", SetFOV},
    {"GetFov1", GetFov1},
    {"GetFov2", GetFov2},
    {"SetMotionBlur", SetMotionBlur},
    {"SetRadialBlur", SetRadialBlur},
    {"SetLight", SetLight},
    {"GetLight", GetLight},
    {"SetLightCoeff", SetLightCoeff},
    {nullptr, nullptr},
};

} // namespace GameApi
