#include <benchmark/benchmark.h>

#include <array>
#include <memory>
#include <vector>

#include <btBulletDynamicsCommon.h>

#include "../tests/Physics/TestRoad.h"
#include "Core/FrameGlobals.h"
#include "Core/PConfigManager.h"
#include "Figures.h"
#include "Fixtures/GameWorld.h"
#include "Game/PGameServices.h"
#include "Physics/PCar.h"

// One frame of the sample scene (8 cars with 9 rays per wheel parked on the road, 100 crates
// resting on it) at 60 fps: physics runs at twice real time, so five steps of 1/150 s.
// The same scene is timed through the game's physics world and in Bullet used directly.

namespace {

constexpr int kCars = 8;
constexpr int kProps = 100;
constexpr float kStep = 1.0f / 150.0f;
constexpr float kCarMass = 30.0f;
constexpr float kPropMass = 10.0f;

// Filed at 1.22x; the game layer adds its own work (the collision grid, the wheel model) to
// Bullet's, so it is held to no worse than that.
[[maybe_unused]] const bool kTargets[] = {
    bench::Target("BM_PhysicsFrameSideBySide", "ratio", "game physics / plain Bullet stopping at a wheel's first hit", 1.22),
    bench::Target("BM_PhysicsFrameSideBySide", "ratio_all_rays", "game physics / plain Bullet casting every wheel ray", 1.22),
    bench::Target("BM_Level1PhysicsSideBySide/iterations:600", "ratio", "level1's physics step, 8 cars / plain Bullet, same cars", 1.0),
    bench::Target("BM_ExtraPropsCost/props:1", "props_ms", "what 1000 still props (rocks) add to a frame's physics", 0.1),
    bench::Target("BM_ExtraPropsCost/props:2", "props_ms", "what 1000 crates at rest (asleep) add to a frame's physics", 0.5),
};

Vec3 CarPlace(int i) { return Vec3(-35.0f + (i % 4) * 8.0f, i < 4 ? -6.0f : 6.0f, 1.5f); }
Vec3 PropPlace(int i) { return Vec3(20.0f + (i % 20) * 6.0f, -10.0f + (i / 20) * 5.0f, 0.6f); }

// Extra props a scene may hold beyond its crates: a thousand of one kind, on the road's far end.
enum class ExtraProps { None, Rocks, Crates };
constexpr int kExtraProps = 1000;

// Still props (the negative mass of a level's rocks, banks and tunnel) sunk halfway into the road
// in a tight grid; or crates, two deep, at rest.
Vec3 ExtraPlace(ExtraProps kind, int i)
{
    if (kind == ExtraProps::Rocks)
        return Vec3(140.0f + static_cast<float>(i % 20), -15.0f + 0.6f * static_cast<float>(i / 20), 0.0f);
    const int layer = i / 500, k = i % 500;
    return Vec3(136.0f + 1.2f * static_cast<float>(k % 20), -14.5f + 1.2f * static_cast<float>(k / 20),
                0.5f + static_cast<float>(layer));
}

struct GameScene {
    TestRoad road;
    CPPhysics physics;
    // The game's own services, as the running game installs them; with no level they answer as
    // an empty world does.
    CPGameServices services;
    std::vector<std::unique_ptr<RoadBody>> cars;
    std::vector<std::unique_ptr<RoadBody>> props;

