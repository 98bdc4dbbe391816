#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "Core/IPGameServices.h"
#include "Core/IPMMObject.h"
#include "Core/PGameObject.h"
#include "Core/PSmartPointer.h"
#include "Game/PCarCatalogue.h"
#include "Game/PTrackSpline.h"
#include "Platform/Math.h"

// What a controller needs of the car it drives and of the cars it watches, beyond their game objects
// (position, ray test, handle). The vehicle object implements it (see PVehicle.h).
class IPAICar {
public:
    virtual bool IsDead() const = 0;
    // Held on the grid (the race's countdown): it cannot move, so it is not stuck.
    virtual bool IsLocked() const = 0;
    virtual std::string GetCarModel() const = 0;
    virtual float GetSpeed() const = 0;
    virtual Vec3 GetHeading() const = 0;  // unit length

    virtual void SetControls(float throttle, float steering) = 0;
    virtual void SetBrake(bool brake) = 0;
    virtual void Spawn(bool respawn) = 0;

protected:
    ~IPAICar() = default;
};

// The car behaviour of a vehicle object; null for any other object.
IPAICar* AsAICar(CPGameObject* object);

// What a controller needs of the running level beyond the shared game services (the player's car,
// script commands): its track splines and the reference line the race is measured from.
class IPAIWorld : public virtual IPGameServices {
public:
    // 0 the level's track spline, 1 and 2 its second and third splines; null when it has none.
    virtual CPTrackSpline* GetSpline(int index) const = 0;
    virtual SPSplineLine* GetReferenceLine() const = 0;

protected:
    ~IPAIWorld() = default;
};

// Drives one car along the level's track lines.
class AI_Vehicle : public IPMMObject {
public:
    AI_Vehicle();
    ~AI_Vehicle() override;
    int GetSize() const override { return static_cast<int>(sizeof(AI_Vehicle)); }
    std::string GetClassName() const override { return "AI_Vehicle"; }

    // others: the cars of the other controllers of the first list, in list order.
    void Update(const std::vector<CPGameObject*>& others = {});

    // Slot 0 track 1, slot 1 track 3, slot 2 track 2; then takes the level's first and third splines,
    // the two lines the car drives between.
    void SetTrackLine(int32_t slot, SPSplineLine* line);
    // The vehicle object driven, or null; a vehicle object is a game object that IPAICar answers for.
    CPGameObject* GetCar();  // adds a reference
    CPGameObject* PeekCar() const { return m_car.Get(); }
    // The warm-up counts from the first update with this car, not from when the controller was made
    // or first drove: the controllers live from start-up and drive a new car every race, and each
    // car leaves its grid straight ahead.
    void SetCar(CPGameObject* car);
    void ReleaseCar();

    void SetQuiet(bool quiet) { m_quiet = quiet; }
    // Line counts from the level's reference line beyond which the car brakes or eases off.
    void SetRaceDistances(int32_t brake, int32_t slow)
    {
        m_brakeDistance = brake;
        m_slowDistance = slow;
    }

    bool IsBackingOut() const { return m_backingOut; }
    float GetLastUpdateTime() const { return m_lastUpdateTime; }
    SPSplineLine* GetTrackLine(int32_t slot) const;

    // The world every controller reads: the game services, or a test's recorder; a controller
    // driving a car without one is a wiring fault.
    static void SetWorld(IPAIWorld* world);
    static IPAIWorld& World();
    static IPAIWorld* GetWorldOrNull();
    // 0 first side, 1 second side.
    static float GetLeaderTimer(int side);
    static void ResetLeaderTimers();

private:
    float HeadingError(float angle) const;
    void ReadCar(const IPAICar& car);
    // Steers between the track lines, brakes for bends and tells the scripts what the car sees.
    void FollowTrack(IPAICar& car, float dt, const std::vector<CPGameObject*>& others);
    void BrakeForBends(IPAICar& car, float error);
    void Steer(IPAICar& car, float error);
    // Backs out for one check period when the car has not moved since the last.
    void CheckStuck(const IPAICar& car, float dt);
    void ApplyControls(IPAICar& car);
    void SideActions(const std::vector<CPGameObject*>& others);
    // Whether this car, of the catalogue's entry, sees other (distance away) as its action asks.
    bool Notices(const SPCarEntry& entry, CPGameObject& other, float distance) const;
    void RaceDistance();

    float m_steering = 0.0f;
    float m_throttle = 1.0f;
    float m_speed = 0.0f;
    Vec3 m_position = {0.0f, 0.0f, 0.0f};
    Vec3 m_heading = {1.0f, 0.0f, 0.0f};
    CPSmartPointer<CPGameObject> m_car;
    Vec3 m_lastPosition = {0.0f, 0.0f, 0.0f};
    float m_stuckTimer = 0.0f;
    bool m_backingOut = false;
    SPSplineLine* m_line1 = nullptr;
    SPSplineLine* m_line3 = nullptr;
    SPSplineLine* m_line2 = nullptr;
    CPTrackSpline* m_track1 = nullptr;
    CPTrackSpline* m_track3 = nullptr;
    float m_lastUpdateTime = 0.0f;
    float m_warmUp = 0.0f;
    bool m_quiet = false;
    int32_t m_brakeDistance = 20;
    int32_t m_slowDistance = 10;
};
