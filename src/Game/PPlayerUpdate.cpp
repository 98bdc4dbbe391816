// The vehicle's per-frame update (timers, effects, inputs, pick-ups, nitro, righting) and its
// drawing hook.
#include <algorithm>
#include <cmath>

#include "Core/FrameGlobals.h"
#include "Core/Geometry.h"
#include "Core/PConfigManager.h"
#include "Core/Saturate.h"
#include "Core/StepShare.h"
#include "Game/PGameServices.h"
#include "Game/PLevel.h"
#include "Game/PPlayer.h"
#include "Particles/PParticlesManager.h"
#include "Physics/PCar.h"
#include "Physics/PPhysicData.h"
#include "Physics/PPhysics.h"
#include "Platform/System.h"
#include "Render/PPerspectiveCamera.h"
#include "Render/PRender.h"
#include "Render/PRenderBlock.h"
#include "Render/PShadowDecal.h"

namespace {

constexpr float kRoofLimit = 2.3561945f; // 135 degrees
constexpr float kRightingDelay = 3.0f;
constexpr float kGloomTime = 15.0f;
constexpr float kSlowTime = 4.0f;
constexpr float kSlowSpeed = 10.0f;
constexpr float kBoostLockTime = 4.0f;
constexpr float kSmokeInterval = 0.5f;
constexpr float kHotTemperature = 0.8f;
// The blast a car goes up in when it is wrecked (Data\weapons.dat).
constexpr const char* kWreckExplosion = "wreck_exp";

// A fresh pseudo-random value in [0, 1].
float Random() { return static_cast<float>(Platform::VisualRand()) / static_cast<float>(Platform::kRandMax); }

void AddParticles(const SPParticleSpawn& request)
{
    if (CPGameServices* services = CPGameServices::GetInstance())
        services->AddParticleSystem(request);
}

} // namespace

void CPPlayer::Update()
{
    const float t = g_DeltaTime;
    UpdateWreck(t);
    UpdateDefeat(t);
    if (m_respawnBlockTimer > 0.0f)
        m_respawnBlockTimer -= t;
    if (m_respawnBlinkTimer > 0.0f)
        m_respawnBlinkTimer -= t;
    UpdateGloomView(t);
    UpdateGloom(t);
    UpdateSlow(t);
    UpdateTemperature(t);
    HandInputsToCar();
    ProcessPickups();
    UpdateBoostLock(t);
    UpdateNitro(t);
    UpdateRighting(t);
}

void CPPlayer::UpdateAsAICar()
{
    const float t = g_DeltaTime;
    UpdateWreck(t);
    if (m_respawnBlockTimer > 0.0f)
        m_respawnBlockTimer -= t;
    if (m_respawnBlinkTimer > 0.0f)
        m_respawnBlinkTimer -= t;
    UpdateNitro(t);
    UpdateRighting(t);
}

void CPPlayer::UpdateWreck(float t)
{
    if (m_damage < 100.0f)
        return;
    // Nothing else stops a car whose damage ran out: it is held, and stays held (a script that lets
    // the cars go does not start a wreck again).
    if (!m_wrecked)
        Wreck();
    else if (!m_locked)
        Lock(true);
    SetChildVisible("lflarerear", false);
    SetChildVisible("rflarerear", false);
    SetVisible(true);
    if ((m_type & kTraffic) == 0) {
        m_smokeTimer += t;
        if (m_smokeTimer >= kSmokeInterval) {
            SPParticleSpawn smoke;
            smoke.name = "smoke3car";
            smoke.position = GetPosition();
            smoke.velocity = Vec3(1.7f * Random(), 1.7f * Random(), 3.0f + 0.4f * Random());
            smoke.acceleration = Vec3(0.0f, 0.0f, -1.0f);
            smoke.params[0] = 1000.0f;
            smoke.params[1] = 1.0f;
            smoke.params[2] = 2.5f;
            smoke.flag1 = true;
            AddParticles(smoke);
            m_smokeTimer = 0.0f;
        }
    }
    m_wrecked = true;
}

