/*
 * Paints the sample data's procedural textures: each painter visits every pixel, derives a
 * coverage or shade from the pixel centre's position, the seed and the colour, and packs it with
 * Argb into a Picture. Variation comes only from Jitter, which hashes a seed and an index into
 * -1..1, and from LevelGen::TiledNoise, so equal parameters repaint equal pixels. Smooth is the
 * shared easing curve that turns distances and densities into soft ramps.
 */
#include "Painters.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Hash.h"

namespace DataGen {

using LevelGen::Hash;
using LevelGen::Picture;

namespace {

// -1..1 from a seed and an index.
double Jitter(uint32_t seed, uint32_t i) { return static_cast<double>(Hash(seed * 2654435761u ^ i) & 0xffff) / 32767.5 - 1.0; }

int Channel(uint32_t colour, int shift) { return static_cast<int>((colour >> shift) & 0xff); }

// Rounds each value to the nearest integer and clamps it to 0..255 before packing as 0xAARRGGBB,
// so painters may pass unchecked products: 300.4 becomes 255 and -3 becomes 0.
uint32_t Argb(double a, double r, double g, double b)
{
    const auto c = [](double v) { return static_cast<uint32_t>(std::clamp(static_cast<int>(std::lround(v)), 0, 255)); };
    return c(a) << 24 | c(r) << 16 | c(g) << 8 | c(b);
}

double Smooth(double t)
{
    t = std::clamp(t, 0.0, 1.0);
    return t * t * (3.0 - 2.0 * t);
}

}  // namespace

Picture PuffsPicture(const PaintParams& p)
{
    Picture out(p.width, p.height);
    // At least one cell; cells take the integer share of the size, so width 70 with 4 cells makes
    // 17-pixel cells and the last 2 columns are not written below.
    const int cells = std::max(1, p.cells);
    const int cw = p.width / cells, ch = p.height / cells;
    for (int cy = 0; cy < cells; ++cy)
        for (int cx = 0; cx < cells; ++cx) {
            const uint32_t cell = static_cast<uint32_t>(cy * cells + cx);
            // Each puff: a few overlapping round lumps around the cell's centre.
            struct Lump {
                double x, y, r;
            };
            std::vector<Lump> lumps;
            for (uint32_t k = 0; k < 4; ++k) {
                // Each lump gets its own seed from the cell index and k, with Jitter indices 1, 2
                // and 3 for its centre x, centre y and radius in the cell's 0..1 space.
                const uint32_t s = p.seed + cell * 16 + k;
                lumps.push_back({0.5 + 0.16 * Jitter(s, 1), 0.52 + 0.1 * Jitter(s, 2), 0.2 + 0.06 * Jitter(s, 3)});
            }
            for (int y = 0; y < ch; ++y)
                for (int x = 0; x < cw; ++x) {
                    const double u = (x + 0.5) / cw, v = (y + 0.5) / ch;
                    double density = 0.0;
                    for (const Lump& l : lumps) {
                        const double d = std::hypot(u - l.x, v - l.y) / l.r;
                        density = std::max(density, 1.0 - d);
                    }
                    const int px = cx * cw + x, py = cy * ch + y;
                    const double n = LevelGen::TiledNoise(px, py, p.width, cells * 8, p.seed + 100 + cell) / 255.0;
                    density += (n - 0.5) * 0.45;
                    // The puff never reaches its cell's border, so neighbouring cells do not bleed in.
                    const double border = std::min({u, v, 1.0 - u, 1.0 - v});
                    // Alpha is full once density reaches about 0.455; the border factor is zero
                    // within 4% of the cell's edge and full from about 12.3% in.
                    const double alpha = Smooth(density * 2.2) * Smooth((border - 0.04) * 12.0);
                    // Lit from above: a little darker towards the bottom.
                    const double shade = 255.0 - 55.0 * Smooth((v - 0.35) * 1.6);
                    out.At(px, py) = Argb(alpha * Channel(p.colour, 24), shade * Channel(p.colour, 16) / 255.0,
                                          shade * Channel(p.colour, 8) / 255.0, shade * Channel(p.colour, 0) / 255.0);
                }
        }
    return out;
}

Picture GlowPicture(const PaintParams& p)
{
    Picture out(p.width, p.height);
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            // dx and dy span -1..1 at pixel centres; alpha is 255 times the square of 1 - radius,
            // about 64 at half radius and 0 from the inscribed circle out, so the colour's own
            // alpha is not used.
            const double dx = (x + 0.5) / p.width * 2.0 - 1.0, dy = (y + 0.5) / p.height * 2.0 - 1.0;
            const double t = std::clamp(1.0 - std::hypot(dx, dy), 0.0, 1.0);
            const double a = t * t;
            out.At(x, y) = Argb(255.0 * a, Channel(p.colour, 16), Channel(p.colour, 8), Channel(p.colour, 0));
        }
    return out;
}

