#include "Render/BatchWrite.h"

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace {

// What the next batch write asks for along its way (BatchPrefetchAlong). A transform walks it a
// line with each step: more at once fills the few buffers a core has for misses, which the
// streaming stores share, and stalls the stores. Lines past what the steps reach are left to the
// processor's own prefetching, which by then has seen the source's first lines.
struct Ahead {
    const char* next = nullptr;
    const char* end = nullptr;

    void Step()
    {
        if (next >= end)
            return;
        __builtin_prefetch(next, 0, 3);
        next += 64;
    }
    void All() const { BatchPrefetch(next, static_cast<size_t>(end - next)); }
};
thread_local Ahead g_ahead;

Ahead TakeAhead()
{
    const Ahead ahead = g_ahead;
    g_ahead = Ahead{};
    return ahead;
}

} // namespace

void BatchPrefetchAlong(const void* bytes, size_t count)
{
    g_ahead = Ahead{static_cast<const char*>(bytes), static_cast<const char*>(bytes) + count};
}

void BatchCopyVertices(SPVertex* out, const SPVertex* in, size_t count)
{
    TakeAhead().All();
    std::memcpy(out, in, count * sizeof(SPVertex));
}

#if defined(__SSE2__)

namespace {

// The batch is written once and read by the device, never by us: a mesh's worth of it goes
// around the cache (no read of each line before it is written over), when every vertex lies on a
// 16-byte boundary as the streaming stores need. Small meshes keep the ordinary stores, which
// merge into lines the next mesh finishes.
constexpr size_t kStreamAtLeast = 64;

bool Streams(const SPVertex* out, size_t count)
{
    static_assert(sizeof(SPVertex) % 16 == 0);
    return count >= kStreamAtLeast && (reinterpret_cast<uintptr_t>(out) & 15) == 0;
}

template <bool kStream>
inline void Store(float* d, __m128 v)
{
    if constexpr (kStream)
        _mm_stream_ps(d, v);
    else
        _mm_storeu_ps(d, v);
}

// Each vertex is three rows of four lanes: x y z nx | ny nz diffuse specular | u v u2 v2. The
// colours only pass through shuffles, which move bits without reading them as numbers.
template <bool kStream>
void TransformSse(SPVertex* out, const SPVertex* in, size_t count, const Mat4& m, Ahead ahead)
{
    const __m128 r0 = _mm_loadu_ps(m.m[0]);
    const __m128 r1 = _mm_loadu_ps(m.m[1]);
    const __m128 r2 = _mm_loadu_ps(m.m[2]);
    const __m128 r3 = _mm_loadu_ps(m.m[3]);
    for (size_t i = 0; i < count; ++i) {
        ahead.Step();
        const float* s = reinterpret_cast<const float*>(in + i);
        float* d = reinterpret_cast<float*>(out + i);
        const __m128 a = _mm_loadu_ps(s);
        const __m128 b = _mm_loadu_ps(s + 4);
        const __m128 c = _mm_loadu_ps(s + 8);
        const __m128 x = _mm_shuffle_ps(a, a, _MM_SHUFFLE(0, 0, 0, 0));
        const __m128 y = _mm_shuffle_ps(a, a, _MM_SHUFFLE(1, 1, 1, 1));
        const __m128 z = _mm_shuffle_ps(a, a, _MM_SHUFFLE(2, 2, 2, 2));
        const __m128 nx = _mm_shuffle_ps(a, a, _MM_SHUFFLE(3, 3, 3, 3));
        const __m128 ny = _mm_shuffle_ps(b, b, _MM_SHUFFLE(0, 0, 0, 0));
        const __m128 nz = _mm_shuffle_ps(b, b, _MM_SHUFFLE(1, 1, 1, 1));
        // ((x m0 + y m1) + z m2) + m3 and (nx m0 + ny m1) + nz m2, as the scalar forms sum.
        const __m128 p =
            _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(x, r0), _mm_mul_ps(y, r1)), _mm_mul_ps(z, r2)), r3);
        const __m128 n = _mm_add_ps(_mm_add_ps(_mm_mul_ps(nx, r0), _mm_mul_ps(ny, r1)), _mm_mul_ps(nz, r2));
        const __m128 t = _mm_shuffle_ps(p, n, _MM_SHUFFLE(0, 0, 2, 2));              // pz pz nx nx
        Store<kStream>(d, _mm_shuffle_ps(p, t, _MM_SHUFFLE(2, 0, 1, 0)));      // px py pz nx
        Store<kStream>(d + 4, _mm_shuffle_ps(n, b, _MM_SHUFFLE(3, 2, 2, 1)));  // ny nz diffuse specular
        Store<kStream>(d + 8, c);
    }
}

#if defined(__x86_64__) || defined(__i386__)
#define DM_BATCH_AVX2 1
// Two vertices at a time, one in each half of the 256-bit lanes, the coordinates broadcast
// straight from memory: the same multiplies and adds in the same order (no fused multiply-add),
// so the same bits as the SSE form, with a third of its shuffles.
// The coordinate k of the vertex at s in the low half and of the one after it in the high half.
__attribute__((target("avx2"))) inline __m256 BothVertices(const float* s, int k)
{
    return _mm256_set_m128(_mm_broadcast_ss(s + 12 + k), _mm_broadcast_ss(s + k));
}

