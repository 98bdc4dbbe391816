#pragma once
#include <string>

#include "Platform/Math.h"

class CPGameObject;

// The questions that every game-side subsystem (physics and cars, shots, creatures, the vehicle AI)
// asks of the running game. Each subsystem declares the rest of what it needs in an interface of
// its own that extends this one; one object (CPGameServices) implements them all, so "the player",
// a push and a script command mean the same thing everywhere.
class IPGameServices {
public:
    // The player's vehicle; null while no level holds one.
    virtual CPGameObject* GetPlayer() const = 0;
    virtual void SendCommandByName(const std::string& script, const std::string& command,
                                   const std::string& params) = 0;
    virtual void SendCommandByCategory(const std::string& category, const std::string& command,
                                       const std::string& params) = 0;
    // Pushes the object's rigid body with the impulse at a world point; nothing without a body.
    virtual void ApplyImpulse(CPGameObject* object, const Vec3& point, const Vec3& impulse) = 0;
    // Launches a copy of the named shot prototype with no owner; a negative amount keeps the
    // prototype's damage.
    virtual void CreateShot(const std::string& prototype, const Vec3& position, const Vec3& direction,
                            float amount) = 0;

protected:
    ~IPGameServices() = default;
};

// A subsystem needed its game services before anything installed them: a wiring fault that would
// otherwise pass as a feature that silently never happens. Names the subsystem on stderr and aborts.
[[noreturn]] void ReportMissingServices(const char* subsystem);
