/*
 * Keeps side, forward and up axes and a position, converts between world and local coordinates,
 * and rebuilds the axes around a new forward direction.
 */
#include "Core/PFrame.h"

namespace {
CPFrame MakeResetFrame()
{
    CPFrame frame;
    frame.Reset();
    return frame;
}
} // namespace

CPFrame g_Frame = MakeResetFrame();

void CPFrame::Reset()
{
    m_forward = Vec3(0.0f, 1.0f, 0.0f);
    // A quarter turn of (0,1,0) gives (-1,0,0), the reset side axis.
    m_side = QuarterTurnZ(m_forward);
    m_up = Vec3(0.0f, 0.0f, 1.0f);
    m_position = Vec3();
}

Vec3 CPFrame::DirectionToLocal(const Vec3& v) const
{
    // These dot products undo DirectionToWorld only while the axes are unit length and at right
    // angles. In the reset frame, world (-1,0,0) gives local (1,0,0).
    return {Vec3Dot(m_side, v), Vec3Dot(m_forward, v), Vec3Dot(m_up, v)};
}

Vec3 CPFrame::PointToLocal(const Vec3& p) const { return DirectionToLocal(p - m_position); }

Vec3 CPFrame::PointToWorld(const Vec3& p) const { return DirectionToWorld(p) + m_position; }

Vec3 CPFrame::DirectionToWorld(const Vec3& v) const { return m_side * v.x + m_forward * v.y + m_up * v.z; }

void CPFrame::RebuildSide()
{
    m_side = Vec3Cross(m_forward, m_up);
    // When forward is parallel to up, the cross product is zero and is kept as it is rather than
    // divided by its zero length.
    if (Vec3Length(m_side) > 0.0f)
        m_side = Vec3Normalize(m_side);
}

void CPFrame::SetForwardAndRebuild(const Vec3& v)
{
    m_forward = v;
    RebuildSide();
    m_up = Vec3Cross(m_side, m_forward);
}

void CPFrame::SetDirectionAndUp(const Vec3& direction, const Vec3& up)
{
    m_up = up;
    SetDirection(Vec3Normalize(direction));
}

void CPFrame::SetDirection(const Vec3& v) { SetForwardAndRebuild(Vec3Normalize(v)); }

Vec3 CPFrame::QuarterTurnZ(const Vec3& v) const { return {-v.y, v.x, v.z}; }

// Local z is the up axis, so the turn made in local space is a turn about up.
Vec3 CPFrame::QuarterTurnAboutUp(const Vec3& v) const { return DirectionToWorld(QuarterTurnZ(DirectionToLocal(v))); }
