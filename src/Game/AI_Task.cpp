/*
 * Owns two lists of AI_Vehicle controllers made at construction, five in the first and
 * m_secondSize in the second. It registers itself as the instance GetAITask returns. Each Update
 * drives one controller of the first list and, when switched on, one of the second, passing each
 * the cars of the first list.
 */
#include "Game/AI_Task.h"

AI_Task* AI_Task::s_instance = nullptr;

AI_Task* GetAITask() { return AI_Task::GetInstance(); }

AI_Task::AI_Task()
{
    m_priority = 5000;
    s_instance = this;
    for (int i = 0; i < 5; ++i)
        m_first.emplace_back(new AI_Vehicle());
    for (int i = 0; i < m_secondSize; ++i)
        m_second.emplace_back(new AI_Vehicle());
}

AI_Task::~AI_Task()
{
    // Drop the counted references before deleting, so no release touches a freed controller.
    for (auto* list : {&m_first, &m_second}) {
        std::vector<AI_Vehicle*> owned;
        for (const auto& vehicle : *list)
            owned.push_back(vehicle.Get());
        list->clear();
        for (AI_Vehicle* vehicle : owned)
            delete vehicle;
    }
    // Cleared only when it still points here, so a newer task's registration survives.
    if (s_instance == this)
        s_instance = nullptr;
}

std::vector<CPGameObject*> AI_Task::FirstListCars() const
{
    std::vector<CPGameObject*> cars;
    for (const auto& vehicle : m_first)
        if (vehicle->PeekCar() != nullptr)
            cars.push_back(vehicle->PeekCar());
    return cars;
}

void AI_Task::Update()
{
    const std::vector<CPGameObject*> cars = FirstListCars();
    // With five controllers the index runs 0 to 4, so each controller drives every fifth frame.
    if (!m_first.empty()) {
        m_first[m_firstIndex]->Update(cars);
        if (++m_firstIndex >= static_cast<int32_t>(m_first.size()))
            m_firstIndex = 0;
    }
    if (!m_secondOn || m_second.empty())
        return;
    m_second[m_secondIndex]->Update(cars);
    if (++m_secondIndex >= static_cast<int32_t>(m_second.size()))
        m_secondIndex = 0;
}

AI_Vehicle* AI_Task::GetVehicle(int32_t vehicle) const
{
    if (vehicle < 0)
        return nullptr;
    if (vehicle < 5)
        return vehicle < static_cast<int32_t>(m_first.size()) ? m_first[vehicle].Get() : nullptr;
    // Vehicle 7 maps to index 2 of the second list. An index past either list gives null.
    const size_t index = static_cast<size_t>(vehicle - 5);
    return index < m_second.size() ? m_second[index].Get() : nullptr;
}

void AI_Task::SetVehicleTrackLine(int32_t vehicle, int32_t slot, SPSplineLine* line)
{
    // An unknown vehicle number gives null, and the call does nothing.
    if (AI_Vehicle* controller = GetVehicle(vehicle))
        controller->SetTrackLine(slot, line);
}
