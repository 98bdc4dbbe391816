#pragma once

#include "Platform/Math.h"

class CPGameObject;
class CPGameData;

// The race of the running level: the time left, the race clock, whether the race runs and has
// finished, the finish rule, the medal times and the checkpoint marker shown. The level ticks it
// each frame; the game functions read and write it.
class CPRaceState {
public:
    static constexpr float kTimeLimit = 600.0f;

    // The start of a race: the whole time limit again.
    void Restart() { m_timeLeft = kTimeLimit; }
    // A frame of dt seconds: the time left shrinks, and the race clock in the game data runs while
    // the race does.
    void Tick(float dt, CPGameData* data);
    // The finish rule: true, once, on the frame the car first reaches the zone (x from zone.x to
    // zone.y); the race then stops.
    bool CheckFinish(const CPGameObject& car, const Vec3& zone);

    bool IsRunning() const { return m_running; }
    void SetRunning(bool running) { m_running = running; }
    bool IsFinished() const { return m_finished; }
    float GetTimeLeft() const { return m_timeLeft; }
    void SetTimeLeft(float seconds) { m_timeLeft = seconds; }
    // The three medal times; 0 for an index out of range.
    float GetMedalTime(int index) const;
    void SetMedalTime(int index, float seconds);
    // The checkpoint marker shown: one of the level's own markers (not counted: the level frees
    // them), or null.
    CPGameObject* GetShownCheckpoint() const { return m_shownCheckpoint; }
    void SetShownCheckpoint(CPGameObject* marker) { m_shownCheckpoint = marker; }

private:
    float m_timeLeft = kTimeLimit;
    bool m_running = false;
    bool m_finished = false;
    // The followed car and its x at the last check: the finish rule looks at the stretch between.
    const CPGameObject* m_finishCar = nullptr;
    float m_finishLastX = 0.0f;
    float m_medalTimes[3] = {0.0f, 0.0f, 0.0f};
    CPGameObject* m_shownCheckpoint = nullptr;
};