template <bool kStream>
__attribute__((target("avx2"))) void TransformAvx2(SPVertex* out, const SPVertex* in, size_t count, const Mat4& m,
                                                   Ahead ahead)
{
    const __m256 r0 = _mm256_broadcast_ps(reinterpret_cast<const __m128*>(m.m[0]));
    const __m256 r1 = _mm256_broadcast_ps(reinterpret_cast<const __m128*>(m.m[1]));
    const __m256 r2 = _mm256_broadcast_ps(reinterpret_cast<const __m128*>(m.m[2]));
    const __m256 r3 = _mm256_broadcast_ps(reinterpret_cast<const __m128*>(m.m[3]));
    size_t i = 0;
    for (; i + 2 <= count; i += 2) {
        ahead.Step();
        const float* s = reinterpret_cast<const float*>(in + i);
        float* d = reinterpret_cast<float*>(out + i);
        const __m256 x = BothVertices(s, 0), y = BothVertices(s, 1), z = BothVertices(s, 2);
        const __m256 nx = BothVertices(s, 3), ny = BothVertices(s, 4), nz = BothVertices(s, 5);
        const __m256 p = _mm256_add_ps(
            _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(x, r0), _mm256_mul_ps(y, r1)), _mm256_mul_ps(z, r2)), r3);
        const __m256 n =
            _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(nx, r0), _mm256_mul_ps(ny, r1)), _mm256_mul_ps(nz, r2));
        const __m256 b = _mm256_set_m128(_mm_loadu_ps(s + 16), _mm_loadu_ps(s + 4));
        const __m256 t = _mm256_shuffle_ps(p, n, _MM_SHUFFLE(0, 0, 2, 2));
        const __m256 o0 = _mm256_shuffle_ps(p, t, _MM_SHUFFLE(2, 0, 1, 0));
        const __m256 o1 = _mm256_shuffle_ps(n, b, _MM_SHUFFLE(3, 2, 2, 1));
        Store<kStream>(d, _mm256_castps256_ps128(o0));
        Store<kStream>(d + 4, _mm256_castps256_ps128(o1));
        Store<kStream>(d + 8, _mm_loadu_ps(s + 8));
        Store<kStream>(d + 12, _mm256_extractf128_ps(o0, 1));
        Store<kStream>(d + 16, _mm256_extractf128_ps(o1, 1));
        Store<kStream>(d + 20, _mm_loadu_ps(s + 20));
    }
    TransformSse<kStream>(out + i, in + i, count - i, m, Ahead{});
}

bool HasAvx2()
{
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
#endif

template <bool kStream>
void Transform(SPVertex* out, const SPVertex* in, size_t count, const Mat4& m, Ahead ahead = {})
{
#if defined(DM_BATCH_AVX2)
    if (HasAvx2()) {
        TransformAvx2<kStream>(out, in, count, m, ahead);
        return;
    }
#endif
    TransformSse<kStream>(out, in, count, m, ahead);
}

} // namespace

void BatchTransformVertices(SPVertex* out, const SPVertex* in, size_t count, const Mat4& m)
{
    Transform<false>(out, in, count, m);
}

void BatchWriteTransformed(SPVertex* out, const SPVertex* in, size_t count, const Mat4& m)
{
    const Ahead ahead = TakeAhead();
    if (Streams(out, count))
        Transform<true>(out, in, count, m, ahead);
    else
        Transform<false>(out, in, count, m, ahead);
}

void BatchWritesDone()
{
    _mm_sfence();
}

void BatchOffsetIndices(uint16_t* out, const uint16_t* in, size_t count, uint16_t base)
{
    const __m128i b = _mm_set1_epi16(static_cast<short>(base));
    size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_add_epi16(v, b));
    }
    for (; i < count; ++i)
        out[i] = static_cast<uint16_t>(in[i] + base);
}

#else

void BatchWriteTransformed(SPVertex* out, const SPVertex* in, size_t count, const Mat4& m)
{
    TakeAhead().All();
    BatchTransformVertices(out, in, count, m);
}

void BatchWritesDone() {}

void BatchTransformVertices(SPVertex* out, const SPVertex* in, size_t count, const Mat4& m)
{
    for (size_t i = 0; i < count; ++i) {
        const SPVertex& v = in[i];
        const Vec4 p = Vec3Transform(Vec3(v.x, v.y, v.z), m);
        const Vec3 n = Vec3TransformNormal(Vec3(v.nx, v.ny, v.nz), m);
        out[i] = SPVertex{p.x, p.y, p.z, n.x, n.y, n.z, v.diffuse, v.specular, v.u, v.v, v.u2, v.v2};
    }
}

void BatchOffsetIndices(uint16_t* out, const uint16_t* in, size_t count, uint16_t base)
{
    for (size_t i = 0; i < count; ++i)
        out[i] = static_cast<uint16_t>(in[i] + base);
}

#endif

void BatchPrefetch(const void* bytes, size_t count)
{
    // Every 64-byte line the bytes touch.
    const uintptr_t end = reinterpret_cast<uintptr_t>(bytes) + count;
    for (uintptr_t line = reinterpret_cast<uintptr_t>(bytes) & ~uintptr_t{63}; line < end; line += 64)
        __builtin_prefetch(reinterpret_cast<const void*>(line), 0, 3);
}
