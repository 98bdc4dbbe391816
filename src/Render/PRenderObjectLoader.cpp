/*
 * Builds game-object trees from object description files in the mesh folder. LoadRenderObject
 * guards against re-entry, and LoadDescribed reads and parses the description and picks an
 * animated, empty or mesh build. Each build reads its mesh files into nodes and then attaches the
 * sprites, lights, levels of detail and particle systems described alongside them. Every node
 * passes through ApplyDescription, which applies its section's materials, flags, script, vertex
 * effects and part animations, and gives plain meshes shared named buffers. Reads can go through a
 * file cache that lives while any FileCacheScope is open, and set services in m_services replace
 * built-in steps.
 */
#include "Render/PRenderObjectLoader.h"

#include <algorithm>
#include <cstdio>

#include "Core/PTokenizer.h"
#include "Core/PConfigManager.h"
#include "Core/PFile.h"
#include "Core/PLog.h"
#include "Core/StringUtil.h"
#include "Render/PAnimatedObject.h"
#include "Render/PAnimationManager.h"
#include "Render/PLight.h"
#include "Render/PRender.h"
#include "Render/PRenderObject.h"
#include "Render/PSprite.h"

// Set for each animation entry before its nodes are read. Joined to a node's name, it forms the
// animation cache key.
std::string CurrentAnimationFile;

namespace {

const char kMeshFolder[] = "Data\\Meshes\\";
const char kFallback[] = "wrong.rdf";

// Which form of sprite line a build reads and how it attaches them.
enum SpriteKind { kAnimSprites, kEmptySprites, kMeshSprites };

std::string Field(const std::vector<std::string>& fields, size_t i)
{
    // Missing fields read as empty strings, so short lines fall back to defaults instead of
    // indexing out of range.
    return i < fields.size() ? fields[i] : std::string();
}

float FieldFloat(const std::vector<std::string>& fields, size_t i)
{
    return LeadingFloat(Field(fields, i));
}

Vec3 FieldVec3(const std::vector<std::string>& fields, size_t first)
{
    // Reads three consecutive fields as x, y, z; first = 6 reads fields 6, 7 and 8.
    return {FieldFloat(fields, first), FieldFloat(fields, first + 1), FieldFloat(fields, first + 2)};
}

CPBoundingBox CubeBox(float halfSize)
{
    // The box is centred at the origin with halfSize along each axis.
    return CPBoundingBox(Vec3(0.0f, 0.0f, 0.0f), Vec3(halfSize, halfSize, halfSize));
}

// The box around every vertex of every frame, from the same fixed extremes as a mesh's box.
CPBoundingBox AnimationBounds(const SPMeshAnimation& animation)
{
    std::vector<SPVertex> all;
    for (const SPMeshFrame& frame : animation.frames)
        all.insert(all.end(), frame.vertices.begin(), frame.vertices.end());
    return VertexBounds(all);
}

std::string Lower(std::string text)
{
    StrToLower(text);
    return text;
}

// The object keeps what else it describes (sprites, lights, levels of detail) without the mesh.
void ReportMeshFailure(const std::string& description, const std::string& mesh, const std::string& why)
{
    ReportFailure(ShownPath(kMeshFolder + mesh) + " (the mesh of " + description + ") does not load: " + why);
}

}  // namespace

CPRenderObjectLoader::CPRenderObjectLoader() : m_fileExists(LooseFileExists)
{
    // The destructor clears the registration only while it is still this loader's, so a newer
    // loader's registration survives.
    s_instance = this;
}

CPRenderObjectLoader::~CPRenderObjectLoader()
{
    if (s_instance == this)
        s_instance = nullptr;
}

CPSmartPointer<CPGameObject> CPRenderObjectLoader::LoadRenderObject(const std::string& name, int32_t layerBase)
{
    // Lowering the key makes names that differ only in case count as the same description.
    const std::string key = Lower(name);
    // A description reached again through its own levels of detail (or a fallback that is itself
    // missing) would recurse without end.
    if (std::find(m_loading.begin(), m_loading.end(), key) != m_loading.end())
        return nullptr;
    // m_loading is the stack of descriptions open in this call chain: pushed before the build and
    // popped after it.
    m_loading.push_back(key);
    CPSmartPointer<CPGameObject> root = LoadDescribed(name, layerBase);
    m_loading.pop_back();
    return root;
}

