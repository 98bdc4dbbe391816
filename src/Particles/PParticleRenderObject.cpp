/*
 * Particle types keep their particles as copies in a list. Each update moves and ages them, fires
 * any chained system once past half life, and drops expired ones. Fill then writes four vertices
 * and six indices per particle into the caller's buffers. A billboard is a camera-facing quad or a
 * streak, coloured by keyframes or a fade. The flat-quad type builds a world quad once at spawn
 * and keeps it in m_blocks. That vector stays index-aligned with the particle list, so every add
 * and erase must touch both.
 */
#include "Particles/PParticleRenderObject.h"

#include <algorithm>
#include <cmath>

#include "Core/FrameGlobals.h"
#include "Core/PGameObject.h"
#include "Render/PPerspectiveCamera.h"
#include "Render/PRender.h"

namespace {

// Atlas grids beyond this many frames are treated as bad data rather than allocated.
constexpr int64_t kMaxFrames = 65536;
// Local z of every flat-quad corner, applied before the rotation and translation.
constexpr float kQuadLift = 0.03f;
// Flat quads farther than this in x or y from the camera target are dropped in Update.
constexpr float kDropDistance = 30.0f;

// The low 8 bits of trunc(value); values no integer can hold read as 0.
uint32_t LowByte(float value)
{
    // Casting a non-finite or out-of-range float to int64 is undefined, and 9e18 stays under the
    // int64 limit. For example, 300.7 gives 300 & 0xff = 44, and -1 gives 255.
    if (!std::isfinite(value) || std::fabs(value) >= 9.0e18f)
        return 0;
    return static_cast<uint32_t>(static_cast<int64_t>(value)) & 0xffu;
}

uint32_t Argb(float a, float r, float g, float b)
{
    // Alpha goes in the top byte, so Argb(255, 0, 0, 0) is 0xff000000. A channel above 255 wraps,
    // so 306 reads as 50.
    return (LowByte(a) << 24) | (LowByte(r) << 16) | (LowByte(g) << 8) | LowByte(b);
}

// The particles face the camera as the picture shows it.
Mat4 CameraInverseView(const SPPicture& picture)
{
    // Without a camera the identity is used, so billboards lie in the world x-y plane.
    return g_pPerspectiveCamera ? g_pPerspectiveCamera->GetDrawnViewInverse(picture) : MatIdentity();
}

SPVertex MakeVertex(const Vec3& position, uint32_t colour, float u, float v)
{
    SPVertex vertex{};
    vertex.x = position.x;
    vertex.y = position.y;
    vertex.z = position.z;
    vertex.diffuse = colour;
    vertex.u = u;
    vertex.v = v;
    return vertex;
}

// first offsets the pattern into the shared vertex buffer, and order picks the winding.
void WriteQuadIndices(uint16_t* indices, uint16_t first, const int (&order)[6])
{
    for (int i = 0; i < 6; ++i)
        indices[i] = static_cast<uint16_t>(first + order[i]);
}

} // namespace

// ---- Particle records ----

SPParticle::SPParticle(const SPParticleSpawn& request)
    : position(request.position), previousPosition(request.position), movedFrom(request.position),
      placed(request.position), velocity(request.velocity),
      acceleration(request.acceleration), sizeGrowth(request.SizeGrowth()), size(request.StartSize()),
      lifetime(request.Lifetime()), fade(request.flag1), stretch(request.flag2),
      next(request.next ? CPParticlesManager::CopyDescription(*request.next) : nullptr),
      callback(request.callback), owner(request.owner)
{
    // bornOn is recorded only for a nonzero carrier, stamped with the current frame count.
    if (request.carrier != 0)
        bornOn = {request.carrier, g_FrameCount};
}

// next is owned through a unique_ptr, so the chain is copied deeply. The callback and owner are
// shared.
SPParticle::SPParticle(const SPParticle& other)
    : position(other.position), previousPosition(other.previousPosition), movedFrom(other.movedFrom),
      placed(other.placed), bornOn(other.bornOn), velocity(other.velocity),
      savedVelocity(other.savedVelocity), acceleration(other.acceleration), sizeGrowth(other.sizeGrowth),
      size(other.size), age(other.age), lifetime(other.lifetime), fade(other.fade), frameRate(other.frameRate),
      stretch(other.stretch), next(other.next ? CPParticlesManager::CopyDescription(*other.next) : nullptr),
      callback(other.callback), owner(other.owner)
{
}

