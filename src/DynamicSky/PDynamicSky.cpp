/*
 * Builds and runs the level's sky from a sky file read one value per line. Load reads the header,
 * keyframes, billboards, cloud layers and a weather table. EnterKeyframe then turns the current
 * keyframe and its successor into per-unit rates. Each Update advances the current state by those
 * rates and derives overcast copies. It also colours the dome's vertices band by band, places the
 * billboards (the first one lights the scene as the sun), and draws the active cloud layers into
 * the volume cloud. When the drawn duration runs out it switches weather through SelectWeather and
 * ChangeCloudLayer, which fade the old layer out while the new one shows.
 */
#include "DynamicSky/PDynamicSky.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>

#include "Core/PLog.h"
#include "DynamicSky/PSkyText.h"
#include "DynamicSky/SkyShared.h"
#include "Platform/Results.h"
#include "Platform/System.h"

namespace {

// Upper bound on gradient colours per keyframe; the lower bound of two is checked where the count
// is read.
constexpr int32_t kMaxGradient = 256;
// What one sky can use: a cycle of a few dozen keyframes, a sun, a moon and some stars. Counts
// above these mark a damaged file (every keyframe holds a record per billboard).
constexpr int32_t kMaxKeyframes = 256;
constexpr int32_t kMaxBillboards = 64;

// Keeps each channel in the 0..255 range the keyframe colours use.
Vec3 ClampColour(const Vec3& c)
{
    return {std::clamp(c.x, 0.0f, 255.0f), std::clamp(c.y, 0.0f, 255.0f), std::clamp(c.z, 0.0f, 255.0f)};
}

// Channel 0, 1 or 2 picks x, y or z; any other value falls through to z.
float Channel(const Vec3& c, int32_t channel)
{
    return channel == 0 ? c.x : channel == 1 ? c.y : c.z;
}

// The overcast look of a colour, grey-blue from one of its channels.
Vec3 OvercastColour(const Vec3& c, int32_t channel)
{
    const float v = Channel(c, channel);
    // For a blue channel at 200 this gives (180, 180, 200); at 20 or below, red and green become 0
    // instead of going negative.
    return v > 20.0f ? Vec3(v - 20.0f, v - 20.0f, v) : Vec3(0.0f, 0.0f, v);
}

// A rate toward the next keyframe; a keyframe without duration has none.
float Rate(float next, float current, float duration)
{
    const float difference = next - current;
    // Change per unit of duration, e.g. 100 to 160 over a duration of 30 gives 2; a zero duration
    // gives 0 instead of dividing by zero.
    return difference == 0.0f || duration == 0.0f ? 0.0f : difference / duration;
}

Vec3 Rate(const Vec3& next, const Vec3& current, float duration)
{
    return {Rate(next.x, current.x, duration), Rate(next.y, current.y, duration), Rate(next.z, current.z, duration)};
}

// Turns a colour value into a byte for packing: negatives become 0, values above 255 become 255,
// fractions are dropped.
uint32_t TruncByte(float v)
{
    return v > 0.0f ? static_cast<uint32_t>(std::min(v, 255.0f)) : 0u;
}

// Records a bad-data result and logs which file failed and why.
void BadSkyFile(const std::string& file, const char* why)
{
    REPORT_RESULT(Platform::kResultBadData);
    ReportFailure("sky file " + file + ": " + why);
}

} // namespace

std::unique_ptr<IPSky> CreateDynamicSky()
{
    // Each call returns a new sky that draws nothing until Load succeeds.
    return std::make_unique<CPDynamicSky>();
}

CPDynamicSky::CPDynamicSky() = default;

CPDynamicSky::~CPDynamicSky() = default;

CPCloudLayer* CPDynamicSky::FindCloudLayer(const std::string& name) const
{
    auto it = m_cloudLayers.find(name);
    // Null for a name no layer was loaded under; callers treat that as a weather without clouds.
    return it == m_cloudLayers.end() ? nullptr : it->second.get();
}

// ---- Loading ----

bool CPDynamicSky::Load(const std::string& file)
{
    CPSkyText text;
    bool ok = text.Open(file);
    if (ok)
        ok = ReadSkyscape(text);
    if (!ok)
        BadSkyFile(file, "missing or damaged; the sky stays empty");
    // The light effect is loaded whatever the outcome of the read.
    LoadLightEffect("data/effects/skyscape_light.fx");
    return ok;
}

