#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "Core/IPPartAnimation.h"
#include "Core/IPParticleSystem.h"
#include "Core/IPPhysicData.h"
#include "Core/IPScript.h"
#include "Core/PGameObject.h"
#include "Render/PMeshFile.h"
#include "Render/PNodeDescription.h"
#include "Render/PPartAnimation.h"

// What the loader hands to subsystems that sit above the renderer (physics, scripts, particles,
// part and vertex animations). Start-up fills them in; a missing one leaves that part unbuilt.
struct SPLoaderServices {
    // Physics data of a p3d or animated node: its body box and its geometry records as read.
    std::function<CPSmartPointer<IPPhysicData>(CPGameObject& owner, const SPMeshGeometry& body,
                                               const std::vector<SPMeshGeometry>& geometries)>
        createPhysicData;
    // The script of that name, or empty when none is known.
    std::function<CPSmartPointer<IPScript>(const std::string& name)> getScript;
    // A particle system for owner from the descriptor names, emitting every interval seconds.
    std::function<CPSmartPointer<IPParticleSystem>(CPGameObject& owner, const std::vector<std::string>& descriptors,
                                                   float interval)>
        createParticleSystem;
    // The part animations of a file by part name; unset, the loader reads them itself.
    std::function<std::unordered_map<std::string, CPSmartPointer<IPPartAnimation>>(const std::string& file)>
        loadPartAnimations;
    // Adds a vertex animation, cached under key, to an animated node under the animation's name;
    // unset, the loader gives the node an animated renderable and takes the animation from the cache.
    std::function<void(CPGameObject& node, const std::string& key, const std::string& animationName,
                       const SPMeshAnimation& animation)>
        addVertexAnimation;
};

// Gives physics data (anything with the physics data's SetBox, AddBoxGeometry and
// AddCylinderGeometry) a node's body and geometry records: box records stand on their base (moved
// up by half their height b) with their rotation as stored; cylinders keep their position and take
// the conjugate rotation. Records of other shapes are skipped.
template <class Data>
void FillPhysicData(Data& data, const SPMeshGeometry& body, const std::vector<SPMeshGeometry>& geometries)
{
    data.SetBox(body.a, body.b, body.c, body.mass);
    for (const SPMeshGeometry& g : geometries) {
        if (g.shape == SPMeshGeometry::kBox) {
            const Vec3 position(g.position.x, g.position.y, g.position.z + g.b / 2.0f);
            data.AddBoxGeometry(&position, &g.rotation, g.a, g.b, g.c, g.mass);
        } else if (g.shape == SPMeshGeometry::kCylinder) {
            const Quat rotation = QuatConjugate(g.rotation);
            data.AddCylinderGeometry(&g.position, &rotation, g.diameter, g.b, g.mass);
        }
    }
}

// The name of the animated mesh file being read, as written in the description.
extern std::string CurrentAnimationFile;

// Builds game-object trees from object descriptions (.rdf) in "Data\Meshes" and the mesh files
// they name. Every call builds new objects; nothing is cached here. There is one.
class CPRenderObjectLoader {
public:
    CPRenderObjectLoader();
    virtual ~CPRenderObjectLoader();
    CPRenderObjectLoader(const CPRenderObjectLoader&) = delete;
    CPRenderObjectLoader& operator=(const CPRenderObjectLoader&) = delete;
    static CPRenderObjectLoader* GetInstance() { return s_instance; }

    // The tree of "Data\Meshes\<name>", "wrong.rdf" when it cannot be read; empty when neither
    // gives a root, or when the name is already being loaded further up (a description that
    // reaches itself through its levels of detail).
    virtual CPSmartPointer<CPGameObject> LoadRenderObject(const std::string& name, int32_t layerBase);
    CPSmartPointer<CPGameObject> CreateParticleSystemObject(const std::vector<std::string>& descriptors,
                                                            float interval);
    // The description step every mesh node and sprite ends with.
    void ApplyDescription(const CPSmartPointer<CPGameObject>& node, SPSection& section, int32_t layerBase);

    // Game objects from read node records (the node and its subtree).
    CPSmartPointer<CPGameObject> ReadMeshNode(const SPMeshNode& record, SPSectionTable& sections, int32_t layerBase);
    CPSmartPointer<CPGameObject> ReadP3dNode(const SPMeshNode& record, SPSectionTable& sections, int32_t layerBase);
    CPSmartPointer<CPGameObject> ReadAnimatedNode(const SPMeshNode& record, SPSectionTable& sections,
                                                  int32_t layerBase, const std::string& animationName);
    // Adds a later file's animation to an animated tree; stops at a child the tree lacks.
    void ReadAnimationNode(const CPSmartPointer<CPGameObject>& node, const SPMeshNode& record,
                           const std::string& animationName);
    // The part animations of "Data\Animations\<file>" by lower-cased part name (a repeated
    // name replaces the earlier part); empty when the file cannot be read.
    std::unordered_map<std::string, std::unique_ptr<CPPartAnimation>> LoadPartAnimations(const std::string& file);

