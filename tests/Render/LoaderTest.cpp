/*
 * Drives CPRenderObjectLoader without a renderer. Each test writes mesh files with MeshWriter and
 * descriptions with RdfWriter into a temporary data folder, loads them through the fixture's Load,
 * and checks the game-object trees that come back. The loader's services are replaced: physics
 * data becomes a FakePhysicData holding the geometry it was given, and each vertex animation call
 * is recorded in animations instead of applied. Load keeps every valid root, and TearDown restores
 * the weather setting and frees those trees. The last case calls FillPhysicData directly on a
 * recorder.
 */
#include <gtest/gtest.h>

#include <set>

#include "Core/PConfigManager.h"
#include "Fixtures/TempDir.h"
#include "Formats/MeshWriter.h"
#include "Render/PRenderObjectLoader.h"

namespace {

// Keeps the body and geometry records the loader passed, and the last position and rotation set,
// so tests can read them back.
class FakePhysicData : public IPPhysicData {
public:
    FakePhysicData(const SPMeshGeometry& bodyGeometry, const std::vector<SPMeshGeometry>& parts)
        : body(bodyGeometry), geometries(parts)
    {
    }
    int GetSize() const override { return sizeof(*this); }
    std::string GetClassName() const override { return "FakePhysicData"; }
    void SetPosition(const Vec3& p) override { position = p; }
    void SetRotation(const Quat& q) override { rotation = q; }
    IPPhysicData* CreateCopy(CPGameObject*) const override { return nullptr; }

    SPMeshGeometry body;
    std::vector<SPMeshGeometry> geometries;
    Vec3 position;
    Quat rotation;
};

// Vertices span x -1 to 3, y 0 to 4 and z 0 to 6, so the box around them has centre x 1 and
// half-size z 3, as the placement test expects.
SPMeshNode Triangle(const std::string& name)
{
    SPMeshNode node;
    node.name = name;
    node.vertices = {MeshVertex(-1, 0, 2), MeshVertex(3, 4, 6), MeshVertex(0, 1, 0)};
    node.indices = {0, 1, 2};
    return node;
}

// Loads through a fresh loader in a temporary data folder and frees every tree it built.
class LoaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Saved because the snow test changes the global weather setting; TearDown puts it back.
        m_savedWeather = Config::weather;
        SPLoaderServices services;
        services.createPhysicData = [](CPGameObject&, const SPMeshGeometry& body,
                                           const std::vector<SPMeshGeometry>& geometries) {
            // The node owns it, as it owns the physics data the game makes.
            return CPSmartPointer<IPPhysicData>(new FakePhysicData(body, geometries));
        };
        // Records each call instead of applying the animation, keeping the node's name and the
        // animation's frame count.
        services.addVertexAnimation = [this](CPGameObject& node, const std::string& key, const std::string& name,
                                             const SPMeshAnimation& animation) {
            animations.push_back({node.GetName(), key, name, animation.frames.size()});
        };
        loader.SetServices(services);
    }
    void TearDown() override
    {
        Config::weather = m_savedWeather;
        // Raw pointers are taken and m_roots cleared first, so no smart pointer in the fixture
        // still refers to a tree when DeleteObjectTree frees it.
        std::vector<CPGameObject*> roots;
        for (auto& root : m_roots)
            roots.push_back(root.Get());
        m_roots.clear();
        for (CPGameObject* root : roots)
            DeleteObjectTree(root);
    }

    // Only valid roots are kept, so TearDown never passes a null tree to DeleteObjectTree.
    CPSmartPointer<CPGameObject> Load(const std::string& name, int32_t layerBase = 20)
    {
        CPSmartPointer<CPGameObject> root = loader.LoadRenderObject(name, layerBase);
        if (root.IsValid())
            m_roots.push_back(root);
        return root;
    }
    void WriteMesh(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        folder.Write("Data/Meshes/" + name, ToText(bytes));
    }
    void WriteRdf(const std::string& name, const std::string& text) { folder.Write("Data/Meshes/" + name, text); }

    struct AnimationCall {
        std::string node, key, name;
        size_t frames;
    };

    TempDataFolder folder;
    CPRenderObjectLoader loader;
    std::vector<AnimationCall> animations;

