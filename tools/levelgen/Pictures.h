#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "LevelDescription.h"

// Small pictures made from integer noise, so the same description always gives the same bytes.
namespace LevelGen {

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;  // 0xAARRGGBB, rows from the top

    Picture(int w, int h) : width(w), height(h), pixels(static_cast<size_t>(w) * h, 0xff000000u) {}
    uint32_t& At(int x, int y) { return pixels[static_cast<size_t>(y) * width + x]; }
    uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// Smooth noise from 0 to 255 that tiles over the picture: `cells` lattice cells across it.
int TiledNoise(int x, int y, int size, int cells, uint32_t seed);
uint32_t Rgb(int r, int g, int b);
// A colour scaled by percent (100 keeps it), each channel clamped.
uint32_t Shade(uint32_t colour, int percent);

// An uncompressed TGA, stored bottom row first: 24-bit, or 32-bit when a pixel is not opaque.
std::string TgaFile(const Picture& picture);
// A DDS of 32-bit X8R8G8B8 pixels with its whole chain of smaller levels (each a 2x2 average).
std::string DdsFile(const Picture& picture);

// The pictures of the sample data.
Picture RoadPicture();      // gravel edges, asphalt, edge lines, a dashed centre line along v
Picture ConcretePicture();
Picture RockPicture();
Picture BarrelPicture();    // a red drum with two dark hoops, u around it
Picture BonusPicture();
Picture BankPicture();      // a bank's stone face (u up to 0.45), then its grassy top and back
Picture FencePicture();     // boards along v with dark gaps, two rails across
Picture GroundColourPicture(GroundLook look);  // the whole level's ground, seen from far away
Picture GroundDetailPicture(GroundLook look);  // mid-grey detail, tiled many times over the ground

}  // namespace LevelGen
