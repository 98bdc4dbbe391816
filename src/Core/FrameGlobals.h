#pragma once
#include <algorithm>
#include <cstdint>

// The frame's published time and the application's activity, read by every task. The kernel alone
// writes the time (a script or the level that clears it asks the kernel); while it steps the game
// world (CPTaskManager::SetWorldBand), the world's tasks read their step's.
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

// The longest frame the game world is given, in seconds, by the timer's measure and by the
// kernel's own clock alike. This departs from the timer's rule of publishing each frame's time
// whole: a frame that took longer (a stall, a busy or slow machine) counts as this long. Whole, it
// would leave the physics more steps to make each frame, and slower frames still; and every clock
// of the world (the race clock, the time left, the scripts' timers) reads the published time.
// Bounded once, they all count the time the world simulated: a slow machine plays the game slower,
// never worse.
constexpr float kMaxFrameTime = 0.1f;
// The time a frame that took `measured` real seconds is given, before the time scale.
inline float BoundFrameTime(double measured) { return static_cast<float>(std::min(measured, double{kMaxFrameTime})); }