CPSmartPointer<CPGameObject> CPRenderObjectLoader::LoadDescribed(const std::string& name, int32_t layerBase)
{
    std::vector<uint8_t> scratch;
    const std::vector<uint8_t>* file = ReadGameFile(kMeshFolder + name, scratch);
    if (!file) {
        // Shadow textures are switched off for the failed load. Unless the missing file is the
        // fallback itself, the fallback is loaded through LoadRenderObject, whose guard stops a
        // missing fallback from recursing.
        m_shadowTextures.active = false;
        const bool fallback = Lower(name) == kFallback;
        ReportFailure(FileDoesNotLoad(kMeshFolder + name) +
                      (fallback ? "; the object is left out" : std::string("; ") + kFallback + " stands in"));
        return fallback ? nullptr : LoadRenderObject(kFallback, layerBase);
    }
    SPObjectDescription description =
        ParseObjectDescription(reinterpret_cast<const char*>(file->data()), static_cast<int>(file->size()));

    if (!description.shadowTextures.empty()) {
        // A comma list of texture prefix, texture suffix and effect suffix, where missing parts
        // read as empty. It stays active only for this load's node descriptions.
        const std::vector<std::string> parts = SplitTokens(description.shadowTextures, ",", true);
        m_shadowTextures.texturePrefix = Field(parts, 0);
        m_shadowTextures.textureSuffix = Field(parts, 1);
        m_shadowTextures.effectSuffix = Field(parts, 2);
        m_shadowTextures.active = true;
    }

    const std::vector<std::string> meshParts = SplitTokens(description.mesh, ";", true);
    CPSmartPointer<CPGameObject> root;
    // A mesh field starting with the token "anim" builds an animated tree, exactly "empty" builds
    // a bare node, and anything else names a mesh file.
    if (!meshParts.empty() && meshParts[0] == "anim")
        root = BuildAnimated(name, description, layerBase);
    else if (description.mesh == "empty")
        root = BuildEmpty(description, layerBase);
    else
        root = BuildMesh(name, description, layerBase);

    if (root.IsValid() && !description.description.empty()) {
        root->SetDescriptionName(description.description);
        root->LoadDescription();
    }
    // Reset so the next description, which may not set shadow textures, does not inherit these.
    m_shadowTextures.active = false;
    return root;
}

CPRenderObjectLoader::FileCacheScope::FileCacheScope(CPRenderObjectLoader* loader) : m_loader(loader)
{
    // Scopes nest, and only the last one closing clears the cache; after an inner scope of two
    // closes, the count is 1 and the cache is kept.
    if (m_loader)
        ++m_loader->m_cacheScopes;
}

CPRenderObjectLoader::FileCacheScope::~FileCacheScope()
{
    if (m_loader && --m_loader->m_cacheScopes == 0)
        m_loader->m_fileCache.clear();
}

const std::vector<uint8_t>* CPRenderObjectLoader::ReadGameFile(const std::string& path, std::vector<uint8_t>& scratch)
{
    const bool caching = m_cacheScopes > 0;
    const std::string key = caching ? Lower(path) : std::string();
    // Within a cache scope a path is read at most once, and a failed read is stored as an empty
    // entry, so a missing file is not retried.
    if (caching) {
        if (const auto hit = m_fileCache.find(key); hit != m_fileCache.end())
            return hit->second ? &*hit->second : nullptr;
    }
    CPFile in(path, false);
    ++m_filesRead;
    const bool read = in.Load() >= 0;
    if (read)
        scratch.assign(in.GetData(), in.GetData() + in.GetSize());
    if (!caching)
        return read ? &scratch : nullptr;
    std::optional<std::vector<uint8_t>>& entry = m_fileCache[key];
    // With caching the data moves into the map entry. References to unordered_map elements survive
    // rehashing, so the pointer stays valid until the cache is cleared.
    if (read)
        entry = std::move(scratch);
    return entry ? &*entry : nullptr;
}

CPSmartPointer<CPGameObject> CPRenderObjectLoader::BuildAnimated(const std::string& name,
                                                                 SPObjectDescription& description, int32_t layerBase)
{
    CPSmartPointer<CPGameObject> root;
    const std::vector<std::string> entries = SplitTokens(description.mesh, ";", true);
    // Each entry after the first is "animation name, file". A file that cannot be read or parsed
    // is reported and skipped.
    for (size_t i = 1; i < entries.size(); ++i) {
        const std::vector<std::string> parts = SplitTokens(entries[i], ",", true);
        const std::string animationName = Field(parts, 0);
        const std::string fileName = Field(parts, 1);
        CurrentAnimationFile = fileName;
        std::vector<uint8_t> scratch;
        const std::vector<uint8_t>* bytes = ReadGameFile(kMeshFolder + fileName, scratch);
        if (!bytes) {
            ReportMeshFailure(name, fileName, WhyFileDoesNotLoad(kMeshFolder + fileName));
            continue;
        }
        SPMeshNode record;
        if (!ReadAnimatedMeshFile(bytes->data(), bytes->size(), m_vertexColour, record, m_lastError)) {
            ReportMeshFailure(name, fileName, m_lastError);
            continue;
        }
        m_lastError.clear();
        // The first readable file builds the tree. Later files only add their animation to nodes
        // that match by name.
        if (!root.IsValid()) {
            root = ReadAnimatedNode(record, description.sections, layerBase, animationName);
            root->SetDescriptionFile(name);
        } else {
            ReadAnimationNode(root, record, animationName);
        }
        root->UpdateMatrices();
    }
    // When no file loaded, root stays invalid and both calls below return at once.
    AddLods(description, root, layerBase);
    AddSprites(description, root, layerBase, kAnimSprites);
    return root;
}