private:
    int32_t m_savedWeather = 0;
    std::vector<CPSmartPointer<CPGameObject>> m_roots;
};

}  // namespace

TEST_F(LoaderTest, OneNodeIsTheRootAndSeveralGetAContainerNamedAfterTheDescription)
{
    WriteMesh("one.p3d", MeshWriter::MeshFile(EPMeshFormat::P3d, {Triangle("Hull")}));
    WriteMesh("two.msh", MeshWriter::MeshFile(EPMeshFormat::Old, {Triangle("a"), Triangle("b")}));
    // ONE.P3D is written in upper case; the load still finds one.p3d.
    WriteRdf("one.rdf", RdfWriter("ONE.P3D").Text());
    WriteRdf("two.rdf", RdfWriter("two.msh").Text());

    CPSmartPointer<CPGameObject> one = Load("one.rdf");
    ASSERT_TRUE(one.IsValid());
    // A single top node becomes the root itself, its name Hull lowered to hull.
    EXPECT_EQ(one->GetName(), "hull");
    EXPECT_EQ(one->GetDescriptionFile(), "one.rdf");
    EXPECT_EQ(one->GetVisualType(), CPGameObject::kVisualMesh);
    ASSERT_TRUE(one->GetPhysicData().IsValid());  // p3d nodes always carry physics data

    CPSmartPointer<CPGameObject> two = Load("two.rdf");
    ASSERT_TRUE(two.IsValid());
    // Two top nodes go under a container with no visual, named after the description.
    EXPECT_EQ(two->GetName(), "two.rdf");
    EXPECT_EQ(two->GetVisualType(), CPGameObject::kVisualNone);
    ASSERT_EQ(two->GetChildren().size(), 2u);
    EXPECT_EQ(two->GetChildren()[1]->GetName(), "b");
    // The msh node gets no physics data, unlike the p3d node.
    EXPECT_FALSE(two->GetChildren()[0]->GetPhysicData().IsValid());
}

// Within an open file cache (a level's load) a model named a thousand times reads its files
// once, a missing one included, and still builds a new tree each time; outside one, and after
// it closed (the files may have changed), every load reads them again.
TEST_F(LoaderTest, FilesAreReadOnceWhileTheCacheIsOpen)
{
    WriteMesh("rock.p3d", MeshWriter::MeshFile(EPMeshFormat::P3d, {Triangle("Rock")}));
    WriteRdf("rock.rdf", RdfWriter("rock.p3d").Text());
    // wrong.rdf is read when a description is missing; here it names the rock mesh, which the
    // cache already holds.
    WriteRdf("wrong.rdf", RdfWriter("rock.p3d").Text());
    {
        // The cache stays open until this block ends.
        const CPRenderObjectLoader::FileCacheScope cache(&loader);
        CPSmartPointer<CPGameObject> first = Load("rock.rdf");
        // Rock.rdf in another case is served from the same cached files, since the count below
        // stays at 4.
        for (int i = 0; i < 999; ++i)
            ASSERT_TRUE(Load("Rock.rdf").IsValid());
        CPSmartPointer<CPGameObject> last = Load("rock.rdf");
        EXPECT_NE(first.Get(), last.Get());
        EXPECT_EQ(last->GetName(), "rock");
        // missing.rdf fails once and the failure is cached; its fallback, wrong.rdf, adds the
        // fourth read.
        Load("missing.rdf");
        Load("missing.rdf");
        EXPECT_EQ(loader.GetFilesRead(), 4) << "rock.rdf, rock.p3d, missing.rdf, wrong.rdf";
    }
    WriteRdf("missing.rdf", RdfWriter("rock.p3d").Text());
    Load("missing.rdf");
    Load("rock.rdf");
    // After the cache closes, each load reads its description and mesh again: missing.rdf and
    // rock.p3d, then rock.rdf and rock.p3d, so 4 + 4 = 8.
    EXPECT_EQ(loader.GetFilesRead(), 8);
}

