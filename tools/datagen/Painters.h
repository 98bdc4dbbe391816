#pragma once
#include <cstdint>
#include <string>

#include "Pictures.h"

// The pictures the sample data paints from a few numbers: the same numbers always give the same
// pixels (integer noise only).
namespace DataGen {

struct PaintParams {
    int width = 64;
    int height = 64;
    uint32_t seed = 1;
    int cells = 4;                 // puffs: the grid of puff images across and down
    uint32_t colour = 0xffffffffu;  // 0xAARRGGBB
};

// Soft round cloud puffs with ragged edges, white, their shape in the alpha, one per cell of a
// cells x cells grid, each cell different.
LevelGen::Picture PuffsPicture(const PaintParams& p);
// A round glow in the colour: full at the centre, fading to nothing at the edge (colour and alpha).
LevelGen::Picture GlowPicture(const PaintParams& p);
// A jagged lightning bolt running down the picture (along v) on black, white-hot in its core and
// glowing in the colour around it.
LevelGen::Picture BoltPicture(const PaintParams& p);
// A car's shadow seen from above: a dark rounded rectangle whose alpha fades at the edges.
LevelGen::Picture BlobPicture(const PaintParams& p);
// A car's paint: the colour, shading a little darker towards the bottom of the picture.
LevelGen::Picture PaintPicture(const PaintParams& p);

}  // namespace DataGen
