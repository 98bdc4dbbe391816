#pragma once
#include <cstdint>

// The lens-flare screen as the level drives it each frame: whether the sun shows and where it
// stands on the screen, then the screen draws itself. The interface screens implement it.
class IPLensFlare {
public:
    virtual void ShowSun(bool shown) = 0;
    virtual void PlaceSun(int32_t x, int32_t y) = 0;
    virtual void Draw() = 0;

protected:
    ~IPLensFlare() = default;
};