SPParticle& SPParticle::operator=(const SPParticle& other)
{
    if (this != &other) {
        // The copy is built before assignment, so *this stays unchanged if copying the chain
        // throws.
        SPParticle copy(other);
        *this = std::move(copy);
    }
    return *this;
}

SPKeyframeSample EvaluateKeyframes(const std::vector<SPParticleKeyframe>& keyframes, float x)
{
    // With no keyframes the sample is all zero: transparent colour and size 0.
    if (keyframes.empty())
        return {};
    const size_t n = keyframes.size();
    SPParticleKeyframe k;
    // A single keyframe has no segment to interpolate in: it holds for the whole life.
    if (n == 1 || !(x > 0.0f)) {
        k = keyframes.front();
    } else if (x >= 1.0f) {
        k = keyframes.back();
    } else {
        const float m = static_cast<float>(n - 1);
        // The min keeps c + 1 in range when m * x rounds up to n - 1.
        const size_t c = std::min(static_cast<size_t>(m * x), n - 2);
        // Example: with n = 5 and x = 0.6, m = 4, c = 2 and t = (0.6 - 0.5) * 4 = 0.4. That lands
        // 40% of the way from keyframe 2 to keyframe 3.
        const float t = (x - static_cast<float>(c) / m) * m;
        const SPParticleKeyframe& a = keyframes[c];
        const SPParticleKeyframe& b = keyframes[c + 1];
        k.alpha = a.alpha + (b.alpha - a.alpha) * t;
        k.red = a.red + (b.red - a.red) * t;
        k.green = a.green + (b.green - a.green) * t;
        k.blue = a.blue + (b.blue - a.blue) * t;
        k.size = a.size + (b.size - a.size) * t;
    }
    // Components are fractions, scaled to 0..255 before packing.
    return {Argb(k.alpha * 255.0f, k.red * 255.0f, k.green * 255.0f, k.blue * 255.0f), k.size};
}

// ---- Billboard types ----

CPParticleRenderObject::CPParticleRenderObject() : CPRenderObject(nullptr)
{
    // A single frame-0 start, so FrameAt and AddParticle can read index 0 before any SetAtlas
    // call.
    m_uStart.assign(1, 0.0f);
    m_vStart.assign(1, 0.0f);
}

CPParticleRenderObject::~CPParticleRenderObject() = default;

void CPParticleRenderObject::SetAtlas(int32_t columns, int32_t rows)
{
    // Reset to "whole texture" first, so a rejected grid leaves no stale atlas behind.
    m_atlas = false;
    m_columns = 1;
    m_rows = 1;
    m_frameCount = 1;
    m_uStep = m_vStep = 1.0f;
    m_uStart.assign(1, 0.0f);
    m_vStart.assign(1, 0.0f);
    // Multiplying in int64 keeps a huge columns * rows from overflowing before the limit check.
    const int64_t frames = static_cast<int64_t>(columns) * rows;
    // A grid with no frames (or an absurd number of them) draws the whole texture instead.
    if (columns < 1 || rows < 1 || frames > kMaxFrames || frames == 1)
        return;
    m_atlas = true;
    m_columns = columns;
    m_rows = rows;
    m_frameCount = static_cast<int32_t>(frames);
    m_uStep = 1.0f / static_cast<float>(columns);
    m_vStep = 1.0f / static_cast<float>(rows);
    m_uStart.resize(m_frameCount);
    m_vStart.resize(m_frameCount);
    for (int32_t i = 0; i < m_frameCount; ++i) {
        // Example: with 4 columns and 2 rows, frame 5 starts at u = 1/4 = 0.25 and v = 1/2 = 0.5.
        m_uStart[i] = static_cast<float>(i % columns) / static_cast<float>(columns);
        m_vStart[i] = static_cast<float>(i / columns) / static_cast<float>(rows);
    }
}

void CPParticleRenderObject::AddKeyframe(const SPParticleKeyframe& keyframe)
{
    m_keyframes.push_back(keyframe);
    // Once keyframed, FillBuffers takes colour and size from the keyframes and ignores fade.
    m_keyframed = true;
}