CPSmartPointer<CPGameObject> CPRenderObjectLoader::BuildEmpty(SPObjectDescription& description, int32_t layerBase)
{
    // A bare node with no visual, carrying only its sprites.
    CPSmartPointer<CPGameObject> root = NewNode("empty");
    root->SetVisualType(CPGameObject::kVisualNone);
    AddSprites(description, root, layerBase, kEmptySprites);
    return root;
}

CPSmartPointer<CPGameObject> CPRenderObjectLoader::BuildMesh(const std::string& name,
                                                             SPObjectDescription& description, int32_t layerBase)
{
    CPSmartPointer<CPGameObject> root;
    // The mesh file name and the per-name counter restart for each mesh file, so buffer numbering
    // in GiveOwnBuffers is per file.
    m_currentMeshFile = Lower(description.mesh);
    m_bufferNames.clear();
    std::vector<uint8_t> scratch;
    const std::vector<uint8_t>* bytes = ReadGameFile(kMeshFolder + description.mesh, scratch);
    SPMeshFile mesh;
    // On a failed read or parse root stays invalid, so the Add calls below return at once.
    if (!bytes) {
        m_lastError = "cannot read " + description.mesh;
        ReportMeshFailure(name, description.mesh, WhyFileDoesNotLoad(kMeshFolder + description.mesh));
    } else if (!ReadMeshFile(bytes->data(), bytes->size(), MeshFormatOfName(description.mesh), m_vertexColour,
                             mesh, m_lastError)) {
        ReportMeshFailure(name, description.mesh, m_lastError);
    } else {
        m_lastError.clear();
        // P3D nodes carry physics, positions and rotations; other formats are read as plain mesh
        // nodes.
        const bool p3d = MeshFormatOfName(description.mesh) == EPMeshFormat::P3d;
        auto readNode = [&](const SPMeshNode& record) {
            return p3d ? ReadP3dNode(record, description.sections, layerBase)
                       : ReadMeshNode(record, description.sections, layerBase);
        };
        // A single node becomes the root; several are gathered under a new visual-less node named
        // after the description.
        if (mesh.nodes.size() == 1) {
            root = readNode(mesh.nodes[0]);
        } else {
            root = NewNode(name);
            root->SetVisualType(CPGameObject::kVisualNone);
            for (const SPMeshNode& record : mesh.nodes)
                root->AddChild(readNode(record));
        }
        root->SetDescriptionFile(name);
        // Locators name places in the tree but change nothing in it.
        if (mesh.hasLocators)
            root->UpdateMatrices();
        AddWire(description, root);
    }
    AddSprites(description, root, layerBase, kMeshSprites);
    AddLights(description, root);
    AddLods(description, root, layerBase);
    AddParticleSystems(description, root);
    return root;
}

CPSmartPointer<CPGameObject> CPRenderObjectLoader::NewNode(const std::string& name)
{
    return new CPGameObject(name);
}

CPSmartPointer<CPGameObject> CPRenderObjectLoader::ReadMeshNode(const SPMeshNode& record, SPSectionTable& sections,
                                                                int32_t layerBase)
{
    CPSmartPointer<CPGameObject> node = NewNode(record.name);
    SetMeshVisual(node, record);
    for (const SPMeshBox& box : record.boxes)
        node->AddCollisionBox(CPBoundingBox(box.centre, box.halfSize));
    // Children are built and described before this node's description is applied, so the subtree
    // is already described when SetShadowFlag runs.
    for (const SPMeshNode& child : record.children)
        node->AddChild(ReadMeshNode(child, sections, layerBase));
    ApplyDescription(node, sections[record.name], layerBase);
    return node;
}

