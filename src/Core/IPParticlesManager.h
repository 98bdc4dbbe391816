#pragma once
#include "Core/IPParticleSystem.h"
#include "Core/PSmartPointer.h"

// The flame table of the particles manager, as a burning game object reaches it. The manager
// derives from this too; constructing it makes it the instance that GetInstance returns.
class IPParticlesManager {
public:
    static IPParticlesManager* GetInstance() { return s_instance; }

    // Entries in the flame table, one per line of the flame list.
    virtual int GetFlameCount() const = 0;
    // A new emitter cloned from flame entry index (0 <= index < GetFlameCount()).
    virtual CPSmartPointer<IPParticleSystem> CloneFlame(int index) = 0;

protected:
    IPParticlesManager() { s_instance = this; }
    virtual ~IPParticlesManager()
    {
        if (s_instance == this)
            s_instance = nullptr;
    }

private:
    inline static IPParticlesManager* s_instance = nullptr;
};
