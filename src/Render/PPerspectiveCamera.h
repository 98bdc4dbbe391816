#pragma once
#include <cstdint>

#include "Render/PBaseCamera.h"

// A perspective camera with eye, target, up, field of view and clip distances. Its owner writes
// those and sets the matching dirty flag; Update rebuilds the matrices and the frustum planes.
class CPPerspectiveCamera : public CPBaseCamera {
public:
    CPPerspectiveCamera() = default;
    int GetSize() const override { return 732; }
    std::string GetClassName() const override { return "CPPerspectiveCamera"; }

    // Rebuilds what is dirty; true when anything was rebuilt.
    bool Update();
    // True when the box is at least partly inside all six planes; touching a plane from outside
    // counts as outside.
    bool IsBoxVisible(const Vec3* min, const Vec3* max) const;
    // The unit direction from the eye through a point of the screen given in fractions of its
    // width and height (0, 0 the top-left corner), by way of that point on the far plane.
    Vec3 GetScreenRay(float x, float y) const;

    // The view a picture shows: the eye, target and up over the world's last two steps (see
    // SPStepPlacement), a view the last step changed drawn between where the step before left them
    // and where the last step left them. What the world reads (the eye, the target, the planes)
    // stays the step's.
    struct SPPose {
        Vec3 eye, target, up;
        bool operator==(const SPPose&) const = default;
        // Eye and target straight, the up turned between the two.
        friend SPPose BlendPlacement(const SPPose& from, const SPPose& to, float t);
    };
    SPPose GetDrawnPose(const SPPicture& picture) const;
    const Mat4& GetDrawnView(const SPPicture& picture) const override;
    const Mat4& GetDrawnViewInverse(const SPPicture& picture) const;
    // The view's changes in this step show at once, with no blend from the view before: a cut to
    // another view, or the followed car put somewhere else. A camera's first view is a cut.
    void Cut() { m_pose.Land(); }

    // Inside is the positive side: a*x + b*y + c*z + d > 0. Near, far, left, right, top, bottom.
    Plane m_planes[6] = {};
    Vec3 m_target{0.0f, 0.0f, 1.0f};
    Vec3 m_eye{0.0f, 0.0f, 0.0f};
    Vec3 m_up{0.0f, 1.0f, 0.0f};
    float m_fov = 1.0f;
    float m_near = 1.0f;
    float m_far = 1000.0f;
    bool m_projectionDirty = false;
    bool m_viewDirty = false;
    Mat4 m_viewProjection = MatIdentity();
    Mat4 m_viewInverse = MatIdentity();
    Mat4 m_viewProjectionInverse = MatIdentity();
    Mat4 m_skyViewProjection = MatIdentity();

private:
    // Works out the view between the last two steps for the picture, once for each picture.
    void SettleDrawn(const SPPicture& picture) const;

    SPStepPlacement<SPPose> m_pose;
    mutable Mat4 m_drawnView;
    mutable Mat4 m_drawnViewInverse;
    mutable SPPicture m_drawnFor = kNoPicture;
};
