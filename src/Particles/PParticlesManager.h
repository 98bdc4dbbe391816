#pragma once
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "Core/IPParticlesManager.h"
#include "Core/IPTask.h"
#include "Platform/Math.h"

class CPParticleRenderObject;
class CPParticleSystem;

// One step of a type's look over a particle's life; the steps are spaced evenly over the life.
struct SPParticleKeyframe {
    float alpha = 0.0f;
    float red = 0.0f;
    float green = 0.0f;
    float blue = 0.0f;
    float size = 0.0f; // half the quad edge
};

// The recipe from which an emitter builds spawn requests (one line of the system table).
struct SPParticleSystemDesc {
    float lifetime = 0.0f;
    float sizeGrowth = 0.0f;
    Vec3 direction;    // axis of the emission cone
    float speed = 0.0f;
    Vec3 acceleration; // world space, never turned
    float startSize = 0.0f;
    bool fade = false;
    std::string typeName;
    int32_t coneAngle = 0; // full opening angle, degrees
    Vec3 spread;           // half-extents of the random box around the emission point
};

struct SPParticle;

// Called once per update of a live particle with its owner and the particle itself: its position,
// where this update's move started, its size and its age (an age past its life ends it).
using ParticleCallback = void (*)(IPMMObject* owner, SPParticle& particle);

// A request for one particle. The caller keeps and destroys it; destroying it frees the chain.
struct SPParticleSpawn {
    SPParticleSpawn() = default;
    SPParticleSpawn(SPParticleSpawn&&) = default;
    SPParticleSpawn& operator=(SPParticleSpawn&&) = default;
    // A copy owns a chain of its own (CPParticlesManager::CopyDescription of the original's) and
    // keeps this link's callback, owner and carrier.
    SPParticleSpawn(const SPParticleSpawn& other);
    SPParticleSpawn& operator=(const SPParticleSpawn& other);

    std::string name; // particle type
    Vec3 position;    // in a chained request: offset from the particle that fires it
    Vec3 velocity;    // flat-quad types: rotation angles about x, y and z, radians
    Vec3 acceleration;
    // Start size (half the quad edge), size change per second, lifetime in seconds.
    float params[3] = {0.0f, 0.0f, 0.0f};
    bool flag1 = false; // fade out over the life
    bool flag2 = false; // streak along the motion (billboard types only)
    std::unique_ptr<SPParticleSpawn> next; // fired once, at half the life of this one's particle
    ParticleCallback callback = nullptr;
    CPSmartPointer<IPMMObject> owner;
    // The moving thing it is born off (a car's wheel raising dust, its gun throwing a casing), by
    // its id (IPMMObject::GetId), 0 for none: the pictures of the step that bears it show it riding
    // on that thing (SPStepPlacement::BornOn). A chained request is born off nothing.
    int64_t carrier = 0;

    float StartSize() const { return params[0]; }
    float SizeGrowth() const { return params[1]; }
    float Lifetime() const { return params[2]; }
};

// Owns every particle type, system descriptor and flame system; once a frame advances the types
// that have particles and hands them to the render block.
class CPParticlesManager : public IPTask, public IPParticlesManager {
public:
    CPParticlesManager();
    ~CPParticlesManager() override;
    static CPParticlesManager* GetInstance() { return s_instance; }

    // Loads the four tables; false at once when one cannot be opened.
    bool Start() override;
    void Update() override;
    int GetType() const override { return 1; }
    int GetSize() const override { return sizeof(*this); }
    std::string GetClassName() const override { return "CPParticlesManager"; }

    // Creates one particle of the request's type; an unknown type, or a manager that has not
    // started, ignores the request.
    void AddParticleSystem(const SPParticleSpawn& request);
    // Removes every particle; tables and running emitters stay.
    void Clear();
    // A clone of flame system index, or none for an index outside the table.
    CPSmartPointer<CPParticleSystem> CloneFlameSystem(int index) const;
    std::optional<SPParticleSystemDesc> FindDescriptor(const std::string& name) const;
    // A new chain equal in names, vectors, numbers and flags; no callbacks or owners.
    static std::unique_ptr<SPParticleSpawn> CopyDescription(const SPParticleSpawn& request);

    int GetFlameCount() const override { return static_cast<int>(m_flames.size()); }
    CPSmartPointer<IPParticleSystem> CloneFlame(int index) override;

    CPParticleRenderObject* FindType(const std::string& name) const;
    const std::list<CPSmartPointer<CPParticleRenderObject>>& GetLiveTypes() const { return m_liveTypes; }
    const CPParticleSystem* GetFlameSystem(int index) const;

private:
    bool LoadTypes(const char* path, bool flat);
    bool LoadDescriptors();
    bool LoadFlames();
    void StoreType(const std::string& name, CPParticleRenderObject* type);

    static CPParticlesManager* s_instance;

    // Owned objects, declared first so the counted holders below let go of them before they end.
    std::vector<std::unique_ptr<CPParticleRenderObject>> m_ownedTypes;
    std::vector<std::unique_ptr<CPParticleSystem>> m_ownedFlames;

    std::vector<CPSmartPointer<CPParticleSystem>> m_flames;
    std::unordered_map<std::string, CPSmartPointer<CPParticleRenderObject>> m_types;
    std::list<CPSmartPointer<CPParticleRenderObject>> m_liveTypes;
    std::unordered_map<std::string, SPParticleSystemDesc> m_descriptors;
};

CPParticlesManager* GetParticlesManager();
