#pragma once
#include <string>

#include "Core/IPMMObject.h"
#include "Core/IPMaterial.h"
#include "Core/IPScript.h"
#include "Core/PSmartPointer.h"
#include "Platform/Math.h"

class CPGameObject;
class IPRenderable;

// A request to play a vertex animation on a node and its subtree.
struct SPAnimationRequest {
    std::string name;
    float speed = 1.0f;
    int32_t loopCount = 0;                // 0 or less plays for ever
    CPSmartPointer<IPScript> listener;    // gets "animation_stopped" and "animation_report"
    int32_t reportFrame = -1;             // -1: no report
    float startDelay = 0.0f;              // seconds added to the total time
};

// The visual of a game object of types 0 to 3 (mesh, animated mesh, light, sprite) as the object
// drives it. Each kind overrides the calls that apply to it; the others do nothing.
class IPVisual : public IPMMObject {
public:
    // A new visual of the same kind bound to owner, copying this one.
    virtual IPVisual* CreateCopy(CPGameObject* owner) const = 0;
    // Meshes and animated meshes: the material a burning owner puts on.
    virtual void SetMaterial(const CPSmartPointer<IPMaterial>& /*material*/) {}
    // Meshes: the owner's world matrix, each time the owner recomputes it.
    virtual void SetWorldMatrix(const Mat4& /*world*/) {}
    // Animated meshes: the animation playing (empty when none) and whether one of a name exists.
    virtual std::string GetAnimationName() const { return {}; }
    virtual bool HasAnimation(const std::string& /*name*/) const { return false; }
    // Animated meshes: play the named animation from startTime on the total-time clock.
    virtual void PlayAnimation(const SPAnimationRequest& /*request*/, float /*startTime*/) {}
    // Meshes, animated meshes and sprites: the renderable the batching fills from.
    virtual IPRenderable* AsRenderable() { return nullptr; }
    // Its owner's placement of this step lands (CPGameObject::Jump): what the visual places itself
    // in the world, apart from its owner's matrix (a world-space list), lands with it. The kinds
    // drawn through their owner's matrix alone have nothing of their own to land.
    virtual void Land() {}
};
