#pragma once
#include <memory>
#include <vector>

#include "Render/PRenderable.h"
#include "Render/PTexture.h"

class CPGameObject;

// A camera-facing quad at its owner's position; with a cone angle it is seen only from within
// that cone around its direction, fading towards the edge.
class CPSprite : public IPRenderable {
public:
    explicit CPSprite(float size);
    ~CPSprite() override;
    int GetSize() const override { return 80; }
    std::string GetClassName() const override { return "CPSprite"; }

    IPVisual* CreateCopy(CPGameObject* owner) const override;
    void SetOwner(CPGameObject* owner) { m_owner = owner; }
    CPGameObject* GetOwner() const { return m_owner; }
    void SetMaterial(const CPSmartPointer<IPMaterial>& material) override;
    void SetMaterial(CPSmartPointer<CPMaterial> material) { m_material = material; }
    // A raw material would convert to either counted holder; this picks the render one.
    void SetMaterial(CPMaterial* material) { SetMaterial(CPSmartPointer<CPMaterial>(material)); }
    CPSmartPointer<CPMaterial> GetMaterial() const override { return m_material; }
    void SetDirection(const Vec3& direction, float coneAngle);

    bool GetFlag() const override { return false; }
    void SetFlag(bool) override {}
    int GetVertexCount() override { return Evaluate() ? 4 : 0; }
    int GetIndexCount() override { return Evaluate() ? 6 : 0; }
    void Fill(SPVertex* vertices, uint16_t* indices, uint16_t baseVertex, const SPPicture& picture) override;
    void FillSecond(uint16_t*, int, int*, int*) override {}

    void SetAngle(float radians) { m_angle = radians; }
    void SetColor(uint32_t argb) { m_color = argb; }
    uint32_t GetColor() const { return m_color; }
    void SetTextureRect(float umin, float vmin, float umax, float vmax);
    float GetHalfSize() const { return m_size; }
    void AddModifier(std::unique_ptr<IPTextureModifier> modifier) { m_modifiers.push_back(std::move(modifier)); }
    void SetModifierSwitch(bool on) { m_modifiersOn = on; }

private:
    // Decides visibility from the current camera and the owner as the world's last step left them
    // (so the count and the fill of every picture of a step agree); inside a cone the colour fades
    // to the edge.
    bool Evaluate();

    bool m_modifiersOn = false;
    std::vector<std::unique_ptr<IPTextureModifier>> m_modifiers;
    CPGameObject* m_owner = nullptr;
    CPSmartPointer<CPMaterial> m_material;
    float m_size;
    float m_angle = 0.0f;
    uint32_t m_color = 0xFFFFFFFFu;
    float m_umin = 0.0f, m_vmin = 0.0f, m_umax = 1.0f, m_vmax = 1.0f;
    Vec3 m_direction{0.0f, 0.0f, 0.0f};
    float m_coneAngle = 0.0f;
    bool m_evaluated = false;
    bool m_visible = true;
};
