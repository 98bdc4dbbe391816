#pragma once
#include <cstdint>
#include <vector>

#include "Core/IPTask.h"
#include "Core/PSmartPointer.h"
#include "Game/AI_Vehicle.h"

// Updates the AI controllers round robin, one of each list per frame.
class AI_Task : public IPTask {
public:
    AI_Task();
    ~AI_Task() override;
    static AI_Task* GetInstance() { return s_instance; }

    void Update() override;
    int GetType() const override { return 1; }
    int GetSize() const override { return static_cast<int>(sizeof(*this)); }
    std::string GetClassName() const override { return "AI_Task"; }

    // 0 to 4 the first list, 5 and above the second list at index - 5; others are ignored.
    void SetVehicleTrackLine(int32_t vehicle, int32_t slot, SPSplineLine* line);
    AI_Vehicle* GetVehicle(int32_t vehicle) const;
    int32_t GetVehicleCount() const { return static_cast<int32_t>(m_first.size() + m_second.size()); }

    // Every controller of both lists lets go of its car (the level's stop); the controllers stay.
    void ReleaseCars();
    void SetSecondListOn(bool on) { m_secondOn = on; }
    int32_t GetSecondListSize() const { return m_secondSize; }

private:
    std::vector<CPGameObject*> FirstListCars() const;

    std::vector<CPSmartPointer<AI_Vehicle>> m_first;
    std::vector<CPSmartPointer<AI_Vehicle>> m_second;
    int32_t m_firstIndex = 0;
    int32_t m_secondIndex = 0;
    bool m_secondOn = false;
    int32_t m_secondSize = 5;

    static AI_Task* s_instance;
};

AI_Task* GetAITask();
