#pragma once
#include <list>
#include <memory>
#include <vector>

#include "Core/PGameObject.h"
#include "Core/PSmartPointer.h"

class CPCreature;
class CPLevelBranch;

// The player's car and the car the camera follows, held in this one place: the level writes them,
// its queries read them. Either may be null.
struct SPLevelCars {
    CPSmartPointer<CPGameObject> player;
    CPGameObject* followed = nullptr;
};

// The level's spatial questions for scripts, projectiles, the player's weapon and the lightning:
// ray casts against the scene, a ray test against the cars and the objects touching a sphere.
// The ray casts and the sphere query also take in the AI cars and the creatures (the level's moving
// objects beside the props), so that shots and explosions reach them wherever they are. The level
// points the fields at its own; any may be null or empty.
class CPLevelQueries {
public:
    // Props only count when the ray passes within this many units of the player in x and y.
    static constexpr float kPlayerReach = 30.0f;

    // Scene ray cast without the player; the ray's end point is returned in endPoint.
    bool CrossPlayerRay(SPRayHit& ray, Vec3& endPoint) const;
    // The same cast with the player tested first.
    bool CrossInterfaceRay(SPRayHit& ray, Vec3& endPoint) const;
    // True when the ray hits an AI car or, failing that, the followed car.
    bool HitTestCars(SPRayHit& ray) const;
    // Appends the objects whose collision bounds meet the sphere, in the order found.
    void GetObjectsInSphere(const Vec3& centre, float radius, std::vector<CPSmartPointer<CPGameObject>>& out) const;
    // Appends the AI cars (the player's own car left out) and the creatures still to be shot whose
    // position, seen from above, lies inside the wedge at apex that opens from direction b
    // counter-clockwise to direction a: what a homing rocket may take as its target.
    void GetObjectsInWedge(const Vec3& apex, const Vec3& a, const Vec3& b,
                           std::vector<CPSmartPointer<CPGameObject>>& out) const;
    // True when the heading, reduced into [0, 6.283], lies strictly between 1.57 and 4.713.
    static bool IsMovingBackwards(float heading);

    CPLevelBranch* m_tree = nullptr;  // left null while the quadtree is in use
    const SPLevelCars* m_cars = nullptr;
    const std::list<CPSmartPointer<CPGameObject>>* m_activeProps = nullptr;
    const std::vector<CPSmartPointer<CPGameObject>>* m_aiCars = nullptr;
    // Only creatures that are still targets count (not dead, burst or blown up).
    const std::vector<std::unique_ptr<CPCreature>>* m_creatures = nullptr;

private:
    CPGameObject* Player() const { return m_cars ? m_cars->player.Get() : nullptr; }
    CPGameObject* FollowedCar() const { return m_cars ? m_cars->followed : nullptr; }
    bool CastRay(SPRayHit& ray, Vec3& endPoint, bool withPlayer) const;
    bool IsPlayerNear(const SPRayHit& ray) const;
};
