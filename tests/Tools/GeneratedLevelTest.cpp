#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Core/FrameGlobals.h"
#include "Core/PConfigManager.h"
#include "Core/PFile.h"
#include "Core/PTextReader.h"
#include "Fixtures/TempDir.h"
#include "Game/PLevelFile.h"
#include "Game/PTrackSpline.h"
#include "Physics/PCar.h"
#include "Physics/PPhysicData.h"
#include "Physics/PPhysics.h"
#include "Physics/PhysicsFakes.h"
#include "Physics/TestRoad.h"
#include "Platform/Image.h"
#include "Render/PRenderObject.h"
#include "Render/PRenderObjectLoader.h"

using namespace PhysicsTest;

// The sample level as the game reads it: the level file through the real reader, every object
// description it names through the real object loader, the track spline, and the road under a
// car and props on the real physics simulator.
namespace {

namespace fs = std::filesystem;

// What each sample level holds that a race relies on.
struct GeneratedLevelCase {
    const char* name;
    int number;  // picks road_phys<N>
    size_t checkpoints;
    std::set<std::string> sources;  // the keys its mission files place enemy sources at
    bool tunnel;
};

void PrintTo(const GeneratedLevelCase& c, std::ostream* out) { *out << c.name; }

const GeneratedLevelCase kLevels[] = {
    {"level1", 1, 3, {"east", "grid", "heath", "nest", "north", "south", "west"}, true},
    {"level2", 2, 3, {"cutting", "east", "grid", "nest", "north", "roost", "south", "west"}, true},
    {"level3", 3, 3, {"dune", "east", "grid", "hollow", "north", "south", "west"}, false},
};
// Every sample level's corridor: the walls' inner faces stand this far beside the centre line.
constexpr float kCorridor = 10.0f;

bool GameFileExists(const std::string& path)
{
    CPFile file(path, false);
    return file.Load() >= 0;
}

float Heading(const Vec3& v) { return std::atan2(v.y, v.x); }

float AngleBetween(float a, float b)
{
    const float d = std::remainder(a - b, 2.0f * 3.14159265f);
    return std::fabs(d);
}

class GeneratedLevel : public ::testing::TestWithParam<GeneratedLevelCase> {
protected:
    void SetUp() override
    {
        m_savedWeightDiv = Config::weight_div;
        Config::weight_div = 10;  // as the sample config.cfg sets it
        const fs::path data = fs::path(DM_SOURCE_DIR) / "data" / "Data";
        for (const char* sub : {"Levels", "Meshes", "Textures", "Effects", "Descriptions"}) {
            fs::create_directories(folder.Path() / "Data" / sub);
            fs::copy(data / sub, folder.Path() / "Data" / sub, fs::copy_options::recursive);
        }
        SPLoaderServices services;
        // The node owns its physics data, as in the game.
        services.createPhysicData = [](CPGameObject& owner, const SPMeshGeometry& body,
                                       const std::vector<SPMeshGeometry>& geometries) {
            auto* created = new CPPhysicData(&owner);
            FillPhysicData(*created, body, geometries);
            return CPSmartPointer<IPPhysicData>(created);
        };
        loader.SetServices(services);
        physics.SetServices(&services_);
        std::string error;
        ASSERT_TRUE(LoadLevelFile(Level(), level, error)) << error;
    }

    void TearDown() override
    {
        if (m_car) {
            CPCar* driven = static_cast<CPCar*>(m_car->object->GetCar().Get());
            m_car->object->SetCar(nullptr);
            delete driven;
        }
        physics.Clear();
        m_car.reset();
        m_road = nullptr;
        for (CPGameObject* tree : m_trees)
            DeleteObjectTree(tree);
        Config::weight_div = m_savedWeightDiv;
        g_DeltaTime = 0.0f;
    }

    static std::string Level() { return GetParam().name; }
    static std::string RoadPhysics() { return "road_phys" + std::to_string(GetParam().number) + ".rdf"; }

    CPSmartPointer<CPGameObject> Load(const std::string& rdf, int32_t layerBase)
    {
        CPSmartPointer<CPGameObject> root = loader.LoadRenderObject(rdf, layerBase);
        if (root.IsValid())
            m_trees.push_back(root.Get());
        return root;
    }

