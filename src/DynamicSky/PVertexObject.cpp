/*
 * Keeps one sky mesh on the graphics device: a texture, a normal and a light effect loaded from
 * files, and vertex and index buffers that FillBuffers fills from CPU-side lists. m_working holds
 * the vertices as given, and m_drawn holds what gets uploaded. TransformVertices writes
 * transformed positions of m_working into m_drawn, and FillBuffers with keepDrawn uploads that
 * earlier m_drawn instead of the new list. Draw hands the object to CPVertexObjectRenderer, which
 * binds the buffers and issues one indexed draw per effect pass.
 */
#include "DynamicSky/PVertexObject.h"

#include <algorithm>
#include <cstring>

#include "Core/PFile.h"
#include "Core/PLog.h"
#include "Platform/Image.h"
#include "Platform/Results.h"
#include "Render/PEffect.h"
#include "Render/PRender.h"

using namespace Platform;

namespace {

// Null when there is no renderer; every caller checks for that before using the device.
GfxDevice* Device()
{
    CPRender* render = GetRender();
    return render ? render->GetDevice() : nullptr;
}

// The effect reader looks under "Data\Effects"; the sky names effects from the game's folder.
std::unique_ptr<CPEffect> ReadSkyEffect(const std::string& file)
{
    if (file.empty())
        return nullptr;
    // The file is probed first, so a missing file gives no effect without reaching the effect
    // loader.
    CPFile probe(file, false);
    if (probe.Load() < 0)
        return nullptr;
    auto effect = std::make_unique<CPEffect>();
    effect->Load("..\\..\\" + file);
    if (!effect->IsValid())
        return nullptr;  // the effect layer reported why
    return effect;
}

} // namespace

// The matrix starts as identity.
CPVertexObject::CPVertexObject() : m_matrix(MatIdentity()) {}

CPVertexObject::~CPVertexObject() = default;

void CPVertexObject::LoadTexture(const std::string& file)
{
    // The old texture is released first, so any failure below leaves the object with no texture at
    // all.
    m_texture.reset();
    if (file.empty())
        return;
    CPFile f(file, false);
    if (f.Load() < 0 || !f.GetData())
        return;
    Image image;
    // result carries the first failure: a decode error skips texture creation, and either failure
    // is reported once below.
    int32_t result = DecodeImage(f.GetData(), f.GetSize(), &image);
    if (result >= 0) {
        GfxDevice* device = Device();
        result = device ? device->CreateTextureFromImage(image, 0, &m_texture) : kResultNoDevice;
    }
    if (result < 0) {
        REPORT_RESULT(result);
        m_texture.reset();
    }
}

void CPVertexObject::LoadEffect(const std::string& file)
{
    // Replaces any earlier effect; a name that fails to load leaves no effect.
    m_effect = ReadSkyEffect(file);
}

void CPVertexObject::LoadLightEffect(const std::string& file)
{
    m_lightEffect = ReadSkyEffect(file);
}

int32_t CPVertexObject::FillBuffers(const std::vector<SPVertex>& vertices, const std::vector<uint16_t>& indices,
                                    bool keepDrawn)
{
    // More than the buffers hold would write past them.
    if (vertices.size() > kMaxVertices || indices.size() > kMaxIndices)
        return REPORT_RESULT(kResultInvalidCall);
    // The buffers are sized before anything is copied; with no device they stay null, and both
    // uploads below are skipped.
    ReserveBuffers(vertices.size(), indices.size());
    m_working = vertices;
    if (!keepDrawn)
        m_drawn = m_working;
    m_indices = indices;
    // Only as many vertices as both lists share are uploaded. For example, 10 working vertices
    // with 6 kept from an earlier transform upload 6.
    const size_t drawnBytes = std::min(m_working.size(), m_drawn.size()) * sizeof(SPVertex);
    void* data = nullptr;
    // A failed lock skips the upload without an error; the call still returns 0.
    if (m_vertexBuffer && drawnBytes > 0 &&
        m_vertexBuffer->Lock(0, static_cast<uint32_t>(drawnBytes), &data, 0) >= 0) {
        std::memcpy(data, m_drawn.data(), drawnBytes);
        m_vertexBuffer->Unlock();
    }
    const size_t indexBytes = m_indices.size() * sizeof(uint16_t);
    if (m_indexBuffer && indexBytes > 0 && m_indexBuffer->Lock(0, static_cast<uint32_t>(indexBytes), &data, 0) >= 0) {
        std::memcpy(data, m_indices.data(), indexBytes);
        m_indexBuffer->Unlock();
    }
    // 0 is returned even when no buffer could be made.
    return 0;
}

