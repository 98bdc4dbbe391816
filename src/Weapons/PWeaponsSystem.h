#pragma once
#include "Core/IPTask.h"

// Holds the weapons task's place in start-up and shutdown until weapons are built: no
// prototypes are read.
class CPWeaponsSystem : public IPTask {
public:
    CPWeaponsSystem() { s_instance = this; }
    ~CPWeaponsSystem() override;
    static CPWeaponsSystem* GetInstance() { return s_instance; }

    void Update() override {}
    int GetType() const override { return 1; }
    int GetSize() const override { return sizeof(*this); }
    std::string GetClassName() const override { return "CPWeaponsSystem"; }

private:
    static CPWeaponsSystem* s_instance;
};