bool CPDynamicSky::ReadSkyscape(CPSkyText& text)
{
    // The header holds one value per line in a fixed order: speed, start keyframe, radius, height
    // scale, segments, dome centre, texture, effect, gradient size, keyframe and billboard counts,
    // two billboard effects, layer count, weather file. A line out of place shifts every later
    // value.
    text.NextLine();
    m_speed = text.Float(0);
    text.NextLine();
    const int32_t start = text.Int(0);
    text.NextLine();
    const float radius = text.Float(0);
    text.NextLine();
    const float heightScale = text.Float(0);
    text.NextLine();
    const int32_t segments = text.Int(0);
    text.NextLine();
    // The dome is built before the gradient check, so m_domeSegments is already set when the ring
    // split is computed below.
    BuildDome(radius, segments, text.Vector(0), heightScale);
    text.NextLine();
    LoadTexture(text.String(0));
    text.NextLine();
    LoadEffect(text.String(0));
    text.NextLine();
    const int32_t gradient = text.Int(0);
    // The dome's bands need two colours at least; the division below needs 4n - 4 > 0.
    if (gradient < 2 || gradient > kMaxGradient)
        return false;
    m_gradientSize = gradient;
    // Rings per band between two gradient colours. E.g. 48 segments and 4 colours give 48 / 12 =
    // 4, and the 48 / 4 + 1 = 13 dome rings are covered by three bands of 4 plus the extra top
    // ring ColourDome adds.
    m_ringsPerBand = std::max(m_domeSegments, 0) / (4 * gradient - 4);
    text.NextLine();
    const int32_t keyframes = text.Int(0);
    text.NextLine();
    const int32_t billboards = text.Int(0);
    // Counts are checked before any keyframe or billboard is read, so a damaged count cannot drive
    // the read loops below.
    if (keyframes < 0 || keyframes > kMaxKeyframes || billboards < 0 || billboards > kMaxBillboards)
        return false;
    // A start index outside the keyframes falls back to the first one.
    m_currentKeyframe = start >= 0 && start < keyframes ? start : 0;
    text.NextLine();
    const std::string effect0 = text.String(0);
    text.NextLine();
    const std::string effect1 = text.String(0);
    text.NextLine();
    // The layer count is clamped, and the loop below also stops at the end of the text.
    const int32_t layers = std::clamp(text.Int(0), 0, kSkyMaxCount);
    text.NextLine();
    const std::string weatherFile = text.String(0);

    // Keyframes come before billboards in the file, and each keyframe holds one record per
    // billboard, so the count is passed on.
    for (int32_t k = 0; k < keyframes; ++k)
        ReadKeyframe(text, billboards);
    for (int32_t b = 0; b < billboards; ++b)
        ReadBillboard(text, effect0, effect1);
    for (int32_t l = 0; l < layers && !text.AtEnd(); ++l) {
        text.NextLine();
        const std::string name = text.String(0);
        auto layer = std::make_unique<CPCloudLayer>();
        layer->Load(name);
        // A name listed twice replaces the earlier layer, which is destroyed.
        m_cloudLayers[name] = std::move(layer);
    }
    // The weather starts only after the layers exist, since the first weather looks its layer up
    // by name.
    m_weatherTable.Load(weatherFile);
    StartFirstWeather();
    if (!m_keyframes.empty())
        EnterKeyframe();
    // The sky counts as loaded only with at least one keyframe; Update does nothing otherwise.
    return !m_keyframes.empty();
}

