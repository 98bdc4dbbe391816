#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "Platform/Gfx.h"
#include "Weapons/PShot.h"

class CPSprite;

// The cells of a texture atlas as (left, top, right, bottom), row by row, left to right; empty
// when either count is not positive.
std::vector<std::array<float, 4>> BuildAtlasCells(int32_t columns, int32_t rows);
// The most columns or rows a shot's texture atlas may have.
constexpr int32_t kMaxAtlasEdge = 64;

// An explosion: at launch it throws debris, particle bursts and a scorch spot, pushes, damages
// and (unless told not to) ignites what is around; then it shows a camera-facing stack of
// animated fire sprites, a short glow and a fading light until its atlas has been played through.
class CPSExplosion : public CPShot {
public:
    using Cell = std::array<float, 4>; // left, top, right, bottom

    CPSExplosion(const std::string& prototypeName, bool noFire);
    ~CPSExplosion() override;

    bool Init(const std::vector<std::string>& groups) override;
    CPSmartPointer<CPShot> Clone() override;
    void Launch(const Vec3& position, const Vec3& direction, float damage, const CPSmartPointer<CPGameObject>& owner,
                void* extra) override;
    bool Update() override;

    int32_t GetFrameCount() const { return m_frameCount; }
    const std::vector<Cell>& GetFrameTable() const { return m_frames; }
    const Platform::GfxLight& GetLight() const { return m_light; }
    bool IsGlowHidden() const { return m_glowHidden; }
    CPSprite* GetGlowSprite() const { return m_glowSprite.Get(); }
    const std::vector<CPSmartPointer<CPSprite>>& GetFireSprites() const { return m_fireSprites; }
    float GetRadius() const { return m_radius; }

protected:
    // Copies every parameter into a clone made by a kind's Clone.
    void CopyExplosionTo(CPSExplosion& clone) const;

private:
    void ReadGroups(const std::vector<std::string>& groups);
    void BuildSprites(float sizeStep, float heightStep);
    void SpawnBursts(const Vec3& position);
    void ThrowDebris(const Vec3& position);
    void AffectArea(const Vec3& position);
    void SpawnScorch();
    void FadeGlowAndLight();
    void FaceCamera();
    // A value in [0, 1] of the world's numbers (what the blast does) and of the looks' (how it looks).
    float Unit() const;
    float VisualUnit() const;

    std::string m_fireTexture;
    std::vector<std::string> m_debris;
    float m_debrisSpeed = 0.0f;
    float m_impulseFactor = 0.0f;
    float m_damageFactor = 0.0f;
    Platform::GfxColor m_baseColor;
    Platform::GfxLight m_light;
    int32_t m_frameCount = 0;
    float m_frameRate = 0.0f;
    int32_t m_currentFrame = 0;
    float m_elapsed = 0.0f;
    Mat4 m_launchTransform;
    int32_t m_spriteCount = 0;
    std::string m_label;
    std::vector<CPSmartPointer<CPSprite>> m_fireSprites;
    CPSmartPointer<CPSprite> m_glowSprite;
    std::vector<Cell> m_frames;
    bool m_glowHidden = false;
    float m_radius = 0.0f;
    std::string m_scorchType;
    std::string m_smokeType;
    int32_t m_smokeCount = 0;
    std::string m_fireType;
    int32_t m_fireCount = 0;
    bool m_noFire = false;
};

// An explosion that also flings debris models, each leaving a trail of "gib1" puffs.
class CPGExplosion : public CPSExplosion {
public:
    explicit CPGExplosion(const std::string& prototypeName) : CPSExplosion(prototypeName, false) {}

    bool Init(const std::vector<std::string>& groups) override;
    CPSmartPointer<CPShot> Clone() override;
    void Launch(const Vec3& position, const Vec3& direction, float damage, const CPSmartPointer<CPGameObject>& owner,
                void* extra) override;
    bool Update() override;
    // Launches the explosion and gives every debris model a fresh spin and throw.
    virtual void Relaunch(const Vec3& position, const Vec3& direction, float damage);

    size_t GetDebrisModelCount() const { return m_positions.size(); }
    const std::vector<Vec3>& GetDebrisPositions() const { return m_positions; }

private:
    void SizeDebris();

    std::vector<Vec3> m_angles;
    std::vector<Vec3> m_angularRates;
    std::vector<Vec3> m_positions;
    std::vector<Vec3> m_velocities;
    float m_trailTimer = 0.0f;
};
