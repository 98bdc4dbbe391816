/*
 * Shared behaviour of every beam kind. InitBeam reads the common config groups and builds a
 * four-vertex quad; LaunchBeam resets the per-flight distances. Update dispatches on m_state,
 * either to the kind's UpdateFlying or to UpdateFading. A flying kind advances head and tail
 * through RunHead or FlyClear, and each call rebuilds the ribbon. Once StartFading switches the
 * state, only the tail moves, until it meets the head and Update returns false.
 */
#include "Weapons/PBeamShot.h"

#include <cmath>

#include "Core/FrameGlobals.h"
#include "Render/PRenderObject.h"
#include "Weapons/WeaponsResources.h"

void CPBeamShot::InitBeam(const std::vector<std::string>& groups, CPRenderObject& beam)
{
    // Any first group other than "enemy" makes a player shot, an empty one included.
    m_playerShot = Group(groups, 0) != "enemy";
    m_speed = GroupFloat(groups, 1);
    m_beamDamage = GroupFloat(groups, 2);
    m_halfWidth = GroupFloat(groups, 3);
    m_textureName = Group(groups, 4);
    m_effectName = Group(groups, 5);
    m_materialKind = GroupInt(groups, 6);
    m_impactName = Group(groups, 7);

    SetVisual(&beam);
    SetVisualType(kVisualMesh);
    beam.SetMaterial(Resources().GetMaterial(m_materialKind, m_effectName, {m_textureName}));
    std::vector<SPVertex> corners(4);
    // The corners take u,v of (0,0), (1,0), (1,1) and (0,1) in turn, and the indices below split
    // the quad into triangles 0-1-2 and 0-2-3.
    const float uv[4][2] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}};
    for (size_t i = 0; i < corners.size(); ++i) {
        corners[i].diffuse = 0xffffffffu;
        corners[i].u = uv[i][0];
        corners[i].v = uv[i][1];
    }
    beam.SetGeometry(std::move(corners), {0, 1, 2, 0, 2, 3});
}

void CPBeamShot::CopyBeamTo(CPBeamShot& clone) const
{
    clone.m_speed = m_speed;
    clone.m_beamDamage = m_beamDamage;
    clone.m_impactName = m_impactName;
    clone.m_playerShot = m_playerShot;
    clone.m_halfWidth = m_halfWidth;
}

void CPBeamShot::LaunchBeam(const Vec3& position, float damage)
{
    m_headDistance = 0.0f;
    m_tailDistance = 0.0f;
    m_tailPoint = position;
    m_state = kFlying;
    if (damage >= 0.0f)
        m_beamDamage = damage;
    // A pooled shot starts again with the whole texture.
    CPRenderObject* beam = GetBeamObject();
    // Only a four-vertex quad is touched, and corners 1 and 2 get back the u of 1.0 that InitBeam
    // gave them.
    if (beam && beam->GetWorldVertices().size() == 4) {
        std::vector<SPVertex> vertices = beam->GetWorldVertices();
        vertices[1].u = 1.0f;
        vertices[2].u = 1.0f;
        beam->SetGeometry(std::move(vertices), beam->GetIndices());
    }
}

bool CPBeamShot::Update()
{
    if (m_state == kFlying)
        return UpdateFlying();
    if (m_state == kFading)
        return UpdateFading();
    return true;
}

void CPBeamShot::RunHead(float step, float extra)
{
    m_headDistance += step;
    // The tail moves m_tailRate times as far as the head. With a rate of 0.5 and a step of 10, the
    // head gains 10 and the tail 5, so the ribbon grows by 5.
    m_tailDistance += m_tailRate * step;
    m_launchPosition = m_launchPosition + m_launchDirection * (step + extra);
    m_tailPoint = m_tailPoint + m_launchDirection * (m_tailRate * step);
    RebuildRibbon(nullptr);
}

bool CPBeamShot::FlyClear(float step, float extra)
{
    RunHead(step, extra);
    if (m_headDistance > kRange) {
        // The fade length is the gap between head and tail at the moment the head stops.
        StartFading(m_headDistance - m_tailDistance);
        SpawnImpact(Vec3(0.0f, 0.0f, 1.0f));
    }
    return true;
}

void CPBeamShot::StartFading(float fadeLength)
{
    m_state = kFading;
    m_fadeLength = fadeLength;
}

bool CPBeamShot::UpdateFading()
{
    const float g = g_DeltaTime * m_speed * m_tailRate;
    m_tailDistance += g;
    // A head stopped on its first frame leaves nothing to fade over: its texture is gone.
    float ratio = m_fadeLength > 0.0f ? (m_headDistance - m_tailDistance) / m_fadeLength : 0.0f;
    if (!std::isfinite(ratio))
        ratio = 0.0f;
    bool alive = true;
    // The tail is clamped to the head. This frame still rebuilds the ribbon, and its false return
    // ends the shot.
    if (m_tailDistance >= m_headDistance) {
        m_tailDistance = m_headDistance;
        alive = false;
    }
    m_tailPoint = m_tailPoint + m_launchDirection * g;
    RebuildRibbon(&ratio);
    return alive;
}

void CPBeamShot::RebuildRibbon(const float* headU)
{
    if (CPRenderObject* beam = GetBeamObject())
        PlaceRibbon(*beam, m_tailPoint, m_launchPosition, m_halfWidth, headU);
}

void CPBeamShot::SpawnImpact(const Vec3& direction) const
{
    SpawnShotAt(m_impactName, m_launchPosition, direction);
}
