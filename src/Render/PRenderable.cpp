/*
 * Removes a renderable that still holds draw requests from the render block when it is destroyed;
 * the world matrix defaults to identity.
 */
#include "Render/PRenderable.h"

#include "Render/PRender.h"

IPRenderable::~IPRenderable()
{
    if (m_drawRequests > 0) {
        if (CPRender* render = GetRender())
            render->ForgetRenderable(this);
    }
}

const Mat4& IPRenderable::GetWorldMatrix() const
{
    static const Mat4 identity = MatIdentity();
    return identity;
}