    explicit GameScene(ExtraProps extra = ExtraProps::None)
    {
        Config::weight_div = 1;
        physics.SetServices(&services);
        physics.BuildCollisionGrid(road.positions, road.indices, MatIdentity());
        physics.Init();
        for (int i = 0; i < kCars; ++i) {
            cars.push_back(std::make_unique<RoadBody>("PLAYER", CarPlace(i), Vec3(2, 4, 0.8f), kCarMass));
            cars.back()->MakeCar();
            physics.AddObject(cars.back()->object.get(), true, 1);
            physics.EnableObject(cars.back()->object.get());
            physics.CreateCar(cars.back()->object.get(), i == 0 ? 1 : 0);
        }
        for (int i = 0; i < kProps; ++i) {
            props.push_back(std::make_unique<RoadBody>("crate", PropPlace(i), Vec3(1, 1, 1), kPropMass));
            props.back()->data->Activate(4);
            physics.EnableObject(props.back()->object.get());
        }
        for (int i = 0; extra != ExtraProps::None && i < kExtraProps; ++i) {
            const bool rock = extra == ExtraProps::Rocks;
            props.push_back(std::make_unique<RoadBody>(rock ? "rock" : "crate", ExtraPlace(extra, i), Vec3(1, 1, 1),
                                                       rock ? -kPropMass : kPropMass));
            props.back()->data->Activate(4);
            if (!rock)
                physics.EnableObject(props.back()->object.get());
        }
        g_DeltaTime = 1.0f / 60.0f;
        for (int i = 0; i < 120; ++i)
            Frame();
    }
    ~GameScene()
    {
        for (auto& car : cars) {
            IPCar* driven = car->object->GetCar().Get();
            car->object->SetCar(nullptr);
            delete driven;
        }
        physics.Clear();
        g_DeltaTime = 0.0f;
    }
    void Frame()
    {
        ++g_FrameCount;
        physics.Update();
    }
};

btVector3 Bt(const Vec3& v) { return btVector3(v.x, v.y, v.z); }

// Bullet alone: a static triangle mesh, boxes, and the cars' ray suspension applied before each step.
// Each wheel's rays are cast in turn until one hits; with allRays every ray is cast, as the game's
// wheels do (nine sensors each, every step), and the first hit still makes the force.
using Triangles = std::vector<std::array<Vec3, 3>>;

Triangles RoadTriangles(const TestRoad& road)
{
    Triangles out;
    for (size_t i = 0; i + 2 < road.indices.size(); i += 3)
        out.push_back({road.positions[road.indices[i]], road.positions[road.indices[i + 1]],
                       road.positions[road.indices[i + 2]]});
    return out;
}

std::vector<Vec3> TestRoadCars()
{
    std::vector<Vec3> places;
    for (int i = 0; i < kCars; ++i)
        places.push_back(CarPlace(i));
    return places;
}

struct BulletScene {
    bool allRays = false;
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher{&configuration};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &configuration};
    btTriangleMesh mesh;
    std::unique_ptr<btBvhTriangleMeshShape> roadShape;
    btBoxShape carShape{btVector3(1.0f, 2.0f, 0.4f)};
    btBoxShape propShape{btVector3(0.5f, 0.5f, 0.5f)};
    std::vector<std::unique_ptr<btDefaultMotionState>> states;
    std::vector<std::unique_ptr<btRigidBody>> bodies;
    std::vector<btRigidBody*> cars;
    std::vector<btVector3> rays;       // body-space ray vectors of one wheel
    std::vector<btVector3> wheelSpots;  // body-space ray origins

