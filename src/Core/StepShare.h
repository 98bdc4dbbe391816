#pragma once
#include "Core/FrameGlobals.h"
#include "Core/PTaskManager.h"

// The game time of the world's current step as a share of a step at normal speed: 1 at normal
// speed, 0.5 in the slow-motion bonus. The world steps as often at any time scale, each step by
// less of the game's time in slow motion; a rule that acts once a step gives its amount times this
// share, so that it gives as much over a second of the game's time at any time scale, and at
// normal speed exactly what it gave.
inline float StepShare() { return g_DeltaTime / CPTaskManager::kWorldStep; }
