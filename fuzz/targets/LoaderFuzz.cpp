// The object loader over a description and the files it names: the input holds the description
// (Data\Meshes\fuzz.rdf), a static mesh (written as fuzz.msh and fuzz.p3d), an animated mesh
// (anim.msh) and a part-animation file (Data\Animations\fuzz.anm), in that order.
#include <memory>
#include <set>

#include "Core/IPPhysicData.h"
#include "FuzzTarget.h"
#include "Fixtures/GameObjectTrees.h"
#include "Render/PAnimationManager.h"
#include "Render/PMaterialManager.h"
#include "Render/PRenderObjectLoader.h"

const FuzzLimits kFuzzLimits{};

namespace {

class NoPhysicData : public IPPhysicData {
public:
    int GetSize() const override { return sizeof(*this); }
    std::string GetClassName() const override { return "NoPhysicData"; }
    void SetPosition(const Vec3&) override {}
    void SetRotation(const Quat&) override {}
    IPPhysicData* CreateCopy(CPGameObject*) const override { return nullptr; }
};

CPRenderObjectLoader* g_loader = nullptr;
std::vector<std::unique_ptr<NoPhysicData>> g_physics;

// A tree, then the levels of detail it holds, children before parents.
void Free(CPGameObject* root, std::set<CPGameObject*>& freed)
{
    if (!root || freed.count(root))
        return;
    std::vector<CPGameObject*> lods;
    {
        std::vector<CPSmartPointer<CPGameObject>> nodes;
        root->CollectObjects(nodes);
        for (auto& node : nodes) {
            freed.insert(node.Get());
            for (const auto& lod : node->GetLods())
                if (lod.object != node.Get())
                    lods.push_back(lod.object);
        }
    }
    DeleteTree(root);
    for (CPGameObject* lod : lods)
        Free(lod, freed);
}

} // namespace

void FuzzSetUp()
{
    Fuzz::CopySample("Data/Effects");
    Fuzz::CopySample("Data/Meshes/wrong.rdf");
    Fuzz::CopySample("Data/Meshes/wrong.msh");
    new CPMaterialManager();
    new CPAnimationManager();
    g_loader = new CPRenderObjectLoader();
    SPLoaderServices services;
    services.createPhysicData = [](CPGameObject&, const SPMeshGeometry&, const std::vector<SPMeshGeometry>&) {
        g_physics.push_back(std::make_unique<NoPhysicData>());
        return CPSmartPointer<IPPhysicData>(g_physics.back().get());
    };
    g_loader->SetServices(services);
}

void FuzzOne(const uint8_t* data, size_t size)
{
    const std::vector<std::string> parts = Fuzz::Parts(data, size, 4);
    Fuzz::WriteFile("Data/Meshes/fuzz.rdf", parts[0]);
    Fuzz::WriteFile("Data/Meshes/fuzz.msh", parts[1]);
    Fuzz::WriteFile("Data/Meshes/fuzz.p3d", parts[1]);
    Fuzz::WriteFile("Data/Meshes/anim.msh", parts[2]);
    Fuzz::WriteFile("Data/Animations/fuzz.anm", parts[3]);
    CPGameObject* root = g_loader->LoadRenderObject("fuzz.rdf", 20).Get();
    std::set<CPGameObject*> freed;
    Free(root, freed);
    g_physics.clear();
}