CPSmartPointer<CPGameObject> CPRenderObjectLoader::ReadP3dNode(const SPMeshNode& record, SPSectionTable& sections,
                                                               int32_t layerBase)
{
    CPSmartPointer<CPGameObject> node = NewNode(record.name);
    if (m_services.createPhysicData)
        node->SetPhysicData(m_services.createPhysicData(*node, record.body, record.geometries));
    node->SetPositionRecursive(record.position);
    // The conjugate is the inverse of a unit quaternion, so the stored rotation is reversed.
    node->SetRotationRecursive(QuatConjugate(record.rotation));
    SetMeshVisual(node, record);
    // The box comes from the node's own vertices; only box-shaped geometries become collision
    // boxes.
    node->SetBoundingBox(VertexBounds(record.vertices));
    for (const SPMeshGeometry& g : record.geometries)
        if (g.shape == SPMeshGeometry::kBox)
            node->AddCollisionBox(GeometryBox(g));
    for (const SPMeshNode& child : record.children)
        node->AddChild(ReadP3dNode(child, sections, layerBase));
    ApplyDescription(node, sections[record.name], layerBase);
    return node;
}

CPSmartPointer<CPGameObject> CPRenderObjectLoader::ReadAnimatedNode(const SPMeshNode& record,
                                                                    SPSectionTable& sections, int32_t layerBase,
                                                                    const std::string& animationName)
{
    CPSmartPointer<CPGameObject> node = NewNode(record.name);
    // Physic data is created only for bodies of positive mass.
    if (record.body.mass > 0.0f && m_services.createPhysicData)
        node->SetPhysicData(m_services.createPhysicData(*node, record.body, record.geometries));
    node->SetVisualType(CPGameObject::kVisualAnimated);
    AddVertexAnimation(*node, record.name + "&" + CurrentAnimationFile, animationName, record.animation);
    // A positive-mass box record gives the bounds; otherwise the box covers every vertex of every
    // frame.
    node->SetBoundingBox(record.box.mass > 0.0f ? GeometryBox(record.box) : AnimationBounds(record.animation));
    for (const SPMeshGeometry& g : record.geometries)
        if (g.shape == SPMeshGeometry::kBox)
            node->AddCollisionBox(GeometryBox(g));
    for (const SPMeshNode& child : record.children)
        node->AddChild(ReadAnimatedNode(child, sections, layerBase, animationName));
    ApplyDescription(node, sections[record.name], layerBase);
    return node;
}

void CPRenderObjectLoader::ReadAnimationNode(const CPSmartPointer<CPGameObject>& node, const SPMeshNode& record,
                                             const std::string& animationName)
{
    if (!node.IsValid())
        return;
    // The key is built as in ReadAnimatedNode, so the same node and file share one cached
    // animation.
    AddVertexAnimation(*node, node->GetName() + "&" + CurrentAnimationFile, animationName, record.animation);
    for (const SPMeshNode& child : record.children) {
        CPSmartPointer<CPGameObject> match = node->GetNamedChildSlot(child.name);
        // The trees no longer line up; the rest of this file's animation is dropped.
        if (!match.IsValid())
            return;
        ReadAnimationNode(match, child, animationName);
    }
}

void CPRenderObjectLoader::AddWire(const SPObjectDescription& description, const CPSmartPointer<CPGameObject>& root)
{
    std::vector<Vec3> points = root->GetWirePoints();
    // Each key-point value is read as x, y, z and appended to the points the tree already has.
    for (const std::string& value : description.lineKeyPoints)
        points.push_back(FieldVec3(SplitTokens(value, ",", true), 0));
    uint32_t colour = root->GetWireColour();
    if (!description.lineColour.empty()) {
        unsigned int parsed = 0;
        // The colour is parsed as hex, so "ff0000" gives 0xff0000; an unparsable value keeps the
        // tree's colour.
        if (std::sscanf(description.lineColour.c_str(), "%x", &parsed) == 1)
            colour = parsed;
    }
    root->SetWire(points, colour);
}

void CPRenderObjectLoader::AddLods(const SPObjectDescription& description, const CPSmartPointer<CPGameObject>& root,
                                   int32_t layerBase)
{
    if (!root.IsValid())
        return;
    // Level 0 is the tree itself. Each line is "name, distance", and "null" adds an empty level at
    // that distance.
    root->AddLod(root.Get(), 0);
    for (const std::string& value : description.lods) {
        const std::vector<std::string> fields = SplitTokens(value, ",", true);
        const std::string lodName = Field(fields, 0);
        const int32_t distance = LeadingInt(Field(fields, 1));
        if (lodName == "null") {
            root->AddLod(nullptr, distance);
            continue;
        }
        // The current description and its ancestors are still on m_loading here, so a level naming
        // one of them comes back invalid. Any other failed load is added as an empty level.
        CPSmartPointer<CPGameObject> lod = LoadRenderObject(lodName, layerBase);
        // A level that would be this tree again (or one of its ancestors) is refused outright.
        if (!lod.IsValid() && std::find(m_loading.begin(), m_loading.end(), Lower(lodName)) != m_loading.end())
            continue;
        root->AddLod(lod.Get(), distance);
    }
}

