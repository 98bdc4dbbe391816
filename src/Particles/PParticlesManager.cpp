#include "Particles/PParticlesManager.h"

CPParticlesManager* CPParticlesManager::s_instance = nullptr;

CPParticlesManager::~CPParticlesManager()
{
    if (s_instance == this)
        s_instance = nullptr;
}

CPParticlesManager* GetParticlesManager() { return CPParticlesManager::GetInstance(); }
