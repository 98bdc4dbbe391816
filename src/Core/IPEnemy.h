#pragma once
#include "Platform/Math.h"

// The creature behaviour attached to a game object; the object passes its damage and the
// animation events of its animated visual on to it. Not counted and not owned by the object.
class IPEnemy {
public:
    virtual void OnDamage(const Vec3& point, const Vec3& direction, float amount, bool creature, bool quiet) = 0;
    virtual void OnAnimationStopped() = 0;
    virtual void OnAnimationReport() = 0;
    // Whether the creature bursts into gibs when it dies.
    virtual void SetGibs(bool gibs) = 0;

protected:
    ~IPEnemy() = default;
};
