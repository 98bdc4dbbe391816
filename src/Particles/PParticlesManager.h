#pragma once
#include "Core/IPParticlesManager.h"
#include "Core/IPTask.h"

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

private:
    static CPParticlesManager* s_instance;
};

CPParticlesManager* GetParticlesManager();
