#pragma once
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "Render/PAnimation.h"
#include "Render/PRenderable.h"
#include "Render/PTexture.h"

class CPGameObject;

// The renderable of an animated node: its vertex animations by name, the one playing and its
// play state. The play (its loops, its stop and the events they send) goes on as each step of the
// world hands the node to a render block, at the step's time; each picture writes the frame of its
// own time in world space, where the picture shows the owner.
class CPAnimatedObject : public IPRenderable {
public:
    explicit CPAnimatedObject(CPGameObject* owner);
    ~CPAnimatedObject() override;
    int GetSize() const override { return 104; }
    std::string GetClassName() const override { return "CPAnimatedObject"; }

    IPVisual* CreateCopy(CPGameObject* owner) const override;
    // Only render materials are taken.
    void SetMaterial(const CPSmartPointer<IPMaterial>& material) override;
    void SetMaterial(CPSmartPointer<CPMaterial> material) { m_material = material; }
    CPSmartPointer<CPMaterial> GetMaterial() const override { return m_material; }
    std::string GetAnimationName() const override { return m_currentName; }
    bool HasAnimation(const std::string& name) const override;
    void PlayAnimation(const SPAnimationRequest& request, float startTime) override;

    // Never drawn from own buffers.
    bool GetFlag() const override { return false; }
    void SetFlag(bool) override {}
    int GetVertexCount() override;
    int GetIndexCount() override;
    void Fill(SPVertex* vertices, uint16_t* indices, uint16_t baseVertex, const SPPicture& picture) override;
    void FillSecond(uint16_t*, int, int*, int*) override {}
    void OnHandedToDraw() override { Advance(); }
    virtual void CopyFrom(const CPAnimatedObject& prototype);

    // Replaces an animation of that name; the first one added becomes the current one.
    void AddAnimation(const std::string& name, const CPSmartPointer<CPAnimation>& animation);
    CPSmartPointer<CPAnimation> GetAnimation(const std::string& name) const;
    CPSmartPointer<CPAnimation> GetCurrentAnimation() const { return m_current; }
    bool IsStopped() const { return m_stopped; }
    int32_t GetCompletedLoops() const { return m_completedLoops; }
    CPGameObject* GetOwner() const { return m_owner; }
    void SetOwner(CPGameObject* owner) { m_owner = owner; }

    void AddModifier(std::unique_ptr<IPTextureModifier> modifier) { m_modifiers.push_back(std::move(modifier)); }
    void SetModifierSwitch(bool on) { m_modifiersOn = on; }

private:
    // The frame a picture shows: the held one once stopped, else the one of the picture's time.
    const SPAnimationFrame* PeekFrame() const;
    const SPAnimationFrame* SelectFrame() const;
    const SPAnimationFrame* HeldFrame() const;
    // The play at the step's time: loops counted, the stop and the report sent.
    void Advance();
    void SendToListener(const char* command) const;
    void WriteVertices(const SPAnimationFrame& frame, SPVertex* out, const Mat4& world) const;
    void WriteIndices(const SPAnimationFrame& frame, uint16_t* out, uint16_t baseVertex, const Mat4& world) const;

    CPGameObject* m_owner;
    CPSmartPointer<CPMaterial> m_material;
    std::unordered_map<std::string, CPSmartPointer<CPAnimation>> m_animations;
    CPSmartPointer<CPAnimation> m_current;
    float m_startTime = 0.0f;
    int32_t m_loopCount = 0;
    int32_t m_completedLoops = 0;
    int32_t m_reportedFrame = -1;
    int32_t m_reportFrame = -1;
    float m_speed = 1.0f;
    CPSmartPointer<IPScript> m_listener;
    // By position, not by address: reloading the animation replaces its frames.
    int32_t m_currentFrame = -1;
    bool m_stopped = false;
    std::string m_currentName;
    bool m_modifiersOn = false;
    std::vector<std::unique_ptr<IPTextureModifier>> m_modifiers;
};