TEST_F(LoaderTest, P3dNodePlacementBoundsAndGeometry)
{
    SPMeshNode node = Triangle("door");
    // The file holds rotation z +0.7071; the loaded node reports -0.7071, with w unchanged.
    node.rotation = {0, 0, 0.7071f, 0.7071f};
    node.position = {5, 6, 7};
    SPMeshGeometry box;
    box.a = 4;
    box.b = 2;
    box.c = 6;
    SPMeshGeometry cylinder;
    cylinder.shape = SPMeshGeometry::kCylinder;
    SPMeshGeometry unknown;
    unknown.shape = 7;
    // Only the box becomes a collision box, yet all three records, the cylinder and unknown shape
    // 7 included, reach the physics data.
    node.geometries = {box, cylinder, unknown};
    WriteMesh("door.p3d", MeshWriter::MeshFile(EPMeshFormat::P3d, {node}));
    WriteRdf("door.rdf", RdfWriter("door.p3d").Text());

    CPSmartPointer<CPGameObject> door = Load("door.rdf");
    ASSERT_TRUE(door.IsValid());
    EXPECT_FLOAT_EQ(door->GetRotation().z, -0.7071f);
    EXPECT_FLOAT_EQ(door->GetRotation().w, 0.7071f);
    EXPECT_FLOAT_EQ(door->GetPosition().y, 6.0f);
    EXPECT_FLOAT_EQ(door->GetBoundingBox().m_centre.x, 1.0f);
    EXPECT_FLOAT_EQ(door->GetBoundingBox().m_halfSize.z, 3.0f);
    ASSERT_EQ(door->GetCollisionBoxes().size(), 1u);
    // The box's b of 2 becomes half-size z 1.
    EXPECT_FLOAT_EQ(door->GetCollisionBoxes()[0].m_halfSize.z, 1.0f);
    auto* physics = static_cast<FakePhysicData*>(door->GetPhysicData().Get());
    EXPECT_EQ(physics->geometries.size(), 3u);
    EXPECT_FLOAT_EQ(physics->position.x, 5.0f);  // placed like the node
}

TEST_F(LoaderTest, OlderNodeKeepsDefaultBoundsAndGetsItsBoxes)
{
    SPMeshNode node = Triangle("crate");
    // The box is read as centre (1, 2, 3) and half-size (4, 5, 6), so its corners reach x 1 - 4 =
    // -3 and z 3 + 6 = 9.
    node.boxes.push_back({{1, 2, 3}, {4, 5, 6}});
    WriteMesh("crate.msh", MeshWriter::MeshFile(EPMeshFormat::Old, {node}));
    WriteRdf("crate.rdf", RdfWriter("crate.msh").Text());
    CPSmartPointer<CPGameObject> crate = Load("crate.rdf");
    ASSERT_TRUE(crate.IsValid());
    ASSERT_EQ(crate->GetCollisionBoxes().size(), 1u);
    CPBoundingBox box = crate->GetCollisionBoxes()[0];
    box.UpdateCorners();
    EXPECT_FLOAT_EQ(box.m_min.x, -3.0f);
    EXPECT_FLOAT_EQ(box.m_max.z, 9.0f);
    // Unlike a p3d node, the older format leaves the bounding box at its default.
    EXPECT_FLOAT_EQ(crate->GetBoundingBox().m_halfSize.x, CPBoundingBox().m_halfSize.x);
}

TEST_F(LoaderTest, LocatorBlockUpdatesMatricesOnlyWhenPresent)
{
    SPMeshLocator locator;
    locator.name = "exhaust";
    locator.matrix = MatIdentity();
    // Only with.p3d is written with a locator block; that load comes back not dirty and the other
    // comes back dirty.
    WriteMesh("with.p3d", MeshWriter::MeshFile(EPMeshFormat::P3d, {Triangle("a")}, {locator}, true));
    WriteMesh("without.p3d", MeshWriter::MeshFile(EPMeshFormat::P3d, {Triangle("a")}));
    WriteRdf("with.rdf", RdfWriter("with.p3d").Text());
    WriteRdf("without.rdf", RdfWriter("without.p3d").Text());
    EXPECT_FALSE(Load("with.rdf")->IsDirty());
    EXPECT_TRUE(Load("without.rdf")->IsDirty());
}