void CPDynamicSky::ReadKeyframe(CPSkyText& text, int32_t billboards)
{
    SPSkyKeyframe k;
    // Each helper moves to the next line and reads its first value. Per keyframe the file holds
    // duration, dome alpha, dome angle in degrees, overcast channel, gradient colours, five light
    // colours, three spare numbers, the doubled flag, then four lines per billboard.
    const auto number = [&text]() { text.NextLine(); return text.Float(0); };
    const auto colour = [&text]() { text.NextLine(); return text.Vector(0); };
    k.duration = number();
    k.domeAlpha = number();
    k.domeAngle = number() * kDegreesToRadians;
    text.NextLine();
    // Channels are 1..3 in the file; anything else takes the nearest one.
    k.overcastChannel = std::clamp(text.Int(0) - 1, 0, 2);
    // Every keyframe gets m_gradientSize colours, which EnterKeyframe relies on when it pairs a
    // keyframe with its successor.
    for (int32_t i = 0; i < m_gradientSize; ++i)
        k.gradient.push_back(colour());
    k.sunLight = colour();
    k.ambient = colour();
    k.cloudSun = colour();
    k.cloudBase = colour();
    k.fog = colour();
    k.spare.x = number();
    k.spare.y = number();
    k.spare.z = number();
    text.NextLine();
    k.doubled = text.Int(0);
    // A nonzero flag doubles only the sun and ambient colours; AdvanceColours later clamps them
    // back to 255.
    if (k.doubled != 0) {
        k.sunLight *= 2.0f;
        k.ambient *= 2.0f;
    }
    // Per billboard: angle in degrees, effect index, scale, and whether to advance its texture (1)
    // on entering this keyframe.
    for (int32_t b = 0; b < billboards; ++b) {
        k.billboardAngles.push_back(number() * kDegreesToRadians);
        text.NextLine();
        k.billboardEffects.push_back(text.Int(0));
        k.billboardScales.push_back(number());
        text.NextLine();
        k.billboardAdvances.push_back(text.Int(0));
    }
    m_keyframes.push_back(std::move(k));
}

void CPDynamicSky::ReadBillboard(CPSkyText& text, const std::string& effect0, const std::string& effect1)
{
    auto billboard = std::make_unique<CPSkyBillboard>();
    // Names are set before BuildQuad, which loads one of them.
    billboard->SetEffectNames(effect0, effect1);
    text.NextLine();
    billboard->SetOrbitAxis(text.Vector(0));
    text.NextLine();
    const float size = text.Float(0);
    text.NextLine();
    const float distance = text.Float(0);
    text.NextLine();
    // Distance and start angle are on separate lines; the angle is converted from degrees.
    billboard->SetOrbit(distance, text.Float(0) * kDegreesToRadians);
    text.NextLine();
    // The texture count is clamped, and a file that ends early leaves fewer textures.
    const int32_t textures = std::clamp(text.Int(0), 0, kSkyMaxCount);
    for (int32_t t = 0; t < textures && !text.AtEnd(); ++t) {
        text.NextLine();
        billboard->AddTexture(text.String(0));
    }
    // The quad is built after the textures are listed so BuildQuad can load the first one.
    billboard->BuildQuad(size);
    m_billboards.push_back(std::move(billboard));
}

void CPDynamicSky::StartFirstWeather()
{
    const auto& weathers = m_weatherTable.GetWeathers();
    if (!weathers.empty()) {
        m_currentWeather = weathers[0];
        m_currentWeatherIndex = 0;
        // The first weather's layer becomes active directly, without the SetVisible call
        // ChangeCloudLayer makes.
        if (CPCloudLayer* layer = FindCloudLayer(m_currentWeather.cloudLayer)) {
            m_activeLayers.push_back(layer);
            layer->m_finished = false;
        }
    }
    // The overcast transition starts from zero and rises.
    m_transitionRising = true;
    m_transitionTimer = 0.0f;
    m_weatherTimer = 0.0f;
    DrawWeatherDuration();
}

void CPDynamicSky::DrawWeatherDuration()
{
    const float d = m_currentWeather.duration, v = m_currentWeather.variation;
    // The duration is d - d·v plus a random count of tenths below 2·d·v. E.g. d = 60, v = 0.5 give
    // a spread of 600, a random part of 0..59.9 and a duration of 30 to 89.9.
    const float spread = d * v * 20.0f;
    // Below one step there is nothing to draw from (and the draw would divide by zero).
    int32_t n = 0;
    // Spreads beyond the int range are capped so the conversion stays defined.
    if (spread >= static_cast<float>(INT_MAX))
        n = INT_MAX;
    else if (spread >= 1.0f)
        n = static_cast<int32_t>(spread);
    const float random = n > 0 ? static_cast<float>(Platform::VisualRand() % n) * 0.1f : 0.0f;
    m_weatherDuration = random + d - d * v;
}