    // A scene object or bonus loaded and placed as the level places it.
    CPSmartPointer<CPGameObject> Place(const SPLevelPlacement& p)
    {
        CPSmartPointer<CPGameObject> object = Load(p.model, 20);
        if (object.IsValid()) {
            object->SetPositionRecursive(p.position);
            object->SetRotationRecursive(p.AppliedRotation());
            object->UpdateMatrices();
        }
        return object;
    }

    std::vector<const SPLevelPlacement*> OfKind(EPLevelObjectKind kind) const
    {
        std::vector<const SPLevelPlacement*> out;
        for (const SPLevelPlacement& p : level.placements)
            if (p.kind == kind)
                out.push_back(&p);
        return out;
    }

    const SPLevelPlacement* Named(const std::string& baseName) const
    {
        for (const SPLevelPlacement& p : level.placements)
            if (p.baseName == baseName)
                return &p;
        return nullptr;
    }

    // The road's collision mesh, as the level hands it to the physics world.
    const CPRenderObject* RoadCollision()
    {
        if (!m_road.IsValid())
            m_road = Load(RoadPhysics(), 19);
        return m_road.IsValid() ? dynamic_cast<CPRenderObject*>(m_road->GetVisual().Get()) : nullptr;
    }

    void BuildRoad()
    {
        const CPRenderObject* road = RoadCollision();
        ASSERT_NE(road, nullptr);
        std::vector<Vec3> positions;
        for (const SPVertex& v : road->GetVertices())
            positions.emplace_back(v.x, v.y, v.z);
        physics.BuildCollisionGrid(positions, road->GetIndices(), MatIdentity());
        physics.Init();
    }

    // The sample car, a jeep, this high over the start and facing along the road.
    void MakeCar(const SPLevelPlacement& start, float height)
    {
        m_car = std::make_unique<RoadBody>("PLAYER", start.position + Vec3(0.0f, 0.0f, height), Vec3(2, 4, 0.8f), 300);
        m_car->MakeCar();
        m_car->object->SetRotationRecursive(start.AppliedRotation());
        m_car->object->SetDescriptionName("jeep.xml");
        ASSERT_TRUE(m_car->object->LoadDescription());
        physics.AddObject(m_car->object.get(), true, 1);
        physics.EnableObject(m_car->object.get());
        physics.CreateCar(m_car->object.get(), 1);
    }

    std::vector<Vec3> ReadSpline() const
    {
        std::vector<Vec3> points;
        CPFile file("Data\\Levels\\" + Level() + "_spline1.txt", false);
        if (file.Load() < 0)
            return points;
        CPTextReader reader(reinterpret_cast<const char*>(file.GetData()), static_cast<int>(file.GetSize()));
        std::string line;
        while (reader.ReadLine(line)) {
            std::istringstream in(line);
            Vec3 p;
            in >> p.x >> p.y >> p.z;
            EXPECT_FALSE(in.fail()) << "bad spline line: " << line;
            points.push_back(p);
        }
        return points;
    }

    void Run(float seconds)
    {
        g_DeltaTime = 1.0f / 60.0f;
        for (int i = 0; i < static_cast<int>(seconds * 60 + 0.5f); ++i) {
            ++g_FrameCount;
            physics.Update();
        }
    }

