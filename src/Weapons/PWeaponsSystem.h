#pragma once
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "Core/IPTask.h"
#include "Core/PSmartPointer.h"
#include "Platform/Math.h"
#include "Weapons/WeaponsResources.h"
#include "Weapons/WeaponsServices.h"

class CPGameObject;
class CPShot;

// Owns every projectile and weapon effect: the prototypes read from "Data\weapons.dat", the live
// shots (updated and drawn once a frame, oldest first) and, per prototype name, the pool of
// finished shots waiting to be launched again.
class CPWeaponsSystem : public IPTask {
public:
    using ShotList = std::vector<CPSmartPointer<CPShot>>;

    CPWeaponsSystem();
    ~CPWeaponsSystem() override;
    static CPWeaponsSystem* GetInstance() { return s_instance; }

    int GetSize() const override { return sizeof(*this); }
    std::string GetClassName() const override { return "CPWeaponsSystem"; }
    // Reads the prototypes; false when the file cannot be loaded.
    bool Start() override;
    void Update() override;
    int GetType() const override { return 1; }

    // A new prototype of the kind, initialised from the parameter text; empty for an unknown kind.
    CPSmartPointer<CPShot> CreatePrototype(const std::string& name, const std::string& kind,
                                           const std::string& parameters);
    // Launches a copy of the named prototype (or its most recently finished shot). An unknown
    // name creates nothing. damage < 0 keeps the prototype's own value. A shot let go by a moving
    // thing (a car's gun) names it as its carrier: the pictures of the step that fires it show it
    // leaving the carrier as they show the carrier (CPGameObject::RideOn).
    void CreateShot(const std::string& prototype, const Vec3* position, const Vec3* direction, float damage,
                    CPSmartPointer<CPGameObject> owner, void* extra, const CPGameObject* carrier = nullptr);
    // Drops every live shot; pools and prototypes stay.
    void Clear();

    // The prototype first, then the finished shots in the order they finished; empty when none.
    const ShotList& GetPrototypeList(const std::string& name) const;
    const ShotList& GetLiveShots() const { return m_live; }

    // What shots ask of the running game: the game services, or a test's recorder.
    void SetServices(IPWeaponsServices* services) { m_services = services; }
    IPWeaponsServices& GetServices() const
    {
        if (!m_services)
            ReportMissingServices("the weapons system");
        return *m_services;
    }
    IPWeaponsServices* GetServicesOrNull() const { return m_services; }
    // The engine's managers; tests put recorders here, null restores the managers.
    void SetResources(CPWeaponsResources* resources) { m_resources = resources ? resources : &m_managers; }
    CPWeaponsResources& GetResources() const { return *m_resources; }

private:
    void ReadLine(const std::string& line, int32_t lineNumber);
    void ReturnToPool(const CPSmartPointer<CPShot>& shot);

    ShotList m_live;
    std::unordered_map<std::string, ShotList> m_prototypes;
    // Bumped by Clear, so that a walk over the live shots notices a clear made during it.
    uint32_t m_clearCount = 0;
    // Shots fired from inside a launch: how deep, and how many more one outermost launch may fire.
    // A launch's follow-ups are a few pieces and impacts; the count times the largest shot a line
    // can make (an explosion of 256 sprites) keeps one launch to a few megabytes.
    static constexpr int32_t kMaxLaunchDepth = 8;
    static constexpr int32_t kMaxShotsPerLaunch = 64;
    int32_t m_launchDepth = 0;
    int32_t m_launchBudget = 0;
    bool m_launchCutReported = false;
    IPWeaponsServices* m_services = nullptr;
    CPWeaponsResources m_managers;
    CPWeaponsResources* m_resources = &m_managers;

    static CPWeaponsSystem* s_instance;
};
