/*
 * Answers spatial questions for the level: ray casts, sphere queries and wedge target searches.
 * Each one combines the static tree with the level's moving objects: the player, the props near
 * it, the AI cars and the creatures that are still targets. Every source is reached through a
 * pointer field the level sets, and a null pointer skips that source. The props are only
 * considered when the player is near the ray or sphere, because the props are tested directly
 * rather than through the tree.
 */
#include "Game/PLevelQueries.h"

#include <cmath>

#include "Game/PEnemy.h"
#include "Game/PLevelBranch.h"

bool CPLevelQueries::IsPlayerNear(const SPRayHit& ray) const
{
    const CPGameObject* player = Player();
    if (player == nullptr)
        return false;
    // The test is a box around the ray's midpoint, half the ray's length along each axis plus
    // kPlayerReach. For a ray with direction (1,0,0) and distance 100, h is 50: a player 60 ahead
    // of the midpoint and 20 to the side passes, since 60 ≤ 80 and 20 ≤ 30.
    const float h = ray.distance / 2.0f;
    const Vec3 mid = ray.origin + ray.direction * h;
    const float dx = player->GetPosition().x - mid.x;
    const float dy = player->GetPosition().y - mid.y;
    const Vec3& dir = ray.direction;
    // The last condition compares the cross product, which is proportional to the player's
    // sideways distance from the ray's line seen from above. The bound uses |x| + |y| in place of
    // the direction's length, which is never smaller, so the test leans towards near; in the
    // example, 20 ≤ 30.
    return std::fabs(dx) <= std::fabs(dir.x) * h + kPlayerReach && std::fabs(dy) <= std::fabs(dir.y) * h + kPlayerReach &&
           std::fabs(dir.y * dx - dy * dir.x) <= (std::fabs(dir.x) + std::fabs(dir.y)) * kPlayerReach;
}

bool CPLevelQueries::CastRay(SPRayHit& ray, Vec3& endPoint, bool withPlayer) const
{
    bool hit = false;
    if (m_tree != nullptr)
        hit = m_tree->CollideObjects(ray);
    if (IsPlayerNear(ray)) {
        // Player() is non-null here, because IsPlayerNear returns false without a player.
        if (withPlayer && Player()->HitTest(ray))
            hit = true;
        if (m_activeProps != nullptr) {
            for (const auto& prop : *m_activeProps) {
                if (prop->HitTest(ray))
                    hit = true;
            }
        }
    }
    // The AI cars are shot at wherever they are (a player's shot far from its car still hits
    // them); the player is never tested here, also when it drives among the AI cars.
    if (m_aiCars != nullptr) {
        for (const auto& car : *m_aiCars) {
            if (car.IsValid() && car.Get() != Player() && car->HitTest(ray))
                hit = true;
        }
    }
    if (m_creatures != nullptr) {
        for (const auto& creature : *m_creatures) {
            if (creature->IsTarget() && creature->GetObject()->HitTest(ray))
                hit = true;
        }
    }
    // No test returns early, so every source gets to test the ray; the end point is taken from the
    // ray's distance after all of them have run.
    endPoint = ray.origin + ray.direction * ray.distance;
    return hit;
}

bool CPLevelQueries::CrossPlayerRay(SPRayHit& ray, Vec3& endPoint) const { return CastRay(ray, endPoint, false); }

bool CPLevelQueries::CrossInterfaceRay(SPRayHit& ray, Vec3& endPoint) const { return CastRay(ray, endPoint, true); }

bool CPLevelQueries::HitTestCars(SPRayHit& ray) const
{
    if (m_aiCars != nullptr) {
        for (const auto& car : *m_aiCars) {
            // The first hit returns, so the followed car is only tested when no AI car was hit;
            // the player's car is not excluded here.
            if (car.IsValid() && car->HitTest(ray))
                return true;
        }
    }
    CPGameObject* followed = FollowedCar();
    return followed != nullptr && followed->HitTest(ray);
}

void CPLevelQueries::GetObjectsInSphere(const Vec3& centre, float radius,
                                        std::vector<CPSmartPointer<CPGameObject>>& out) const
{
    if (m_tree != nullptr)
        m_tree->QueryRegion(centre, radius, out);
    if (m_aiCars != nullptr) {
        for (const auto& car : *m_aiCars) {
            if (car.IsValid() && car.Get() != Player() && car->GetCollisionBounds().IntersectSphere(centre, radius))
                out.push_back(car);
        }
    }
    if (m_creatures != nullptr) {
        for (const auto& creature : *m_creatures) {
            CPGameObject* object = creature->GetObject();
            if (creature->IsTarget() && object->GetCollisionBounds().IntersectSphere(centre, radius))
                out.emplace_back(object);
        }
    }
    CPGameObject* player = Player();
    if (player == nullptr)
        return;
    if (player->GetCollisionBounds().IntersectSphere(centre, radius))
        out.push_back(player);
    const Vec3& p = player->GetPosition();
    // The props are gathered only when the player's x and y are each strictly within radius +
    // kPlayerReach of the centre.
    if (m_activeProps == nullptr || std::fabs(p.x - centre.x) >= radius + kPlayerReach ||
        std::fabs(p.y - centre.y) >= radius + kPlayerReach)
        return;
    for (const auto& prop : *m_activeProps) {
        if (prop->GetCollisionBounds().IntersectSphere(centre, radius))
            out.push_back(prop);
    }
}

namespace {

// The z of the cross product of two directions seen from above: positive when v lies
// counter-clockwise of u.
float Turn(const Vec3& u, const Vec3& v) { return u.x * v.y - u.y * v.x; }

} // namespace

void CPLevelQueries::GetObjectsInWedge(const Vec3& apex, const Vec3& a, const Vec3& b,
                                       std::vector<CPSmartPointer<CPGameObject>>& out) const
{
    auto inside = [&](const CPGameObject& object) {
        const Vec3 to = object.GetPosition() - apex;
        // Both tests are strict, so an object exactly on either edge, or at the apex, is left out.
        // With a = (0,1) and b = (1,0), an object at (1,1) from the apex gives 1 and 1, so it is
        // inside.
        return Turn(b, to) > 0.0f && Turn(to, a) > 0.0f;
    };
    if (m_aiCars != nullptr) {
        for (const auto& car : *m_aiCars) {
            if (car.IsValid() && car.Get() != Player() && inside(*car))
                out.push_back(car);
        }
    }
    if (m_creatures != nullptr) {
        for (const auto& creature : *m_creatures) {
            if (creature->IsTarget() && inside(*creature->GetObject()))
                out.emplace_back(creature->GetObject());
        }
    }
}

bool CPLevelQueries::IsMovingBackwards(float heading)
{
    constexpr float kTurn = 6.283f;
    // NaN and infinite headings would never reduce into range, so they count as not backwards.
    if (!std::isfinite(heading))
        return false;
    float a = heading;
    // Steps of 6.283 no longer change a float this large; reduce it first so the loops end.
    if (std::fabs(a) > 1.0e6f)
        a = std::fmod(a, kTurn);
    // Together the two loops leave a in [0, 6.283]: -1 becomes 5.283, which is not backwards,
    // while 3.14 is.
    while (a > kTurn)
        a -= kTurn;
    while (a < 0.0f)
        a += kTurn;
    return 1.57f < a && a < 4.713f;
}
