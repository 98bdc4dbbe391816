/*
 * Defines the per-frame timing and activity globals with their starting values.
 */
#include "Core/FrameGlobals.h"

float g_DeltaTime = 0.0f;
double g_TotalTime = 0.0;
int g_FrameCount = 0;
float g_TimeScale = 1.0f;
uint8_t g_AppActive = 1;
float g_StepBlend = 1.0f;
