#include "Game/PLevel.h"

#include "Game/PLevelBranch.h"
#include "Interface/PLensFlare.h"
#include "Platform/System.h"
#include "Render/PQuadTree.h"

CPLevel* CPLevel::s_instance = nullptr;

CPLevel::CPLevel() : m_clockStamp(static_cast<float>(Platform::MilliClock())), m_sourcePoints(100)
{
    m_currentCheckpoint = m_checkpoints.end();
    m_queries.m_activeProps = &m_activeProps;
    m_queries.m_aiCars = &m_aiCars;
    s_instance = this;
}

CPLevel::~CPLevel()
{
    if (s_instance == this)
        s_instance = nullptr;
}

CPTrackSpline* CPLevel::GetSpline(int index) const
{
    return index >= 0 && index < static_cast<int>(m_splines.size()) ? m_splines[index].get() : nullptr;
}

bool CPLevel::InDustZone(float x) const
{
    for (const Vec3& zone : m_dustZones) {
        if (zone.x <= x && x <= zone.y)
            return true;
    }
    return false;
}

void CPLevel::AddAICar(const CPSmartPointer<CPGameObject>& car)
{
    if (!car.IsValid())
        return;
    m_aiCars.push_back(car);
    m_madeTrees.push_back(car.Get());
}

void CPLevel::SetLensFlare(CPLensFlare* flare) { m_lensFlare = flare; }