void CPParticleRenderObject::StoreParticle(const SPParticle& particle)
{
    // A list element's reference stays valid, so the stored copy can be patched in place.
    SPParticle& stored = m_particles.emplace_back(particle);
    // Resetting previousPosition makes the first streak start at the birth point.
    stored.previousPosition = stored.position;
    // Stored in this step: it lands where it is born, or rides on what it was born off.
    stored.placed.Place(stored.position);
    stored.placed.Land();
    // A particle without a life has no frame rate; it keeps frame 0.
    stored.frameRate = stored.lifetime > 0.0f ? static_cast<float>(m_frameCount) / stored.lifetime : 0.0f;
    m_live = true;
}

void CPParticleRenderObject::AddParticle(const SPParticle& particle) { StoreParticle(particle); }

void CPParticleRenderObject::ClearParticles()
{
    m_particles.clear();
    m_live = false;
}

void CPParticleRenderObject::FrameAt(const SPParticle& particle, float& u, float& v) const
{
    u = m_uStart[0];
    v = m_vStart[0];
    // Done in double, and the next line catches a NaN or negative product before the size_t cast.
    const double frame = std::floor(static_cast<double>(particle.frameRate) * particle.age);
    if (!std::isfinite(frame) || frame < 0.0)
        return;
    // fmod wraps an age that ran past the lifetime. With 8 frames, frame 8 shows frame 0.
    const auto f = static_cast<size_t>(std::fmod(frame, static_cast<double>(m_frameCount)));
    u = m_uStart[f];
    v = m_vStart[f];
}

void CPParticleRenderObject::Update()
{
    const float dt = g_DeltaTime;
    // A list iterator survives appends, so a chained particle of this type is reached this pass.
    for (auto it = m_particles.begin(); it != m_particles.end();) {
        SPParticle& p = *it;
        // The velocity is saved only when all three components are nonzero. FillBuffers uses it
        // when the current speed is zero.
        if (p.stretch && p.velocity.x != 0.0f && p.velocity.y != 0.0f && p.velocity.z != 0.0f)
            p.savedVelocity = p.velocity;
        // Velocity is updated first, so the position moves with the new velocity.
        p.velocity = p.velocity + p.acceleration * dt;
        p.movedFrom = p.position;
        p.position = p.position + p.velocity * dt;
        p.size += dt * p.sizeGrowth;
        // Moving next out empties p.next, so the chain fires only once. Its position is an offset
        // added to the particle's.
        if (p.next && p.lifetime * 0.5f < p.age) {
            std::unique_ptr<SPParticleSpawn> next = std::move(p.next);
            next->position = next->position + p.position;
            if (CPParticlesManager* manager = GetParticlesManager())
                manager->AddParticleSystem(*next);
        }
        // Age is compared before this step's increment, so a particle that passed its lifetime
        // last update is removed now.
        if (p.age > p.lifetime) {
            it = m_particles.erase(it);
            continue;
        }
        p.age += dt;
        // Runs after the move and aging, with the owner's raw pointer.
        if (p.callback)
            p.callback(p.owner.Get(), p);
        // Only particles that survive record the step's position for the pictures.
        p.placed.Place(p.position);
        ++it;
    }
    // An emptied list marks the type not live.
    if (m_particles.empty())
        m_live = false;
}

