#pragma once
#include "Core/IPTask.h"

// Holds the vehicle AI task's place in start-up and shutdown until the AI is built.
class AI_Task : public IPTask {
public:
    AI_Task() { s_instance = this; }
    ~AI_Task() override;
    static AI_Task* GetInstance() { return s_instance; }

    void Update() override {}
    int GetType() const override { return 1; }
    int GetSize() const override { return sizeof(*this); }
    std::string GetClassName() const override { return "AI_Task"; }

private:
    static AI_Task* s_instance;
};