    TempDataFolder folder;
    RecordingServices services_;
    CPPhysics physics;
    CPRenderObjectLoader loader;
    SPLevelFile level;
    std::unique_ptr<RoadBody> m_car;

private:
    CPSmartPointer<CPGameObject> m_road;
    std::vector<CPGameObject*> m_trees;
    int32_t m_savedWeightDiv = 0;
};

TEST_P(GeneratedLevel, HoldsWhatARaceNeeds)
{
    ASSERT_EQ(OfKind(EPLevelObjectKind::PlayerStart).size(), 1u);
    const auto checkpoints = OfKind(EPLevelObjectKind::Checkpoint);
    ASSERT_EQ(checkpoints.size(), GetParam().checkpoints);
    for (size_t i = 0; i < checkpoints.size(); ++i)
        EXPECT_EQ(checkpoints[i]->checkpointNumber, static_cast<int32_t>(i + 1));
    std::set<std::string> sources;
    for (const SPLevelPlacement* p : OfKind(EPLevelObjectKind::SourcePoint))
        sources.insert(p->sourceKey);
    // The keys the sample mission file places its enemy sources at.
    EXPECT_EQ(sources, GetParam().sources);
    ASSERT_EQ(OfKind(EPLevelObjectKind::FinishZone).size(), 1u);
    EXPECT_GT(OfKind(EPLevelObjectKind::FinishZone)[0]->width, 0.0f);
    EXPECT_FALSE(OfKind(EPLevelObjectKind::DustZone).empty());
    EXPECT_FALSE(OfKind(EPLevelObjectKind::Bonus).empty());
    EXPECT_NE(Named(Level() + "_road"), nullptr);
    EXPECT_NE(Named(Level() + "_walls"), nullptr);
    EXPECT_EQ(Named(Level() + "_tunnel") != nullptr, GetParam().tunnel);
    EXPECT_GE(OfKind(EPLevelObjectKind::SceneObject).size(), 5u);  // road, walls, tunnel and the props
    // A race runs along +x: the finish zone lies ahead of the start.
    const SPLevelPlacement& start = *OfKind(EPLevelObjectKind::PlayerStart)[0];
    const SPLevelPlacement& finish = *OfKind(EPLevelObjectKind::FinishZone)[0];
    EXPECT_LT(start.position.x, finish.ZoneMinX());
    const std::vector<Vec3> spline = ReadSpline();
    ASSERT_GE(spline.size(), 2u);
    EXPECT_GT(spline[spline.size() - 2].x, finish.ZoneMaxX()) << "the spline leads past the finish";
}

// Every description the level names exists (none falls back to the stand-in), builds an object,
// and names effects and pictures that exist.
TEST_P(GeneratedLevel, EveryDescriptionItNamesLoadsWithItsEffectsAndPictures)
{
    std::set<std::string> names = {Level() + ".rdf", "land.rdf", RoadPhysics()};
    for (const SPLevelPlacement& p : level.placements)
        if (p.kind == EPLevelObjectKind::Bonus || p.kind == EPLevelObjectKind::Checkpoint ||
            p.kind == EPLevelObjectKind::SceneObject)
            names.insert(p.model);
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        CPFile file("Data\\Meshes\\" + name, false);
        ASSERT_GE(file.Load(), 0) << "missing: the loader would put wrong.rdf in its place";
        const CPSmartPointer<CPGameObject> root = Load(name, 20);
        ASSERT_TRUE(root.IsValid());
        EXPECT_EQ(loader.GetLastError(), "");
        EXPECT_NE(root->GetName(), "wrong");
        const SPObjectDescription description =
            ParseObjectDescription(reinterpret_cast<const char*>(file.GetData()), static_cast<int>(file.GetSize()));
        for (const auto& [section, keys] : description.sections) {
            for (const auto& [key, value] : keys) {
                if (key == "effectfile") {
                    EXPECT_TRUE(GameFileExists("Data\\Effects\\" + value)) << section << ": " << value;
                }
                if (key.rfind("texturefile", 0) == 0) {
                    EXPECT_TRUE(GameFileExists("Data\\Textures\\" + value)) << section << ": " << value;
                }
            }
        }
    }
    // What the level asks for by its name: the ground's effect and its two pictures.
    EXPECT_TRUE(GameFileExists("Data\\Effects\\terrain2.fx"));
    for (const char* picture : {"color.dds", "detail1.dds"}) {
        SCOPED_TRACE(picture);
        CPFile file("Data\\Textures\\" + Level() + "\\" + picture, false);
        ASSERT_GE(file.Load(), 0);
        Platform::Image image;
        std::string error;
        ASSERT_GE(Platform::DecodeImage(file.GetData(), file.GetSize(), &image, &error), 0) << error;
        EXPECT_EQ(image.levelCount, Platform::FullMipChain(image.width, image.height));
    }
}

