#include "Render/PLight.h"

#include "Core/PGameObject.h"

CPLight::CPLight()
{
    // A light starts as an all-zero record; the loader gives it its kind and values.
    m_light.type = static_cast<Platform::GfxLightType>(0);
    m_light.direction = Vec3();
    m_light.attenuation0 = 0.0f;
}

IPVisual* CPLight::CreateCopy(CPGameObject* owner) const
{
    auto* copy = new CPLight();
    copy->m_light = m_light;
    copy->m_owner = owner;
    return copy;
}

const Platform::GfxLight& CPLight::GetLight()
{
    if (m_owner) {
        const Mat4& w = m_owner->GetWorldMatrix();
        m_light.position = Vec3(w.m[3][0], w.m[3][1], w.m[3][2]);
    }
    return m_light;
}
