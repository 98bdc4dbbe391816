#include "Render/PAnimation.h"

#include <cmath>

#include "Render/PAnimationManager.h"
#include "Render/PMeshFile.h"

namespace {
// The stored frame duration counts 1/2400 s.
constexpr float kDurationUnit = 0.00041666668f;
}  // namespace

CPAnimation::CPAnimation(const std::string& key) : m_name(key)
{
    if (CPAnimationManager* cache = CPAnimationManager::GetInstance())
        cache->Enter(key, this);
}

CPAnimation::~CPAnimation()
{
    if (CPAnimationManager* cache = CPAnimationManager::GetInstance())
        cache->Remove(m_name, this);
}

bool CPAnimation::Load(const SPMeshAnimation& data)
{
    const int32_t count = static_cast<int32_t>(data.frames.size());
    m_frameDuration = data.rawDuration * kDurationUnit;
    m_totalDuration = m_frameDuration * static_cast<float>(count);
    m_frameCount = count;
    m_frames.assign(static_cast<size_t>(count), SPAnimationFrame());
    for (int32_t i = 0; i < count; ++i) {
        m_frames[i].vertices = data.frames[i].vertices;
        m_frames[i].indices = data.frames[i].indices;
        m_frames[i].index = i;
    }
    ComputeBounds();
    return true;
}

void CPAnimation::ComputeBounds()
{
    std::vector<SPVertex> all;
    for (const SPAnimationFrame& frame : m_frames)
        all.insert(all.end(), frame.vertices.begin(), frame.vertices.end());
    m_bounds = VertexBounds(all);
}

const SPAnimationFrame* CPAnimation::SelectFrame(float t) const
{
    if (m_frames.empty())
        return nullptr;
    // A zero, negative or broken duration would never wrap (or divide by zero): such an
    // animation holds its first frame.
    if (!(m_frameDuration > 0.0f) || !std::isfinite(m_totalDuration) || !(m_totalDuration > 0.0f))
        return &m_frames.front();
    if (t > m_totalDuration) {
        // Same as subtracting whole durations while t exceeds one, without a loop that grows
        // with the time since the start.
        t = std::fmod(t, m_totalDuration);
        if (t <= 0.0f)
            t = m_totalDuration;
    }
    const float k = std::trunc(t / m_frameDuration);
    if (!(k >= 0.0f))
        return &m_frames.front();
    if (k >= static_cast<float>(m_frameCount))
        return &m_frames.back();
    return &m_frames[static_cast<size_t>(k)];
}
