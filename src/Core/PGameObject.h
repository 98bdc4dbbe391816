#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "Core/FrameGlobals.h"
#include "Core/Geometry.h"
#include "Core/IPCar.h"
#include "Core/IPEnemy.h"
#include "Core/IPMMObject.h"
#include "Core/IPMaterial.h"
#include "Core/IPPartAnimation.h"
#include "Core/IPParticleSystem.h"
#include "Core/IPPhysicData.h"
#include "Core/IPScript.h"
#include "Core/IPVisual.h"
#include "Core/PSmartPointer.h"
#include "Core/StepPlacement.h"
#include "Platform/Math.h"

class CPGameObject;
class TiXmlDocument;

// A ray query against game objects. distance is the ray's length on entry and the distance of the
// nearest hit on return; every test only accepts hits closer than it.
struct SPRayHit {
    CPSmartPointer<CPGameObject> ignored;
    CPSmartPointer<CPGameObject> hitObject;
    CPSmartPointer<CPGameObject> hitOwner;   // GetRoot of the hit object
    float user[3] = {0.0f, 0.0f, 0.0f};     // free for the callers
    float distance = 0.0f;
    Plane hitPlane = {0.0f, 0.0f, 0.0f, 0.0f};  // outward face normal (not normalised) and constant
    Vec3 origin = {0.0f, 0.0f, 0.0f};
    Vec3 direction = {0.0f, 0.0f, 0.0f};    // unit length
};

// The node of every scene tree: level objects, vehicles, projectiles, screens, mesh nodes.
// Children are held counted; parent, script and creature links are raw. Nothing here frees
// another object: owners delete nodes, visuals and data explicitly.
class CPGameObject : public IPMMObject {
public:
    // Visual types: which kind of object the visual is.
    static constexpr int32_t kVisualMesh = 0;
    static constexpr int32_t kVisualAnimated = 1;
    static constexpr int32_t kVisualLight = 2;
    static constexpr int32_t kVisualSprite = 3;
    static constexpr int32_t kVisualParticles = 4;
    static constexpr int32_t kVisualNone = 5;

    struct SPLodEntry {
        CPGameObject* object = nullptr;      // null for an empty entry
        CPSmartPointer<CPGameObject> held;   // the counted reference; empty for the node itself
        int32_t distance = 0;
    };

    explicit CPGameObject(const std::string& name);
    ~CPGameObject() override;
    CPGameObject(const CPGameObject&) = delete;
    CPGameObject& operator=(const CPGameObject&) = delete;

    int GetSize() const override { return static_cast<int>(sizeof(CPGameObject)); }
    std::string GetClassName() const override { return "CPGameObject - " + m_name; }
    virtual void CollectObjects(std::vector<CPSmartPointer<CPGameObject>>& out);
    virtual void Activate(int32_t priority);
    virtual void Deactivate();
    virtual void CopyFrom(const CPSmartPointer<CPGameObject>& prototype);
    virtual void OnAnimationEnd();

    // Tree.
    void AddChild(const CPSmartPointer<CPGameObject>& child);
    CPSmartPointer<CPGameObject> FindObject(const std::string& name) const;
    CPSmartPointer<CPGameObject> GetNamedChildSlot(const std::string& name);
    CPSmartPointer<CPGameObject> GetParent() const { return m_parent; }
    CPSmartPointer<CPGameObject> GetRoot();
    const std::vector<CPSmartPointer<CPGameObject>>& GetChildren() const { return m_children; }
    const std::string& GetName() const { return m_name; }

    // Transforms.
    const Vec3& GetPosition() const { return m_position; }
    const Quat& GetRotation() const { return m_rotation; }
    void SetPositionRecursive(const Vec3& position);
    void SetRotationRecursive(const Quat& rotation);
    // Recomputes this dirty node's matrices and bounds and those of its whole subtree.
    void UpdateMatrices();
    const Mat4& GetParentMatrix() const { return m_parentMatrix; }
    void SetParentMatrix(const Mat4& matrix);
    const Mat4& GetWorldMatrix() const { return m_worldMatrix; }
    bool IsDirty() const { return m_dirty; }
    bool AreMatricesValid() const { return m_matricesValid; }
    // Asks for the lines of the matrices-valid flag and the world matrix, which a fill reads first.
    void PrefetchMatrices() const;
    void SetMatricesValid(bool valid) { m_matricesValid = valid; }

