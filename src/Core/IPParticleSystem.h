#pragma once
#include "Core/IPTask.h"

class CPGameObject;

// The particle emitter as the visual of a game object (visual type 4). Copies come from the
// task's Clone; the copy is then bound to the node that holds it.
class IPParticleSystem : public IPTask {
public:
    virtual void SetOwner(CPGameObject* owner) = 0;
};
