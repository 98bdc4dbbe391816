#pragma once
#include "Weapons/PShot.h"

// A model that stays where its prototype's model stood, oriented and sounded at launch, drawn every
// frame until the level's weapons are cleared.
class CPSimpleShot : public CPShot {
public:
    explicit CPSimpleShot(const std::string& prototypeName) : CPShot(prototypeName) {}

    bool Init(const std::vector<std::string>& groups) override;
    CPSmartPointer<CPShot> Clone() override;
    bool Update() override { return true; }
    virtual void Relaunch(const Vec3& position, const Vec3& direction, float damage);
    virtual std::string GetKindName() const { return "simple"; }

    float GetFirstNumber() const { return m_firstNumber; }
    float GetSecondNumber() const { return m_secondNumber; }
    const std::string& GetLabel() const { return m_label; }
    bool IsPlayerShot() const { return m_playerShot; }

private:
    float m_firstNumber = 0.0f;
    float m_secondNumber = 0.0f;
    int32_t m_counter = 0;
    std::string m_label;
    bool m_playerShot = false;
};