// The objects the level and the car treat by name carry the physics those rules need.
TEST_P(GeneratedLevel, PropsTunnelAndRoadCarryThePhysicsTheLevelExpects)
{
    std::map<std::string, float> massOf, lengthOf;
    for (const SPLevelPlacement& p : level.placements) {
        if (p.kind != EPLevelObjectKind::SceneObject)
            continue;
        const CPSmartPointer<CPGameObject> object = Place(p);
        ASSERT_TRUE(object.IsValid()) << p.name;
        const auto* data = dynamic_cast<CPPhysicData*>(object->GetPhysicData().Get());
        massOf[object->GetName()] = data ? data->GetMass() : 0.0f;
        lengthOf[object->GetName()] = 2.0f * object->GetVisualBounds().halfSize.x;
        const bool drawnOnly = object->GetName() == "road" || object->GetName() == "walls";
        if (data && !drawnOnly) {
            EXPECT_FALSE(data->GetGeometries().empty()) << p.name;
        }
    }
    EXPECT_GT(massOf.at("crate"), 0.0f);   // pushed about when the player comes near
    EXPECT_GT(massOf.at("barrel"), 0.0f);  // and the barrel goes off when a car rams it
    EXPECT_LT(massOf.at("rock"), 0.0f);
    // The road and the walls are drawn only (the cars drive on the collision mesh, which holds
    // the walls too): a still body without a shape. Their box spans the track, so the level's
    // tree finds them in view wherever along it the camera is.
    for (const char* drawnOnly : {"road", "walls"}) {
        SCOPED_TRACE(drawnOnly);
        EXPECT_LT(massOf.at(drawnOnly), 0.0f);
        EXPECT_GT(lengthOf.at(drawnOnly), 2500.0f);
    }

    BuildRoad();
    if (GetParam().tunnel) {
        EXPECT_LT(massOf.at("tunnel"), 0.0f);  // a still body the wheels look through
        const CPSmartPointer<CPGameObject> tunnel = Place(*Named(Level() + "_tunnel"));
        auto* data = dynamic_cast<CPPhysicData*>(tunnel->GetPhysicData().Get());
        ASSERT_NE(data, nullptr);
        EXPECT_TRUE(tunnel->GetCollision());
        data->Activate(3);
        EXPECT_NE(data->GetAnimatedBody(), nullptr);
        EXPECT_EQ(data->GetRigidBody(), nullptr);
    }

    const CPRenderObject* road = RoadCollision();
    ASSERT_NE(road, nullptr);
    EXPECT_EQ(road->GetOwner()->GetPhysicData().Get(), nullptr);  // so the level bakes it into place
    EXPECT_GT(road->GetIndices().size(), 0u);
    EXPECT_EQ(road->GetIndices().size() % 3, 0u);
    for (int c = 0; c < physics.GetColumnCount(); ++c)
        for (int r = 0; r < physics.GetRowCount(); ++r)
            ASSERT_LT(physics.GetCell(c, r)[0], CPPhysics::kCellCapacity) << "a full cell drops triangles";
}

