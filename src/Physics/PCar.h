/*
 * Declares the car that drives a vehicle's rigid body. SPCarParams carries its tuning values with
 * defaults, and CPCar keeps per-wheel sensor state, lights, sounds and driving state.
 * CPPhysics::CreateCar builds one for an object, attaches it with SetCar, then calls Init,
 * SetTraffic and LoadSounds in that order; SetCarControls later forwards input through
 * SetControls. As an IPControllerCallback, the car gets OnControllerStep on each simulator step,
 * and UpdateWheel writes into the force and torque it receives by reference.
 * CPPhysics::ContactCallback clears the airborne flag through SetAirborne when the car touches
 * ground material.
 */
#pragma once
#include <array>
#include <string>

#include "Core/IPCar.h"
#include "Core/PSmartPointer.h"
#include "Platform/Physics.h"
#include "Sound/NSound.h"

class CPGameObject;
class IPPhysicsServices;

// Parameters of a car, as its XML description gives them.
struct SPCarParams {
    // GetWheelCount returns this, and m_wheels holds only kMaxWheels entries, so the count must
    // stay between 0 and kMaxWheels for wheel indices to land inside that array.
    int count = 4;
    float x = 0.0f;
    float y = 0.2f;
    float length = 1.5f;
    float radius = 0.5f;
    float frontMinRadius = 0.0f;
    float backMinRadius = 0.0f;
    float width = 0.0f;
    std::string fixed;
    bool debug = false;
    float spring1 = 140.0f;
    float spring2 = 150.0f;
    float damping = 150.0f;
    float maxFrontSpeed = 30.0f;
    float maxRearSpeed = 15.0f;
    float frictionFront = 100.0f;
    float frictionBack = 240.0f;
    float frictionSlide = 0.5f;
    float accelFront = 100.0f;
    float accelBack = 100.0f;
    float brake = 100.0f;
    float inertionYaw = 0.0f;
    float inertionPitch = 0.1f;
    std::string shadow;
};

// A drivable car on a vehicle's body: nine ray sensors under each wheel, suspension, drive, brake,
// stabilising torques, boost and stunts, computed as the body's per-step controller.
class CPCar : public IPCar, public IPControllerCallback {
public:
    // At nine sensors per wheel, a car with all eight wheels asks the simulator for up to 72
    // sensors, which is why CPPhysics::Init makes the sensor pool large.
    static constexpr int kMaxWheels = 8;
    static constexpr int kSensorsPerWheel = 9;

    explicit CPCar(CPGameObject* owner);
    ~CPCar() override;
    // A car owns its sounds: copies would free them twice.
    CPCar(const CPCar&) = delete;
    CPCar& operator=(const CPCar&) = delete;

    // Reports the byte size of the object itself, from sizeof, not of the strings or sounds it
    // refers to.
    int GetSize() const override { return static_cast<int>(sizeof(CPCar)); }
    std::string GetClassName() const override { return "CPCar"; }

    void Init(PhysSimulator* simulator, bool player);
    void LoadParams(bool player);
    void LoadSounds(const std::string& name, bool player);
    void SetControls(float drive, float steer);
    void SetBrake(bool on);
    void ApplyImpulse(const Vec3* point, const Vec3* impulse);
    void OnControllerStep(PhysController* controller, float step) override;

    void UpdateWheel(int wheel, Vec3& force, Vec3& torque);
    void UpdateDust(int wheel, float step);
    static Quat WheelRotation(float spin, float turn);