// An object that would not be attached would be reachable from nowhere, so it is not made.
void CPRenderObjectLoader::AddSprites(SPObjectDescription& description, const CPSmartPointer<CPGameObject>& root,
                                      int32_t layerBase, int kind)
{
    if (!root.IsValid())
        return;
    for (const std::string& value : description.sprites) {
        // Fields: 0 name, 1 to 3 position, 4 size, 5 parent, 6 to 8 direction, 9 cone angle.
        const std::vector<std::string> fields = SplitTokens(value, ",", true);
        const std::string name = Field(fields, 0);
        const float size = FieldFloat(fields, 4);
        const std::string parent = Field(fields, 5);
        CPSmartPointer<CPGameObject> target;
        // An empty parent means the root. Animated builds also accept the root's own name, and
        // other names are searched in the tree.
        if (parent.empty() || (kind == kAnimSprites && parent == root->GetName()))
            target = root;
        else
            target = root->FindObject(parent);
        // Mesh and empty builds fall back to the root for an unknown parent, while animated builds
        // drop the sprite.
        if (!target.IsValid() && kind != kAnimSprites)
            target = root;
        if (!target.IsValid())
            continue;

        CPSmartPointer<CPGameObject> sprite = NewNode(name);
        sprite->SetVisualType(CPGameObject::kVisualSprite);
        sprite->SetShadowBoundsRecursive(false);
        // Only non-animated builds with a cone angle field make the sprite directional.
        const bool directed = kind != kAnimSprites && !Field(fields, 9).empty();
        SetSpriteVisual(sprite, size, directed, FieldVec3(fields, 6), FieldFloat(fields, 9));
        // Sprites of empty builds keep their static flag; the others are made non-static.
        if (kind != kEmptySprites)
            sprite->SetStaticRecursive(false);
        // Mesh-build sprites get no box here; the others get a cube of their size.
        if (kind != kMeshSprites)
            sprite->SetBoundingBox(CubeBox(size));
        sprite->SetPositionRecursive(FieldVec3(fields, 1));
        // The sprite is described from the section under its own name.
        ApplyDescription(sprite, description.sections[name], layerBase);
        target->AddChild(sprite);
    }
}

void CPRenderObjectLoader::AddLights(const SPObjectDescription& description, const CPSmartPointer<CPGameObject>& root)
{
    if (!root.IsValid())
        return;
    for (const std::string& value : description.lights) {
        // Fields: 0 name, 1 parent, 3 to 5 position, 6 to 8 colour, 9 attenuation, 10 range. A
        // light whose parent is not found is dropped.
        const std::vector<std::string> fields = SplitTokens(value, ",", true);
        const std::string parent = Field(fields, 1);
        CPSmartPointer<CPGameObject> target = parent == root->GetName() ? root : root->FindObject(parent);
        if (!target.IsValid())
            continue;
        const float range = FieldFloat(fields, 10);
        CPSmartPointer<CPGameObject> light = NewNode(Field(fields, 0));
        light->SetVisualType(CPGameObject::kVisualLight);
        light->SetShadowBoundsRecursive(false);
        SetLightVisual(light, FieldVec3(fields, 6), FieldFloat(fields, 9), range);
        // The box is a cube of half size range, so it spans the light's reach.
        light->SetBoundingBox(CubeBox(range));
        light->SetPositionRecursive(FieldVec3(fields, 3));
        target->AddChild(light);
    }
}

void CPRenderObjectLoader::AddParticleSystems(const SPObjectDescription& description,
                                              const CPSmartPointer<CPGameObject>& root)
{
    if (!root.IsValid())
        return;
    for (const std::string& value : description.particleSystems) {
        const std::vector<std::string> fields = SplitTokens(value, ",", true);
        const std::string name = Field(fields, 0);
        // The named snow systems are left out when Config::weather is 0.
        if (Config::weather == 0 && (name == "snow" || name == "snow2" || name == "snow3"))
            continue;
        const std::string parent = Field(fields, 1);
        // Fields: 0 name, 1 parent, 2 to 4 position, 5 interval, 6 onward descriptors.
        CPSmartPointer<CPGameObject> target = parent == root->GetName() ? root : root->GetNamedChildSlot(parent);
        if (!target.IsValid())
            continue;
        // min keeps the start inside the line, so a line of 4 fields gives no descriptors.
        const std::vector<std::string> descriptors(fields.begin() + std::min<size_t>(6, fields.size()), fields.end());
        CPSmartPointer<CPGameObject> system = MakeParticleObject(name, descriptors, FieldFloat(fields, 5));
        system->SetPositionRecursive(FieldVec3(fields, 2));
        target->AddChild(system);
    }
}

