#pragma once
#include "Core/IPMMObject.h"
#include "Platform/Math.h"

class CPGameObject;

// A game object's physics data as the object drives it: moving its body and copying it.
class IPPhysicData : public IPMMObject {
public:
    // Move the animated body when there is one, else the rigid body, else nothing.
    virtual void SetPosition(const Vec3& position) = 0;
    virtual void SetRotation(const Quat& rotation) = 0;
    // New data for owner with this one's body parameters and geometry list, and no body yet.
    virtual IPPhysicData* CreateCopy(CPGameObject* owner) const = 0;
};
