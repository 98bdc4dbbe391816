#include "DynamicSky/SkyShared.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "Core/PFile.h"
#include "Core/PTextReader.h"
#include "Core/PTokenizer.h"
#include "Render/PRender.h"

using namespace Platform;

Vec3 g_vSunPosition;
Vec3 g_vSkyWind;
Vec3 g_vCloudBaseColour;
Vec3 g_vCloudSunColour;
float g_fCloudSkySpeed = 0.0f;
float g_fLayerSkySpeed = 0.0f;
GfxLight g_SkySunLight;

bool CPSkyText::Open(const std::string& name)
{
    m_lines.clear();
    m_line = 0;
    m_current = nullptr;
    CPFile file("Data\\Clouds\\" + name, false);
    if (file.Load() < 0 || !file.GetData())
        return false;
    CPTextReader reader(reinterpret_cast<const char*>(file.GetData()), static_cast<int>(file.GetSize()));
    std::string line;
    while (reader.ReadLine(line)) {
        CPTokenizer tokens(line, " ", true);
        std::vector<std::string> values;
        std::string token;
        bool label = true;
        while (tokens.GetNextToken(token)) {
            if (token.empty() || token == " ")
                continue;
            if (label)
                label = false;
            else
                values.push_back(token);
        }
        m_lines.push_back(std::move(values));
    }
    return true;
}

void CPSkyText::NextLine()
{
    m_current = m_line < m_lines.size() ? &m_lines[m_line] : nullptr;
    ++m_line;
}

std::string CPSkyText::String(size_t i) const
{
    return m_current && i < m_current->size() ? (*m_current)[i] : std::string();
}

float CPSkyText::Float(size_t i) const
{
    const std::string s = String(i);
    return s.empty() ? 0.0f : std::strtof(s.c_str(), nullptr);
}

int32_t CPSkyText::Int(size_t i) const
{
    const std::string s = String(i);
    errno = 0;
    const long v = std::strtol(s.c_str(), nullptr, 10);
    // Out-of-range text reads as the nearest 32-bit value, never as a wrapped one.
    if (v > INT32_MAX)
        return INT32_MAX;
    if (v < INT32_MIN)
        return INT32_MIN;
    return static_cast<int32_t>(v);
}

namespace {
uint32_t ToByte(float c)
{
    if (!(c > 0.0f))
        return 0;
    return c >= 255.0f ? 255u : static_cast<uint32_t>(c);
}
} // namespace

uint32_t SkyColour(const Vec3& rgb)
{
    return GfxArgb(255, ToByte(rgb.x), ToByte(rgb.y), ToByte(rgb.z));
}

void SetSkyAmbient(float r, float g, float b)
{
    if (CPRender* render = GetRender())
        render->SetAmbientLight(SkyColour({r, g, b}), r / 255.0f, g / 255.0f, b / 255.0f);
}

void SetSkyFog(float r, float g, float b, float, float)
{
    CPRender* render = GetRender();
    if (!render)
        return;
    render->m_fogColor = SkyColour({r, g, b});
    if (GfxDevice* device = render->GetDevice())
        device->SetRenderState(GfxRenderState::FogColor, render->m_fogColor);
}

namespace {
float LightChannel(float c)
{
    uint32_t byte = 0;
    if (c >= 1.0f)
        byte = 255;
    else if (c > 0.0f)
        byte = static_cast<uint32_t>(c * 255.0f + 0.5f);
    return static_cast<float>(byte) / 256.0f;
}
} // namespace

void SetSkyLight(const Vec3& direction, const Vec4& colour)
{
    GfxLight light;
    light.type = GfxLightType::Directional;
    light.direction = Vec3Normalize(direction);
    light.diffuse = {LightChannel(colour.x), LightChannel(colour.y), LightChannel(colour.z), 1.0f};
    light.specular = light.diffuse;
    g_SkySunLight = light;
    if (CPRender* render = GetRender()) {
        render->QueueLight(light);
        render->ApplyLights();
    }
}

void ClearSkyDepth()
{
    if (CPRender* render = GetRender(); render && render->GetDevice())
        render->GetDevice()->Clear(kClearDepth, 0, 1.0f, 0);
}