    const SPCarParams& GetParams() const { return m_params; }
    SPCarParams& GetParams() { return m_params; }
    bool IsAirborne() const { return m_airborne; }
    void SetAirborne(bool airborne) { m_airborne = airborne; }
    float GetNitro() const { return m_nitro; }
    void SetNitro(float nitro) { m_nitro = nitro; }
    float GetBoost() const { return m_boost; }
    void SetBoost(float boost) { m_boost = boost; }
    float GetRoll() const { return m_roll; }
    bool IsLocked() const { return m_locked; }
    void SetLocked(bool locked) { m_locked = locked; }
    bool IsTraffic() const { return m_traffic; }
    void SetTraffic(bool traffic) { m_traffic = traffic; }
    bool IsPlayer() const { return m_player; }
    float GetDriveForce() const { return m_driveForce; }
    float GetSteering() const { return m_steering; }
    float GetSpeed() const { return m_speed; }
    const Vec3& GetVelocity() const { return m_velocity; }
    const std::string& GetShadowName() const { return m_params.shadow; }
    // The engine, stunt and boost sounds sit at fixed slots 0, 1 and 2 of m_sounds; for a
    // non-player car these getters return whatever those slots hold.
    CNSound* GetEngineSound() const { return m_sounds[0].Get(); }
    CNSound* GetStuntSound() const { return m_sounds[1].Get(); }
    CNSound* GetBoostSound() const { return m_sounds[2].Get(); }
    // There is no bounds check, so the index must be in 0..7, the size of m_sounds.
    const CPSmartPointer<CNSound>& GetSound(int index) const { return m_sounds[index]; }
    float GetNitroImpulseTime() const { return m_nitroImpulseTime; }
    void SetNitroImpulseTime(float time) { m_nitroImpulseTime = time; }
    float GetNitroImpulseForce() const { return m_nitroImpulseForce; }
    void SetNitroImpulseForce(float force) { m_nitroImpulseForce = force; }

    // Per-wheel state; the sensor array is value-initialised, so every sensor pointer starts as
    // null.
    struct SPWheel {
        CPSmartPointer<CPGameObject> object;
        std::array<PhysSensor*, kSensorsPerWheel> sensors{};
        Vec3 sensorOrigin;
        bool touching = false;
        Vec3 contact;
        float compression = 0.0f;
        float forwardSpeed = 0.0f;
        float spin = 0.0f;
        float dustTimer = 0.0f;
    };
    // There is no check, so the index must be below both the wheel count and kMaxWheels.
    const SPWheel& GetWheel(int index) const { return m_wheels[index]; }
    int GetWheelCount() const { return m_params.count; }

private:
    PhysRigidBody* GetBody() const;
    IPPhysicsServices& Services() const;
    void AddWheelSensors(PhysRigidBody& body, int wheel);
    void ShowChild(const CPSmartPointer<CPGameObject>& child, bool visible);
    void ApplyHoldTorques(Vec3& torque) const;
    void ApplyYawGrip(Vec3& torque, const PhysRigidBody& body) const;
    void ApplyAirPitch(Vec3& torque, bool frontAirborne, bool rearAirborne) const;
    Vec3 BoostForce(float step) const;
    void UpdateSparks(float step);
    void DetectFlip();
    void UpdateAirTime(float step, bool bothAirborne);
    void UpdateOncePerFrame(bool bothAirborne);
    void RewardStunt(const char* message, bool stuntSound);
    void RaiseDust(int wheel);

    CPGameObject* m_owner;
    PhysRigidBody* m_body = nullptr;
    PhysController* m_controller = nullptr;
    // The body of the step in progress, as the kit's controller names it.
    PhysRigidBody* m_stepBody = nullptr;
    SPCarParams m_params;
    bool m_airborne = false;
    float m_nitro = 0.0f;
    float m_airTime = 0.0f;
    bool m_player = false;
    bool m_locked = false;
    bool m_traffic = false;
    float m_driveForce = 0.0f;
    float m_steering = 0.0f;
    float m_boost = 0.0f;
    std::array<SPWheel, kMaxWheels> m_wheels;
    Mat4 m_matrix;
    Mat4 m_inverse;
    Vec3 m_velocity;
    float m_speed = 0.0f;
    std::string m_dustName = "pil2";
    CPSmartPointer<CPGameObject> m_stopLights;
    CPSmartPointer<CPGameObject> m_stopLights2;
    CPSmartPointer<CPGameObject> m_backLights;
    CPSmartPointer<CPGameObject> m_backLights2;
    // Player: engine, stunt, boost. Others: the eight sounds of the vehicle's own use.
    std::array<CPSmartPointer<CNSound>, 8> m_sounds;
    float m_enginePitch = 1.0f;
    int m_lastFrame = -1;
    float m_sparksTimer = 0.0f;
    float m_roll = 0.0f;
    // Starts along +z, the up direction that matches the gravity along -z that CPPhysics::Init
    // gives the simulator.
    Vec3 m_prevUp = Vec3(0.0f, 0.0f, 1.0f);
    float m_nitroImpulseTime = 0.0f;
    float m_nitroImpulseForce = 0.0f;
};