    // The test road with its cars and crates.
    explicit BulletScene(bool everyRay = false)
        : BulletScene(RoadTriangles(TestRoad()), TestRoadCars(), kProps, everyRay)
    {
    }
    BulletScene(const Triangles& ground, const std::vector<Vec3>& carPlaces, int crates, bool everyRay)
        : allRays(everyRay)
    {
        world.setGravity(btVector3(0, 0, -9.8f));
        for (const auto& t : ground)
            mesh.addTriangle(Bt(t[0]), Bt(t[1]), Bt(t[2]));
        roadShape = std::make_unique<btBvhTriangleMeshShape>(&mesh, true);
        AddBody(roadShape.get(), 0.0f, btTransform::getIdentity());
        const btQuaternion nose(btVector3(0, 0, 1), SIMD_HALF_PI);
        for (const Vec3& place : carPlaces)
            cars.push_back(AddBody(&carShape, kCarMass, btTransform(nose, Bt(place))));
        for (int i = 0; i < crates; ++i)
            AddBody(&propShape, kPropMass, btTransform(btQuaternion::getIdentity(), Bt(PropPlace(i))));
        for (int k = 0; k < 9; ++k) {
            const float a = k * SIMD_PI / 8;
            rays.emplace_back(0.0f, -1.5f * std::cos(a), -1.5f * std::sin(a));
        }
        for (const Vec3& w : {Vec3(-0.88f, -1.3f, 0.2f), Vec3(0.88f, -1.3f, 0.2f), Vec3(-0.88f, 1.3f, 0.2f),
                              Vec3(0.88f, 1.3f, 0.2f)})
            wheelSpots.push_back(Bt(w));
        for (int i = 0; i < 120 * 5; ++i)
            Step();
    }
    ~BulletScene()
    {
        for (auto& body : bodies)
            world.removeRigidBody(body.get());
    }
    btRigidBody* AddBody(btCollisionShape* shape, float mass, const btTransform& pose)
    {
        btVector3 inertia(0, 0, 0);
        if (mass > 0)
            shape->calculateLocalInertia(mass, inertia);
        states.push_back(std::make_unique<btDefaultMotionState>(pose));
        bodies.push_back(std::make_unique<btRigidBody>(mass, states.back().get(), shape, inertia));
        bodies.back()->setActivationState(DISABLE_DEACTIVATION);
        world.addRigidBody(bodies.back().get());
        return bodies.back().get();
    }
    void Suspend(btRigidBody& car)
    {
        const btTransform& pose = car.getWorldTransform();
        for (const btVector3& spot : wheelSpots) {
            const btVector3 from = pose * spot;
            bool pushed = false;
            for (const btVector3& ray : rays) {
                const btVector3 to = from + pose.getBasis() * ray;
                btCollisionWorld::ClosestRayResultCallback hit(from, to);
                world.rayTest(from, to, hit);
                if (pushed || !hit.hasHit() || hit.m_collisionObject == &car)
                    continue;
                const float depth = (1.0f - hit.m_closestHitFraction) * 1.5f;
                const btVector3 offset = from - pose.getOrigin();
                const btVector3 n = hit.m_hitNormalWorld;
                const btVector3 v = car.getVelocityInLocalPoint(offset);
                const btVector3 force = depth * 150.0f * n - v.dot(n) * 150.0f * n;
                car.applyImpulse(force * kStep, offset);
                pushed = true;
                if (!allRays)
                    break;
            }
        }
    }
    void Step()
    {
        for (btRigidBody* car : cars)
            Suspend(*car);
        world.stepSimulation(kStep, 0);
    }
    void Frame()
    {
        for (int i = 0; i < 5; ++i)
            Step();
    }
};

// Frames the scenes one after another in every iteration, and returns each one's thread time
// over the run in nanoseconds: side by side, their ratios hold however busy the machine is.
template <typename... Scenes>
std::array<int64_t, sizeof...(Scenes)> FrameSideBySide(benchmark::State& state, Scenes&... scenes)
{
    std::array<int64_t, sizeof...(Scenes)> ns{};
    for (auto _ : state) {
        size_t i = 0;
        auto frame = [&](auto& scene) {
            const int64_t t0 = bench::ThreadNanoseconds();
            scene.Frame();
            ns[i++] += bench::ThreadNanoseconds() - t0;
        };
        (frame(scenes), ...);
    }
    return ns;
}

double MsPerFrame(int64_t ns, const benchmark::State& state)
{
    return static_cast<double>(ns) / static_cast<double>(state.iterations()) / 1e6;
}

double Ratio(int64_t ns, int64_t againstNs)
{
    return againstNs > 0 ? static_cast<double>(ns) / static_cast<double>(againstNs) : 0.0;
}

} // namespace

static void BM_PhysicsFrameGameLayer(benchmark::State& state)
{
    GameScene scene;
    for (auto _ : state)
        scene.Frame();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PhysicsFrameGameLayer)->Unit(benchmark::kMicrosecond);

static void BM_PhysicsFramePlainBullet(benchmark::State& state)
{
    BulletScene scene;
    for (auto _ : state)
        scene.Frame();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PhysicsFramePlainBullet)->Unit(benchmark::kMicrosecond);

// The scenes frame by frame in one run, so the ratios hold however busy the machine is: ratio
// against Bullet stopping at each wheel's first hit (the filed figure), ratio_all_rays against
// Bullet casting all nine rays of every wheel as the game does.
static void BM_PhysicsFrameSideBySide(benchmark::State& state)
{
    GameScene game;
    BulletScene bullet;
    BulletScene bulletAllRays(true);
    const auto [gameNs, bulletNs, allRaysNs] = FrameSideBySide(state, game, bullet, bulletAllRays);
    state.counters["game_ms"] = MsPerFrame(gameNs, state);
    state.counters["bullet_ms"] = MsPerFrame(bulletNs, state);
    state.counters["bullet_all_rays_ms"] = MsPerFrame(allRaysNs, state);
    state.counters["ratio"] = Ratio(gameNs, bulletNs);
    state.counters["ratio_all_rays"] = Ratio(gameNs, allRaysNs);
}
BENCHMARK(BM_PhysicsFrameSideBySide)->Unit(benchmark::kMillisecond);

