#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "Core/Geometry.h"
#include "Core/IPMMObject.h"
#include "Render/SPVertex.h"

struct SPMeshAnimation;

// One whole vertex frame of an animation and its position in the list.
struct SPAnimationFrame {
    std::vector<SPVertex> vertices;
    std::vector<uint16_t> indices;
    int32_t index = 0;
};

// A vertex animation: whole frames played at a fixed rate, shared through the animation cache
// by every node built under the same key.
class CPAnimation : public IPMMObject {
public:
    // Enters itself in the animation cache under key when a cache exists.
    explicit CPAnimation(const std::string& key);
    ~CPAnimation() override;
    int GetSize() const override { return 484; }
    std::string GetClassName() const override { return "CPAnimation"; }

    // Replaces the frames with the read ones (their colours already set by the reader); the
    // frame duration is stored in 1/2400 s. Always true.
    bool Load(const SPMeshAnimation& data);

    const std::string& GetName() const { return m_name; }
    float GetTotalDuration() const { return m_totalDuration; }
    int32_t GetFrameCount() const { return m_frameCount; }
    const std::vector<SPAnimationFrame>& GetFrames() const { return m_frames; }
    const CPBoundingBox& GetBounds() const { return m_bounds; }

    // The frame shown t seconds into the animation (t already scaled by the speed); null when
    // there are no frames.
    const SPAnimationFrame* SelectFrame(float t) const;

private:
    void ComputeBounds();

    std::string m_name;
    float m_totalDuration = 0.0f;
    int32_t m_frameCount = 0;
    float m_frameDuration = 0.0f;
    std::vector<SPAnimationFrame> m_frames;
    CPBoundingBox m_bounds;
};