Picture BoltPicture(const PaintParams& p)
{
    Picture out(p.width, p.height);
    // The bolt's path: midpoint displacement from the top centre to the bottom centre, so the
    // picture repeats along v without a break.
    std::vector<double> path(static_cast<size_t>(p.height) + 1, 0.0);
    const double centre = p.width / 2.0;
    path.front() = path.back() = centre;
    double spread = p.width * 0.3;
    uint32_t i = 0;
    // Each pass sets the midpoints of segments step rows long, then halves step and shrinks the
    // spread by 0.55; ++i gives each midpoint its own Jitter index. Height 6 sets row 3, then rows
    // 1 and 4, skipping 2 and 5.
    for (int step = p.height; step > 1; step /= 2, spread *= 0.55)
        for (int a = 0; a + step <= p.height; a += step) {
            const int m = a + step / 2;
            const double mid = (path[static_cast<size_t>(a)] + path[static_cast<size_t>(a + step)]) / 2.0;
            path[static_cast<size_t>(m)] = std::clamp(mid + spread * Jitter(p.seed, ++i), p.width * 0.2, p.width * 0.8);
        }
    // A skipped row is still 0.0, which no set point can be since the clamp keeps them at least
    // 20% of the width in, so it copies the row above.
    for (int y = 1; y < p.height; ++y)  // rows between the halvings' points
        if (path[static_cast<size_t>(y)] == 0.0)
            path[static_cast<size_t>(y)] = path[static_cast<size_t>(y - 1)];
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            const double d = std::fabs(x + 0.5 - path[static_cast<size_t>(y)]);
            // The core is 1 within 0.8 pixels of the path and 0 from 2.3; around it the colour's
            // glow decays with a scale of 8% of the width over an opaque black ground.
            const double core = Smooth(1.0 - (d - 0.8) / 1.5);
            const double glow = std::exp(-d / (p.width * 0.08));
            const auto mix = [&](int shift) { return 255.0 * core + Channel(p.colour, shift) * glow * (1.0 - core); };
            out.At(x, y) = Argb(255.0, mix(16), mix(8), mix(0));
        }
    return out;
}

Picture BlobPicture(const PaintParams& p)
{
    Picture out(p.width, p.height);
    const double edge = std::min(p.width, p.height) * 0.18;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            // Distance inside the picture's border, rounded at the corners.
            const double ix = std::min(x + 0.5, p.width - x - 0.5), iy = std::min(y + 0.5, p.height - y - 0.5);
            // In a corner's edge-by-edge square the depth is measured from a circle of radius
            // edge, rounding the corner; elsewhere it is the distance to the nearest border, and
            // alpha is full from edge in.
            const double inside = ix < edge && iy < edge ? edge - std::hypot(edge - ix, edge - iy) : std::min(ix, iy);
            const double a = Smooth(inside / edge);
            out.At(x, y) = Argb(a * Channel(p.colour, 24), Channel(p.colour, 16), Channel(p.colour, 8), Channel(p.colour, 0));
        }
    return out;
}

Picture PaintPicture(const PaintParams& p)
{
    Picture out(p.width, p.height);
    for (int y = 0; y < p.height; ++y) {
        // From just under 1 at the top row to just over 0.8 at the bottom; alpha is the colour's
        // own.
        const double shade = 1.0 - 0.2 * (y + 0.5) / p.height;
        for (int x = 0; x < p.width; ++x)
            out.At(x, y) = Argb(Channel(p.colour, 24), shade * Channel(p.colour, 16), shade * Channel(p.colour, 8),
                                shade * Channel(p.colour, 0));
    }
    return out;
}

}  // namespace DataGen