void CPDynamicSky::EnterKeyframe()
{
    if (m_keyframes.empty())
        return;
    const size_t count = m_keyframes.size();
    // The modulo keeps the stored index inside the keyframes.
    const size_t c = static_cast<size_t>(m_currentKeyframe) % count;
    const bool last = c + 1 == count;
    const SPSkyKeyframe& from = m_keyframes[c];
    // The last keyframe heads toward the first, so the cycle repeats.
    const SPSkyKeyframe& to = m_keyframes[last ? 0 : c + 1];
    const float t = from.duration;
    // Both the clear and the overcast state restart from this keyframe; all rates are per unit of
    // its duration.
    m_current = from;
    m_overcast = from;
    m_gradientRates.assign(from.gradient.size(), Vec3());
    for (size_t i = 0; i < from.gradient.size(); ++i)
        m_gradientRates[i] = Rate(to.gradient[i], from.gradient[i], t);
    m_domeAlphaRate = Rate(to.domeAlpha, from.domeAlpha, t);
    m_domeAngleRate = Rate(to.domeAngle, from.domeAngle, t);
    m_spareRates = Rate(to.spare, from.spare, t);
    m_ambientRate = Rate(to.ambient, from.ambient, t);
    m_sunLightRate = Rate(to.sunLight, from.sunLight, t);
    m_cloudBaseRate = Rate(to.cloudBase, from.cloudBase, t);
    m_cloudSunRate = Rate(to.cloudSun, from.cloudSun, t);
    m_fogRate = Rate(to.fog, from.fog, t);
    m_billboardAngleRates.assign(m_billboards.size(), 0.0f);
    m_billboardScaleRates.assign(m_billboards.size(), 0.0f);
    for (size_t i = 0; i < m_billboards.size(); ++i) {
        // Each keyframe's billboard vectors hold one entry per billboard, since ReadKeyframe reads
        // them with the same count.
        m_billboardScaleRates[i] = Rate(to.billboardScales[i], from.billboardScales[i], t);
        // Over the wrap the billboard completes one more turn.
        const float fromAngle = last ? from.billboardAngles[i] - 2.0f * kPi : from.billboardAngles[i];
        // E.g. a last keyframe at 300° and a first at 20°: the start becomes -60°, so the rate
        // covers 80° forward instead of 280° back.
        m_billboardAngleRates[i] = Rate(to.billboardAngles[i], fromAngle, t);
        // The effect choice and the optional texture step apply once, when the keyframe is
        // entered.
        m_billboards[i]->SelectEffect(from.billboardEffects[i]);
        if (from.billboardAdvances[i] == 1)
            m_billboards[i]->NextTexture();
    }
}

void CPDynamicSky::BuildDome(float radius, int32_t segments, const Vec3& centre, float heightScale)
{
    // Parameters are stored even when no dome is built, since ReadSkyscape uses the segment count
    // afterwards.
    m_domeRadius = radius;
    m_domeSegments = segments;
    m_domeCentre = centre;
    m_domeHeightScale = heightScale;
    if (segments <= 0)
        return;
    // Rings run from the horizon (k = 0) up a quarter turn, one ring per four segments; e.g. 48
    // segments give 13 rings of 49 vertices.
    const int64_t rings = segments / 4 + 1;
    // A dome larger than the buffers hold is not built at all.
    if (rings * (int64_t{segments} + 1) > static_cast<int64_t>(kMaxVertices) ||
        6 * (rings - 1) * segments > static_cast<int64_t>(kMaxIndices)) {
        BadSkyFile("dome", "too many segments for the dome's buffers");
        return;
    }
    const float step = (360.0f / static_cast<float>(segments)) * kDegreesToRadians;
    std::vector<SPVertex> vertices;
    for (int32_t k = 0; k < rings; ++k) {
        // a is the angle from the vertical: pi/2 on the horizon ring, one step less on each ring
        // above.
        const float a = 1.5707964f - static_cast<float>(k) * step;
        // Each ring repeats its first position at i = segments, so the texture coordinate can run
        // from 0 to 2 around the dome.
        for (int32_t i = 0; i <= segments; ++i) {
            SPVertex v{};
            const float around = static_cast<float>(i) * step;
            v.x = std::cos(around) * radius * std::sin(a) + centre.x;
            v.y = std::sin(around) * radius * std::sin(a) + centre.y;
            v.z = std::cos(a) * heightScale * radius + centre.z;
            // Normals point from the vertex back toward the origin; ColourDome compares them with
            // the sun direction.
            const Vec3 n = Vec3Normalize(Vec3(-v.x, -v.y, -v.z));
            v.nx = n.x, v.ny = n.y, v.nz = n.z;
            // ColourDome rewrites the colours each frame.
            v.diffuse = 0x80FFFFFFu;
            v.u = 2.0f * static_cast<float>(i) / static_cast<float>(segments);
            v.v = 1.5f * static_cast<float>(k) / static_cast<float>(rings);
            vertices.push_back(v);
        }
    }
    std::vector<uint16_t> indices;
    // Two triangles per quad join ring k to ring k + 1, one row being segments + 1 vertices.
    const int32_t row = segments + 1;
    for (int32_t k = 0; k + 1 < rings; ++k) {
        for (int32_t i = 0; i < segments; ++i) {
            const int32_t v = k * row + i;
            for (int32_t index : {v, v + row, v + row + 1, v, v + row + 1, v + 1})
                indices.push_back(static_cast<uint16_t>(index));
        }
    }
    FillBuffers(vertices, indices, false);
}

