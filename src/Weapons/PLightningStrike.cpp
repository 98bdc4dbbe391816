#include "Weapons/PLightningStrike.h"

#include <algorithm>
#include <vector>

#include "Core/FrameGlobals.h"
#include "Render/PRender.h"
#include "Weapons/PWeaponsSystem.h"
#include "Weapons/WeaponsResources.h"
#include "Weapons/WeaponsServices.h"

namespace {

std::vector<std::unique_ptr<CPLightningStrike>>& Strikes()
{
    static std::vector<std::unique_ptr<CPLightningStrike>> strikes;
    return strikes;
}

// Every strike flies the same bolt; the last group is both the (zero) impulse factor and the
// launch sound.
const std::vector<std::string> kStrikeGroups = {"enemy", "10", "1.5", "1.5", "razlom.dds",
                                                "light_nofog.fx", "103", "sparks", "morvik.wav,3d"};
constexpr float kStrikeLaunchValue = 10.0f;
constexpr uint32_t kDebugLineColour = 0xFFFF0000u;

} // namespace

bool CPLightningStrike::Update()
{
    CPSmartPointer<CPGameObject> hit;
    return Advance(hit) >= kFlying;
}

int32_t CPLightningStrike::Advance(CPSmartPointer<CPGameObject>& hit)
{
    const float step = g_DeltaTime * m_speed;
    m_headDistance += step;
    if (m_headDistance > kStrikeRange)
        return kFinished;
    SPRayHit ray;
    ray.origin = m_launchPosition;
    ray.direction = m_launchDirection;
    ray.distance = step;
    if (Services().HitTestCars(ray)) {
        // The sparks fly from where the head stood at the start of the frame.
        SpawnImpact(Vec3(ray.hitPlane.a, ray.hitPlane.b, ray.hitPlane.c));
        hit = ray.hitObject;
        return kHitCar;
    }
    m_launchPosition = m_launchPosition + m_launchDirection * step;
    RebuildRibbon();
    return kFlying;
}

CPLightningStrike* CPLightningStrike::StartLighting(const std::string& name, const Vec3& start, const Vec3& direction)
{
    auto strike = std::make_unique<CPLightningStrike>(name);
    strike->Init(kStrikeGroups);
    strike->Launch(start, direction, kStrikeLaunchValue, CPSmartPointer<CPGameObject>(), nullptr);
    Strikes().push_back(std::move(strike));
    return Strikes().back().get();
}

int32_t CPLightningStrike::UpdateTrasser(void* handle, CPSmartPointer<CPGameObject>& hit)
{
    std::vector<std::unique_ptr<CPLightningStrike>>& strikes = Strikes();
    const auto found = std::find_if(strikes.begin(), strikes.end(),
                                    [handle](const auto& strike) { return strike.get() == handle; });
    if (!handle || found == strikes.end())
        return kFinished;
    CPLightningStrike* strike = found->get();
    const int32_t result = strike->Advance(hit);
    if (result == kFlying)
        Resources().AddToRenderBlock(CPSmartPointer<CPGameObject>(strike));
    return result;
}

void CPLightningStrike::DrawLine(const Vec3& from, const Vec3& to)
{
    if (CPRender* render = GetRender())
        render->AddDebugLine(kDebugLineColour, &from, &to);
}

void CPLightningStrike::ReleaseStrikes()
{
    // A strike drawn in this step stays in the render block for the pictures until the next step,
    // and a script stops the level meanwhile: the strikes go once no picture draws them, or, with
    // no renderer, once the pass is over.
    CPRender* render = GetRender();
    for (std::unique_ptr<CPLightningStrike>& strike : Strikes()) {
        if (render)
            render->DeleteAfterPictures(strike.release());
        else
            IPMMObject::DeleteList().push_back(strike.release());
    }
    Strikes().clear();
}

size_t CPLightningStrike::GetStrikeCount() { return Strikes().size(); }
