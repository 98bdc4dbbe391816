/*
 * Loads a layer of clouds from a sky text file and, on each update, drifts them with the sky wind
 * and advances each cloud's fade. Showing or hiding the layer marks every cloud pending until all
 * their fades end. Otherwise, with wrapping on, a cloud that drifts out of the square area fades
 * out, jumps back toward the upwind side and fades in again. The layer owns its clouds.
 */
#include "DynamicSky/PCloudLayer.h"

#include <algorithm>
#include <cmath>

#include "DynamicSky/PSkyText.h"
#include "DynamicSky/SkyShared.h"

CPCloudLayer::~CPCloudLayer()
{
    // m_entries holds the owning pointers; m_clouds holds the same pointers and must not free them
    // again.
    for (auto& entry : m_entries)
        delete entry.first;
}

void CPCloudLayer::Load(const std::string& file)
{
    CPSkyText text;
    if (!text.Open(file))
        return;
    text.NextLine();
    m_offset = text.Vector(0);
    text.NextLine();
    m_windFactor = text.Float(0);
    text.NextLine();
    m_wrap = text.Int(0);
    text.NextLine();
    m_areaCentre = text.Vector(0);
    text.NextLine();
    m_areaHalfSize = text.Float(0);
    text.NextLine();
    const int32_t count = std::clamp(text.Int(0), 0, kSkyMaxCount);
    // Reading stops at the end of the text, so a short file gives fewer clouds than its count.
    for (int32_t i = 0; i < count && !text.AtEnd(); ++i) {
        text.NextLine();
        const std::string name = text.String(0);
        text.NextLine();
        const Vec3 base = text.Vector(0);
        text.NextLine();
        const float scale = text.Float(0);
        text.NextLine();
        const float angle = text.Float(0);
        text.NextLine();
        const float kept = text.Float(0);
        // The cloud joins both lists before Load, so a cloud whose file fails to open stays in the
        // layer as an empty, owned cloud.
        auto* cloud = new CPCloud();
        m_entries.emplace_back(cloud, kept);
        m_clouds.push_back(cloud);
        cloud->Load(name, scale, angle);
        // m_position carries the layer offset; m_basePosition keeps the file's position without
        // it.
        cloud->m_position = base + m_offset;
        cloud->m_basePosition = base;
    }
}

void CPCloudLayer::SetVisible(bool show, bool immediate)
{
    m_shown = show;
    m_hidden = !show;
    for (CPCloud* cloud : m_clouds) {
        // An immediate change restarts the fade from its start: showing begins fully transparent
        // with the core faded, and hiding begins fully opaque. Otherwise the fade continues from
        // the current levels.
        if (immediate) {
            cloud->m_coreFade = show ? 255.0f : 0.0f;
            cloud->m_opacity = show ? 0.0f : 255.0f;
        }
        cloud->m_fadingIn = show;
        cloud->m_fadingOut = !show;
        cloud->m_fadeRunning = true;
        cloud->m_layerChangePending = true;
    }
}

void CPCloudLayer::Wrap(CPCloud& cloud) const
{
    const float h = m_areaHalfSize;
    float dx = cloud.m_position.x - m_areaCentre.x;
    float dy = cloud.m_position.y - m_areaCentre.y;
    // Jumps whole area widths back toward the upwind side.
    const auto jump = [h](float d) { return 2.0f * h * std::floor(std::fabs(d) / h + 0.5f); };
    if (h > 0.0f) {
        if (g_vSkyWind.x > 0.0f && dx > h)
            dx -= jump(dx);
        else if (g_vSkyWind.x < 0.0f && dx < -h)
            dx += jump(dx);
        if (g_vSkyWind.y > 0.0f && dy > h)
            dy -= jump(dy);
        else if (g_vSkyWind.y < 0.0f && dy < -h)
            dy += jump(dy);
    }
    cloud.m_position.x = m_areaCentre.x + dx;
    cloud.m_position.y = m_areaCentre.y + dy;
}

void CPCloudLayer::Update(float time, CPVolumeCloud& volume)
{
    bool allDone = true;
    const float h = m_areaHalfSize;
    for (CPCloud* cloud : m_clouds) {
        cloud->m_position += g_vSkyWind * (time * m_windFactor * g_fLayerSkySpeed);
        // A pending cloud skips wrapping, and it keeps the layer's change open while its fade
        // runs.
        if (cloud->m_layerChangePending) {
            if (cloud->m_fadeRunning)
                allDone = false;
        } else if (m_wrap != 0 && !cloud->m_fadeRunning) {
            const float dx = cloud->m_position.x - m_areaCentre.x;
            const float dy = cloud->m_position.y - m_areaCentre.y;
            if (!cloud->m_fadingIn && !cloud->m_fadingOut) {
                if (dx > h || dx < -h || dy > h || dy < -h) {
                    cloud->m_fadingOut = true;
                    cloud->m_coreFade = 0.0f;
                    cloud->m_opacity = 255.0f;
                    cloud->m_fadeRunning = true;
                }
            } else if (cloud->m_fadingOut) {
                Wrap(*cloud);
                cloud->m_fadingOut = false;
                cloud->m_fadingIn = true;
                cloud->m_coreFade = 255.0f;
                cloud->m_opacity = 0.0f;
                cloud->m_fadeRunning = true;
            } else {
                cloud->m_fadingIn = false;
                cloud->m_fadeRunning = false;
            }
        }
        cloud->UpdateFade(time, volume);
    }
    // Once every cloud's show or hide fade has ended, the pending marks clear so wrapping resumes;
    // m_finished is set only after a hide.
    if ((m_shown || m_hidden) && allDone) {
        if (m_hidden)
            m_finished = true;
        m_shown = m_hidden = false;
        for (CPCloud* cloud : m_clouds)
            cloud->m_layerChangePending = false;
    }
}
