/*
 * Builds the lens flare from a tab-separated element file and moves its quads each frame. Load
 * makes one SPFlareElement and one CPWindow per line, in the same order in m_flareElements and
 * m_drawList. PlaceElements walks both lists together, so that order is what pairs each quad with
 * its element. Draw fades the alpha by the elapsed time, places the quads and then hands on to
 * CPInterface::Draw.
 */
#include "Interface/PLensFlare.h"

#include <algorithm>
#include <cstdlib>

#include "Core/PConfigManager.h"
#include "Core/PFile.h"
#include "Core/PTextReader.h"
#include "Core/Saturate.h"
#include "Interface/TextFields.h"
#include "Platform/System.h"

using namespace InterfaceText;

namespace {

// The file's sizes are for a 640 by 480 screen at 1.5 times; a size beyond what a number holds stops
// at its end.
constexpr float kWidthFactor = 0.00234375f;
constexpr float kHeightFactor = 0.003125f;

SPFlareElement ReadFlareLine(const std::string& line)
{
    std::vector<std::string> f = SplitTokens(line, "\t", false);
    SPFlareElement e;
    e.texture = Field(f, 0);
    e.k = ToInt(Field(f, 1));
    e.scaleX = ToFloat(Field(f, 2));
    e.scaleY = ToFloat(Field(f, 3));
    // Read as a wide number and then narrowed, so a colour with the top bit set, such as
    // 4294967295, keeps that bit.
    e.colour = static_cast<uint32_t>(std::strtoll(Field(f, 4).c_str(), nullptr, 10));
    // Example: a file width of 32 on a 1280-wide screen gives 32 * 1280 * 0.00234375 = 96.
    e.width = SaturatingCast<int32_t>(static_cast<float>(ToInt(Field(f, 5))) * static_cast<float>(Config::screenWidth) * kWidthFactor);
    e.height = SaturatingCast<int32_t>(static_cast<float>(ToInt(Field(f, 6))) * static_cast<float>(Config::screenHeight) * kHeightFactor);
    e.textureLeft = SaturatingCast<int32_t>(static_cast<float>(ToInt(Field(f, 7))) * static_cast<float>(Config::screenWidth) * kWidthFactor);
    e.textureTop = SaturatingCast<int32_t>(static_cast<float>(ToInt(Field(f, 8))) * static_cast<float>(Config::screenHeight) * kHeightFactor);
    return e;
}

} // namespace

CPLensFlare::CPLensFlare() = default;

void CPLensFlare::Load(const std::string& name, int layer)
{
    SetVisualType(kVisualMesh);
    SetScript(nullptr);
    CPFile file("Data\\Interface\\" + name + ".int", false);
    if (file.Load() >= 0 && file.GetData()) {
        CPTextReader reader(reinterpret_cast<const char*>(file.GetData()), static_cast<int>(file.GetSize()));
        std::string line;
        while (reader.ReadLine(line))
            m_flareElements.push_back(ReadFlareLine(line));
    }
    // Without elements there is no texture to draw with, and nothing to draw.
    if (!m_flareElements.empty())
        SetScreenMaterial(200 + layer, "lensflare.fx", m_flareElements.front().texture);

    // Init's texture size scales with the element just as u and du do, so the scale cancels. u /
    // textureWidth comes to the file value times (1.5 / 640) / 1.2, which is the file value over
    // 512, on any screen up to integer rounding. v works out the same way with 480 and 1.6.
    for (size_t i = 0; i < m_flareElements.size(); ++i) {
        SPFlareElement& e = m_flareElements[i];
        const int32_t w = SaturatingCast<int32_t>(static_cast<float>(e.width) * e.scaleX);
        const int32_t h = SaturatingCast<int32_t>(static_cast<float>(e.height) * e.scaleY);
        const int32_t u = SaturatingCast<int32_t>(static_cast<float>(e.textureLeft) * e.scaleX);
        const int32_t v = SaturatingCast<int32_t>(static_cast<float>(e.textureTop) * e.scaleY);
        e.halfWidth = w / 2;
        e.halfHeight = h / 2;
        CPWindow* window = MakeElement<CPWindow>();
        window->Init(std::to_string(i), static_cast<float>(Config::screenWidth) * e.scaleX * 1.2f,
                     static_cast<float>(Config::screenHeight) * e.scaleY * 1.6f, 0.0f, 0.0f, static_cast<float>(w),
                     static_cast<float>(h), static_cast<float>(u), static_cast<float>(v), static_cast<float>(w),
                     static_cast<float>(h));
        window->SetColour(e.colour);
        window->SetPosition(0.0f, 0.0f);
        m_elements[window->GetName()] = window;
        m_drawList.push_back(window);
    }
    UpdateBuffers();
}

void CPLensFlare::Fade(float milliseconds)
{
    const float step = 0.05f * milliseconds;
    // Example: a 20 millisecond frame moves the alpha by 1, and a full fade from 0 to 255 takes
    // 5100 milliseconds.
    m_alpha = std::clamp(m_on ? m_alpha + step : m_alpha - step, 0.0f, 255.0f);
}

void CPLensFlare::PlaceElements(int32_t sunX, int32_t sunY)
{
    const int32_t cx = Config::screenWidth / 2;
    const int32_t cy = Config::screenHeight / 2;
    // The fraction is truncated, so an alpha of 127.9 gives 127.
    const uint32_t alpha = static_cast<uint32_t>(static_cast<int32_t>(m_alpha) & 255) << 24;
    auto window = m_drawList.begin();
    for (const SPFlareElement& e : m_flareElements) {
        if (window == m_drawList.end())
            break;
        // Wide arithmetic: a sun far off screen must not overflow the product.
        const auto x = static_cast<int32_t>(int64_t{e.k} * (int64_t{cx} - sunX) / 50 + sunX - e.halfWidth);
        // Example: on a screen 800 wide with the sun at x 100, k 100 gives 100 * 300 / 50 + 100 =
        // 700, the sun mirrored through the centre at 400, and k 50 gives 400. The division
        // truncates toward zero.
        const auto y = static_cast<int32_t>(int64_t{e.k} * (int64_t{cy} - sunY) / 50 + sunY - e.halfHeight);
        (*window)->SetPosition(static_cast<float>(x), static_cast<float>(y));
        (*window)->SetColour(alpha | (e.colour & 0xffffff));
        ++window;
    }
    UpdateBuffers();
}

void CPLensFlare::Draw()
{
    // The unsigned difference stays right when the millisecond clock wraps. The first draw fades
    // by nothing, because it has no earlier time.
    const uint32_t now = Platform::MilliClock();
    // Milliseconds since the previous draw, so the flare fades over about five seconds.
    Fade(m_clockStarted ? static_cast<float>(now - m_lastDraw) : 0.0f);
    m_clockStarted = true;
    m_lastDraw = now;
    PlaceElements();
    CPInterface::Draw();
}
