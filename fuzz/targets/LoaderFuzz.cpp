// The object loader over a description and the files it names: the input holds the description
// (Data\Meshes\fuzz.rdf), a static mesh (written as fuzz.msh and fuzz.p3d), an animated mesh
// (anim.msh) and a part-animation file (Data\Animations\fuzz.anm), in that order.
#include "Core/IPPhysicData.h"
#include "FuzzTarget.h"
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
    // The node owns its physics data, as with the game's.
    services.createPhysicData = [](CPGameObject&, const SPMeshGeometry&, const std::vector<SPMeshGeometry>&) {
        return CPSmartPointer<IPPhysicData>(new NoPhysicData());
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
    // The tree goes as the level frees what it loaded: every node with what it owns.
    CPGameObject* root = g_loader->LoadRenderObject("fuzz.rdf", 20).Get();
    DeleteObjectTree(root);
}