    // The loader's documented switch for the shadow textures, kept though no caller turns them on.
    void SetShadowTexturesActive(bool active) { m_shadowTextures.active = active; }
    // Why the last mesh file was refused; empty after a file that read well.
    const std::string& GetLastError() const { return m_lastError; }
    void SetServices(const SPLoaderServices& services) { m_services = services; }

    // Written into the diffuse colour of every vertex read; the level loader resets it.
    uint32_t m_vertexColour = 0xffffffffu;

    // While one is open (a level's load, which may name one model thousands of times) the files
    // the loader reads are kept by name, a missing one too, and read from there again; the
    // objects built from them are new on every load all the same. Closing the last forgets them.
    class FileCacheScope {
    public:
        explicit FileCacheScope(CPRenderObjectLoader* loader);
        ~FileCacheScope();
        FileCacheScope(const FileCacheScope&) = delete;
        FileCacheScope& operator=(const FileCacheScope&) = delete;

    private:
        CPRenderObjectLoader* m_loader;
    };
    // Files read from disk since the loader was made (the cache's hits not counted).
    int GetFilesRead() const { return m_filesRead; }

private:
    CPSmartPointer<CPGameObject> LoadDescribed(const std::string& name, int32_t layerBase);
    CPSmartPointer<CPGameObject> BuildAnimated(const std::string& name, SPObjectDescription& description,
                                               int32_t layerBase);
    CPSmartPointer<CPGameObject> BuildEmpty(SPObjectDescription& description, int32_t layerBase);
    CPSmartPointer<CPGameObject> BuildMesh(const std::string& name, SPObjectDescription& description,
                                           int32_t layerBase);
    // The bytes of a game file, from the open cache or read now into scratch; null when the
    // file cannot be read.
    const std::vector<uint8_t>* ReadGameFile(const std::string& path, std::vector<uint8_t>& scratch);

    void AddSprites(SPObjectDescription& description, const CPSmartPointer<CPGameObject>& root, int32_t layerBase,
                    int kind);
    void AddLights(const SPObjectDescription& description, const CPSmartPointer<CPGameObject>& root);
    void AddParticleSystems(const SPObjectDescription& description, const CPSmartPointer<CPGameObject>& root);
    void AddLods(const SPObjectDescription& description, const CPSmartPointer<CPGameObject>& root,
                 int32_t layerBase);
    void AddWire(const SPObjectDescription& description, const CPSmartPointer<CPGameObject>& root);

    CPSmartPointer<CPGameObject> NewNode(const std::string& name);
    CPSmartPointer<CPGameObject> MakeParticleObject(const std::string& name, const std::vector<std::string>& descriptors,
                                                    float interval);
    void SetMeshVisual(const CPSmartPointer<CPGameObject>& node, const SPMeshNode& record);
    void SetSpriteVisual(const CPSmartPointer<CPGameObject>& node, float size, bool directed, const Vec3& direction,
                         float coneAngle);
    void SetLightVisual(const CPSmartPointer<CPGameObject>& node, const Vec3& colour, float attenuation, float range);
    void GiveOwnBuffers(CPGameObject& node);
    void SetShadowFlag(const CPSmartPointer<CPGameObject>& node, bool shadow);
    void ApplyMaterials(CPGameObject& node, const SPNodeDescription& description);
    void ApplyFireMaterial(CPGameObject& node, const SPNodeDescription& description);
    void ApplyVertexEffects(CPGameObject& node, const SPNodeDescription& description);
    void ApplyPartAnimations(const CPSmartPointer<CPGameObject>& node, const SPNodeDescription& description);
    void AddVertexAnimation(CPGameObject& node, const std::string& key, const std::string& animationName,
                            const SPMeshAnimation& animation);

    inline static CPRenderObjectLoader* s_instance = nullptr;

    std::string m_currentMeshFile;
    SPShadowTextures m_shadowTextures;
    SPLoaderServices m_services;
    FileExistsFn m_fileExists;
    std::string m_lastError;
    // Descriptions being loaded, outermost first, to refuse one that reaches itself.
    std::vector<std::string> m_loading;
    // How often each node name has taken mesh buffers in the file being read, so a second node
    // of the same name gets buffers of its own.
    std::unordered_map<std::string, int> m_bufferNames;
    int m_cacheScopes = 0;
    // By lower-cased path; an empty entry is a file that could not be read.
    std::unordered_map<std::string, std::optional<std::vector<uint8_t>>> m_fileCache;
    int m_filesRead = 0;
};