TEST_F(LoaderTest, LevelsOfDetail)
{
    WriteMesh("m.p3d", MeshWriter::MeshFile(EPMeshFormat::P3d, {Triangle("m")}));
    WriteRdf("far.rdf", RdfWriter("m.p3d").Text());
    // Two lod keys: far.rdf at 100, and null at 50, which names no object.
    WriteRdf("car.rdf", RdfWriter("m.p3d").Key("lod", "far.rdf, 100").Key("lod", "null, 50").Text());
    CPSmartPointer<CPGameObject> car = Load("car.rdf");
    ASSERT_TRUE(car.IsValid());
    const auto& lods = car->GetLods();
    ASSERT_EQ(lods.size(), 3u);
    // Entry 0 is the object itself at distance 0, holding nothing; the keys follow in the order
    // written, not sorted by distance.
    EXPECT_EQ(lods[0].object, car.Get());
    EXPECT_EQ(lods[0].distance, 0);
    EXPECT_FALSE(lods[0].held.IsValid());
    ASSERT_NE(lods[1].object, nullptr);
    EXPECT_EQ(lods[1].object->GetDescriptionFile(), "far.rdf");
    EXPECT_EQ(lods[1].distance, 100);
    EXPECT_EQ(lods[2].object, nullptr);
    EXPECT_EQ(lods[2].distance, 50);
}

TEST_F(LoaderTest, DescriptionsThatReachThemselvesAreRefused)
{
    WriteMesh("m.p3d", MeshWriter::MeshFile(EPMeshFormat::P3d, {Triangle("m")}));
    // self.rdf reaches itself directly, in another case; a.rdf and b.rdf reach each other.
    WriteRdf("self.rdf", RdfWriter("m.p3d").Key("lod", "SELF.rdf, 10").Text());
    WriteRdf("a.rdf", RdfWriter("m.p3d").Key("lod", "b.rdf, 10").Text());
    WriteRdf("b.rdf", RdfWriter("m.p3d").Key("lod", "a.rdf, 20").Text());

    CPSmartPointer<CPGameObject> self = Load("self.rdf");
    ASSERT_TRUE(self.IsValid());
    // The self-reference is dropped and only the object's own entry remains.
    EXPECT_EQ(self->GetLods().size(), 1u);

    CPSmartPointer<CPGameObject> a = Load("a.rdf");
    ASSERT_TRUE(a.IsValid());
    ASSERT_EQ(a->GetLods().size(), 2u);
    CPGameObject* b = a->GetLods()[1].object;
    ASSERT_NE(b, nullptr);
    // b's lod back to a is refused while a is loading, so b keeps only its own entry.
    EXPECT_EQ(b->GetLods().size(), 1u);
    // The refusal only lasts while the outer load runs.
    EXPECT_TRUE(Load("b.rdf").IsValid());
}

// Each description or mesh that does not load says so on one line of stderr, with the log off.
TEST_F(LoaderTest, MissingDescriptionFallsBackToWrongRdfAndAMissingFallbackEnds)
{
    // With neither nothing.rdf nor wrong.rdf present, the fallback is tried and the load gives no
    // root.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(Load("nothing.rdf").IsValid());
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Dravenmoor: Data/Meshes/nothing.rdf does not load: not found; wrong.rdf stands in\n"
              "Dravenmoor: Data/Meshes/wrong.rdf does not load: not found; the object is left out\n");
    WriteRdf("wrong.rdf", RdfWriter("wrong.msh").Text());
    testing::internal::CaptureStderr();
    EXPECT_FALSE(Load("nothing.rdf").IsValid());  // wrong.rdf names a missing mesh
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Dravenmoor: Data/Meshes/nothing.rdf does not load: not found; wrong.rdf stands in\n"
              "Dravenmoor: Data/Meshes/wrong.msh (the mesh of wrong.rdf) does not load: not found\n");
    // With its mesh in place, wrong.rdf stands in fully and the root comes from it.
    WriteMesh("wrong.msh", MeshWriter::MeshFile(EPMeshFormat::Old, {Triangle("question")}));
    CPSmartPointer<CPGameObject> wrong = Load("nothing.rdf");
    ASSERT_TRUE(wrong.IsValid());
    EXPECT_EQ(wrong->GetName(), "question");
    EXPECT_EQ(wrong->GetDescriptionFile(), "wrong.rdf");
}