// ---- Frame ----

float CPDynamicSky::OvercastWeight() const
{
    const float t = m_currentWeather.transitionTime;
    // Fraction of the transition covered, e.g. timer 5 of 20 gives 0.25; a zero transition time
    // gives 0.
    return t > 0.0f ? m_transitionTimer / t : 0.0f;
}

Vec3 CPDynamicSky::Blend(const Vec3& current, const Vec3& overcast) const
{
    // Non-overcast weather keeps the clear colours unchanged.
    if (m_currentWeather.overcast == 0)
        return current;
    return current + (overcast - current) * OvercastWeight();
}

void CPDynamicSky::AdvanceColours(float s, bool overcast)
{
    // Gradient colours are not clamped here, unlike the five light colours below; ColourDome
    // clamps as it steps.
    for (size_t i = 0; i < m_current.gradient.size(); ++i) {
        m_current.gradient[i] += m_gradientRates[i] * s;
        if (overcast)
            m_overcast.gradient[i] = OvercastColour(m_current.gradient[i], m_current.overcastChannel);
    }
    Vec3* colours[] = {&m_current.sunLight, &m_current.ambient, &m_current.cloudSun, &m_current.cloudBase,
                       &m_current.fog};
    Vec3* overcastColours[] = {&m_overcast.sunLight, &m_overcast.ambient, &m_overcast.cloudSun,
                               &m_overcast.cloudBase, &m_overcast.fog};
    const Vec3 rates[] = {m_sunLightRate, m_ambientRate, m_cloudSunRate, m_cloudBaseRate, m_fogRate};
    // Overcast colours are derived from the newly advanced colour with the keyframe's channel, not
    // interpolated themselves.
    for (size_t i = 0; i < 5; ++i) {
        *colours[i] = ClampColour(*colours[i] + rates[i] * s);
        if (overcast)
            *overcastColours[i] = OvercastColour(*colours[i], m_current.overcastChannel);
    }
}

void CPDynamicSky::Update(float seconds)
{
    if (m_keyframes.empty())
        return;  // nothing was loaded: there is no state to draw
    // Sky speed scales the weather timer and the clouds; the draw calls get the unscaled seconds.
    const float scaled = seconds * m_speed;
    const float s = 0.0f;  // the keyframe step: the sky keeps the look of the keyframe entered last
    const bool overcast = m_currentWeather.overcast != 0;
    const float transition = m_currentWeather.transitionTime;
    m_transitionTimer = m_transitionRising ? std::min(m_transitionTimer + s, transition)
                                           : std::max(m_transitionTimer - s, 0.0f);
    AdvanceColours(s, overcast);

    // Set before UpdateClouds runs later in this frame.
    g_vCloudBaseColour = Blend(m_current.cloudBase, m_overcast.cloudBase);
    g_vCloudSunColour = Blend(m_current.cloudSun, m_overcast.cloudSun);
    g_vSkyWind = m_windDirection * m_windSpeed;
    g_fCloudSkySpeed = m_speed;
    g_fLayerSkySpeed = m_speed;

    m_current.domeAlpha = std::clamp(m_current.domeAlpha + m_domeAlphaRate * s, 0.0f, 255.0f);
    m_current.domeAngle += m_domeAngleRate * s;
    m_current.spare += m_spareRates * s;
    const Vec3 fog = Blend(m_current.fog, m_overcast.fog);
    // Spare x and y go to the fog call as its two extra values.
    SetSkyFog(fog.x, fog.y, fog.z, m_current.spare.x, m_current.spare.y);
    for (size_t i = 0; i < m_billboards.size(); ++i) {
        m_current.billboardAngles[i] += m_billboardAngleRates[i] * s;
        m_current.billboardScales[i] += m_billboardScaleRates[i] * s;
    }
    // ColourDome reads g_vSunPosition, which UpdateBillboards sets later in the frame, so the
    // dome's glow uses the previous frame's sun.
    ColourDome();
    m_keyframeTimer += s;
    m_weatherTimer += scaled;
    const Vec3 ambient = Blend(m_current.ambient, m_overcast.ambient);
    SetSkyAmbient(ambient.x, ambient.y, ambient.z);

    // The dome is drawn without the light effect, then come the billboards, a depth clear, the
    // clouds, and a second dome draw with the light effect.
    UseLightEffect(false);
    // The recoloured working vertices are uploaded before the first draw.
    FillBuffers(m_working, m_indices, false);
    CPVertexObject::Draw(seconds);
    UpdateBillboards(overcast);
    ClearSkyDepth();
    UpdateClouds(scaled);
    UseLightEffect(true);
    CPVertexObject::Draw(seconds);

    // Past the keyframe's duration the timer restarts, the index wraps to the first keyframe after
    // the last, and rates are recomputed.
    if (m_keyframeTimer > m_keyframes[static_cast<size_t>(m_currentKeyframe)].duration) {
        m_keyframeTimer = 0.0f;
        m_currentKeyframe = (m_currentKeyframe + 1) % static_cast<int32_t>(m_keyframes.size());
        EnterKeyframe();
    }
    if (m_weatherTable.GetWeathers().empty())
        return;
    // Past the drawn duration a new weather is chosen; within the transition time before that
    // point the overcast transition starts falling.
    if (m_weatherTimer > m_weatherDuration)
        ChooseWeather();
    else if (m_weatherDuration - m_weatherTimer <= transition)
        m_transitionRising = false;
}

