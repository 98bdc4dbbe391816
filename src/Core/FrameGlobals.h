#pragma once
#include <cstdint>

// The frame's published time and the application's activity, read by every task.
extern float g_DeltaTime;    // seconds of the current frame, already scaled; 0 while inactive
extern double g_TotalTime;   // sum of the published deltas
extern int g_FrameCount;
extern float g_TimeScale;    // slow and fast motion
extern uint8_t g_AppActive;  // while 0 no task runs
