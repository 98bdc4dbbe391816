#pragma once
#include "Core/IPParticlesManager.h"
#include <string>

#include "Core/IPTask.h"
#include "Platform/Math.h"

class CPGameObject;

// A request for one live particle system; the caller keeps and destroys it.
struct SPParticleSpawn {
    std::string name;
    Vec3 position;
    Vec3 velocity;
    Vec3 acceleration;
    float params[3] = {0.0f, 0.0f, 0.0f};
    bool flag1 = false;
    bool flag2 = false;
    CPSmartPointer<CPGameObject> owner;
};

// Holds the particles task's place in start-up and shutdown until particles are built: no
// particle tables are read and the flame table is empty.
class CPParticlesManager : public IPTask, public IPParticlesManager {
public:
    CPParticlesManager() { s_instance = this; }
    ~CPParticlesManager() override;
    static CPParticlesManager* GetInstance() { return s_instance; }

    void Update() override {}
    int GetType() const override { return 1; }
    int GetSize() const override { return sizeof(*this); }
    std::string GetClassName() const override { return "CPParticlesManager"; }

    int GetFlameCount() const override { return 0; }
    CPSmartPointer<IPParticleSystem> CloneFlame(int index) override { return {}; }
    void AddParticleSystem(const SPParticleSpawn& request) {}

private:
    static CPParticlesManager* s_instance;
};

CPParticlesManager* GetParticlesManager();
