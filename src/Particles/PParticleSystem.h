#pragma once
#include <string>
#include <vector>

#include "Core/IPParticleSystem.h"
#include "Particles/PParticlesManager.h"

class CPGameObject;

// An emitter task: every interval it turns its descriptors into one chain of spawn requests.
// With a parent it follows the parent, burns the parent's root and gives it the fire material.
class CPParticleSystem : public IPParticleSystem {
public:
    // Descriptors are copied now; names the manager does not know are skipped.
    CPParticleSystem(CPGameObject* parent, const std::vector<std::string>& names);
    ~CPParticleSystem() override;

    int GetSize() const override { return sizeof(*this); }
    std::string GetClassName() const override { return "CPParticleSystem"; }
    bool Start() override;
    void Update() override;
    int GetType() const override { return 1; }
    void Clone(CPSmartPointer<IPTask>& out) const override;
    void SetOwner(CPGameObject* owner) override { m_parent = owner; }

    void SetInterval(float seconds) { m_interval = seconds; }
    void SetLifetime(float seconds) { m_lifetime = seconds; }
    void SetDamage(float damage) { m_damage = damage; }
    float GetInterval() const { return m_interval; }
    float GetLifetime() const { return m_lifetime; }
    float GetDamage() const { return m_damage; }
    float GetElapsed() const { return m_elapsed; }
    CPGameObject* GetParent() const { return m_parent; }
    const std::vector<SPParticleSystemDesc>& GetDescriptors() const { return m_descriptors; }
    const std::vector<std::string>& GetNames() const { return m_names; }

    void SpawnBurst();
    SPParticleSpawn SpawnParticle(const SPParticleSystemDesc& descriptor, bool first) const;

private:
    // One burst's time step: damage to the parent's root, the burst, the self-stop.
    void RunBurst();

    std::vector<SPParticleSystemDesc> m_descriptors;
    std::vector<std::string> m_names;
    float m_accumulator = 0.0f;
    float m_interval = 0.1f;
    float m_lifetime = -1.0f;
    float m_elapsed = 0.0f;
    float m_damage = 0.0f;
    CPGameObject* m_parent = nullptr; // not counted: the parent holds the emitter
};
