#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "Platform/Math.h"

class CPCloud;
class CPVolumeCloud;

struct SPCloudPuff {
    Vec3 centre;  // relative to the cloud's position, scaled and turned
    int32_t column = 0;
    int32_t row = 0;
    float spin = 0.0f;
    Vec3 outward;
    float halfWidth = 0.0f;
    float halfHeight = 0.0f;
    CPCloud* cloud = nullptr;
    uint32_t cornerColours[4] = {};
};

// One cloud of a layer: puffs around core points, each a camera-facing quad coloured per corner
// from the sky's cloud colours, the sun and the fade.
class CPCloud {
public:
    CPCloud() = default;
    virtual ~CPCloud() = default;

    void Load(const std::string& file, float scale, float angle);
    void UpdateFade(float time, CPVolumeCloud& volume);
    void BuildQuads(CPVolumeCloud& volume);
    uint32_t CornerColour(const Vec3& corner, const Vec3& normal) const;

    const std::vector<SPCloudPuff>& GetPuffs() const { return m_puffs; }
    float GetHalfHeight() const { return m_halfHeight; }
    float GetRadius() const { return m_radius; }

    // Set by the layer and the sky's show and hide.
    float m_coreFade = 0.0f;
    float m_opacity = 255.0f;
    bool m_fadingOut = false;
    bool m_fadingIn = false;
    float m_coreFadeTime = 20.0f;
    float m_opacityFadeTime = 20.0f;
    float m_brightness = 128.0f;
    float m_shades[5] = {128.0f, 128.0f, 128.0f, 128.0f, 128.0f};
    Vec3 m_position;
    bool m_fadeRunning = false;
    Vec3 m_basePosition;
    bool m_layerChangePending = false;

private:
    std::vector<SPCloudPuff> m_puffs;
    float m_halfHeight = 0.0f;
    float m_radius = 0.0f;
    float m_scale = 1.0f;
    float m_angle = 0.0f;
};