// What 1000 extra props add to the frame of the test road's scene (8 cars, 100 crates): the scene
// with them and without, frame by frame in one run. Argument 1: still props (rocks) sunk halfway
// into the road side by side; 2: crates at rest, two deep.
static void BM_ExtraPropsCost(benchmark::State& state)
{
    GameScene plain;
    GameScene loaded(static_cast<ExtraProps>(state.range(0)));
    const auto [plainNs, loadedNs] = FrameSideBySide(state, plain, loaded);
    state.counters["frame_ms"] = MsPerFrame(plainNs, state);
    state.counters["props_ms"] = MsPerFrame(loadedNs - plainNs, state);
}
BENCHMARK(BM_ExtraPropsCost)->ArgName("props")->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

namespace {

// level1 as the game loads and starts it, with 8 cars standing on its start line (the player's
// and 7 more, three abreast), its props near the start woken by the level's update. Only its
// physics step runs once the cars have settled.
struct Level1Scene {
    GameWorld world;
    CPLevel* level = nullptr;
    std::vector<Vec3> carPlaces;

    bool Start(benchmark::State& state)
    {
        level = world.LoadLevel("level1", "car");
        if (!level || !level->Start()) {
            state.SkipWithError(("level1 did not start: " + world.lastError).c_str());
            return false;
        }
        const Vec3 start = level->GetPlayer()->GetPosition();
        static constexpr float kAbreast[3] = {0.0f, -4.0f, 4.0f};
        const Quat facing = QuatRotationAxis(Vec3(0.0f, 0.0f, 1.0f), 3.14159265f / 2.0f);
        carPlaces.push_back(start);
        for (int i = 1; i < kCars; ++i) {
            carPlaces.push_back(start + Vec3(8.0f * static_cast<float>(i / 3), kAbreast[i % 3], 0.0f));
            world.AddAICar(*level, "car", carPlaces.back(), facing, -1);
        }
        world.Run(2.0f);
        world.kernel->SuspendTask(world.physics);
        return true;
    }
    ~Level1Scene()
    {
        if (level)
            world.kernel->ResumeTask(world.physics);
    }
    // The road the physics collides with, as triangles in the world.
    Triangles Road() const
    {
        Triangles out;
        const std::vector<Vec4>& v = world.physics->GetVertices();
        for (const PhysTriangle& t : world.physics->GetTriangles()) {
            std::array<Vec3, 3> corners;
            for (int k = 0; k < 3; ++k) {
                const Vec4& p = v[static_cast<size_t>(t.indices[k])];
                corners[static_cast<size_t>(k)] = Vec3(p.x, p.y, p.z);
            }
            out.push_back(corners);
        }
        return out;
    }
    void Frame()
    {
        g_DeltaTime = 1.0f / 60.0f;
        ++g_FrameCount;
        world.physics->Update();
    }
};

} // namespace

// level1's physics frame with 8 cars against Bullet used directly on the same road with the same
// cars casting every wheel ray, frame by frame in one run: the level's props, rocks, banks and
// tunnel are all the game's extra work.
static void BM_Level1PhysicsSideBySide(benchmark::State& state)
{
    Level1Scene game;
    if (!game.Start(state))
        return;
    BulletScene bullet(game.Road(), game.carPlaces, 0, true);
    const auto [gameNs, bulletNs] = FrameSideBySide(state, game, bullet);
    state.counters["game_ms"] = MsPerFrame(gameNs, state);
    state.counters["bullet_ms"] = MsPerFrame(bulletNs, state);
    state.counters["ratio"] = Ratio(gameNs, bulletNs);
}
BENCHMARK(BM_Level1PhysicsSideBySide)->Unit(benchmark::kMillisecond)->Iterations(600);
