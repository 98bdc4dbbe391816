#include "Game/PRaceState.h"

#include <algorithm>

#include "Core/PGameObject.h"
#include "Game/PGameData.h"

void CPRaceState::Tick(float dt, CPGameData* data)
{
    m_timeLeft -= dt;
    if (m_running && data)
        data->m_raceClock += dt;
}

bool CPRaceState::CheckFinish(const CPGameObject& car, const Vec3& zone)
{
    // Where the car went since the last frame counts, not only where it is: on a slow frame a
    // fast car jumps the whole zone (only x counts).
    const float x = car.GetPosition().x;
    const float last = m_finishCar == &car ? m_finishLastX : x;
    m_finishCar = &car;
    m_finishLastX = x;
    if (m_finished || !(std::max(last, x) >= zone.x && std::min(last, x) <= zone.y))
        return false;
    m_finished = true;
    m_running = false;
    return true;
}

float CPRaceState::GetMedalTime(int index) const
{
    return index >= 0 && index < 3 ? m_medalTimes[index] : 0.0f;
}

void CPRaceState::SetMedalTime(int index, float seconds)
{
    if (index >= 0 && index < 3)
        m_medalTimes[index] = seconds;
}
