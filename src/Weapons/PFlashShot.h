#pragma once
#include "Weapons/PShot.h"

// The super weapon's flash: a screen-sized quad that brightens to white, holds and darkens again,
// with a sound and a command to the main scripts at launch. It deals no damage itself.
class CPSuperShot : public CPShot {
public:
    static constexpr int32_t kRising = 0;
    static constexpr int32_t kHolding = 1;
    static constexpr int32_t kFalling = 2;
    static constexpr int32_t kOver = 3;
    // Drawn just after the bloom composite, over the finished picture.
    static constexpr int32_t kFlashLayer = 197;

    explicit CPSuperShot(const std::string& prototypeName) : CPShot(prototypeName) {}

    bool Init(const std::vector<std::string>& groups) override;
    CPSmartPointer<CPShot> Clone() override;
    void Launch(const Vec3& position, const Vec3& direction, float damage, const CPSmartPointer<CPGameObject>& owner,
                void* extra) override;
    bool Update() override;

    float GetFlashTime() const { return m_flashTime; }
    int32_t GetFlashState() const { return m_flashState; }

private:
    void SetColour(uint32_t colour);

    float m_flashTime = 0.0f;
    int32_t m_flashState = kOver;
    float m_flashLevel = 0.0f;
    std::string m_flashSoundName;
};
