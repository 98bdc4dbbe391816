/*
 * Reads a cloud's puffs from a sky text file; each update then advances the cloud's fade and turns
 * every puff in front of the sky camera into a camera-facing textured quad for a volume cloud.
 * Load fixes each puff's scaled and turned centre, its texture cell and the cloud's extents.
 * UpdateFade moves the opacity and core-fade levels, and BuildQuads places the corners, colours
 * them through CornerColour, and ends the fade once both levels reach their ends.
 */
#include "DynamicSky/PCloud.h"

#include <algorithm>
#include <cmath>

#include "DynamicSky/PVolumeCloud.h"
#include "DynamicSky/PSkyText.h"
#include "DynamicSky/SkyShared.h"
#include "Render/PRender.h"

void CPCloud::Load(const std::string& file, float scale, float angle)
{
    m_scale = scale;
    m_angle = angle;
    CPSkyText text;
    if (!text.Open(file))
        return;
    const Mat4 turn = MatRotationZ(angle);
    // File points are scaled first and then turned about Z by the cloud's angle.
    const auto place = [&](const Vec3& v) { return Vec3TransformCoord(v * scale, turn); };

    text.NextLine();
    // Counts are clamped to 0..kSkyMaxCount, so a negative or oversized count cannot drive the
    // loops; a puff's core index refers to this line order.
    const int32_t coreCount = std::clamp(text.Int(0), 0, kSkyMaxCount);
    std::vector<Vec3> cores;
    for (int32_t i = 0; i < coreCount; ++i) {
        text.NextLine();
        cores.push_back(place(text.Vector(0)));
    }
    text.NextLine();
    const int32_t puffCount = std::clamp(text.Int(0), 0, kSkyMaxCount);
    Vec3 low, high;  // start at the origin, so it always lies within the extents
    for (int32_t i = 0; i < puffCount; ++i) {
        SPCloudPuff puff;
        puff.cloud = this;
        text.NextLine();
        puff.centre = place(text.Vector(0));
        text.NextLine();
        // Only the 4 x 4 cells of the cloud texture exist.
        puff.column = std::clamp(text.Int(0), 0, 3);
        puff.row = std::clamp(text.Int(1), 0, 3);
        text.NextLine();
        puff.spin = text.Float(0);
        text.NextLine();
        const int32_t core = text.Int(0);
        // A core point the file does not list is taken as the cloud's origin.
        const Vec3 corePoint = core >= 0 && core < coreCount ? cores[static_cast<size_t>(core)] : Vec3();
        puff.outward = Vec3Normalize(puff.centre - corePoint);
        text.NextLine();
        puff.halfWidth = scale * text.Float(0);
        puff.halfHeight = scale * text.Float(1);
        // r is the diagonal of the half extents, so the box around the centre covers the quad at
        // any spin.
        const float r = std::sqrt(puff.halfWidth * puff.halfWidth + puff.halfHeight * puff.halfHeight);
        const Vec3 reach(r, r, r);
        low = Vec3Minimize(low, puff.centre - reach);
        high = Vec3Maximize(high, puff.centre + reach);
        m_puffs.push_back(puff);
    }
    // Both extents are measured from the origin. For z reaching from -40 to 60, the half height is
    // 30.
    m_halfHeight = 0.5f * std::max(std::fabs(low.z), std::fabs(high.z));
    m_radius = std::max({std::max(std::fabs(low.x), std::fabs(high.x)), std::max(std::fabs(low.y), std::fabs(high.y)),
                         std::max(std::fabs(low.z), std::fabs(high.z))});
    text.NextLine();
    m_opacityFadeTime = text.Float(0);
    text.NextLine();
    m_coreFadeTime = text.Float(0);
    text.NextLine();
    m_brightness = text.Float(0);
    // The five shades are read last, top band first; CornerColour blends s[0] at the top down to
    // s[4] at the bottom.
    for (float& shade : m_shades) {
        text.NextLine();
        shade = text.Float(0);
    }
}

namespace {
// How far a level moves in a step; a fade time of zero or less finishes in one step.
float FadeStep(float t, float fadeTime)
{
    // Levels run from 0 to 255, so fadeTime is the time taken to cross the whole range. For
    // example, t = 0.5 with fadeTime 20 moves 6.375.
    if (fadeTime > 0.0f)
        return t * 255.0f / fadeTime;
    return t > 0.0f ? 255.0f : 0.0f;
}

// Truncated to a byte; NaN reads as 0.
uint32_t Byte(float v)
{
    // A NaN fails the comparison and so gives 0.
    return v > 0.0f ? static_cast<uint32_t>(std::min(v, 255.0f)) : 0u;
}
} // namespace

void CPCloud::UpdateFade(float time, CPVolumeCloud& volume)
{
    const float t = time * g_fCloudSkySpeed;
    if (m_fadeRunning) {
        // Fading out raises the core fade to 255 before opacity drops; fading in first fills
        // opacity, then lowers the core fade. Levels may overshoot their ends; CornerColour clamps
        // alpha, and BuildQuads ends the fade with >= and <= tests.
        if (m_fadingOut) {
            if (m_coreFade < 255.0f)
                m_coreFade += FadeStep(t, m_coreFadeTime);
            else
                m_opacity -= FadeStep(t, m_opacityFadeTime);
        } else if (m_fadingIn) {
            if (m_opacity < 255.0f)
                m_opacity += FadeStep(t, m_opacityFadeTime);
            else
                m_coreFade -= FadeStep(t, m_coreFadeTime);
        }
    }
    BuildQuads(volume);
}

