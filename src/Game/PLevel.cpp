#include "Game/PLevel.h"

#include "Game/AI_Task.h"
#include "Game/PLevelBranch.h"
#include "Interface/PLensFlare.h"
#include "Physics/PPhysicData.h"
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

void CPLevel::ResetTraffic()
{
    if (AI_Task* ai = GetAITask())
        ai->SetSecondListOn(ai->GetSecondListSize() != 0);
    for (size_t i = 5; i < m_aiCars.size(); ++i) {
        CPGameObject& car = *m_aiCars[i];
        car.SetCollision(true);
        car.SetVisible(true);
        auto* data = dynamic_cast<CPPhysicData*>(car.GetPhysicData().Get());
        if (data && data->GetRigidBody()) {
            PhysRigidBody* body = data->GetRigidBody();
            body->SetVelocity(Vec3(0.0f, 0.0f, 0.0f));
            body->SetAngularMomentum(Vec3(0.0f, 0.0f, 0.0f));
        }
        const Vec3& at = car.GetPosition();
        car.SetPositionRecursive(Vec3(at.x, at.y, 3.0f));
        car.UpdateMatrices();
        if (data && data->GetRigidBody())
            data->GetRigidBody()->Active(true);
    }
}