    // The placement a picture shows: over the world's last two steps (see SPStepPlacement), drawn
    // between where the step before left it and where the last step left it when that step moved
    // it. The placement is the world matrix; nothing the world's rules read changes.
    const SPStepPlacement<Mat4>& GetPlacement() const { return m_placement; }
    const Mat4& GetDrawnMatrix(const SPPicture& picture) const;
    // Whether the picture shows it elsewhere than its world matrix: between two steps.
    bool IsDrawnBetweenSteps(const SPPicture& picture) const
    {
        return m_bornOn.RidesIn(picture) ? PlacementIn(picture).Blends(picture) : m_placement.Blends(picture);
    }
    // Whether the picture's step moved it or landed it.
    bool ChangedIn(const SPPicture& picture) const
    {
        return m_bornOn.RidesIn(picture) ? PlacementIn(picture).Changed(picture) : m_placement.Changed(picture);
    }
    // The placements of this step land without a blend from where the object stood: a respawn, a
    // teleport, a script placing it, a pooled shot launched again. Its subtree, its other levels of
    // detail and what its visual places itself (a beam's ribbon) land with it. An object's first
    // placement lands of its own accord.
    void Jump();
    // Let go of by a moving carrier in this step (a shot of the car whose gun fired it): the pictures
    // of this step show it, its subtree, its other levels of detail and what its visual places
    // itself riding on the carrier (SPStepPlacement::BornOn), where they stand from it as the step
    // leaves them; from the next step on it goes its own way.
    void RideOn(const CPGameObject& carrier);
    // What the object rides on in the step that bore it.
    const SPBornOn& GetBornOn() const { return m_bornOn; }
    // The placement the picture takes: the object's own, or in the pictures of the step that bore
    // it, riding on what let it go.
    SPStepPlacement<Mat4> PlacementIn(const SPPicture& picture) const;

    // Bounds and the ray test.
    void SetBoundingBox(const CPBoundingBox& box);
    const CPBoundingBox& GetBoundingBox() const { return m_box; }
    void AddCollisionBox(const CPBoundingBox& box) { m_collisionBoxes.push_back(box); }
    const std::vector<CPBoundingBox>& GetCollisionBoxes() const { return m_collisionBoxes; }
    const SPAxisBox& GetCollisionBounds() const { return m_collisionBounds; }
    const SPAxisBox& GetVisualBounds() const { return m_visualBounds; }
    bool HitTest(SPRayHit& ray);

