#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "Core/IPGameServices.h"
#include "Core/PSmartPointer.h"
#include "Platform/Math.h"

class CPGameObject;
struct SPRayHit;

// What shots ask of the running game: the level's rays and objects, the player's vehicle, the
// physics of the objects they push or throw, and the game data's money, charges and shop. The
// game services implement it; tests record.
class IPWeaponsServices : public virtual IPGameServices {
public:
    // Level ray cast against the scene, with or without the player vehicle; the end point of
    // the (possibly shortened) ray goes to endPoint. False without a level.
    virtual bool CrossRay(SPRayHit& ray, Vec3& endPoint, bool withPlayer) = 0;
    // Ray test against the AI cars and the player vehicle only.
    virtual bool HitTestCars(SPRayHit& ray) = 0;
    // The level's objects whose bounds meet the sphere; empty without a level.
    virtual std::vector<CPSmartPointer<CPGameObject>> GetObjectsInSphere(const Vec3& centre, float radius) = 0;
    // The level's objects inside the vertical wedge at apex between the directions a and b.
    virtual std::vector<CPSmartPointer<CPGameObject>> GetObjectsInWedge(const Vec3& apex, const Vec3& a,
                                                                        const Vec3& b) = 0;
    // The eye of the level camera; false without one.
    virtual bool GetCameraEye(Vec3& eye) = 0;

    // Tells the object it is hit (its script gets "damage" unless quiet); a vehicle, or the vehicle
    // the object is part of, counts the damage, and a hit that wrecks it counts as the shooter's
    // kill. The shooter is the vehicle or creature that fired (a shot's GetShooter), or null.
    virtual void DamageObject(CPGameObject* object, const Vec3& point, const Vec3& direction, float amount,
                              CPGameObject* shooter, bool quiet) = 0;
    // Whether the object's physics data carries a rigid body.
    virtual bool HasRigidBody(const CPGameObject& object) = 0;
    // Activates the object's physics data as a full rigid body (a mine), before EnablePhysics.
    virtual void SetRigidBody(CPGameObject* object) = 0;
    // Debris bodies: a light rigid particle instead of a full body, added to and removed from
    // the simulation.
    virtual void SetRigidParticle(CPGameObject* object) = 0;
    virtual void EnablePhysics(CPGameObject* object) = 0;
    virtual void DisablePhysics(CPGameObject* object) = 0;

    // The player vehicle's armour; false when there is no vehicle or it has none.
    virtual bool GetPlayerArmour(float& armour, float& maximum) = 0;
    virtual void SetPlayerArmour(float armour) = 0;
    // The game data's money and the fitted set-up's super-weapon charges.
    virtual float GetMoney() = 0;
    virtual void SetMoney(float money) = 0;
    virtual int32_t GetSuperCharges() = 0;
    virtual void SetSuperCharges(int32_t charges) = 0;
    // The trigger radius of the shop's mine of that name; false when the catalogue has none.
    virtual bool GetMineRadius(const std::string& name, float& radius) = 0;

protected:
    ~IPWeaponsServices() = default;
};