void CPCloud::BuildQuads(CPVolumeCloud& volume)
{
    static const Vec3 kSeeds[4] = {{-0.57f, -0.57f, -0.57f}, {0.57f, -0.57f, -0.57f}, {0.57f, 0.57f, 0.57f},
                                   {-0.57f, 0.57f, 0.57f}};
    for (SPCloudPuff& puff : m_puffs) {
        const Vec3 world = m_position + puff.centre;
        const Vec3 view = Vec3TransformCoord(world, g_mSkyView);
        // A puff less than one unit in front of the sky camera gets no quad, and its cornerColours
        // keep their earlier values.
        if (view.z < 1.0f)
            continue;
        const Mat4 spin = MatRotationZ(puff.spin);
        // The inverse view's rotation with the puff's world position as translation lays the quad
        // in a plane facing the camera; the spin turns it within that plane first.
        Mat4 placed = g_mSkyViewInverse;
        placed.m[3][0] = world.x, placed.m[3][1] = world.y, placed.m[3][2] = world.z;
        const Mat4 corners = MatMultiply(spin, placed);
        const Mat4 light = MatMultiply(spin, g_mSkyViewInverse);
        const float w = puff.halfWidth, h = puff.halfHeight;
        const Vec3 offsets[4] = {{-w, -h, 0}, {w, -h, 0}, {w, h, 0}, {-w, h, 0}};
        const float c = static_cast<float>(puff.column), r = static_cast<float>(puff.row);
        // Picks the puff's cell of the 4 x 4 atlas: column 2, row 1 spans u 0.5 to 0.75 and v 0.25
        // to 0.5.
        const float uv[4][2] = {{c / 4, r / 4}, {(c + 1) / 4, r / 4}, {(c + 1) / 4, (r + 1) / 4}, {c / 4, (r + 1) / 4}};
        CPVolumeCloud::Quad quad{};
        for (int k = 0; k < 4; ++k) {
            const Vec3 p = Vec3TransformCoord(offsets[k], corners);
            // Each corner's normal is a diagonal seed turned with the quad, leaned away from the
            // puff's core point by the outward direction.
            const Vec3 n = Vec3Normalize(Vec3TransformCoord(kSeeds[k], light) + puff.outward);
            const uint32_t colour = CornerColour(p, n);
            puff.cornerColours[k] = colour;
            SPVertex& v = quad[static_cast<size_t>(k)];
            v.x = p.x, v.y = p.y, v.z = p.z;
            v.diffuse = colour;
            v.u = uv[k][0], v.v = uv[k][1];
        }
        volume.AddQuad(view.z, quad);
    }
    // The fade test runs after the quads. A fade-in ends when opacity is full and the core fade is
    // gone; any other running fade ends when opacity reaches 0.
    if (!m_fadeRunning)
        return;
    if (m_fadingIn) {
        if (m_opacity >= 255.0f && m_coreFade <= 0.0f)
            m_fadeRunning = false;
    } else if (m_opacity <= 0.0f) {
        m_fadeRunning = false;
    }
}

uint32_t CPCloud::CornerColour(const Vec3& corner, const Vec3& normal) const
{
    float alpha = 255.0f;
    // During a fade, t is 1 at the cloud's position and falls to 0 at m_radius, so the core fade
    // clears the middle first. For example, radius 100, distance 25, opacity 255 and core fade 200
    // give alpha 105.
    if (m_fadingIn || m_fadingOut) {
        const float d = Vec3Length(corner - m_position);
        // A cloud of no extent has no middle to thin.
        const float t = m_radius > 0.0f ? std::max((m_radius - d) / m_radius, 0.0f) : 0.0f;
        alpha = std::clamp(m_opacity - t * m_coreFade, 0.0f, 255.0f);
    }
    // The sun term is the cosine between the corner's normal and the direction to the sun, clamped
    // to 0..1.
    const float e = std::clamp(Vec3Dot(Vec3Normalize(g_vSunPosition - corner), normal), 0.0f, 1.0f);
    const float H = m_halfHeight;
    const float h = corner.z - m_position.z;
    const float* s = m_shades;
    float c = s[2];  // a flat cloud takes its middle shade
    // Height bands from +2H down to -2H blend s[0] through s[4], holding the end shades beyond
    // them. With H = 30 and h = 45, w is 0.5, giving the mean of s[0] and s[1].
    if (H > 0.0f) {
        if (h >= H) {
            const float w = std::min((2 * H - h) / H, 1.0f);
            c = (1 - w) * s[0] + w * s[1];
        } else if (h >= 0.0f) {
            const float w = (H - h) / H;
            c = (1 - w) * s[1] + w * s[2];
        } else if (h >= -H) {
            const float w = -h / H;
            c = (1 - w) * s[2] + w * s[3];
        } else {
            const float w = std::min((-H - h) / H, 1.0f);
            c = (1 - w) * s[3] + w * s[4];
        }
    }
    c /= 255.0f;
    // The shade and the brightness are each scaled from the 0..255 range to a fraction. Each
    // channel is base times that value plus the sun colour times the sun term, cut to a byte and
    // packed as ARGB.
    const float g = c * m_brightness / 255.0f;
    const auto channel = [&](float base, float sun) {
        return Byte(base * g + sun * e);
    };
    return Byte(alpha) << 24 | channel(g_vCloudBaseColour.x, g_vCloudSunColour.x) << 16 |
           channel(g_vCloudBaseColour.y, g_vCloudSunColour.y) << 8 | channel(g_vCloudBaseColour.z, g_vCloudSunColour.z);
}