void CPParticleRenderObject::FillBuffers(SPVertex* vertices, uint16_t* indices, uint16_t baseVertex,
                                         const SPPicture& picture)
{
    // With no camera the view is the identity and the eye sits at the origin.
    const Mat4 inverseView = CameraInverseView(picture);
    const Vec3 eye = g_pPerspectiveCamera ? g_pPerspectiveCamera->GetDrawnPose(picture).eye : Vec3();
    // Indices are absolute into the shared vertex buffer, starting at baseVertex.
    uint16_t first = baseVertex;
    bool moved = false;
    for (SPParticle& p : m_particles) {
        const std::optional<SPStepPlacement<Mat4>> carrier = CarrierIn(p.bornOn, picture);
        // A particle whose carrier shows in this picture is placed relative to that carrier.
        const SPStepPlacement<Vec3> placed = carrier ? SPStepPlacement<Vec3>::BornOn(*carrier, p.placed.To()) : p.placed;
        const Vec3 at = placed.Shown(picture);
        moved = moved || placed.Changed(picture);
        // With keyframes, the sampled size replaces this one.
        float s = p.sizeGrowth * p.age + p.size;
        uint32_t colour = 0xffffffffu;
        if (m_keyframed && !m_keyframes.empty()) {
            // A particle without a life stands at its end.
            const float x = p.lifetime > 0.0f ? p.age / p.lifetime : 1.0f;
            const SPKeyframeSample sample = EvaluateKeyframes(m_keyframes, x);
            colour = sample.colour;
            s = sample.size;
        } else if (p.fade) {
            // Example: lifetime 2 and age 0.5 give 256 * 1.5 / 2 = 192.
            const uint32_t alpha = p.age < p.lifetime ? LowByte(256.0f * (p.lifetime - p.age) / p.lifetime) : 0;
            colour = (alpha << 24) | 0x00ffffffu;
        }
        // An atlas type is always drawn as billboards, even with stretch set.
        if (m_atlas || !p.stretch) {
            float fu = 0.0f, fv = 0.0f, du = 1.0f, dv = 1.0f;
            if (m_atlas) {
                FrameAt(p, fu, fv);
                du = m_uStep;
                dv = m_vStep;
            }
            // The inverse view's rotation keeps the quad in the camera plane, and row 3 moves it
            // to the particle.
            Mat4 facing = inverseView;
            facing.m[3][0] = at.x;
            facing.m[3][1] = at.y;
            facing.m[3][2] = at.z;
            vertices[0] = MakeVertex(Vec3TransformCoord(Vec3(-s, -s, 0.0f), facing), colour, fu, fv);
            vertices[1] = MakeVertex(Vec3TransformCoord(Vec3(s, -s, 0.0f), facing), colour, fu + du, fv);
            vertices[2] = MakeVertex(Vec3TransformCoord(Vec3(s, s, 0.0f), facing), colour, fu + du, fv + dv);
            vertices[3] = MakeVertex(Vec3TransformCoord(Vec3(-s, s, 0.0f), facing), colour, fu, fv + dv);
            // The winding is 0-2-1 here but 0-1-2 for streaks.
            WriteQuadIndices(indices, first, {0, 2, 1, 0, 3, 2});
        } else {
            const Vec3 P = at;
            // Points from the current position back toward where the particle was last drawn, so
            // the tail trails behind.
            const Vec3 dir = Vec3Normalize(p.previousPosition - P);
            float speed = Vec3Length(p.velocity);
            if (speed == 0.0f)
                speed = Vec3Length(p.savedVelocity);
            // Example: s = 0.5 and speed = 4 give a tail 3 * 0.5 * 4 = 6 units long.
            const Vec3 tail = P + dir * (3.0f * s * speed);
            // The cross of the eye ray and the streak gives a sideways offset. The streak is then
            // 2s wide and turned toward the camera.
            const Vec3 side = Vec3Normalize(Vec3Cross(P - eye, tail - P)) * s;
            vertices[0] = MakeVertex(P - side, colour, 0.0f, 0.0f);
            vertices[1] = MakeVertex(P + side, colour, 1.0f, 0.0f);
            vertices[2] = MakeVertex(tail + side, colour, 1.0f, 1.0f);
            vertices[3] = MakeVertex(tail - side, colour, 0.0f, 1.0f);
            WriteQuadIndices(indices, first, {0, 1, 2, 0, 2, 3});
        }
        // While time stands still the last drawn position is kept, so repeated pictures keep the
        // streak's direction.
        if (g_DeltaTime > 0.0f)
            p.previousPosition = at;
        vertices += 4;
        indices += 6;
        // Each particle uses 4 vertices, so the next quad's indices start 4 higher.
        first = static_cast<uint16_t>(first + 4);
    }
    if (moved)
        NotePictureMotion(SPPicture{picture.step, picture.blend < 1.0f ? picture.blend : 1.0f});
}

// ---- Flat-quad types ----

CPParticleQuads::~CPParticleQuads() = default;

// Only the texture coordinates change; the world positions built at spawn stay.
void CPParticleQuads::SetBlockFrame(std::array<SPVertex, 4>& block, float u, float v) const
{
    const float du = m_atlas ? m_uStep : 1.0f;
    const float dv = m_atlas ? m_vStep : 1.0f;
    block[0].u = u;
    block[0].v = v;
    block[1].u = u + du;
    block[1].v = v;
    block[2].u = u + du;
    block[2].v = v + dv;
    block[3].u = u;
    block[3].v = v + dv;
}

