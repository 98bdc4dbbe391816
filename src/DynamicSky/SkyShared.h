#pragma once
#include <cstdint>
#include <functional>

#include "Platform/Gfx.h"
#include "Platform/Math.h"

// Values the sky publishes every frame for its clouds and for the level; zero until the first
// sky update.
extern Vec3 g_vSunPosition;
extern Vec3 g_vSkyWind;
extern Vec3 g_vCloudBaseColour;  // 0..255
extern Vec3 g_vCloudSunColour;   // 0..255
extern float g_fCloudSkySpeed;   // read by the clouds
extern float g_fLayerSkySpeed;   // read by the cloud layers
// The level's directional light as the sky set it last.
extern Platform::GfxLight g_SkySunLight;

// Packs alpha 255 and the truncated 0..255 channels.
uint32_t SkyColour(const Vec3& rgb);
void SetSkyAmbient(float r, float g, float b);
void SetSkyFog(float r, float g, float b, float, float);
// colour on 0..1 with alpha in w. The light goes to the sun hook when one is set (the level's
// light), else straight into the renderer's light queue; then the lights are applied.
void SetSkyLight(const Vec3& direction, const Vec4& colour);
// Who takes the sun's light; empty hands it to the renderer.
void SetSunLightHook(std::function<void(const Platform::GfxLight&)> hook);
void ClearSkyDepth();