// The spline runs along the asphalt (hills and ramps included) from the start to beyond the
// finish, and closes its ring through a point far beside the road; the start, the tunnel and the
// checkpoints face along it.
TEST_P(GeneratedLevel, SplineRunsAlongTheRoadAndPlacementsFaceAlongIt)
{
    const std::vector<Vec3> points = ReadSpline();
    ASSERT_GE(points.size(), 3u);
    CPTrackSpline spline;
    spline.BuildRing(points);
    ASSERT_EQ(spline.GetLineCount(), points.size());
    const SPSplineLine* line = spline.GetHead();
    for (size_t i = 0; i < points.size(); ++i) {
        EXPECT_GT(Vec3Length(line->end - line->start), 1.0f) << "line " << i;
        EXPECT_EQ(line->ahead->behind, line);
        line = line->ahead;
    }
    EXPECT_EQ(line, spline.GetHead());

    const CPRenderObject* road = RoadCollision();
    ASSERT_NE(road, nullptr);
    const std::vector<SPVertex>& v = road->GetVertices();
    const std::vector<uint16_t>& index = road->GetIndices();
    const float roadHeight = OfKind(EPLevelObjectKind::PlayerStart)[0]->position.z;
    // The way back: far beside the road, so that its lines' middles lie nowhere near it.
    const size_t along = points.size() - 1;
    for (size_t i = 1; i < along; ++i) {
        EXPECT_GT(points[i].x, points[i - 1].x) << "the road runs along +x at point " << i;
    }
    for (size_t i = 0; i < along; ++i)
        EXPECT_GT(std::fabs(points.back().y - points[i].y), 300.0f) << "point " << i;
    for (size_t i = 0; i < along; ++i) {
        const Vec3& p = points[i];
        bool onAsphalt = false;
        for (size_t t = 0; t + 2 < index.size() && !onAsphalt; t += 3) {
            const SPVertex &a = v[index[t]], &b = v[index[t + 1]], &c = v[index[t + 2]];
            // The asphalt is at the road's height, or above it on a hill or a ramp; the shoulders reach down.
            if (a.z >= roadHeight && b.z >= roadHeight && c.z >= roadHeight)
                onAsphalt = PointInTriangle2D(p, Vec3(a.x, a.y, a.z), Vec3(b.x, b.y, b.z), Vec3(c.x, c.y, c.z));
        }
        EXPECT_TRUE(onAsphalt) << p.x << " " << p.y;
    }

    const auto alongSpline = [&](const SPLevelPlacement& p, const Vec3& localForward) {
        SCOPED_TRACE(p.name);
        float distance = 20.0f;
        SPSplineLine* current = nullptr;
        const float direction = spline.FindClosestSplineLine(p.position, &distance, 0, &current, 0);
        EXPECT_LT(std::fabs(distance), 0.5f);
        const Vec3 forward = Vec3TransformNormal(localForward, MatRotationQuat(p.AppliedRotation()));
        EXPECT_LT(AngleBetween(Heading(forward), direction), 0.1f);
        EXPECT_NEAR(forward.z, 0.0f, 1e-4f);
    };
    alongSpline(*OfKind(EPLevelObjectKind::PlayerStart)[0], Vec3(0.0f, -1.0f, 0.0f));  // a car's nose is -y
    if (GetParam().tunnel)
        alongSpline(*Named(Level() + "_tunnel"), Vec3(1.0f, 0.0f, 0.0f));
    for (const SPLevelPlacement* p : OfKind(EPLevelObjectKind::Checkpoint))
        alongSpline(*p, Vec3(1.0f, 0.0f, 0.0f));
}

// A car dropped where the level drops it (ten units above the start) comes to rest on the road
// on all four wheels; the props resting on the road stay where they were put when woken.
TEST_P(GeneratedLevel, CarAndPropsComeToRestOnTheRoad)
{
    BuildRoad();
    const SPLevelPlacement& start = *OfKind(EPLevelObjectKind::PlayerStart)[0];
    ASSERT_NO_FATAL_FAILURE(MakeCar(start, 10.0f));

    std::vector<std::pair<CPSmartPointer<CPGameObject>, Vec3>> props;
    for (const SPLevelPlacement& p : level.placements) {
        if (p.kind != EPLevelObjectKind::SceneObject)
            continue;
        CPSmartPointer<CPGameObject> object = Place(p);
        auto* data = dynamic_cast<CPPhysicData*>(object->GetPhysicData().Get());
        if (!data || data->GetMass() <= 0.0f)
            continue;
        data->Activate(object->GetName() == "barrel" ? 2 : 4);
        physics.EnableObject(object);
        props.emplace_back(object, p.position);
    }
    ASSERT_GE(props.size(), 3u);

    Run(5.0f);
    const Vec3 car = m_car->object->GetPosition();
    EXPECT_GT(car.z, start.position.z + 0.4f);
    EXPECT_LT(car.z, start.position.z + 1.7f);
    EXPECT_NEAR(car.x, start.position.x, 0.5f);
    EXPECT_NEAR(car.y, start.position.y, 0.5f);
    const auto* driven = static_cast<CPCar*>(m_car->object->GetCar().Get());
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(driven->GetWheel(i).touching) << "wheel " << i;
    for (const auto& [object, placed] : props) {
        SCOPED_TRACE(object->GetName());
        const Vec3 now = object->GetPosition();
        EXPECT_NEAR(now.z, placed.z, 0.1f);
        EXPECT_NEAR(now.x, placed.x, 0.3f);
        EXPECT_NEAR(now.y, placed.y, 0.3f);
    }
}