void CPParticleQuads::AddParticle(const SPParticle& particle)
{
    const float s = particle.size;
    // Flat quads read velocity as rotation angles about x, y and z.
    const Vec3& angles = particle.velocity;
    // With the row-vector transform, the corners turn about x, then y, then z, and are then moved
    // to the position.
    const Mat4 world = MatRotationZ(angles.z) * MatRotationY(angles.y) * MatRotationX(angles.x) *
                       MatTranslation(particle.position.x, particle.position.y, particle.position.z);
    const Vec3 corners[4] = {Vec3(-s, -s, kQuadLift), Vec3(s, -s, kQuadLift), Vec3(s, s, kQuadLift),
                             Vec3(-s, s, kQuadLift)};
    std::array<SPVertex, 4> block{};
    for (int i = 0; i < 4; ++i) {
        block[i] = MakeVertex(Vec3TransformCoord(corners[i], world), 0xffffffffu, 0.0f, 0.0f);
        // The normal is set to +z without the rotation.
        block[i].nz = 1.0f;
    }
    SetBlockFrame(block, m_uStart[0], m_vStart[0]);
    // The block is pushed just before the particle is stored, so index i in m_blocks matches the
    // i-th particle.
    m_blocks.push_back(block);
    StoreParticle(particle);
}

void CPParticleQuads::ClearParticles()
{
    m_blocks.clear();
    CPParticleRenderObject::ClearParticles();
}

void CPParticleQuads::Update()
{
    const float dt = g_DeltaTime;
    // Without a camera there is no target to measure the distance from.
    const bool hasTarget = g_pPerspectiveCamera != nullptr;
    const Vec3 target = hasTarget ? g_pPerspectiveCamera->m_target : Vec3();
    size_t index = 0;
    for (auto it = m_particles.begin(); it != m_particles.end();) {
        SPParticle& p = *it;
        // Only x and y are compared. Example: with the target at x = 10, a particle at x = 41 is
        // away.
        const bool away = hasTarget && (target.x + kDropDistance < p.position.x ||
                                        target.x - kDropDistance > p.position.x ||
                                        target.y + kDropDistance < p.position.y ||
                                        target.y - kDropDistance > p.position.y);
        if (away || p.age > p.lifetime) {
            it = m_particles.erase(it);
            // The matching block goes too. index is not advanced, since the next particle now sits
            // at it.
            m_blocks.erase(m_blocks.begin() + static_cast<std::ptrdiff_t>(index));
            continue;
        }
        // Flat quads never move; only their age advances.
        p.age += dt;
        ++it;
        ++index;
    }
    if (m_particles.empty())
        m_live = false;
}

void CPParticleQuads::FillBuffers(SPVertex* vertices, uint16_t* indices, uint16_t baseVertex, const SPPicture&)
{
    uint16_t first = baseVertex;
    size_t index = 0;
    for (const SPParticle& p : m_particles) {
        std::array<SPVertex, 4>& block = m_blocks[index++];
        uint32_t colour = 0xffffffffu;
        // Fading starts after 60% of the life. Example: at 80% of the life, b = 256 * 0.2 * 2.5 =
        // 128, giving colour 0x80808080.
        if (p.fade && p.age > 0.6f * p.lifetime) {
            const uint32_t b =
                p.age < p.lifetime ? LowByte(256.0f * (p.lifetime - p.age) / p.lifetime * 2.5f) : 0;
            colour = b * 0x01010101u;
        }
        for (SPVertex& vertex : block)
            vertex.diffuse = colour;
        // Atlas frames are chosen again on every fill and written into the stored block.
        if (m_atlas) {
            float u = 0.0f, v = 0.0f;
            FrameAt(p, u, v);
            SetBlockFrame(block, u, v);
        }
        for (int i = 0; i < 4; ++i)
            vertices[i] = block[i];
        WriteQuadIndices(indices, first, {0, 1, 2, 0, 2, 3});
        vertices += 4;
        indices += 6;
        first = static_cast<uint16_t>(first + 4);
    }
}