TEST_F(LoaderTest, BadMeshFilesGiveNoRootAndAReason)
{
    auto bytes = MeshWriter::MeshFile(EPMeshFormat::P3d, {Triangle("m")});
    // Dropping the last three bytes leaves the file short.
    bytes.resize(bytes.size() - 3);
    WriteMesh("cut.p3d", bytes);
    // The lod and sprite keys do not save a description whose mesh fails; keyless.rdf names the
    // same cut mesh with no keys.
    WriteRdf("cut.rdf", RdfWriter("cut.p3d").Key("lod", "null, 5").Key("sprite", "s, 0, 0, 0, 1,").Text());
    WriteRdf("keyless.rdf", "cut.p3d\n");
    testing::internal::CaptureStderr();
    EXPECT_FALSE(Load("cut.rdf").IsValid());
    // The reason is kept in GetLastError and repeated at the end of the stderr line, which must
    // open the captured text.
    EXPECT_NE(loader.GetLastError().find("file ends"), std::string::npos) << loader.GetLastError();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said.find("Dravenmoor: Data/Meshes/cut.p3d (the mesh of cut.rdf) does not load: " + loader.GetLastError() +
                        "\n"),
              0u)
        << said;
    EXPECT_FALSE(Load("keyless.rdf").IsValid());
}

TEST_F(LoaderTest, SpritesLightsAndWire)
{
    SPMeshNode body = Triangle("body");
    // roof is a child of body, and body, the only top node, becomes the root.
    body.children.push_back(Triangle("roof"));
    WriteMesh("car.p3d", MeshWriter::MeshFile(EPMeshFormat::P3d, {body}));
    // lamp sits under roof at (1, 2, 3) with half size 0.5; glow gives an empty parent and lost an
    // unknown one.
    WriteRdf("car.rdf", RdfWriter("car.p3d")
                            .Key("sprite", "lamp, 1, 2, 3, 0.5, roof, 0, 0, 1, 0.5")
                            .Key("sprite", "glow, 0, 0, 0, 2, , , , ,")
                            .Key("sprite", "lost, 0, 0, 0, 2, nowhere")
                            .Key("light", "head, body, 999, 1, 0, 0, 1, 0.5, 0.25, 0.1, 30")
                            .Key("light", "tail, roof, 0, 0, 0, 0, 1, 1, 1, 0, 5")
                            .Key("light", "stray, nowhere, 0, 0, 0, 0, 1, 1, 1, 0, 5")
                            .Key("linekeypoint", "1, 2, 3")
                            .Key("linekeypoint", "4, 5, 6")
                            .Key("linecolor", "ff00ff00")
                            .Section("lamp")
                            .Key("visible", "0")
                            .Text());
    CPSmartPointer<CPGameObject> car = Load("car.rdf");
    ASSERT_TRUE(car.IsValid());
    CPSmartPointer<CPGameObject> roof = car->FindObject("roof");
    ASSERT_TRUE(roof.IsValid());

    CPSmartPointer<CPGameObject> lamp = roof->FindObject("lamp");
    ASSERT_TRUE(lamp.IsValid());
    EXPECT_EQ(lamp->GetVisualType(), CPGameObject::kVisualSprite);
    // The lamp section's visible 0 hides it; the sprite in this mesh build is neither static nor
    // shadowed.
    EXPECT_FALSE(lamp->IsVisible());
    EXPECT_FALSE(lamp->IsStatic());
    EXPECT_FALSE(lamp->GetShadowFlag());
    EXPECT_FLOAT_EQ(lamp->GetPosition().z, 3.0f);
    EXPECT_EQ(car->FindObject("glow")->GetParent().Get(), car.Get());
    EXPECT_EQ(car->FindObject("lost")->GetParent().Get(), car.Get());  // unknown parent: the root

    CPSmartPointer<CPGameObject> head = car->FindObject("head");
    ASSERT_TRUE(head.IsValid());
    EXPECT_EQ(head->GetParent().Get(), car.Get());
    EXPECT_EQ(head->GetVisualType(), CPGameObject::kVisualLight);
    // The light's range, 30, becomes its bounding half-size, and its position, 1, 0, 0, follows
    // the field 999.
    EXPECT_FLOAT_EQ(head->GetBoundingBox().m_halfSize.y, 30.0f);
    EXPECT_FLOAT_EQ(head->GetPosition().x, 1.0f);
    EXPECT_EQ(roof->FindObject("tail")->GetParent().Get(), roof.Get());
    // A light with an unknown parent is left out, while a sprite with one goes under the root.
    EXPECT_FALSE(car->FindObject("stray").IsValid());  // not attached

    ASSERT_EQ(car->GetWirePoints().size(), 2u);
    // Two linekeypoint keys give two wire points, the second being (4, 5, 6); linecolor is read as
    // hexadecimal.
    EXPECT_FLOAT_EQ(car->GetWirePoints()[1].y, 5.0f);
    EXPECT_EQ(car->GetWireColour(), 0xff00ff00u);
}

