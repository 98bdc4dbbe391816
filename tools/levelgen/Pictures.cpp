/*
 * Builds square procedural textures from hashed lattice noise that wraps at the picture's edges,
 * and writes them as TGA files or as DDS files with a full mip chain. Colours are packed as
 * 0xAARRGGBB, and Rgb always sets the alpha to full. Noisy varies a base colour by two octaves of
 * TiledNoise, and the named pictures paint stripes, joints or lines over such noise. The ground
 * pictures pick their colours, seeds and grain by GroundLook.
 */
#include "Pictures.h"

#include <algorithm>

#include "Hash.h"

namespace LevelGen {

namespace {

// Gives a pseudo-random value from 0 to 255 for each integer lattice point, and the same point and
// seed always give the same value.
int Lattice(int x, int y, uint32_t seed)
{
    return static_cast<int>(Hash(static_cast<uint32_t>(x) * 73856093u ^ static_cast<uint32_t>(y) * 19349663u ^ seed) &
                            0xff);
}

// Writes the word little-endian, with its low byte first.
void Put32(std::string& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>(v >> (8 * i)));
}

int Channel(uint32_t colour, int shift) { return static_cast<int>((colour >> shift) & 0xff); }

// Box-filters four pixels channel by channel, rounding to the nearest value: 10, 11, 11 and 11 sum
// to 43, and (43 + 2) / 4 gives 11. The result is opaque whatever the inputs' alpha.
uint32_t Average(uint32_t a, uint32_t b, uint32_t c, uint32_t d)
{
    uint32_t out = 0xff000000u;
    for (int shift : {0, 8, 16}) {
        const int sum = Channel(a, shift) + Channel(b, shift) + Channel(c, shift) + Channel(d, shift);
        out |= static_cast<uint32_t>((sum + 2) / 4) << shift;
    }
    return out;
}

// Fills every pixel from a base colour varied by two octaves of noise.
Picture Noisy(int size, uint32_t base, uint32_t seed, int cells, int spread)
{
    Picture p(size, size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            // The coarse octave counts twice as much as the fine one, and both lie in 0..255, so n
            // does too.
            const int n = (TiledNoise(x, y, size, cells, seed) * 2 + TiledNoise(x, y, size, cells * 4, seed + 1)) / 3;
            // The brightness runs about spread percent either side of 100: with spread 30, n = 0
            // gives 70% and n = 255 gives 129%.
            p.At(x, y) = Shade(base, 100 + (n - 128) * spread / 128);
        }
    return p;
}

}  // namespace

// Expects size and cells above zero and x, y below size, so that x0 and y0 stay below cells.
int TiledNoise(int x, int y, int size, int cells, uint32_t seed)
{
    // Fixed-point bilinear interpolation of lattice values that wrap at `cells`.
    const int fx = x * cells * 256 / size;
    // For example, size 64, cells 8 and x = 20 give fx = 640, so x0 = 2 and tx = 128, halfway
    // between lattice columns 2 and 3.
    const int fy = y * cells * 256 / size;
    const int x0 = fx >> 8, y0 = fy >> 8;
    const int tx = fx & 0xff, ty = fy & 0xff;
    // Wrapping the far neighbour to 0 makes the last cell blend back into the first, so the
    // picture tiles seamlessly.
    const int x1 = (x0 + 1) % cells, y1 = (y0 + 1) % cells;
    const int top = Lattice(x0, y0, seed) * (256 - tx) + Lattice(x1, y0, seed) * tx;
    const int bottom = Lattice(x0, y1, seed) * (256 - tx) + Lattice(x1, y1, seed) * tx;
    // The four weights sum to 65536, so the shift brings the result back to 0..255.
    return (top * (256 - ty) + bottom * ty) >> 16;
}

uint32_t Rgb(int r, int g, int b)
{
    // Clamping lets Shade go above 100% without a channel wrapping into its neighbour.
    const auto c = [](int v) { return static_cast<uint32_t>(std::clamp(v, 0, 255)); };
    return 0xff000000u | c(r) << 16 | c(g) << 8 | c(b);
}

uint32_t Shade(uint32_t colour, int percent)
{
    // Each channel is scaled and then clamped by Rgb, and the result is always opaque.
    return Rgb(Channel(colour, 16) * percent / 100, Channel(colour, 8) * percent / 100,
               Channel(colour, 0) * percent / 100);
}

