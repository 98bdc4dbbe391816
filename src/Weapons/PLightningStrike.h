#pragma once
#include <memory>

#include "Weapons/PTracerShot.h"

// A bolt that scripts fire and drive frame by frame: a ribbon from its start point to a head that
// runs 10 units a second for 20 units, stopped only by cars. It never enters the weapons system;
// the script-facing operations below build, advance and draw it.
class CPLightningStrike : public CPTracerShot {
public:
    static constexpr int32_t kFlying = 1;
    static constexpr int32_t kHitCar = 0;
    static constexpr int32_t kFinished = -1;
    static constexpr float kStrikeRange = 20.0f;

    explicit CPLightningStrike(const std::string& prototypeName) : CPTracerShot(prototypeName) {}

    // A strike cannot be copied.
    CPSmartPointer<CPShot> Clone() override { return {}; }
    bool Update() override;
    // One frame of flight: kFlying, kHitCar (with the car in hit) or kFinished past the range.
    virtual int32_t Advance(CPSmartPointer<CPGameObject>& hit);

    // Builds and launches a strike from start along direction. The strikes stay alive, owned
    // here, until ReleaseStrikes (the level's stop), since scripts keep only raw handles to them;
    // those released are deleted when the frame's pass ends.
    static CPLightningStrike* StartLighting(const std::string& name, const Vec3& start, const Vec3& direction);
    // Advances a strike that StartLighting made and draws it on frames it flies; kFinished for
    // null or for a handle that is not a live strike.
    static int32_t UpdateTrasser(void* strike, CPSmartPointer<CPGameObject>& hit);
    // A red debug line for this frame only.
    static void DrawLine(const Vec3& from, const Vec3& to);
    static void ReleaseStrikes();
    static size_t GetStrikeCount();
};