TEST_F(LoaderTest, EmptyBuildKeepsSpritesStaticWithBoxes)
{
    // The mesh name empty builds no mesh: the root is a bare node named empty, the lod key is
    // ignored, and bulb, whose parent x does not exist, goes under the root.
    WriteRdf("lamps.rdf", RdfWriter("empty").Key("sprite", "bulb, 0, 1, 0, 0.25, x").Key("lod", "null, 9").Text());
    CPSmartPointer<CPGameObject> root = Load("lamps.rdf");
    ASSERT_TRUE(root.IsValid());
    EXPECT_EQ(root->GetName(), "empty");
    EXPECT_EQ(root->GetVisualType(), CPGameObject::kVisualNone);
    EXPECT_TRUE(root->GetLods().empty());
    ASSERT_EQ(root->GetChildren().size(), 1u);
    const CPSmartPointer<CPGameObject>& bulb = root->GetChildren()[0];
    // Here the sprite stays static and gets a box of its half size, unlike the lamp sprite of a
    // mesh build.
    EXPECT_TRUE(bulb->IsStatic());
    EXPECT_FLOAT_EQ(bulb->GetBoundingBox().m_halfSize.x, 0.25f);
}

TEST_F(LoaderTest, SnowIsSkippedWithoutWeather)
{
    WriteMesh("m.p3d", MeshWriter::MeshFile(EPMeshFormat::P3d, {Triangle("m")}));
    WriteRdf("sky.rdf", RdfWriter("m.p3d")
                            .Key("psystem", "snow2, m, 1, 2, 3, 0.5, flakes, drift")
                            .Key("psystem", "smoke, nowhere, 0, 0, 0, 1, puff")
                            .Text());
    // With weather 0 the snow2 system is skipped, and smoke, under parent nowhere, is not added
    // either.
    Config::weather = 0;
    EXPECT_EQ(Load("sky.rdf")->GetChildren().size(), 0u);
    Config::weather = 1;
    CPSmartPointer<CPGameObject> root = Load("sky.rdf");
    // With weather 1, snow2 is added under the root, sized by its half-size 0.5 and placed at z 3.
    ASSERT_EQ(root->GetChildren().size(), 1u);
    const CPSmartPointer<CPGameObject>& snow = root->GetChildren()[0];
    EXPECT_EQ(snow->GetName(), "snow2");
    EXPECT_EQ(snow->GetVisualType(), CPGameObject::kVisualParticles);
    EXPECT_FLOAT_EQ(snow->GetBoundingBox().m_halfSize.x, 0.5f);
    EXPECT_FLOAT_EQ(snow->GetPosition().z, 3.0f);
}