    // Flags and links.
    void SetVisible(bool visible) { m_visible = visible; }
    bool IsVisible() const { return m_visible; }
    void SetStatic(bool isStatic) { m_static = isStatic; }
    void SetStaticRecursive(bool isStatic);
    bool IsStatic() const { return m_static; }
    void SetShadowBoundsRecursive(bool shadow);
    bool GetShadowFlag() const { return m_shadow; }
    void SetCollision(bool collision) { m_collision = collision; }
    bool GetCollision() const { return m_collision; }
    void SetExploded(bool exploded) { m_exploded = exploded; }
    bool IsExploded() const { return m_exploded; }
    bool IsActivated() const { return m_activated; }
    void SetScript(const CPSmartPointer<IPScript>& script);
    CPSmartPointer<IPScript> GetScript() const { return m_script; }
    void SetShadowMaterial(const CPSmartPointer<IPMaterial>& material) { m_shadowMaterial = material; }
    CPSmartPointer<IPMaterial> GetShadowMaterial() const { return m_shadowMaterial; }
    void SetFireMaterial(const CPSmartPointer<IPMaterial>& material) { m_fireMaterial = material; }
    CPSmartPointer<IPMaterial> GetFireMaterial() const { return m_fireMaterial; }
    void SetDescriptionName(const std::string& name) { m_descriptionName = name; }
    const std::string& GetDescriptionName() const { return m_descriptionName; }
    void SetDescriptionFile(const std::string& file) { m_descriptionFile = file; }
    const std::string& GetDescriptionFile() const { return m_descriptionFile; }
    void SetParam(const std::string& param) { m_param = param; }
    const std::string& GetParam() const { return m_param; }
    // The node itself (kept uncounted) or another tree, or null for an empty entry.
    void AddLod(CPGameObject* object, int32_t distance);
    const std::vector<SPLodEntry>& GetLods() const { return m_lods; }
    void SetFlameType(int32_t flameType) { m_flameType = flameType; }
    int32_t GetFlameType() const { return m_flameType; }
    void SetWire(const std::vector<Vec3>& points, uint32_t colour)
    {
        m_wirePoints = points;
        m_wireColour = colour;
    }
    const std::vector<Vec3>& GetWirePoints() const { return m_wirePoints; }
    uint32_t GetWireColour() const { return m_wireColour; }

    // The visual, whose kind the visual type names: an IPVisual for types 0 to 3, an
    // IPParticleSystem for type 4, nothing for type 5.
    void SetVisualType(int32_t type) { m_visualType = type; }
    int32_t GetVisualType() const { return m_visualType; }
    void SetVisual(const CPSmartPointer<IPMMObject>& visual);
    const CPSmartPointer<IPMMObject>& GetVisual() const { return m_visual; }
    // The visual of a mesh, animated mesh, light or sprite object; null for the other types.
    IPVisual* GetVisualObject() const;
    // Asks for the lines a render block's add reads to be brought into the cache meanwhile: a
    // frame adds objects scattered over the heap, and the fields it reads lie far apart.
    void PrefetchForDraw() const;
    void SetPhysicData(const CPSmartPointer<IPPhysicData>& data) { m_physicData = data; }
    CPSmartPointer<IPPhysicData> GetPhysicData() const { return m_physicData; }
    void SetCar(const CPSmartPointer<IPCar>& car) { m_car = car; }
    CPSmartPointer<IPCar> GetCar() const { return m_car; }
    void SetEnemy(IPEnemy* enemy) { m_enemy = enemy; }
    IPEnemy* GetEnemy() const { return m_enemy; }

    // Behaviour.
    void AddAnimation(const std::string& name, const CPSmartPointer<IPPartAnimation>& animation);
    CPSmartPointer<IPPartAnimation> GetCurrentAnimation() const { return m_currentAnimation; }
    bool HasPartAnimations() const { return m_hasPartAnimations; }
    void SetAnimation(const SPAnimationRequest& request, bool restart);
    void OnAnimationStopped();
    void OnAnimationReport();
    // The node tells its script and its creature; a kind of object that keeps its own account of
    // harm (the vehicles) adds to it after them.
    virtual void ApplyDamage(const Vec3& point, const Vec3& direction, float amount, bool creature, bool quiet);
    // The argument has no effect; callers pass 1.0 or 0.
    void SetOnFire(float unused);
    void ApplyFireMaterial();
    void SetGibFlag(bool gibs);
    // Reads "Data\Descriptions\<description name>" into the description document.
    bool LoadDescription();
    // The loaded description, or an empty document.
    const TiXmlDocument& GetDescription() const;

protected:
    // For a root node only: a parent's lookup by child name would not follow the change.
    void SetName(const std::string& name) { m_name = name; }

private:
    friend void DeleteObjectTree(CPGameObject* root);
// The same for a node that its owner frees apart (an object that copied a model into itself):
// its children's trees and what the node owns go, the node stays, with no visual or data.
void DeleteObjectParts(CPGameObject& node);
    friend void DeleteObjectParts(CPGameObject& node);
    // Frees what the node owns, then the node; its children are gone already.
    static void FreeNode(CPGameObject* node);
    // Frees what the node owns (as DeleteObjectTree lists it), leaving the node itself.
    static void FreeOwned(CPGameObject* node);
    static void FreeCar(CPGameObject* node);

