#pragma once
#include <string>
#include <vector>

#include <tinyxml.h>

#include "Core/IPMMObject.h"
#include "Core/PSmartPointer.h"
#include "Platform/Math.h"

class CPPerspectiveCamera;

// The level's chase camera. Two perspective cameras share one eye and target: the main one reaches
// the configured view distance, the second 2000 units for the far layer. The level update and the
// game functions write the public fields and raise m_changed; Update recomputes all geometry.
class CPCamera : public IPMMObject {
public:
    // Creates both perspective cameras and publishes the main one as the current camera.
    CPCamera();
    ~CPCamera() override;
    CPCamera(const CPCamera&) = delete;
    CPCamera& operator=(const CPCamera&) = delete;

    int GetSize() const override { return 144; }
    std::string GetClassName() const override { return "CPCamera"; }

    CPSmartPointer<CPPerspectiveCamera> GetPerspectiveCamera() const;
    CPPerspectiveCamera* GetSecondCamera() const { return m_secondCamera; }
    void AttachMainCamera(int layer);
    void AttachSecondCamera(int layer);

    // The view's changes in this step show at once in the pictures, with no blend from the view
    // before (a change of view, the followed car put elsewhere).
    void Cut();
    void SmoothDistance(float wanted);
    void SetYaw(float yaw);
    void SetPitch(float pitch);
    void Update();

    float m_distance = 0.0f;
    float m_yaw = -1.5707964f;  // smoothed heading, read by the scripts; the eye does not use it
    float m_targetYaw = 0.0f;
    float m_yawRate = 0.0f;
    float m_pitch = 0.0f;
    float m_levelValues[3] = {0.0f, 0.0f, 0.0f};  // written by the level update only
    bool m_changed = true;
    float m_scale = 1.0f;  // not used by the camera
    float m_fov = 90.0f;   // degrees
    float m_followedHeight = 0.0f;
    Vec3 m_focus = {0.0f, 0.0f, 0.0f};
    // The followed car's height above the ground last found by the terrain query; the level
    // update writes it each frame, 0 when there is no followed car.
    float m_heightAboveGround = 0.0f;
    bool m_fixedView = false;
    float m_heightOffset = 0.0f;  // within [-7, 7]
    float m_lookAhead = 0.0f;     // along world x
    Vec3 m_fixedTarget = {0.0f, 0.0f, 0.0f};
    Vec3 m_fixedEye = {0.0f, 0.0f, 0.0f};
    Vec3 m_fixedUp = {0.0f, 0.0f, 1.0f};
    float m_impactTimer = 0.0f;  // seconds; shortens the look-ahead after a crash

private:
    void ApplyFixedView();
    void UpdateChase();
    void PlaceCameras(const Vec3& eye, const Vec3& target, const Vec3& up);

    CPPerspectiveCamera* m_mainCamera = nullptr;
    CPPerspectiveCamera* m_secondCamera = nullptr;
    std::vector<int> m_attachedLayers;
};

// One chase-camera setting of a car, from its description's "camera" elements. The defaults stand
// for a description without presets: they keep the eye above and beside the car, looking down on
// it, at every speed a car reaches (a divisor of 1 would add the speed itself, in radians, to the
// elevation and swing the eye over the top).
struct SPCameraPreset {
    float distance = 10.0f;
    float height = 2.0f;
    float angle = 15.0f;  // degrees, as read
    float angleDivisor = 400.0f;
    float distanceDivisor = 15.0f;
    float blur = 0.0f;
    float fov = 50.0f;
};

struct SPCameraPresets {
    SPCameraPreset main;    // "camera"
    SPCameraPreset second;  // "camera2"
    // "camera3": distance, height and blur only. The view looks along the car from its eye, so by
    // default the eye stands behind the car and above it, and the car stays in the picture.
    SPCameraPreset third{-10.0f, 2.5f};
};

// Reads the presets of a car's description into presets; an attribute that is missing leaves its
// field as it was. The pitch starts at -pi/2 and each "angle" read sets it (degrees to radians).
void ReadCameraPresets(const TiXmlDocument& description, SPCameraPresets& presets, CPCamera& camera);

// The chase camera's elevation at a speed: the preset's angle, given in degrees, plus the speed
// over the angle divisor (a divisor of 0 adds nothing).
float ChasePitch(float speed, float angleDegrees, float angleDivisor);
// The distance the chase camera eases toward at a speed: the preset's distance, lengthened by the
// speed over the distance divisor (0: not at all), by at most a quarter.
float ChaseDistanceGoal(float speed, float distance, float distanceDivisor);