void CPDynamicSky::ColourDome()
{
    const bool overcast = m_currentWeather.overcast != 0;
    // A copy, so the running per-band colour below never changes the stored state.
    SPSkyKeyframe colouring = overcast ? m_overcast : m_current;
    const int32_t n = m_gradientSize;
    const size_t row = static_cast<size_t>(m_domeSegments) + 1;
    const Vec3 sun = Vec3Normalize(g_vSunPosition);
    const uint32_t alpha = TruncByte(m_current.domeAlpha);
    size_t ring = 0;
    // Band b runs from gradient colour b to b + 1; the last band gets one extra ring to reach the
    // dome's top.
    for (int32_t b = 0; b + 1 < n; ++b) {
        Vec3 start = m_current.gradient[static_cast<size_t>(b)];
        Vec3 end = m_current.gradient[static_cast<size_t>(b) + 1];
        if (overcast) {
            start = Blend(start, m_overcast.gradient[static_cast<size_t>(b)]);
            end = Blend(end, m_overcast.gradient[static_cast<size_t>(b) + 1]);
            colouring.gradient[static_cast<size_t>(b)] = start;
            colouring.gradient[static_cast<size_t>(b) + 1] = end;
        }
        // With zero rings per band there is no step.
        const Vec3 step = m_ringsPerBand > 0 ? (end - start) / static_cast<float>(m_ringsPerBand) : Vec3();
        const int32_t rings = m_ringsPerBand + (b == n - 2 ? 1 : 0);
        for (int32_t r = 0; r < rings; ++r, ++ring) {
            // The colour steps before the ring is written, so ring 0 already sits one step above
            // the horizon colour.
            Vec3& colour = colouring.gradient[static_cast<size_t>(b)];
            colour = ClampColour(colour + step);
            for (size_t i = 0; i < row; ++i) {
                const size_t index = ring * row + i;
                if (index >= m_working.size())
                    return;  // the dome has fewer rings than the bands cover
                SPVertex& v = m_working[index];
                const float d = Vec3Dot(Vec3(v.nx, v.ny, v.nz), sun);
                // Vertices on the sun's side (normal against the sun direction) brighten by up to
                // 56 per channel; e.g. d = -0.5 adds 28.
                const float glow = d < 0.0f ? std::min(-56.0f * d, 255.0f) : 0.0f;
                // Packed with alpha in the top byte, then red, green and blue.
                v.diffuse = alpha << 24 | TruncByte(colour.x + glow) << 16 | TruncByte(colour.y + glow) << 8 |
                            TruncByte(colour.z + glow);
            }
        }
    }
}