CPSmartPointer<CPGameObject> CPRenderObjectLoader::CreateParticleSystemObject(
    const std::vector<std::string>& descriptors, float interval)
{
    // Made under the name "psystem", outside any description.
    return MakeParticleObject("psystem", descriptors, interval);
}

CPSmartPointer<CPGameObject> CPRenderObjectLoader::MakeParticleObject(const std::string& name,
                                                                      const std::vector<std::string>& descriptors,
                                                                      float interval)
{
    CPSmartPointer<CPGameObject> node = NewNode(name);
    node->SetVisualType(CPGameObject::kVisualParticles);
    // Without the service the node is still typed as particles but has no visual.
    if (m_services.createParticleSystem)
        node->SetVisual(m_services.createParticleSystem(*node, descriptors, interval));
    node->SetShadowBoundsRecursive(false);
    node->SetBoundingBox(CubeBox(0.5f));
    return node;
}

void CPRenderObjectLoader::ApplyDescription(const CPSmartPointer<CPGameObject>& node, SPSection& section,
                                            int32_t layerBase)
{
    // DescribeNode turns the section into optional settings, and only those present are applied.
    // ApplyMaterials reads the shadow flag as it stands before d.shadow is applied below.
    const SPNodeDescription d = DescribeNode(node->GetName(), section, layerBase, m_shadowTextures, m_fileExists);
    ApplyMaterials(*node, d);
    if (d.visible)
        node->SetVisible(*d.visible);
    if (d.shadow)
        SetShadowFlag(node, *d.shadow);
    if (d.param)
        node->SetParam(*d.param);
    if (d.collision)
        node->SetCollision(*d.collision);
    if (d.flameType)
        node->SetFlameType(*d.flameType);
    ApplyFireMaterial(*node, d);
    if (d.script) {
        CPSmartPointer<IPScript> script;
        if (m_services.getScript)
            script = m_services.getScript(*d.script);
        // Without the getScript service an empty script is set.
        node->SetScript(script);
    }
    // Vertex effects come after the materials, and also give effect-free meshes their own buffers.
    ApplyVertexEffects(*node, d);
    ApplyPartAnimations(node, d);
}

void CPRenderObjectLoader::ApplyPartAnimations(const CPSmartPointer<CPGameObject>& node,
                                               const SPNodeDescription& description)
{
    if (description.animations.empty())
        return;
    std::vector<CPSmartPointer<CPGameObject>> objects;
    // The node and its subtree are gathered once and matched by name for every animation file.
    node->CollectObjects(objects);
    for (const auto& [animationName, file] : description.animations) {
        if (m_services.loadPartAnimations) {
            const auto parts = m_services.loadPartAnimations(file);
            for (const CPSmartPointer<CPGameObject>& object : objects) {
                const auto found = parts.find(object->GetName());
                // Service tables may hold empty entries, which are skipped; each match gets a copy
                // bound to its own object.
                if (found != parts.end() && found->second.IsValid())
                    object->AddAnimation(animationName, found->second->CreateCopy(object.Get()));
            }
            continue;
        }
        // The read parts are prototypes: each node gets a copy of its own and they go.
        const auto parts = LoadPartAnimations(file);
        for (const CPSmartPointer<CPGameObject>& object : objects) {
            const auto found = parts.find(object->GetName());
            if (found != parts.end())
                object->AddAnimation(animationName, found->second->CreateCopy(object.Get()));
        }
    }
}

std::unordered_map<std::string, std::unique_ptr<CPPartAnimation>>
CPRenderObjectLoader::LoadPartAnimations(const std::string& file)
{
    std::unordered_map<std::string, std::unique_ptr<CPPartAnimation>> table;
    std::vector<uint8_t> scratch;
    const std::string path = "Data\\Animations\\" + file;
    const std::vector<uint8_t>* in = ReadGameFile(path, scratch);
    if (!in) {
        ReportFailure(FileDoesNotLoad(path) + "; its parts do not move");
        return table;
    }
    std::vector<SPPartAnimationRecord> parts;
    std::string error;
    const bool read = ReadPartAnimationFile(in->data(), in->size(), parts, error);
    // Parse errors are reported even when the file still reads, and the parts then stay without
    // motion only if it did not.
    if (!error.empty())
        ReportFailure(ShownPath(path) + ": " + error + (read ? "" : "; its parts do not move"));
    if (!read)
        return table;
    for (const SPPartAnimationRecord& part : parts) {
        auto animation = std::make_unique<CPPartAnimation>();
        animation->SetKeys(part.keys, part.durations);
        // A repeated part name replaces the earlier part.
        table[part.name] = std::move(animation);
    }
    return table;
}