// Buffers hold what the object draws, not the largest object there may be: a billboard's quad
// needs 4 vertices where a dome needs thousands. They grow (at least doubling) when a fill needs more.
void CPVertexObject::ReserveBuffers(size_t vertices, size_t indices)
{
    GfxDevice* device = Device();
    if (!device)
        return;
    // Grows to at least the need, at least double the old size and at least 1, capped at the
    // limit. For example, held 4 and needed 6 gives 8, and held 0 and needed 0 gives 1.
    const auto grown = [](size_t held, size_t needed, size_t limit) {
        return std::min(std::max({needed, 2 * held, size_t{1}}), limit);
    };
    // Both buffers are rebuilt when either is missing or too small; a side that was big enough
    // keeps its capacity.
    if (!m_vertexBuffer || !m_indexBuffer || vertices > m_vertexCapacity || indices > m_indexCapacity) {
        const size_t vertexCapacity = m_vertexBuffer && vertices <= m_vertexCapacity
                                          ? m_vertexCapacity
                                          : grown(m_vertexCapacity, vertices, kMaxVertices);
        const size_t indexCapacity = m_indexBuffer && indices <= m_indexCapacity
                                         ? m_indexCapacity
                                         : grown(m_indexCapacity, indices, kMaxIndices);
        // Both buffers are released and the capacities zeroed before creation, so a failure leaves
        // both null with zero capacity rather than a mismatched pair.
        m_vertexBuffer.reset();
        m_indexBuffer.reset();
        m_vertexCapacity = m_indexCapacity = 0;
        if (device->CreateVertexBuffer(static_cast<uint32_t>(vertexCapacity * sizeof(SPVertex)), kUsageWriteOnly,
                                       &m_vertexBuffer) >= 0 &&
            device->CreateIndexBuffer(static_cast<uint32_t>(indexCapacity * sizeof(uint16_t)), kUsageWriteOnly,
                                      &m_indexBuffer) >= 0) {
            m_vertexCapacity = vertexCapacity;
            m_indexCapacity = indexCapacity;
        } else {
            // If the index buffer fails, the vertex buffer made just before it is dropped too.
            m_vertexBuffer.reset();
            m_indexBuffer.reset();
        }
    }
}

void CPVertexObject::TransformVertices(const Mat4& matrix)
{
    // m_drawn grows to cover every working vertex; drawn vertices beyond the working count are
    // left as they were.
    if (m_drawn.size() < m_working.size())
        m_drawn.resize(m_working.size());
    for (size_t i = 0; i < m_working.size(); ++i) {
        // Only positions are transformed; the other vertex fields in m_drawn keep their earlier
        // values.
        const Vec3 p = Vec3TransformCoord(Vec3(m_working[i].x, m_working[i].y, m_working[i].z), matrix);
        m_drawn[i].x = p.x;
        m_drawn[i].y = p.y;
        m_drawn[i].z = p.z;
    }
}

// The time is not used.
int32_t CPVertexObject::Draw(float)
{
    return CPVertexObjectRenderer::Render(*this);
}

int32_t CPVertexObjectRenderer::Render(CPVertexObject& object)
{
    GfxDevice* device = Device();
    if (!device)
        return kResultNoDevice;
    // The layout and buffers are bound before the null checks, so a null buffer may be bound, but
    // the draw below is skipped in that case.
    device->SetVertexLayout(GfxVertexLayout::Scene);
    device->SetIndices(object.m_indexBuffer.get());
    device->SetStreamSource(object.m_vertexBuffer.get(), 0);
    const auto draw = [&]() {
        if (!object.m_vertexBuffer || !object.m_indexBuffer)
            return kResultInvalidCall;
        // Nothing to draw (no puff in view): a draw of no triangles is an invalid call.
        if (object.m_indices.size() < 3 || object.m_drawn.empty())
            return kResultOk;
        // The vertex range is the whole uploaded list, and the triangle count is the index count
        // divided by 3; for example, 12 indices draw 4 triangles.
        return device->DrawIndexedPrimitive(GfxPrimitive::TriangleList, 0, 0,
                                            static_cast<uint32_t>(object.m_drawn.size()), 0,
                                            static_cast<uint32_t>(object.m_indices.size() / 3));
    };
    // A missing light effect is a failure when it is asked for, while a missing normal effect
    // draws once with no effect.
    CPEffect* effect = object.m_useLightEffect ? object.m_lightEffect.get() : object.m_effect.get();
    if (!effect) {
        if (object.m_useLightEffect)
            return E_FAIL_RESULT;
        return draw();
    }
    // The object's texture is bound to the effect's "tex0" parameter, or null when no texture
    // loaded.
    effect->SetTexture("tex0", object.m_texture.get());
    const int passes = effect->Begin();
    // With no passes this stays a failure; otherwise the result of the last pass is returned.
    int32_t result = E_FAIL_RESULT;
    for (int pass = 0; pass < passes; ++pass) {
        effect->BeginPass(pass);
        result = draw();
        effect->EndPass();
    }
    effect->End();
    return result;
}
