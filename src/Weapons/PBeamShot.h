#pragma once
#include "Weapons/PShot.h"

// A straight beam drawn as a camera-facing ribbon: the head runs from the muzzle at the shot's
// speed and the tail follows at a fixed fraction of it. Once the head stops (after its range, or
// where a kind stops it), the tail catches it up, the head's texture fading with the length left,
// and the shot ends. The kinds differ in what a strike does to the head.
class CPBeamShot : public CPShot {
public:
    static constexpr int32_t kFlying = 0;
    static constexpr int32_t kFading = 1;
    // The head stops on its own once it has run further than this.
    static constexpr float kRange = 150.0f;

    CPBeamShot(const std::string& prototypeName, float tailRate) : CPShot(prototypeName), m_tailRate(tailRate) {}

    bool Update() override;
    virtual std::string GetKindName() const { return "simple"; }

    float GetSpeed() const { return m_speed; }
    float GetHeadDistance() const { return m_headDistance; }
    float GetTailDistance() const { return m_tailDistance; }
    float GetFadeLength() const { return m_fadeLength; }
    bool IsPlayerShot() const { return m_playerShot; }
    const Vec3& GetHeadPoint() const { return m_launchPosition; }
    const Vec3& GetTailPoint() const { return m_tailPoint; }
    float GetHalfWidth() const { return m_halfWidth; }
    int32_t GetState() const { return m_state; }

protected:
    // The ribbon's render object; null when the shot has none.
    virtual CPRenderObject* GetBeamObject() const = 0;
    // One frame of a flying head: the kind casts the ray and handles a strike.
    virtual bool UpdateFlying() = 0;

    // Reads the groups every beam has (side, speed, damage, half width, texture, effect, material
    // kind, impact) and makes beam the shot's visual: a white quad over the whole texture.
    void InitBeam(const std::vector<std::string>& groups, CPRenderObject& beam);
    // What a clone keeps of its prototype beyond the launch sound and the quad.
    void CopyBeamTo(CPBeamShot& clone) const;
    // The per-flight values of a launch from position, after CPShot::Launch; a negative damage
    // keeps the last one (the prototype's, or a pooled shot's last override).
    void LaunchBeam(const Vec3& position, float damage);
    // Runs the head step units on and the tail behind it; extra moves the head on without
    // counting towards its range.
    void RunHead(float step, float extra = 0.0f);
    // A frame with nothing struck: the head runs on (extra as in RunHead) and, past its range,
    // stops.
    bool FlyClear(float step, float extra = 0.0f);
    // The head has stopped: the tail catches it up over fadeLength.
    void StartFading(float fadeLength);
    void SpawnImpact(const Vec3& direction) const;
    // Places the quad between tail and head, facing the camera; u of the head's corners is set
    // when given.
    void RebuildRibbon(const float* headU = nullptr);

    float m_speed = 0.0f;
    float m_beamDamage = 0.0f;
    std::string m_impactName;
    bool m_playerShot = true;
    float m_halfWidth = 0.0f;
    int32_t m_state = kFlying;
    float m_headDistance = 0.0f;

private:
    bool UpdateFading();

    float m_tailRate;
    float m_tailDistance = 0.0f;
    float m_fadeLength = 0.0f;
    std::string m_textureName;
    std::string m_effectName;
    int32_t m_materialKind = 0;
    Vec3 m_tailPoint;
};