void CPPlayer::Wreck()
{
    Lock(true);
    SetShot(false);
    SetBoost(false);
    if (CPCar* car = GetCarObject()) {
        car->SetNitroImpulseTime(0.0f);
        car->SetBoost(0.0f);
    }
    const Vec3 at = GetPosition();
    const Vec3 up(0.0f, 0.0f, 1.0f);
    if (CPGameServices* services = CPGameServices::GetInstance())
        services->CreateShot(kWreckExplosion, at, up, -1.0f);
    CreditKill();
}

void CPPlayer::CreditKill()
{
    const CPLevel* level = CPLevel::GetInstance();
    CPPlayer* killer = level ? level->FindCar(m_wreckedBy) : nullptr;
    m_wreckedBy = nullptr;
    if (!killer || killer == this)
        return;
    ++killer->m_kills;
    if ((killer->m_type & kHuman) != 0) {
        if (CPGameServices* services = CPGameServices::GetInstance())
            services->AddKill();
    }
}

void CPPlayer::UpdateDefeat(float t)
{
    if (m_damage < 100.0f || (m_type & kHuman) == 0)
        return;
    if (!m_defeatAnnounced) {
        Send("game_interface", "show_message", "proigrish!");
        Send("jeep", "game_over", "");
        m_defeatAnnounced = true;
    }
    m_defeatTimer += t;
    if (m_defeatTimer >= 3.0f && m_defeatTimer <= 20.0f) {
        Send("main", "defeat", "");
        m_defeatTimer = 666.0f;
    }
}

void CPPlayer::UpdateGloomView(float t)
{
    if (!m_gloomView)
        return;
    m_gloomViewTimer += t;
    if (m_gloomViewTimer < kGloomTime)
        return;
    m_gloomView = false;
    if (CPRender* render = CPRender::GetInstance()) {
        SPScreenEffects& effects = render->GetScreenEffects();
        effects.motionBlurEnabled = false;
        effects.motionBlurAmount = 0.0f;
        effects.motionBlurLevel = 255;
    }
    if (CPLevel* level = CPLevel::GetInstance())
        level->ResetTraffic();
}

void CPPlayer::UpdateGloom(float t)
{
    if (!m_inGloom)
        return;
    const CPLevel* level = CPLevel::GetInstance();
    const auto* followed = level ? dynamic_cast<const CPPlayer*>(level->GetFollowedCar()) : nullptr;
    if (followed && !followed->m_inGloom) {
        // The gloom cannot be seen into from outside.
        SetVisible(false);
    } else {
        SetVisible(true);
        const bool followedView = followed == this && level->Chase().GetView() != 0;
        if (!followedView && Config::psystems > 0)
            EmitGloomSparks(StepShare());
    }
    m_gloomTimer += t;
    if (m_gloomTimer >= kGloomTime) {
        m_inGloom = false;
        if ((m_type & kHuman) == 0)
            SetVisible(true);
    }
}

int32_t CPPlayer::GloomSparkCount(int32_t sparkSetting)
{
    if (sparkSetting <= 0)
        return 0;
    // Floating division: 10 gives 60 / 2.5 = 24. Settings above 25 are allowed by the options.
    return static_cast<int32_t>(60.0f / (25.0f / static_cast<float>(sparkSetting)));
}

// Sparks spread over the edges of the car's placement box, drifting at most half its forward. A
// step emits its share of a step's sparks at normal speed (the fraction carried to the next), so
// that slow motion shows the gloom as thick as normal speed does.
void CPPlayer::EmitGloomSparks(float share)
{
    const float owed = static_cast<float>(GloomSparkCount(Config::psystems)) * share + m_gloomSparkCarry;
    const int32_t count = SaturatingCast<int32_t>(owed);
    m_gloomSparkCarry = owed - std::floor(owed);
    const CPBoundingBox& box = GetBoundingBox();
    const Vec3 forward = Forward();
    for (int32_t i = 0; i < count; ++i) {
        // An edge is two corners that differ in one axis; a point somewhere along it.
        const int from = Platform::VisualRand() % 8;
        const int to = from ^ (1 << (Platform::VisualRand() % 3));
        const Vec3 a = box.m_corners[from];
        const Vec3 b = box.m_corners[to];
        SPParticleSpawn spark;
        spark.name = "iskra3blue";
        spark.position = a + (b - a) * Random();
        spark.velocity = forward * (0.5f * Random());
        spark.params[0] = 0.2f;
        spark.params[1] = 0.5f;
        spark.params[2] = 0.1f + 0.5f * Random();
        spark.flag1 = true;
        spark.carrier = GetId();
        AddParticles(spark);
    }
}

