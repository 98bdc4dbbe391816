#pragma once
#include "Core/IPTask.h"

class CPGameObject;

// The part animation as a game object drives it: a task that the object starts with its own
// priority, stops, makes looping, and duplicates when the object is copied.
class IPPartAnimation : public IPTask {
public:
    virtual void SetLoop(bool loop) = 0;
    // A new animation with this one's keys, durations and loop flag, moving part.
    virtual IPPartAnimation* CreateCopy(CPGameObject* part) const = 0;
};