std::string TgaFile(const Picture& p)
{
    std::string out(18, '\0');
    out[2] = 2;  // uncompressed true colour
    out[12] = static_cast<char>(p.width & 0xff);
    out[13] = static_cast<char>(p.width >> 8);
    out[14] = static_cast<char>(p.height & 0xff);
    out[15] = static_cast<char>(p.height >> 8);
    // Opaque pictures are stored without their alpha; the others keep it (8 alpha bits).
    const bool alpha = std::any_of(p.pixels.begin(), p.pixels.end(), [](uint32_t c) { return (c >> 24) != 0xff; });
    out[16] = alpha ? 32 : 24;
    out[17] = alpha ? 8 : 0;
    // Rows go out from the last one up, since this header leaves the image origin at the bottom
    // left. Each pixel is written in blue, green, red order.
    for (int y = p.height - 1; y >= 0; --y)
        for (int x = 0; x < p.width; ++x) {
            const uint32_t c = p.At(x, y);
            out.push_back(static_cast<char>(c & 0xff));
            out.push_back(static_cast<char>((c >> 8) & 0xff));
            out.push_back(static_cast<char>((c >> 16) & 0xff));
            if (alpha)
                out.push_back(static_cast<char>(c >> 24));
        }
    return out;
}

std::string DdsFile(const Picture& picture)
{
    std::vector<Picture> levels{picture};
    // Halves each level until it is 1x1: a 64x64 picture gives 7 levels, and 5x3 gives 2x1 and
    // then 1x1.
    while (levels.back().width > 1 || levels.back().height > 1) {
        const Picture& big = levels.back();
        Picture small(std::max(1, big.width / 2), std::max(1, big.height / 2));
        for (int y = 0; y < small.height; ++y)
            for (int x = 0; x < small.width; ++x) {
                // Clamping reuses the last row or column when a side is odd or already 1 wide.
                const int x0 = std::min(2 * x, big.width - 1), x1 = std::min(2 * x + 1, big.width - 1);
                const int y0 = std::min(2 * y, big.height - 1), y1 = std::min(2 * y + 1, big.height - 1);
                small.At(x, y) = Average(big.At(x0, y0), big.At(x1, y0), big.At(x0, y1), big.At(x1, y1));
            }
        levels.push_back(small);
    }
    std::string out = "DDS ";
    const uint32_t header[31] = {
        124,                                    // header size
        0x1 | 0x2 | 0x4 | 0x1000 | 0x8 | 0x20000,  // caps, height, width, pixel format, pitch, mip count
        static_cast<uint32_t>(picture.height), static_cast<uint32_t>(picture.width),
        static_cast<uint32_t>(picture.width) * 4,  // pitch
        0, static_cast<uint32_t>(levels.size()),
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,           // reserved
        32, 0x40, 0, 32, 0xff0000, 0xff00, 0xff, 0,  // pixel format: RGB, 32 bits, no alpha
        0x1000 | 0x8 | 0x400000,                   // texture, complex, mipmapped
        0, 0, 0, 0};
    // The 31 header words follow the 4-byte magic.
    for (uint32_t v : header)
        Put32(out, v);
    // Each pixel is written as a little-endian word, so its bytes come out as blue, green, red and
    // alpha, matching the masks.
    for (const Picture& level : levels)
        for (uint32_t c : level.pixels)
            Put32(out, c);
    return out;
}

Picture RoadPicture()
{
    Picture p(64, 64);
    const Picture gravel = Noisy(64, Rgb(128, 116, 96), 11, 8, 30);
    const Picture asphalt = Noisy(64, Rgb(72, 72, 76), 12, 16, 18);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            // Columns 0 to 7 and 56 to 63 are gravel shoulders, and asphalt lies between them.
            uint32_t c = (x < 8 || x >= 56) ? gravel.At(x, y) : asphalt.At(x, y);
            const bool edgeLine = (x >= 10 && x < 12) || (x >= 52 && x < 54);
            // The dash covers only the top half, so it repeats once for each tile of the texture.
            const bool centreDash = x >= 31 && x < 33 && y < 32;
            if (edgeLine || centreDash)
                c = Shade(Rgb(230, 228, 220), 92 + TiledNoise(x, y, 64, 16, 13) * 8 / 255);
            p.At(x, y) = c;
        }
    return p;
}

Picture ConcretePicture() { return Noisy(64, Rgb(150, 146, 138), 21, 8, 22); }

Picture RockPicture() { return Noisy(64, Rgb(118, 112, 104), 31, 4, 45); }

Picture BarrelPicture()
{
    Picture p = Noisy(64, Rgb(170, 40, 28), 41, 8, 20);
    for (int y = 0; y < 64; ++y) {
        // Two 4-row bands are darkened to 45% as hoops.
        const bool hoop = (y >= 14 && y < 18) || (y >= 46 && y < 50);
        if (hoop)
            for (int x = 0; x < 64; ++x)
                p.At(x, y) = Shade(p.At(x, y), 45);
    }
    return p;
}