void CPPlayer::UpdateSlow(float t)
{
    if (!m_slowed)
        return;
    if (IsChildHidden("lflarerear"))
        SetChildVisible("rflarerear", false);
    m_slowTimer += t;
    if (m_slowTimer >= kSlowTime || Vec3Length(GetCarVelocity()) < kSlowSpeed)
        m_slowed = false;
}

void CPPlayer::UpdateTemperature(float t)
{
    const float before = m_engineTemperature;
    if (m_driveInput != 0.0f)
        m_engineTemperature = std::min(m_engineTemperature + t * m_heatingRate, 1.0f);
    else
        m_engineTemperature = std::max(m_engineTemperature - t * m_coolingRate, 0.0f);
    if (before < kHotTemperature && m_engineTemperature >= kHotTemperature)
        Send("gamemenu", "engine_temp", "1");
    else if (before >= kHotTemperature && m_engineTemperature < kHotTemperature)
        Send("gamemenu", "engine_temp", "0");
}

void CPPlayer::UpdateBoostLock(float t)
{
    if (!m_boostLock)
        return;
    m_boostLockTimer += t;
    if (m_boostLockTimer > kBoostLockTime) {
        Lock(false);
        SetBoost(false);
        m_boostLockTimer = 0.0f;
        m_boostLock = false;
        m_stopServed = m_inStopZone;
    }
}

// The push fades linearly as the nitro time runs out. Each step gives its share of a step's push at
// normal speed (StepShare): a push given whole every step would push twice as hard over a second of
// the game's time at half speed.
void CPPlayer::UpdateNitro(float t)
{
    CPCar* car = GetCarObject();
    if (!car || car->GetNitroImpulseTime() <= 0.0f)
        return;
    const Vec3 d = Forward();
    const float time = car->GetNitroImpulseTime() - t;
    car->SetNitroImpulseTime(time);
    const Vec3 impulse = d * (car->GetNitroImpulseForce() * time * StepShare());
    const Vec3 at = GetPosition();
    if (CPPhysicData* data = Data(); data && data->GetRigidBody())
        data->ApplyImpulse(&at, &impulse);
    if (time <= 0.0f)
        SetBoost(false);
}

// A car on its roof for three seconds is rolled about its own x axis back onto its wheels.
void CPPlayer::UpdateRighting(float t)
{
    const Vec3 u = Down();
    const float roof = SafeAcos(-u.z);
    if (roof <= kRoofLimit) {
        m_flipTimer = 0.0f;
        return;
    }
    m_flipTimer += t;
    if (m_flipTimer < kRightingDelay)
        return;
    if (PhysRigidBody* body = Body()) {
        const Mat4 transform = body->GetTransform();
        const Vec3 x(transform.m[0][0], transform.m[0][1], transform.m[0][2]);
        body->SetAngularMomentum(x * (-200.0f * 0.16f * Mass()));
    }
}

void CPPlayer::AddToRenderBlock(CPRenderBlock& block, const CPPerspectiveCamera& camera)
{
    const SPAxisBox& bounds = GetVisualBounds();
    if (!camera.IsBoxVisible(&bounds.min, &bounds.max))
        return;
    if (m_respawnBlinkTimer > 0.0f && g_FrameCount % 4 == 0)
        return;
    block.AddGameObject(this);
    if (!m_shadow.IsValid())
        return;
    SPShadowTerrain terrain;
    const CPPhysics* physics = CPPhysics::GetInstance();
    CPPhysicData* data = Data();
    if (physics && data) {
        terrain.triangles = physics->GetTriangles().data();
        terrain.triangleCount = physics->GetTriangleCount();
        terrain.vertices = physics->GetVertices().data();
        terrain.vertexCount = static_cast<int32_t>(physics->GetVertices().size());
        terrain.list = data->GetCandidates();
        terrain.listCount = data->GetCandidateCount();
    }
    BuildShadowQuad(m_shadow, GetPlacement(), terrain);
    block.AddGameObject(m_shadow);
}
