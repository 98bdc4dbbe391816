#pragma once
#include <string>

#include "Core/IPTask.h"
#include "Platform/Math.h"

class CPGameObject;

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

    void CreateShot(const std::string& prototype, const Vec3* position, const Vec3* direction, float amount,
                    CPSmartPointer<CPGameObject> owner, float* speed) {}

private:
    static CPWeaponsSystem* s_instance;
};
