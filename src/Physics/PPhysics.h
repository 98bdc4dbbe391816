#pragma once
#include "Core/IPTask.h"

// Holds the physics task's place in start-up and shutdown until physics is built.
class CPPhysics : public IPTask {
public:
    CPPhysics() { s_instance = this; }
    ~CPPhysics() override;
    static CPPhysics* GetInstance() { return s_instance; }

    void Update() override {}
    int GetType() const override { return 1; }
    int GetSize() const override { return sizeof(*this); }
    std::string GetClassName() const override { return "CPPhysics"; }

private:
    static CPPhysics* s_instance;
};
