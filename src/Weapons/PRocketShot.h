#pragma once
#include <string>
#include <vector>

#include "Weapons/PShot.h"

struct SPRayHit;

// A ballistic rocket: the launch direction gives a heading (x, y) and an elevation angle (z); it
// flies a parabola under gravity, trailing smoke, and explodes where it meets an object or falls
// to the world's zero height. The object hit is told through its script's "shot" command; the
// explosion prototype does the area damage.
class CPRocketShot : public CPShot {
public:
    explicit CPRocketShot(const std::string& prototypeName) : CPShot(prototypeName) {}

    bool Init(const std::vector<std::string>& groups) override;
    CPSmartPointer<CPShot> Clone() override;
    void Launch(const Vec3& position, const Vec3& direction, float damage, const CPSmartPointer<CPGameObject>& owner,
                void* extra) override;
    virtual std::string GetKindName() const { return "rocket"; }
    bool Update() override;

    float GetSpeed() const { return m_speed; }
    bool IsPlayerShot() const { return m_playerShot; }

protected:
    void CopyRocketTo(CPRocketShot& clone) const;
    // A damage of 0 or more replaces the rocket's own, for this and later launches.
    void TakeDamageOverride(float damage);
    // The player's or the enemies' ray test from origin along the unit direction.
    bool CastRay(SPRayHit& ray, const Vec3& origin, const Vec3& direction, float length) const;
    // Tells the object hit, marks it for gibs and explodes at the hit point; always false.
    bool OnHit(const SPRayHit& ray);
    void Explode(const Vec3& at) const;
    void SpawnPuff(const Vec3& at) const;
    // Turns the model (and its body) so that its -Y axis points along the direction.
    void OrientAlong(const Vec3& direction);
    void MoveTo(const Vec3& position);

    float m_speed = 0.0f;
    float m_rocketDamage = 0.0f;
    std::string m_explosionName;
    bool m_playerShot = true;
    std::string m_trailType;
    float m_trailSize = 0.0f;
    float m_trailLifetime = 0.0f;
    float m_flightTime = 0.0f;
    float m_reach = 0.0f;
    float m_trailSpacing = 0.0f;
    float m_verticalSpeed = 0.0f;
    float m_horizontalSpeed = 0.0f;
    float m_trailTime = 0.0f;

private:
    Vec3 PointAt(float time) const;
};

// A homing rocket: flies straight at a fixed speed and turns toward its target at no more than
// 3.5 radians a second. A player's rocket picks the nearest opponent in a 90-degree wedge ahead;
// an enemy's chases the player's vehicle. It explodes on a hit or after 100 units of flight.
class CPSRocketShot : public CPRocketShot {
public:
    explicit CPSRocketShot(const std::string& prototypeName) : CPRocketShot(prototypeName) {}

    CPSmartPointer<CPShot> Clone() override;
    void Launch(const Vec3& position, const Vec3& direction, float damage, const CPSmartPointer<CPGameObject>& owner,
                void* extra) override;
    std::string GetKindName() const override { return "s_rocket"; }
    bool Update() override;
    void Deactivate() override;

    CPGameObject* GetTarget() const { return m_target.Get(); }

private:
    void ChooseTarget(const Vec3& position, const Vec3& heading);
    void SteerTowardTarget(const Vec3& position, Vec3& heading) const;
    void SpawnTrail(const Vec3& from, const Vec3& to);
    bool EndInTheAir(const Vec3& position);

    float m_flightDistance = 0.0f;
    CPSmartPointer<CPGameObject> m_target;
};