// The walls hold a car: thrown sideways at either wall, anywhere along the road, at the speed of a
// hard knock, it stays in the corridor between them.
TEST_P(GeneratedLevel, TheWallsHoldACarThrownAtThem)
{
    BuildRoad();
    const std::vector<Vec3> spline = ReadSpline();
    ASSERT_GE(spline.size(), 3u);
    const SPLevelPlacement& start = *OfKind(EPLevelObjectKind::PlayerStart)[0];
    ASSERT_NO_FATAL_FAILURE(MakeCar(start, 1.0f));
    auto* data = dynamic_cast<CPPhysicData*>(m_car->object->GetPhysicData().Get());
    ASSERT_NE(data, nullptr);
    // Along the road (spline points a tenth, a third and two thirds of the way), to either side.
    for (const size_t at : {spline.size() / 10, spline.size() / 3, spline.size() * 2 / 3}) {
        for (const float speed : {20.0f, -20.0f}) {
            SCOPED_TRACE(testing::Message() << "point " << at << ", thrown at " << speed);
            const Vec3 road = spline[at];
            m_car->object->SetPositionRecursive(road + Vec3(0.0f, 0.0f, 1.5f));
            m_car->object->SetRotationRecursive(start.AppliedRotation());
            m_car->object->UpdateMatrices();
            data->SetPosition(&m_car->object->GetPosition());
            data->GetRigidBody()->SetRotation(start.AppliedRotation());
            data->GetRigidBody()->SetVelocity(Vec3(0.0f, speed, 0.0f));
            data->GetRigidBody()->SetAngularMomentum(Vec3());
            Run(1.5f);
            const Vec3 p = m_car->object->GetPosition();
            EXPECT_LT(std::fabs(p.y - road.y), kCorridor);
            EXPECT_GT(p.z, road.z);
        }
    }
}

// Telegraph lines: each wire group strings poles that stand beside the road (beyond its walls, 16
// from the centre line), in order along +x and 10 to 80 apart; the pole's
// description carries the two key points (its cross-arm's ends) the level hangs a wire from.
TEST_P(GeneratedLevel, WiresHangFromPolesBesideTheRoad)
{
    ASSERT_FALSE(level.wireGroups.empty());
    const float roadY = OfKind(EPLevelObjectKind::PlayerStart)[0]->position.y;
    for (const std::vector<std::string>& group : level.wireGroups) {
        ASSERT_GE(group.size(), 2u);
        const SPLevelPlacement* previous = nullptr;
        for (const std::string& name : group) {
            SCOPED_TRACE(name);
            const SPLevelPlacement* pole = nullptr;
            for (const SPLevelPlacement& p : level.placements)
                if (p.name == name)
                    pole = &p;
            ASSERT_NE(pole, nullptr) << "the group names a placement of the file";
            EXPECT_EQ(pole->kind, EPLevelObjectKind::SceneObject);
            EXPECT_EQ(pole->model, "pole.rdf");
            EXPECT_GE(std::fabs(pole->position.y - roadY), 16.0f);
            if (previous) {
                const float span = pole->position.x - previous->position.x;
                EXPECT_GE(span, 10.0f);
                EXPECT_LE(span, 80.0f);
            }
            previous = pole;
        }
    }
    const CPSmartPointer<CPGameObject> pole = Load("pole.rdf", 20);
    ASSERT_TRUE(pole.IsValid());
    ASSERT_EQ(pole->GetWirePoints().size(), 2u);
    for (const Vec3& point : pole->GetWirePoints())
        EXPECT_GT(point.z, 5.0f) << "hung high over the ground";
}

INSTANTIATE_TEST_SUITE_P(Levels, GeneratedLevel, ::testing::ValuesIn(kLevels),
                         [](const ::testing::TestParamInfo<GeneratedLevelCase>& level) { return std::string(level.param.name); });

}  // namespace
