#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "Interface/PInterface.h"

// One quad of the flare: where it sits on the sun-centre line and what it shows.
struct SPFlareElement {
    std::string texture;
    int32_t k = 0;  // 0 at the sun, 50 at the screen centre, 100 mirrored through it
    float scaleX = 1.0f;
    float scaleY = 1.0f;
    uint32_t colour = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t halfWidth = 0;
    int32_t halfHeight = 0;
    int32_t textureLeft = 0;
    int32_t textureTop = 0;
};

// The lens flare: quads strung from the sun's place on the screen through the centre, faded in
// while the sun is in view. The level sets m_on and the sun position before each Draw.
class CPLensFlare : public CPInterface {
public:
    CPLensFlare();

    // Reads Data\Interface\<name>.int: one tab-separated element a line.
    void Load(const std::string& name, int layer) override;
    // Fades by the time since the previous draw, places the quads and queues the screen.
    void Draw() override;

    // Moves the alpha by 0.05 a millisecond, up while on, down otherwise, within 0 to 255.
    void Fade(float milliseconds);
    // Puts every quad on the sun-centre line with the current alpha and rebuilds the mesh: for the
    // sun where the level set it, or where a picture sees it.
    void PlaceElements() { PlaceElements(m_sunX, m_sunY); }
    void PlaceElements(int32_t sunX, int32_t sunY);

    std::vector<SPFlareElement> m_flareElements;
    bool m_on = false;
    int32_t m_sunX = 0;
    int32_t m_sunY = 0;
    float m_alpha = 0.0f;

private:
    bool m_clockStarted = false;
    uint32_t m_lastDraw = 0;
};
