#include "Render/PRenderable.h"

const Mat4& IPRenderable::GetWorldMatrix() const
{
    static const Mat4 identity = MatIdentity();
    return identity;
}
