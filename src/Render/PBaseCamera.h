#pragma once
#include "Core/IPMMObject.h"
#include "Core/StepPlacement.h"
#include "Platform/Math.h"

// The minimal camera the render layers take their view and projection from.
class CPBaseCamera : public IPMMObject {
public:
    CPBaseCamera();
    int GetSize() const override { return 328; }
    std::string GetClassName() const override { return "CPBaseCamera"; }

    // Copies the matrix into the view slot (the screen camera keeps its projection there).
    void SetMatrix(const Mat4* matrix) { m_view = *matrix; }
    const Mat4& GetView() const { return m_view; }
    // The view a picture is drawn with (a moving camera's, between the world's last two steps).
    virtual const Mat4& GetDrawnView(const SPPicture& /*picture*/) const { return m_view; }
    const Mat4& GetProjection() const { return m_projection; }
    const Mat4& GetSkyProjection() const { return m_skyProjection; }

protected:
    Mat4 m_view;
    Mat4 m_projection;
    Mat4 m_skyProjection;
    Mat4 m_skyView;
    Mat4 m_skyViewInverse;
};
