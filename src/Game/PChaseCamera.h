#pragma once
#include <cstdint>

#include "Game/PCamera.h"

class CPGameObject;

// What steers the level's chase camera: the view in use (0 and 1 the car's two presets, 2 the view
// from the car), follow or orbit, the car's presets and the one in use, and what the last update
// saw of the followed car. The level owns the camera itself; this class only feeds it.
class CPChaseCamera {
public:
    CPChaseCamera();

    // The heading of a car in the ground plane, negative towards -y.
    static float HeadingOf(const CPGameObject& car);

    // Takes the view; 0 to 2 also take that preset's values, the fixed view for 2, the screen
    // blur of the preset and the car's heading as the camera's yaw.
    void SetMode(int32_t view, CPCamera* camera, const CPGameObject* followed);
    // Follow (false) or orbit (true): the orbit starts its clock again with the rate given.
    void SetOrbit(bool orbit, float rate);
    // The frame's camera inputs from the followed car.
    void Update(CPCamera& camera, const CPGameObject& car);
    // The real-time clock the orbit turns by.
    void AdvanceOrbitClock();

    int32_t GetView() const { return m_view; }
    bool IsOrbiting() const { return m_orbit; }
    float GetOrbitRate() const { return m_orbitRate; }
    SPCameraPresets& Presets() { return m_presets; }
    const SPCameraPresets& GetPresets() const { return m_presets; }
    // The preset in use: distance, height, angle (degrees, as read) and divisors.
    const SPCameraPreset& GetCurrent() const { return m_current; }
    float GetLastHeading() const { return m_lastHeading; }
    float GetCarSpeed() const { return m_carSpeed; }

private:
    int32_t m_view = 0;
    bool m_orbit = false;
    float m_orbitRate = 1.0f;
    float m_orbitClock = 0.0f;
    uint32_t m_clockStamp = 0;  // the millisecond clock at the last orbit-clock step
    // Presets the car's description leaves out keep the defaults of SPCameraPreset.
    SPCameraPresets m_presets;
    SPCameraPreset m_current{7.0f, 2.0f, 0.0f, 1.0f, 1.0f};
    float m_carSpeed = 0.0f;
    float m_lastHeading = 0.0f;
    // The followed car's last jump the camera has cut to.
    int32_t m_seenJump = INT32_MIN;
};
