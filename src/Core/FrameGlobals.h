#pragma once
#include <algorithm>
#include <cstdint>

// The frame's published time and the application's activity, read by every task. While the kernel
// steps the game world (CPTaskManager::SetWorldBand), the world's tasks read their step's.
extern float g_DeltaTime;    // seconds of the current frame or step, already scaled; 0 while inactive
extern double g_TotalTime;   // sum of the published deltas
extern int g_FrameCount;     // the frames, or the world's steps
extern float g_TimeScale;    // slow and fast motion
extern uint8_t g_AppActive;  // while 0 no task runs
// Where the picture stands between the world's last two steps, for the tasks that show the world
// (the renderer): 0 shows the world as the step before last left it, 1 as the last step left it.
// Published by the kernel before it runs them; 1 inside a step and wherever the world does not step.
extern float g_StepBlend;

// The time scale as the game's clocks apply it: slow motion down to a standstill, fast motion up to
// kMaxTimeScale. A script's negative or not-a-number scale stands time still, and a huge one is cut
// there: time run backwards, or a step of the world longer than the physics can make up, would
// bring the game down.
constexpr float kMaxTimeScale = 6.0f;
inline float AppliedTimeScale() { return g_TimeScale >= 0.0f ? std::min(g_TimeScale, kMaxTimeScale) : 0.0f; }
