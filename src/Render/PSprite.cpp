/*
 * Builds a sprite's quad for each picture. Evaluate decides whether the sprite is seen and, inside
 * a direction cone, greys its colour towards the cone's edge. Fill places four corners in the
 * camera's drawn inverse-view rotation, moved to the owner's drawn position and turned by the
 * sprite's own angle, then runs the modifiers and writes six indices. The vertex count, index
 * count and Fill each call Evaluate, so all three get the same visibility answer for a picture.
 */
#include "Render/PSprite.h"

#include <cmath>

#include "Core/PGameObject.h"
#include "Render/PMaterialManager.h"
#include "Render/PPerspectiveCamera.h"
#include "Render/PRender.h"

CPSprite::CPSprite(float size) : m_size(size) {}

CPSprite::~CPSprite()
{
    if (m_material.IsValid())
        m_material->Deleting();
}

IPVisual* CPSprite::CreateCopy(CPGameObject* owner) const
{
    auto* copy = new CPSprite(m_size);
    copy->m_owner = owner;
    copy->m_material = m_material;
    copy->m_angle = m_angle;
    copy->m_color = m_color;
    copy->m_umin = m_umin, copy->m_vmin = m_vmin, copy->m_umax = m_umax, copy->m_vmax = m_vmax;
    copy->m_direction = m_direction;
    copy->m_coneAngle = m_coneAngle;
    copy->m_modifiersOn = m_modifiersOn;
    // Each copy gets clones of the modifiers, so it keeps its own animation state instead of
    // sharing the original's.
    for (const auto& modifier : m_modifiers)
        copy->m_modifiers.push_back(modifier->Clone());
    return copy;
}

void CPSprite::SetMaterial(const CPSmartPointer<IPMaterial>& material)
{
    // A material that is not a CPMaterial is ignored, and the previous m_material stays in place.
    if (auto* render = dynamic_cast<CPMaterial*>(material.Get()))
        m_material = render;
}

void CPSprite::SetDirection(const Vec3& direction, float coneAngle)
{
    m_direction = direction;
    m_coneAngle = coneAngle;
}

void CPSprite::SetTextureRect(float umin, float vmin, float umax, float vmax)
{
    m_umin = umin, m_vmin = vmin, m_umax = umax, m_vmax = vmax;
}

bool CPSprite::Evaluate()
{
    m_evaluated = true;
    // A zero cone angle means no cone: the sprite is always shown and its colour is left
    // untouched.
    if (m_coneAngle == 0.0f)
        return m_visible = true;
    const Mat4 world = m_owner ? m_owner->GetWorldMatrix() : MatIdentity();
    const CPPerspectiveCamera* camera = g_pPerspectiveCamera;
    const Vec3 eye = camera ? camera->m_eye : Vec3();
    // This is the direction from the owner's world position to the eye, flattened onto the ground
    // plane by dropping z.
    const Vec3 t = Vec3Normalize(Vec3(eye.x - world.m[3][0], eye.y - world.m[3][1], 0.0f));
    // The topmost ancestor turns the cone, not the parent: a sign on a car faces with the car.
    Quat rotation = QuatIdentity();
    if (m_owner) {
        const CPGameObject* top = m_owner;
        while (top->GetParent().IsValid())
            top = top->GetParent().Get();
        rotation = top->GetRotation();
    }
    const Vec3 d = Vec3Normalize(Vec3TransformNormal(m_direction, MatRotationQuat(rotation)));
    const float a = std::fabs(SafeAcos(Vec3Dot(d, t)));
    if (a > m_coneAngle)
        return m_visible = false;
    // The grey level falls linearly from 255 at the cone axis to about 76 at its edge, and is
    // written into all four bytes, alpha included. For example, with a cone of 0.5 and a = 0.25,
    // (1 - 0.35) * 255 = 165.75, which truncates to 165 (0xA5), giving 0xA5A5A5A5.
    const uint32_t g = static_cast<uint32_t>((1.0f - 0.7f * a / m_coneAngle) * 255.0f) & 0xFF;
    m_color = (g << 24) | (g << 16) | (g << 8) | g;
    return m_visible = true;
}

void CPSprite::Fill(SPVertex* vertices, uint16_t* indices, uint16_t baseVertex, const SPPicture& picture)
{
    // When the sprite is hidden, nothing is written and the flag is cleared, so the next picture
    // evaluates again.
    if (!Evaluate()) {
        m_evaluated = false;
        return;
    }
    const CPPerspectiveCamera* camera = g_pPerspectiveCamera;
    Mat4 m = camera ? camera->GetDrawnViewInverse(picture) : MatIdentity();
    const Mat4 world = m_owner ? m_owner->GetDrawnMatrix(picture) : MatIdentity();
    if (m_owner && m_owner->ChangedIn(picture))
        NotePictureMotion(world);
    // The inverse view's rotation keeps the quad facing the camera, and its translation is
    // replaced by the owner's drawn position.
    m.m[3][0] = world.m[3][0];
    m.m[3][1] = world.m[3][1];
    m.m[3][2] = world.m[3][2];
    // The sprite's own angle turns the quad in its own plane before the billboard frame applies.
    m = MatMultiply(MatRotationZ(m_angle), m);
    const float s = m_size;
    const struct {
        float x, y, u, v;
    } corners[4] = {{-s, -s, m_umin, m_vmin}, {s, -s, m_umax, m_vmin}, {s, s, m_umax, m_vmax}, {-s, s, m_umin, m_vmax}};
    // The corners span -size to +size, so m_size is a half size, which is what GetHalfSize
    // returns.
    for (int i = 0; i < 4; ++i) {
        const Vec3 p = Vec3TransformCoord(Vec3(corners[i].x, corners[i].y, 0.0f), m);
        vertices[i] = SPVertex{p.x, p.y, p.z, 0.0f, 0.0f, 0.0f, m_color, 0u, corners[i].u, corners[i].v, 0.0f, 0.0f};
    }
    // Modifiers rewrite the four vertices in place, because the source and destination are the
    // same array.
    if (m_modifiersOn) {
        for (const auto& modifier : m_modifiers)
            modifier->Apply(vertices, vertices, 4);
    }
    const uint16_t b = baseVertex;
    // These are two triangles, 0-2-1 and 0-3-2, offset by baseVertex. With a base of 8 the indices
    // are 8, 10, 9, 8, 11, 10.
    const uint16_t order[6] = {0, 2, 1, 0, 3, 2};
    for (int i = 0; i < 6; ++i)
        indices[i] = static_cast<uint16_t>(b + order[i]);
    m_evaluated = false;
}