TEST_F(LoaderTest, AnimatedTreeTakesEveryFilesAnimation)
{
    SPMeshNode root;
    root.name = "Spider";
    root.animation.rawDuration = 240;
    root.animation.frames.resize(2);
    for (SPMeshFrame& frame : root.animation.frames) {
        frame.vertices = {MeshVertex(-2, 0, 0), MeshVertex(2, 1, 0)};
        frame.indices = {0, 1, 1};
    }
    // Copied before it is pushed, so leg has the same two frames but no children.
    SPMeshNode leg = root;
    leg.name = "leg";
    root.children.push_back(leg);
    WriteMesh("walk.anm", MeshWriter::AnimatedFile(root));
    // idle.anm keeps one frame for both nodes.
    root.animation.frames.resize(1);
    root.children[0].animation.frames.resize(1);
    WriteMesh("idle.anm", MeshWriter::AnimatedFile(root));
    // Three animations are named; missing.anm does not exist and adds no call.
    WriteRdf("spider.rdf", RdfWriter("anim; walk, walk.anm; gone, missing.anm; idle, idle.anm")
                               .Key("sprite", "eye, 0, 1, 0, 0.1, leg")
                               .Key("light", "l, spider, 0, 0, 0, 0, 1, 1, 1, 0, 5")
                               .Text());
    CPSmartPointer<CPGameObject> spider = Load("spider.rdf");
    ASSERT_TRUE(spider.IsValid());
    EXPECT_EQ(spider->GetName(), "spider");
    EXPECT_EQ(spider->GetVisualType(), CPGameObject::kVisualAnimated);
    EXPECT_FALSE(spider->GetPhysicData().IsValid());  // body mass 0
    // Half-size x 2 comes from frame vertices at x -2 and 2.
    EXPECT_FLOAT_EQ(spider->GetBoundingBox().m_halfSize.x, 2.0f);
    EXPECT_EQ(spider->GetLods().size(), 1u);
    EXPECT_TRUE(spider->FindObject("leg")->FindObject("eye").IsValid());
    EXPECT_FALSE(spider->FindObject("l").IsValid());  // no lights in animated builds
    // walk and idle are each applied to spider and leg, in file order, with the key node name &
    // file name: 2 files x 2 nodes gives 4 calls.
    ASSERT_EQ(animations.size(), 4u);
    EXPECT_EQ(animations[0].key, "spider&walk.anm");
    EXPECT_EQ(animations[1].node, "leg");
    EXPECT_EQ(animations[2].name, "idle");
    EXPECT_EQ(animations[3].key, "leg&idle.anm");
    EXPECT_EQ(animations[3].frames, 1u);
}

TEST(LoaderPhysics, GeometryRecordsBecomeBodyBoxesAndCylinders)
{
    // Stands in for physics data and records what FillPhysicData sets: the body box and mass, and
    // one entry per box or cylinder with its position, rotation and one size.
    struct Recorder {
        void SetBox(float a, float b, float c, float mass) { box = {a, b, c, mass}; }
        void AddBoxGeometry(const Vec3* p, const Quat* q, float, float s2, float, float)
        {
            boxes.push_back({*p, *q, s2});
        }
        void AddCylinderGeometry(const Vec3* p, const Quat* q, float, float height, float)
        {
            cylinders.push_back({*p, *q, height});
        }
        struct Entry {
            Vec3 position;
            Quat rotation;
            float size;
        };
        std::vector<float> box;
        std::vector<Entry> boxes, cylinders;
    } data;
    SPMeshGeometry body;
    body.a = 1;
    body.b = 2;
    body.c = 3;
    body.mass = 900;
    SPMeshGeometry box;
    box.b = 2;
    box.rotation = {0, 0, 0.7071f, 0.7071f};
    SPMeshGeometry cylinder = box;
    cylinder.shape = SPMeshGeometry::kCylinder;
    cylinder.position = {1, 2, 3};
    SPMeshGeometry other = box;
    other.shape = 5;
    // Shape 5 is neither box nor cylinder and is dropped.
    FillPhysicData(data, body, {box, cylinder, other});

    EXPECT_EQ(data.box, (std::vector<float>{1, 2, 3, 900}));
    ASSERT_EQ(data.boxes.size(), 1u);
    EXPECT_FLOAT_EQ(data.boxes[0].position.z, 1.0f);  // stands on its base
    EXPECT_FLOAT_EQ(data.boxes[0].rotation.z, 0.7071f);
    // The cylinder keeps its position z 3 but its rotation z is negated, while the box keeps
    // +0.7071; the cylinder's height is b, 2.
    ASSERT_EQ(data.cylinders.size(), 1u);
    EXPECT_FLOAT_EQ(data.cylinders[0].position.z, 3.0f);
    EXPECT_FLOAT_EQ(data.cylinders[0].rotation.z, -0.7071f);
    EXPECT_FLOAT_EQ(data.cylinders[0].size, 2.0f);
}