Picture BonusPicture() { return Noisy(32, Rgb(255, 205, 40), 51, 4, 25); }

Picture BankPicture()
{
    Picture p(64, 64);
    const Picture stone = Noisy(64, Rgb(116, 106, 92), 81, 8, 40);
    const Picture grass = Noisy(64, Rgb(92, 104, 58), 82, 8, 30);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            // Courses of stones: a dark joint every 8 rows, and between stones along each course.
            const bool joint = x < 29 && (x % 8 == 7 || (y + (x / 8) * 5) % 12 == 11);
            p.At(x, y) = x < 29 ? Shade(stone.At(x, y), joint ? 55 : 100) : grass.At(x, y);
        }
    return p;
}

Picture FencePicture()
{
    Picture p = Noisy(64, Rgb(150, 112, 72), 91, 16, 25);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            // Every 16th row is darkened to 35% as the gap between boards. The rails and the strip
            // from column 51 on are darkened to 75%.
            const bool gap = y % 16 == 15;
            const bool rail = (x >= 10 && x < 14) || (x >= 36 && x < 40);
            if (gap)
                p.At(x, y) = Shade(p.At(x, y), 35);
            else if (rail || x >= 51)
                p.At(x, y) = Shade(p.At(x, y), 75);
        }
    return p;
}

namespace {

// The colours a look's ground mixes: its main cover, a second cover in patches and a third where
// both noises run high.
struct GroundColours {
    uint32_t main, patch, bare;
    uint32_t seed;
};

GroundColours ColoursOf(GroundLook look)
{
    // Meadow, and any look not listed, falls to the final return.
    switch (look) {
    case GroundLook::Moor:  // heather and bog grass, peat where it is bare
        return {Rgb(104, 84, 86), Rgb(96, 108, 60), Rgb(74, 58, 44), 63};
    case GroundLook::Quarry:  // pale dust and stone, ochre spoil
        return {Rgb(176, 168, 150), Rgb(128, 122, 114), Rgb(186, 146, 96), 64};
    case GroundLook::Dunes:  // sand, marram grass in the hollows
        return {Rgb(214, 194, 146), Rgb(150, 158, 98), Rgb(198, 176, 124), 65};
    case GroundLook::Meadow:
        break;
    }
    // Meadow's main and patch colours are equal, so only its bare ground changes the cover.
    return {Rgb(84, 134, 56), Rgb(84, 134, 56), Rgb(140, 118, 80), 61};
}

// Blends linearly per channel: amount 0 gives a, and 255 gives b.
uint32_t Mix(uint32_t a, uint32_t b, int amount)
{
    const auto mix = [&](int shift) { return (Channel(a, shift) * (255 - amount) + Channel(b, shift) * amount) / 255; };
    return Rgb(mix(16), mix(8), mix(0));
}

}  // namespace

Picture GroundColourPicture(GroundLook look)
{
    const GroundColours colours = ColoursOf(look);
    Picture p(128, 128);
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x) {
            const int wide = TiledNoise(x, y, 128, 4, colours.seed);
            const int patches = TiledNoise(x, y, 128, 16, colours.seed + 1);
            // The second cover where the wide noise runs high, the bare ground where both do.
            const int second = std::clamp((wide - 120) * 3, 0, 255);
            // Bare ground starts where the two noises together pass 320 and is complete by 405, so
            // it needs both noises high.
            const int bare = std::clamp((wide + patches - 320) * 3, 0, 255);
            const uint32_t cover = Mix(Mix(colours.main, colours.patch, second), colours.bare, bare);
            // The patch noise adds a brightness variation from 88% to 112%.
            p.At(x, y) = Shade(cover, 88 + patches * 24 / 255);
        }
    return p;
}

Picture GroundDetailPicture(GroundLook look)
{
    // Centred on mid-grey: the ground effect doubles it, so the average brightness is kept. Stony
    // ground is grainier, sand smoother.
    switch (look) {
    case GroundLook::Quarry:
        return Noisy(64, Rgb(128, 128, 128), 72, 32, 45);
    case GroundLook::Dunes:
        return Noisy(64, Rgb(128, 128, 128), 73, 8, 20);
    case GroundLook::Moor:
        return Noisy(64, Rgb(128, 128, 128), 74, 16, 40);
    case GroundLook::Meadow:
        break;
    }
    // Meadow and any unlisted look get medium grain.
    return Noisy(64, Rgb(128, 128, 128), 71, 16, 35);
}

}  // namespace LevelGen
