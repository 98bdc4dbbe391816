#pragma once
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

#include "Core/FrameGlobals.h"
#include "Platform/Math.h"

// A picture of the world. The world steps at a fixed rate and the pictures come at the display's
// pace, so a picture may fall between two steps: it shows the world `blend` of the way from where
// the step before `step` left it to where `step` left it (1: as `step` left it). The kernel
// publishes it once a pass (g_FrameCount, g_StepBlend); the renderer hands it to what it draws.
struct SPPicture {
    int32_t step = 0;
    float blend = 1.0f;
    bool operator==(const SPPicture&) const = default;
};
// No picture at all: what a cache of the last picture's placement starts from.
inline constexpr SPPicture kNoPicture{INT32_MIN, -1.0f};

// Place and size straight, the turn by slerp, the shorter way round.
inline Mat4 BlendPlacement(const Mat4& from, const Mat4& to, float t) { return MatBlend(from, to, t); }
inline Vec3 BlendPlacement(const Vec3& from, const Vec3& to, float t) { return Vec3Lerp(from, to, t); }
// Where a thing placed so goes when what carries it moves by `move` (row vectors: the carrier's
// placement after the move is the one before times `move`).
inline Mat4 CarryPlacement(const Mat4& placement, const Mat4& move) { return MatMultiply(placement, move); }
inline Vec3 CarryPlacement(const Vec3& placement, const Mat4& move) { return Vec3TransformCoord(placement, move); }

// What a kind of placement needs to be drawn between two steps: whether b leaves it where a did
// (no move), whether two can be drawn between at all, the placement t of the way from one to the
// other (BlendPlacement, which a plain kind of another folder gives beside it: a camera's pose), and
// where a carrier's move takes it (CarryPlacement, for what is born riding on one). A kind that is
// no plain value (a world-space vertex list) specialises it.
template <class T>
struct SPPlacementTraits {
    static bool Same(const T& a, const T& b)
    {
        static_assert(std::is_trivially_copyable_v<T>);
        return std::memcmp(&a, &b, sizeof(T)) == 0;
    }
    static bool CanBlend(const T&, const T&) { return true; }
    static T Blend(const T& from, const T& to, float t) { return BlendPlacement(from, to, t); }
    static T Carried(const T& placement, const Mat4& move) { return CarryPlacement(placement, move); }
};

// What a newborn rides on in the step that bore it (see SPStepPlacement::BornOn): its carrier, by
// the engine object's id (IPMMObject::GetId; 0 for none), so that a carrier gone is nobody, and
// that step.
struct SPBornOn {
    int64_t carrier = 0;
    int32_t step = INT32_MIN;
    bool RidesIn(const SPPicture& picture) const { return carrier != 0 && picture.step == step; }
};

// Where something stands over the world's last two steps, and so where a picture shows it: the one
// rule of what blends and what lands. What the world's last step moved is drawn between where the
// step before left it and where the last step left it, at the picture's blend; what landed in the
// last step (a first placement, a respawn, a teleport, a shot fired again, a cut of the view) is
// drawn where it landed; anything else where it stands. The world's rules never read it: they keep
// their own state (a world matrix, a camera's eye), of which this is the picture's copy, so the
// placement a step leaves may also be other than that state.
template <class T>
class SPStepPlacement {
public:
    SPStepPlacement() = default;
    explicit SPStepPlacement(const T& initial) : m_from(initial), m_to(initial) {}

    // The placement the world's current step leaves it at. The first change of a step keeps the one
    // before as where the pictures blend from, so that a later change in the same step (the physics
    // after a script) still blends from where the pictures of the step before showed it.
    void Place(T to)
    {
        const int32_t step = g_FrameCount;
        m_placedStep = step;
        if (!m_placed) {
            m_placed = true;
            m_from = to;
            m_to = std::move(to);
            m_landedStep = step;
            return;
        }
        if (SPPlacementTraits<T>::Same(to, m_to))
            return;
        if (m_movedStep != step) {
            std::swap(m_from, m_to);
            m_movedStep = step;
        }
        m_to = std::move(to);
    }
    // The same for what the world places anew each step it shows (a beam's ribbon): one that the
    // step before did not place stood nowhere to blend from, and lands.
    void PlaceAnew(T to)
    {
        if (m_placed && m_placedStep != g_FrameCount && m_placedStep != g_FrameCount - 1)
            Land();
        Place(std::move(to));
    }
    // The current step's placement lands: drawn there, with no blend from before.
    void Land() { m_landedStep = g_FrameCount; }
    // A placement that rides on a carrier's (a light on a car, a shadow under it, a shot the car's
    // gun fired): where it lay with the carrier as the step before left it and where it lies with
    // it now, moved and landed when the carrier was. The one way anything is drawn with what
    // carries it.
    template <class Carrier>
    static SPStepPlacement Riding(const SPStepPlacement<Carrier>& carrier, T from, T to)
    {
        SPStepPlacement rider;
        rider.m_from = std::move(from);
        rider.m_to = std::move(to);
        rider.m_movedStep = carrier.m_movedStep;
        rider.m_landedStep = carrier.m_landedStep;
        rider.m_placedStep = carrier.m_placedStep;
        rider.m_placed = carrier.m_placed;
        return rider;
    }
    // What a moving thing let go of in its last step (a shot of a car's gun, dust off its wheel),
    // in the pictures of that step: it rides on the carrier from where it stands from it as the
    // step leaves them both, so that each picture shows it by the carrier as it shows the carrier.
    // Where the world put it, it would stand ahead of the carrier drawn between its last two steps
    // by the carrier's travel since the picture. From its next move on it goes its own way.
    static SPStepPlacement BornOn(const SPStepPlacement<Mat4>& carrier, T to)
    {
        // Where the carrier's placement before the step would have held it.
        const Mat4 back = MatMultiply(MatInverse(carrier.To()), carrier.From());
        T from = SPPlacementTraits<T>::Carried(to, back);
        return Riding(carrier, std::move(from), std::move(to));
    }
    // Forgets every placement: the next one is a first.
    void Clear() { *this = SPStepPlacement(m_to); }

    // Whether the picture shows it between its last two placements.
    bool Blends(const SPPicture& picture) const
    {
        return picture.blend < 1.0f && m_movedStep == picture.step && m_landedStep != picture.step &&
               SPPlacementTraits<T>::CanBlend(m_from, m_to);
    }
    // Whether the picture's step moved it or landed it.
    bool Changed(const SPPicture& picture) const
    {
        return m_movedStep == picture.step || m_landedStep == picture.step;
    }
    // Where the picture shows it.
    T Shown(const SPPicture& picture) const
    {
        return Blends(picture) ? SPPlacementTraits<T>::Blend(m_from, m_to, picture.blend) : m_to;
    }
    const T& From() const { return m_from; }
    const T& To() const { return m_to; }
    // The step of its last landing.
    int32_t GetLandedStep() const { return m_landedStep; }

private:
    template <class>
    friend class SPStepPlacement;
    static constexpr int32_t kNoStep = INT32_MIN;
    T m_from{};
    T m_to{};
    int32_t m_movedStep = kNoStep;
    int32_t m_landedStep = kNoStep;
    int32_t m_placedStep = kNoStep;
    bool m_placed = false;
};
