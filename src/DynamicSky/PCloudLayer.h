#pragma once
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "DynamicSky/PCloud.h"

class CPVolumeCloud;

// A set of clouds from a layer file: they drift with the sky's wind, wrap around the layer's
// square area with a fade, and fade together when the weather shows or hides the layer.
class CPCloudLayer {
public:
    CPCloudLayer() = default;
    virtual ~CPCloudLayer();
    CPCloudLayer(const CPCloudLayer&) = delete;
    CPCloudLayer& operator=(const CPCloudLayer&) = delete;

    void Load(const std::string& file);
    // time: frame time already multiplied by the sky speed.
    void Update(float time, CPVolumeCloud& volume);
    void SetVisible(bool show, bool immediate);

    const std::vector<CPCloud*>& GetClouds() const { return m_clouds; }
    const Vec3& GetOffset() const { return m_offset; }

    bool m_shown = false;
    bool m_hidden = false;
    bool m_finished = false;

private:
    void Wrap(CPCloud& cloud) const;

    std::vector<std::pair<CPCloud*, float>> m_entries;  // owned
    std::vector<CPCloud*> m_clouds;
    Vec3 m_offset;
    float m_windFactor = 0.0f;
    int32_t m_wrap = 0;
    Vec3 m_areaCentre;
    float m_areaHalfSize = 0.0f;
};
