#pragma once
#include <array>
#include <string>
#include <vector>

#include "Render/PSprite.h"
#include "Weapons/PShot.h"

// The charge of the plasma gun: animated sprites scattered on a sphere around the muzzle slide
// to its centre and fade in; when the charge time is up the follow-up prototype is fired along
// the muzzle. Position and direction are taken in the owner's frame, so the charge moves with it.
class CPPlasmaShot : public CPShot {
public:
    explicit CPPlasmaShot(const std::string& prototypeName) : CPShot(prototypeName) {}
    ~CPPlasmaShot() override;

    bool Init(const std::vector<std::string>& groups) override;
    CPSmartPointer<CPShot> Clone() override;
    void Launch(const Vec3& position, const Vec3& direction, float damage, const CPSmartPointer<CPGameObject>& owner,
                void* extra) override;
    bool Update() override;

    float GetElapsed() const { return m_elapsed; }
    int32_t GetFrameCount() const { return m_frameCount; }
    const std::vector<CPSmartPointer<CPSprite>>& GetSprites() const { return m_sprites; }
    // The object the charge sits on, while it is alive.
    CPGameObject* GetOwner() const;

private:
    void Scatter();
    void ShowFrame(CPSprite& sprite, int32_t frame) const;
    void Fire(const CPGameObject& owner);

    std::string m_followUp;
    float m_elapsed = 0.0f;
    float m_chargeTime = 0.0f;
    float m_radius = 0.0f;
    int32_t m_spriteCount = 0;
    int32_t m_columns = 0;
    int32_t m_rows = 0;
    float m_frameTime = 0.0f;
    int32_t m_frameCount = 0;
    std::vector<std::array<float, 4>> m_frames;
    std::vector<CPSmartPointer<CPSprite>> m_sprites;
    // Known by its id, not held: the charge can outlive it in the pool (a level stopped during a
    // charge frees the car whose flare it sat on), and then names nothing.
    int64_t m_ownerId = 0;
};

// The plasma bolt: a camera-facing square with a light of its own, flying straight at a fixed
// speed. It pushes and damages what it hits and spawns its impact prototype there, or in the air
// after 150 units of flight.
class CPSPlasmaShot : public CPShot {
public:
    explicit CPSPlasmaShot(const std::string& prototypeName) : CPShot(prototypeName) {}
    ~CPSPlasmaShot() override;

    bool Init(const std::vector<std::string>& groups) override;
    CPSmartPointer<CPShot> Clone() override;
    void Launch(const Vec3& position, const Vec3& direction, float damage, const CPSmartPointer<CPGameObject>& owner,
                void* extra) override;
    bool Update() override;

    bool IsPlayerShot() const { return m_playerShot; }
    CPGameObject* GetLightNode() const { return m_lightNode.Get(); }

private:
    void BuildQuad();
    void FaceCamera(const Vec3& position, const Vec3& heading);
    bool OnHit(const SPRayHit& ray);
    void SpawnImpact(const Vec3& at, const Vec3& direction) const;

    float m_halfSize = 0.0f;
    float m_speed = 0.0f;
    float m_flightDistance = 0.0f;
    bool m_playerShot = true;
    float m_boltDamage = 0.0f;
    std::string m_texture;
    std::string m_effect;
    int32_t m_materialKind = 0;
    std::string m_impact;
    CPSmartPointer<CPGameObject> m_lightNode;
};
