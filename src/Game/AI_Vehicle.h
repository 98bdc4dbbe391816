#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "Core/IPMMObject.h"
#include "Core/PSmartPointer.h"
#include "Game/PTrackSpline.h"
#include "Platform/Math.h"

struct SPRayHit;

// What a controller needs of the car it drives and of the cars it watches. The vehicle object implements it;
// the controller fills its own speed, position and heading from it every update.
class IPAICar : public IPMMObject {
public:
    virtual bool IsDead() const = 0;
    virtual std::string GetCarModel() const = 0;
    virtual float GetSpeed() const = 0;
    virtual Vec3 GetPosition() const = 0;
    virtual Vec3 GetHeading() const = 0;  // unit length
    virtual bool HitTest(SPRayHit& ray) = 0;
    // How the scripts receive the object: its address.
    virtual uintptr_t GetHandle() const { return reinterpret_cast<uintptr_t>(this); }

    virtual void SetControls(float throttle, float steering) = 0;
    virtual void SetBrake(bool brake) = 0;
    virtual void Spawn(bool respawn) = 0;
};

// What a controller needs of the running level and the scripts. The defaults are "no level": no splines, no
// reference line, no player car, commands go nowhere.
class IPAIWorld {
public:
    virtual ~IPAIWorld() = default;
    // 0 the level's track spline, 1 and 2 its second and third splines.
    virtual CPTrackSpline* GetSpline(int /*index*/) const { return nullptr; }
    virtual SPSplineLine* GetReferenceLine() const { return nullptr; }
    virtual IPAICar* GetPlayerCar() const { return nullptr; }
    virtual void SendCommandByCategory(const std::string& /*category*/, const std::string& /*command*/,
                                       const std::string& /*params*/)
    {
    }
    virtual void SendCommandByName(const std::string& /*script*/, const std::string& /*command*/,
                                   const std::string& /*params*/)
    {
    }
};

// Drives one car along the level's track lines.
class AI_Vehicle : public IPMMObject {
public:
    AI_Vehicle();
    ~AI_Vehicle() override;
    int GetSize() const override { return static_cast<int>(sizeof(AI_Vehicle)); }
    std::string GetClassName() const override { return "AI_Vehicle"; }

    // others: the cars of the other controllers of the first list, in list order.
    void Update(const std::vector<IPAICar*>& others = {});

    // Slot 0 track 1, slot 1 track 3, slot 2 track 2; then takes the level's three splines.
    void SetTrackLine(int32_t slot, SPSplineLine* line);
    IPAICar* GetCar();  // adds a reference
    IPAICar* PeekCar() const { return m_car.Get(); }
    void SetCar(IPAICar* car) { m_car = car; }
    void ReleaseCar();

    void SetQuiet(bool quiet) { m_quiet = quiet; }
    void SetReverseTrack(bool reverse) { m_reverseTrack = reverse; }
    void SetLateralOffset(float factor) { m_lateralOffset = factor; }
    // Line counts from the level's reference line beyond which the car brakes or eases off.
    void SetRaceDistances(int32_t brake, int32_t slow)
    {
        m_brakeDistance = brake;
        m_slowDistance = slow;
    }

    float GetSteering() const { return m_steering; }
    float GetThrottle() const { return m_throttle; }
    bool IsBackingOut() const { return m_backingOut; }
    float GetLastUpdateTime() const { return m_lastUpdateTime; }
    SPSplineLine* GetTrackLine(int32_t slot) const;

    // The world every controller reads; null restores "no level".
    static void SetWorld(IPAIWorld* world);
    static IPAIWorld& World();
    // 0 first side, 1 second side.
    static float GetLeaderTimer(int side);
    static void ResetLeaderTimers();

private:
    float HeadingError(float angle) const;
    void SideActions(const std::vector<IPAICar*>& others);
    void RaceDistance();

    float m_steering = 0.0f;
    float m_throttle = 1.0f;
    float m_speed = 0.0f;
    Vec3 m_position = {0.0f, 0.0f, 0.0f};
    Vec3 m_heading = {1.0f, 0.0f, 0.0f};
    CPSmartPointer<IPAICar> m_car;
    float m_lateralOffset = 0.0f;
    Vec3 m_lastPosition = {0.0f, 0.0f, 0.0f};
    float m_stuckTimer = 0.0f;
    bool m_backingOut = false;
    SPSplineLine* m_line1 = nullptr;
    SPSplineLine* m_line3 = nullptr;
    SPSplineLine* m_line2 = nullptr;
    CPTrackSpline* m_track1 = nullptr;
    CPTrackSpline* m_track2 = nullptr;
    CPTrackSpline* m_track3 = nullptr;
    float m_lastUpdateTime = 0.0f;
    float m_warmUp = 0.0f;
    bool m_reverseTrack = false;
    bool m_quiet = false;
    int32_t m_brakeDistance = 20;
    int32_t m_slowDistance = 10;
};