    IPParticleSystem* GetParticleSystem() const;
    void SendEvent(const char* command, const std::string& params) const;
    void DetachFromParent();
    void ClearStaticDeep();
    void Ignite();
    void CopyVisualFrom(const CPGameObject& prototype);

    std::vector<SPLodEntry> m_lods;
    std::unique_ptr<TiXmlDocument> m_description;   // null until a description loads
    int32_t m_flameType = -1;
    bool m_activated = false;
    bool m_hasPartAnimations = false;
    std::unordered_map<std::string, CPSmartPointer<IPPartAnimation>> m_animations;
    CPSmartPointer<IPPartAnimation> m_currentAnimation;
    SPAxisBox m_collisionBounds;
    SPAxisBox m_visualBounds;
    CPBoundingBox m_box;
    std::vector<CPBoundingBox> m_collisionBoxes;
    Mat4 m_parentMatrix;
    Mat4 m_localMatrix;
    Mat4 m_worldMatrix;
    Vec3 m_position = {0.0f, 0.0f, 0.0f};
    Quat m_rotation = {0.0f, 0.0f, 0.0f, 1.0f};
    bool m_dirty = true;
    std::vector<CPSmartPointer<CPGameObject>> m_children;
    std::unordered_map<std::string, CPSmartPointer<CPGameObject>> m_childNames;
    CPGameObject* m_parent = nullptr;
    std::string m_name;
    bool m_visible = true;
    bool m_static = true;
    IPScript* m_script = nullptr;
    bool m_collision = true;
    std::string m_param;
    std::string m_descriptionName;
    IPEnemy* m_enemy = nullptr;
    CPSmartPointer<IPMaterial> m_shadowMaterial;
    CPSmartPointer<IPMaterial> m_fireMaterial;
    bool m_exploded = false;
    std::vector<Vec3> m_wirePoints;
    uint32_t m_wireColour = 0xff4e4e4e;
    std::string m_descriptionFile;
    bool m_matricesValid = true;
    bool m_shadow = true;
    CPSmartPointer<IPMMObject> m_visual;
    IPVisual* m_visualObject = nullptr;  // m_visual as a visual, cast once when it is set
    int32_t m_visualType = kVisualNone;
    CPSmartPointer<IPPhysicData> m_physicData;
    CPSmartPointer<IPCar> m_car;

    void PlaceDrawn(const Mat4& placement);

    // The picture's side of the world matrix, what the object was born riding on, and the last
    // placement worked out for a picture, for the picture that keys it.
    SPStepPlacement<Mat4> m_placement{MatIdentity()};
    SPBornOn m_bornOn;
    mutable Mat4 m_drawn;
    mutable SPPicture m_drawnFor = kNoPicture;
};

// The placement, as the picture takes it, of the carrier something rides on in a picture of the
// step that bore it (see SPStepPlacement::BornOn); none in any other picture, and none once the
// carrier is gone.
std::optional<SPStepPlacement<Mat4>> CarrierIn(const SPBornOn& bornOn, const SPPicture& picture);

// Frees a whole tree that its owner made (a level's objects, a loaded model, a vehicle): the tree
// is deactivated, then every car of the tree goes (a car holds its wheel nodes and takes its
// controller off the body while the physics data still has it), then each node goes after its
// children, together with what it owns: its level-of-detail trees, its part animations, its
// visual and its physics data, in that order. Scripts,
// materials and creature behaviours belong to others and stay.
void DeleteObjectTree(CPGameObject* root);
// The same for a node that its owner frees apart (an object that copied a model into itself):
// its children's trees and what the node owns go, the node stays, with no visual or data.
void DeleteObjectParts(CPGameObject& node);
