#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include <btBulletDynamicsCommon.h>

#include "../tests/Physics/TestRoad.h"
#include "Core/FrameGlobals.h"
#include "Core/PConfigManager.h"
#include "Figures.h"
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
};

Vec3 CarPlace(int i) { return Vec3(-35.0f + (i % 4) * 8.0f, i < 4 ? -6.0f : 6.0f, 1.5f); }
Vec3 PropPlace(int i) { return Vec3(20.0f + (i % 20) * 6.0f, -10.0f + (i / 20) * 5.0f, 0.6f); }

struct GameScene {
    TestRoad road;
    CPPhysics physics;
    // The game's own services, as the running game installs them; with no level they answer as
    // an empty world does.
    CPGameServices services;
    std::vector<std::unique_ptr<RoadBody>> cars;
    std::vector<std::unique_ptr<RoadBody>> props;

    GameScene()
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
struct BulletScene {
    bool allRays = false;
    TestRoad road;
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

    explicit BulletScene(bool everyRay = false) : allRays(everyRay)
    {
        world.setGravity(btVector3(0, 0, -9.8f));
        for (size_t i = 0; i + 2 < road.indices.size(); i += 3)
            mesh.addTriangle(Bt(road.positions[road.indices[i]]), Bt(road.positions[road.indices[i + 1]]),
                             Bt(road.positions[road.indices[i + 2]]));
        roadShape = std::make_unique<btBvhTriangleMeshShape>(&mesh, true);
        AddBody(roadShape.get(), 0.0f, btTransform::getIdentity());
        const btQuaternion nose(btVector3(0, 0, 1), SIMD_HALF_PI);
        for (int i = 0; i < kCars; ++i)
            cars.push_back(AddBody(&carShape, kCarMass, btTransform(nose, Bt(CarPlace(i)))));
        for (int i = 0; i < kProps; ++i)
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
    int64_t gameNs = 0, bulletNs = 0, allRaysNs = 0;
    for (auto _ : state) {
        const int64_t t0 = bench::ThreadNanoseconds();
        game.Frame();
        const int64_t t1 = bench::ThreadNanoseconds();
        bullet.Frame();
        const int64_t t2 = bench::ThreadNanoseconds();
        bulletAllRays.Frame();
        const int64_t t3 = bench::ThreadNanoseconds();
        gameNs += t1 - t0;
        bulletNs += t2 - t1;
        allRaysNs += t3 - t2;
    }
    const double frames = static_cast<double>(state.iterations());
    auto ratio = [gameNs](int64_t ns) { return ns > 0 ? static_cast<double>(gameNs) / static_cast<double>(ns) : 0.0; };
    state.counters["game_ms"] = static_cast<double>(gameNs) / frames / 1e6;
    state.counters["bullet_ms"] = static_cast<double>(bulletNs) / frames / 1e6;
    state.counters["bullet_all_rays_ms"] = static_cast<double>(allRaysNs) / frames / 1e6;
    state.counters["ratio"] = ratio(bulletNs);
    state.counters["ratio_all_rays"] = ratio(allRaysNs);
}
BENCHMARK(BM_PhysicsFrameSideBySide)->Unit(benchmark::kMillisecond);