void CPRenderObjectLoader::AddVertexAnimation(CPGameObject& node, const std::string& key,
                                              const std::string& animationName, const SPMeshAnimation& animation)
{
    // A set service replaces the built-in cache path entirely.
    if (m_services.addVertexAnimation) {
        m_services.addVertexAnimation(node, key, animationName, animation);
        return;
    }
    CPAnimationManager* cache = CPAnimationManager::GetInstance();
    if (!cache) {
        DebugOutput(CPLog::Instance(), 0, "animation %s: no animation cache\n", key.c_str());
        return;
    }
    auto* animated = dynamic_cast<CPAnimatedObject*>(node.GetVisual().Get());
    // An existing animated visual is reused, so later files add their animations to it. The
    // animation is shared through the cache by key.
    if (!animated) {
        animated = new CPAnimatedObject(&node);
        node.SetVisual(animated);
    }
    animated->AddAnimation(animationName, cache->GetAnimation(key, animation));
}

// The flag belongs to this node alone; the only setter also walks the subtree, whose nodes were
// described already, so their own flags are put back (parents before children).
void CPRenderObjectLoader::SetShadowFlag(const CPSmartPointer<CPGameObject>& node, bool shadow)
{
    std::vector<CPSmartPointer<CPGameObject>> subtree;
    node->CollectObjects(subtree);
    std::vector<bool> flags;
    // Records every subtree flag before the recursive set and restores all nodes but this one
    // afterwards, so a child set to false stays false when this node becomes true.
    for (const auto& object : subtree)
        flags.push_back(object->GetShadowFlag());
    node->SetShadowBoundsRecursive(shadow);
    for (size_t i = 0; i < subtree.size(); ++i)
        if (subtree[i].Get() != node.Get())
            subtree[i]->SetShadowBoundsRecursive(flags[i]);
}

void CPRenderObjectLoader::SetMeshVisual(const CPSmartPointer<CPGameObject>& node, const SPMeshNode& record)
{
    node->SetVisualType(CPGameObject::kVisualMesh);
    auto* mesh = new CPRenderObject(node.Get());
    // The record's lists are copied into the mesh, whose world copy starts equal to them.
    mesh->SetGeometry(record.vertices, record.indices);
    node->SetVisual(mesh);
}

void CPRenderObjectLoader::SetSpriteVisual(const CPSmartPointer<CPGameObject>& node, float size, bool directed,
                                           const Vec3& direction, float coneAngle)
{
    auto* sprite = new CPSprite(size);
    sprite->SetOwner(node.Get());
    if (directed)
        sprite->SetDirection(direction, coneAngle);
    node->SetVisual(sprite);
}

void CPRenderObjectLoader::SetLightVisual(const CPSmartPointer<CPGameObject>& node, const Vec3& colour,
                                          float attenuation, float range)
{
    auto* light = new CPLight();
    light->SetOwner(node.Get());
    Platform::GfxLight& record = light->Record();
    record.type = Platform::GfxLightType::Point;
    // One colour serves diffuse, specular and ambient with alpha 0, and only the linear
    // attenuation term comes from the description.
    const Platform::GfxColor c{colour.x, colour.y, colour.z, 0.0f};
    record.diffuse = c;
    record.specular = c;
    record.ambient = c;
    record.range = range;
    record.attenuation0 = 0.0f;
    record.attenuation1 = attenuation;
    record.attenuation2 = 0.0f;
    node->SetVisual(light);
}

