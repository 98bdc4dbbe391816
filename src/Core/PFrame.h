#pragma once
#include "Platform/Math.h"

// An orientation frame: side, up and forward axes and a position. Local coordinates are
// (side, forward, up); the reset frame looks along +y with +z up and its side axis at -x.
class CPFrame {
public:
    virtual Vec3 GetSide() const { return m_side; }
    virtual Vec3 SetSide(float x, float y, float z) { return m_side = Vec3(x, y, z); }
    virtual Vec3 GetUp() const { return m_up; }
    virtual Vec3 SetUp(float x, float y, float z) { return m_up = Vec3(x, y, z); }
    virtual Vec3 GetForward() const { return m_forward; }
    virtual Vec3 SetForward(float x, float y, float z) { return m_forward = Vec3(x, y, z); }
    virtual Vec3 GetPosition() const { return m_position; }
    virtual Vec3 SetPosition(float x, float y, float z) { return m_position = Vec3(x, y, z); }
    virtual bool GetHandedness() const { return true; }
    virtual void Reset();
    virtual Vec3 DirectionToLocal(const Vec3& v) const;
    virtual Vec3 PointToLocal(const Vec3& p) const;
    virtual Vec3 PointToWorld(const Vec3& p) const;
    virtual Vec3 DirectionToWorld(const Vec3& v) const;
    // side = forward x up, normalised unless it is zero.
    virtual void RebuildSide();
    // forward = v, then side and up rebuilt around it.
    virtual void SetForwardAndRebuild(const Vec3& v);
    virtual void SetDirectionAndUp(const Vec3& direction, const Vec3& up);
    // SetForwardAndRebuild with v normalised; a zero v is used as it is.
    virtual void SetDirection(const Vec3& v);
    // (x, y, z) -> (-y, x, z)
    virtual Vec3 QuarterTurnZ(const Vec3& v) const;
    // A quarter turn of a world direction about the frame's up axis.
    virtual Vec3 QuarterTurnAboutUp(const Vec3& v) const;

protected:
    Vec3 m_side;
    Vec3 m_up;
    Vec3 m_forward;
    Vec3 m_position;
};

// The engine's own frame, reset at start-up.
extern CPFrame g_Frame;