void CPDynamicSky::UpdateBillboards(bool overcast)
{
    const float weight = OvercastWeight();
    for (size_t i = 0; i < m_billboards.size(); ++i) {
        CPSkyBillboard& billboard = *m_billboards[i];
        billboard.SetScale(m_current.billboardScales[i]);
        billboard.SetAngle(m_current.billboardAngles[i]);
        if (overcast)
            billboard.SetAlpha(static_cast<int>((i == 0 ? 255.0f - 200.0f * weight : 255.0f - 255.0f * weight)));
        // The first billboard is the sun: its position scaled by 100 becomes the sun position, and
        // the scene light points from it toward the origin.
        if (i == 0) {
            const Vec3 p = billboard.GetPosition();
            g_vSunPosition = p * 100.0f;
            const Vec3 light = Blend(m_current.sunLight, m_overcast.sunLight) / 255.0f;
            SetSkyLight(-p, Vec4(light.x, light.y, light.z, 1.0f));
        }
        billboard.Update(0.0f);
    }
}

void CPDynamicSky::UpdateClouds(float scaled)
{
    // The volume cloud is rebuilt each frame from the active layers.
    m_volumeCloud.Clear();
    for (CPCloudLayer* layer : m_activeLayers)
        layer->Update(scaled, m_volumeCloud);
    m_volumeCloud.Draw(scaled);
    // Layers that finished fading are dropped after the draw; m_cloudLayers still owns them.
    std::erase_if(m_activeLayers, [](const CPCloudLayer* layer) { return layer->m_finished; });
}

void CPDynamicSky::ChooseWeather()
{
    const auto& weathers = m_weatherTable.GetWeathers();
    const int32_t count = static_cast<int32_t>(weathers.size());
    bool reachable = false;
    for (int32_t i = 0; i < count; ++i)
        reachable = reachable || (i != m_currentWeatherIndex && weathers[static_cast<size_t>(i)].probability >= 0.0f);
    // With no other weather that can be drawn, the current one simply runs again.
    if (reachable) {
        int32_t i = 0;
        for (;;) {
            do
                i = Platform::VisualRand() % count;
            while (i == m_currentWeatherIndex);
            // A random other weather is kept when a draw of 0..0.99 does not exceed its
            // probability, so 0.3 is kept about 30% of the time and a negative one never.
            const float r = static_cast<float>(Platform::VisualRand() % 100) * 0.01f;
            if (!(r > weathers[static_cast<size_t>(i)].probability))
                break;
        }
        SelectWeather(i);
        return;
    }
    // The current weather runs again with a new duration.
    m_weatherTimer = 0.0f;
    DrawWeatherDuration();
}

void CPDynamicSky::SelectWeather(int32_t index)
{
    const auto& weathers = m_weatherTable.GetWeathers();
    // Indices outside the table are ignored.
    if (index < 0 || index >= static_cast<int32_t>(weathers.size()))
        return;
    m_currentWeatherIndex = index;
    m_currentWeather = weathers[static_cast<size_t>(index)];
    // The layer switch looks up the new current weather's layer, so it must follow the assignment.
    ChangeCloudLayer();
    m_weatherTimer = 0.0f;
    DrawWeatherDuration();
}

void CPDynamicSky::ChangeCloudLayer()
{
    // Any change restarts the overcast transition from zero.
    m_transitionTimer = 0.0f;
    m_transitionRising = true;
    CPCloudLayer* outgoing = nullptr;
    // With two layers active, the second is the one shown last; it becomes the outgoing layer and
    // the other is dropped.
    if (m_activeLayers.size() > 1) {
        outgoing = m_activeLayers[1];
        m_activeLayers.clear();
    } else if (!m_activeLayers.empty()) {
        outgoing = m_activeLayers[0];
    }
    CPCloudLayer* incoming = FindCloudLayer(m_currentWeather.cloudLayer);
    if (incoming == outgoing)
        return;
    if (outgoing)
        outgoing->SetVisible(false, false);
    m_activeLayers.clear();
    if (outgoing)
        m_activeLayers.push_back(outgoing);
    if (incoming) {
        incoming->m_finished = false;
        // The incoming layer's clouds are reset to base position plus layer offset before it shows
        // at once.
        for (CPCloud* cloud : incoming->GetClouds())
            cloud->m_position = cloud->m_basePosition + incoming->GetOffset();
        incoming->SetVisible(true, true);
        m_activeLayers.push_back(incoming);
    }
}