// Static meshes are drawn from one buffer pair per mesh file and node name. A second node of the
// same name in the same file gets a numbered name, so it never draws the first one's geometry;
// a node with nothing to draw gets no buffers and stays in the batch, where it writes nothing.
void CPRenderObjectLoader::GiveOwnBuffers(CPGameObject& node)
{
    auto* mesh = dynamic_cast<CPRenderObject*>(node.GetVisual().Get());
    CPRender* render = GetRender();
    // A mesh that already has buffers, has no geometry, or has no renderer is left in the batch.
    if (!mesh || mesh->GetFlag() || !render || mesh->GetVertices().empty() || mesh->GetIndices().empty())
        return;
    std::string name = m_currentMeshFile + node.GetName();
    // The counter is per node name within the current file: the first "box" is named file + "box"
    // and the second file + "box#1".
    const int seen = m_bufferNames[node.GetName()]++;
    if (seen > 0)
        name += "#" + std::to_string(seen);
    SPMeshBuffers* buffers =
        render->GetMeshBuffers(name, mesh->GetVertices().data(), mesh->GetIndices().data(),
                               static_cast<int>(mesh->GetVertices().size()), static_cast<int>(mesh->GetIndices().size()));
    mesh->SetBufferName(name);
    mesh->SetMeshBuffers(buffers);
    // From now on Fill writes nothing for this mesh, and it is drawn from these buffers with its
    // world matrix.
    mesh->SetFlag(true);
}

namespace {

// Shadow and fire materials are held as core materials; a render material that is not one
// cannot be stored there.
CPSmartPointer<IPMaterial> AsCoreMaterial(const CPSmartPointer<CPMaterial>& material)
{
    // The cast gives an empty pointer when the render material is not a core material.
    return dynamic_cast<IPMaterial*>(material.Get());
}

}  // namespace

void CPRenderObjectLoader::ApplyMaterials(CPGameObject& node, const SPNodeDescription& description)
{
    CPMaterialManager* materials = GetMaterialManager();
    if (!materials)
        return;
    CPSmartPointer<CPMaterial> material = materials->GetMaterial(description.layer, description.effect,
                                                                 description.textures);
    // Only nodes that cast shadows get a shadow material. The holey kind uses the node's textures,
    // the others a material with no textures.
    if (node.GetShadowFlag()) {
        const bool holey = description.shadowKind == SPNodeDescription::ShadowKind::Holey;
        node.SetShadowMaterial(AsCoreMaterial(holey ? materials->GetMaterial(16, "holey_shadow.fx", description.textures)
                                                    : materials->GetMaterial(16, "shad2.fx", {})));
    }
    IPMMObject* visual = node.GetVisual().Get();
    // Light and particle visuals receive no material.
    switch (node.GetVisualType()) {
    case CPGameObject::kVisualMesh:
        if (auto* mesh = dynamic_cast<CPRenderObject*>(visual))
            mesh->SetMaterial(material);
        break;
    case CPGameObject::kVisualAnimated:
        if (auto* animated = dynamic_cast<IPVisual*>(visual))
            animated->SetMaterial(AsCoreMaterial(material));
        break;
    case CPGameObject::kVisualSprite:
        if (auto* sprite = dynamic_cast<CPSprite*>(visual))
            sprite->SetMaterial(material);
        break;
    default:
        break;
    }
}

void CPRenderObjectLoader::ApplyFireMaterial(CPGameObject& node, const SPNodeDescription& description)
{
    CPMaterialManager* materials = GetMaterialManager();
    if (description.fireTexture.empty() || !materials)
        return;
    // Set only when the description names a fire texture.
    node.SetFireMaterial(AsCoreMaterial(materials->GetMaterial(20, "holey.fx", {description.fireTexture})));
}

void CPRenderObjectLoader::ApplyVertexEffects(CPGameObject& node, const SPNodeDescription& description)
{
    IPMMObject* visual = node.GetVisual().Get();
    // Only nodes without vertex effects get shared buffers; effect modifiers rewrite vertices in
    // the batch on every fill.
    if (!description.hasVertexEffect) {
        GiveOwnBuffers(node);
        return;
    }
    for (const SPVertexEffect& effect : description.vertexEffects) {
        std::unique_ptr<IPTextureModifier> modifier = CreateTextureModifier(effect.name, effect.parameters);
        // An effect name that yields no modifier is skipped.
        if (!modifier)
            continue;
        if (auto* mesh = dynamic_cast<CPRenderObject*>(visual)) {
            mesh->AddModifier(std::move(modifier));
            mesh->SetModifierSwitch(true);
            // Meshes and animated visuals with effects become non-static, while sprites keep their
            // static flag.
            node.SetStatic(false);
        } else if (auto* sprite = dynamic_cast<CPSprite*>(visual)) {
            sprite->AddModifier(std::move(modifier));
            sprite->SetModifierSwitch(true);
        } else if (auto* animated = dynamic_cast<CPAnimatedObject*>(visual)) {
            animated->AddModifier(std::move(modifier));
            animated->SetModifierSwitch(true);
            node.SetStatic(false);
        } else if (node.GetVisualType() == CPGameObject::kVisualAnimated) {
            // An animated node whose visual is not a CPAnimatedObject, such as one set by a
            // service, is still made non-static.
            node.SetStatic(false);
        }
    }
}
