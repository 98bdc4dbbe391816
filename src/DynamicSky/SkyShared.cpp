/*
 * Holds the values the sky shares each frame and the calls that push its colours and sun light
 * into the renderer. Colours on 0..255 are packed to bytes with saturation. The sun light is
 * stored in g_SkySunLight and then delivered through the sun hook when one is set, or queued on
 * the renderer when not. Each call does nothing when the renderer or device is missing.
 */
#include "DynamicSky/SkyShared.h"

#include "Render/PRender.h"

using namespace Platform;

Vec3 g_vSunPosition;
Vec3 g_vSkyWind;
Vec3 g_vCloudBaseColour;
Vec3 g_vCloudSunColour;
float g_fCloudSkySpeed = 0.0f;
float g_fLayerSkySpeed = 0.0f;
GfxLight g_SkySunLight;

namespace {
uint32_t ToByte(float c)
{
    // The negated test also sends NaN to 0.
    if (!(c > 0.0f))
        return 0;
    // Values are truncated, not rounded; for example, 127.9 gives 127 and 300 gives 255.
    return c >= 255.0f ? 255u : static_cast<uint32_t>(c);
}
} // namespace

uint32_t SkyColour(const Vec3& rgb)
{
    return GfxArgb(255, ToByte(rgb.x), ToByte(rgb.y), ToByte(rgb.z));
}

void SetSkyAmbient(float r, float g, float b)
{
    if (CPRender* render = GetRender())
        render->SetAmbientLight(SkyColour({r, g, b}), r / 255.0f, g / 255.0f, b / 255.0f);
}

void SetSkyFog(float r, float g, float b, float, float)
{
    CPRender* render = GetRender();
    if (!render)
        return;
    // The colour is stored on the renderer even without a device, and reaches the device's fog
    // state only when one exists.
    render->m_fogColor = SkyColour({r, g, b});
    if (GfxDevice* device = render->GetDevice())
        device->SetRenderState(GfxRenderState::FogColor, render->m_fogColor);
}

namespace {
float LightChannel(float c)
{
    // Clamps to 0..1, rounds to a byte, then divides by 256, so 1.0 gives 255/256 and 0.5 gives
    // 128/256 = 0.5.
    uint32_t byte = 0;
    if (c >= 1.0f)
        byte = 255;
    else if (c > 0.0f)
        byte = static_cast<uint32_t>(c * 255.0f + 0.5f);
    return static_cast<float>(byte) / 256.0f;
}
} // namespace

// A function-local static, so the hook exists before its first use regardless of the order in
// which globals are initialised.
static std::function<void(const GfxLight&)>& SunLightHook()
{
    static std::function<void(const GfxLight&)> hook;
    return hook;
}

void SetSunLightHook(std::function<void(const GfxLight&)> hook) { SunLightHook() = std::move(hook); }

void SetSkyLight(const Vec3& direction, const Vec4& colour)
{
    GfxLight light;
    light.type = GfxLightType::Directional;
    light.direction = Vec3Normalize(direction);
    // Before the sun's first update it stands at the sky's centre and gives no direction; a
    // directional light without one would light the frame with undefined numbers (the shaders
    // normalise it), so that frame is lit straight down, as a level's light starts.
    if (Vec3LengthSq(light.direction) == 0.0f)
        light.direction = Vec3(0.0f, 0.0f, -1.0f);
    light.diffuse = {LightChannel(colour.x), LightChannel(colour.y), LightChannel(colour.z), 1.0f};
    light.specular = light.diffuse;
    // Stored before delivery on both paths, so g_SkySunLight always matches the light last sent.
    g_SkySunLight = light;
    // With a hook, the light is not queued on the renderer here; the renderer only re-applies its
    // lights.
    if (SunLightHook()) {
        SunLightHook()(light);
        if (CPRender* render = GetRender())
            render->ApplyLights();
        return;
    }
    if (CPRender* render = GetRender()) {
        render->QueueLight(light);
        render->ApplyLights();
    }
}

void ClearSkyDepth()
{
    // Clears only the depth buffer, to the far value 1.0.
    if (CPRender* render = GetRender(); render && render->GetDevice())
        render->GetDevice()->Clear(kClearDepth, 0, 1.0f, 0);
}
