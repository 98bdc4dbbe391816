#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "Game/PLevelBranch.h"
#include "Game/PLevelQueries.h"

namespace {

// A unit box at the position that rays and spheres can hit.
std::unique_ptr<CPGameObject> Box(const std::string& name, const Vec3& position)
{
    auto object = std::make_unique<CPGameObject>(name);
    object->SetBoundingBox(CPBoundingBox({0, 0, 0}, {1, 1, 1}));
    object->AddCollisionBox(CPBoundingBox({0, 0, 0}, {1, 1, 1}));
    object->SetPositionRecursive(position);
    object->UpdateMatrices();
    return object;
}

SPRayHit Ray(const Vec3& origin, const Vec3& direction, float length)
{
    SPRayHit ray;
    ray.origin = origin;
    ray.direction = direction;
    ray.distance = length;
    return ray;
}

}  // namespace

TEST(LevelQueries, PropsCountOnlyWhenTheRayPassesNearThePlayer)
{
    // The ray runs along y with its midpoint beside the player by the offset; a prop sits on it.
    struct Case {
        float offset;
        bool propsTested;
    };
    for (const Case& c : {Case{29.0f, true}, Case{31.0f, false}, Case{-29.0f, true}}) {
        auto player = Box("player", {0, 0, 0});
        auto prop = Box("barrel", {c.offset, 10, 0});
        std::list<CPSmartPointer<CPGameObject>> props{prop.get()};
        CPLevelQueries queries;
        const SPLevelCars actors{player.get()};
        queries.m_cars = &actors;
        queries.m_activeProps = &props;
        SPRayHit ray = Ray({c.offset, -50, 0}, {0, 1, 0}, 100.0f);
        Vec3 end;
        EXPECT_EQ(queries.CrossPlayerRay(ray, end), c.propsTested) << c.offset;
        EXPECT_FLOAT_EQ(end.y, c.propsTested ? 9.0f : 50.0f) << c.offset;
        props.clear();
    }
}

TEST(LevelQueries, InterfaceRayTestsThePlayerFirstAndPlayerRaySkipsIt)
{
    auto player = Box("player", {0, 0, 0});
    auto prop = Box("barrel", {0, 10, 0});
    std::list<CPSmartPointer<CPGameObject>> props{prop.get()};
    CPLevelQueries queries;
    const SPLevelCars actors{player.get()};
    queries.m_cars = &actors;
    queries.m_activeProps = &props;

    SPRayHit withPlayer = Ray({0, -50, 0}, {0, 1, 0}, 100.0f);
    Vec3 end;
    EXPECT_TRUE(queries.CrossInterfaceRay(withPlayer, end));
    EXPECT_EQ(withPlayer.hitObject.Get(), player.get());
    EXPECT_FLOAT_EQ(end.y, -1.0f);

    SPRayHit withoutPlayer = Ray({0, -50, 0}, {0, 1, 0}, 100.0f);
    EXPECT_TRUE(queries.CrossPlayerRay(withoutPlayer, end));
    EXPECT_EQ(withoutPlayer.hitObject.Get(), prop.get());

    SPRayHit empty = Ray({3, 4, 5}, {1, 0, 0}, 0.0f);
    EXPECT_FALSE(queries.CrossPlayerRay(empty, end));
    EXPECT_EQ(end.x, 3.0f);
    EXPECT_EQ(end.z, 5.0f);
    props.clear();
    withPlayer = SPRayHit();
    withoutPlayer = SPRayHit();
}

TEST(LevelQueries, TheStaticSceneIsQueriedOnlyThroughTheTree)
{
    auto wall = Box("wall", {500, 0, 0});
    CPLevelBranch tree;
    tree.ComputeBounds({wall.get()});
    CPLevelQueries queries;  // no player: only the tree answers
    for (bool withTree : {true, false}) {
        queries.m_tree = withTree ? &tree : nullptr;
        SPRayHit ray = Ray({400, 0, 0}, {1, 0, 0}, 200.0f);
        Vec3 end;
        EXPECT_EQ(queries.CrossPlayerRay(ray, end), withTree);
        std::vector<CPSmartPointer<CPGameObject>> found;
        queries.GetObjectsInSphere({500, 0, 3}, 2.5f, found);
        EXPECT_EQ(found.size(), withTree ? 1u : 0u);
        ray = SPRayHit();
    }
}

TEST(LevelQueries, SphereFindsTreePlayerAndNearbyProps)
{
    auto rock = Box("rock", {0, 0, 0});
    auto player = Box("player", {2, 0, 0});
    auto nearProp = Box("crate", {0, 2, 0});
    CPLevelBranch tree;
    tree.ComputeBounds({rock.get()});
    std::list<CPSmartPointer<CPGameObject>> props{nearProp.get()};
    CPLevelQueries queries;
    queries.m_tree = &tree;
    const SPLevelCars actors{player.get()};
    queries.m_cars = &actors;
    queries.m_activeProps = &props;

    std::vector<CPSmartPointer<CPGameObject>> found;
    queries.GetObjectsInSphere({0, 0, 0}, 1.5f, found);
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0].Get(), rock.get());
    EXPECT_EQ(found[1].Get(), player.get());
    EXPECT_EQ(found[2].Get(), nearProp.get());

    // Props are skipped when the player is not within radius + 30 of the centre.
    player->SetPositionRecursive({40, 0, 0});
    player->UpdateMatrices();
    found.clear();
    queries.GetObjectsInSphere({0, 0, 0}, 1.5f, found);
    EXPECT_EQ(found.size(), 1u);
    found.clear();
    props.clear();
}

TEST(LevelQueries, CarsAreTestedAICarsFirst)
{
    auto ai = Box("ai", {10, 0, 0});
    auto followed = Box("player", {5, 0, 0});
    std::vector<CPSmartPointer<CPGameObject>> cars{ai.get()};
    CPLevelQueries queries;
    queries.m_aiCars = &cars;
    SPLevelCars actors;
    actors.followed = followed.get();
    queries.m_cars = &actors;
    SPRayHit ray = Ray({0, 0, 0}, {1, 0, 0}, 100.0f);
    EXPECT_TRUE(queries.HitTestCars(ray));
    EXPECT_EQ(ray.hitObject.Get(), ai.get());  // the first hit ends the test, even if another is nearer
    SPRayHit up = Ray({5, -10, 0}, {0, 1, 0}, 100.0f);
    EXPECT_TRUE(queries.HitTestCars(up));
    EXPECT_EQ(up.hitObject.Get(), followed.get());
    SPRayHit none = Ray({0, 50, 0}, {1, 0, 0}, 100.0f);
    EXPECT_FALSE(queries.HitTestCars(none));
    cars.clear();
    ray = up = SPRayHit();
}

// Shots and explosions reach the AI cars however far they are from the player; the player itself
// never counts as an AI car, also in traffic mode where it drives among them.
TEST(LevelQueries, AICarsAreHitByRaysAndSpheresAwayFromThePlayer)
{
    auto player = Box("player", {0, 0, 0});
    auto ai = Box("ai", {200, 0, 0});
    std::vector<CPSmartPointer<CPGameObject>> cars{ai.get(), player.get()};
    CPLevelQueries queries;
    const SPLevelCars actors{player.get()};
    queries.m_cars = &actors;
    queries.m_aiCars = &cars;
    SPRayHit ray = Ray({150, 0, 0}, {1, 0, 0}, 100.0f);
    Vec3 end;
    EXPECT_TRUE(queries.CrossPlayerRay(ray, end));
    EXPECT_EQ(ray.hitObject.Get(), ai.get());
    EXPECT_FLOAT_EQ(end.x, 199.0f);
    SPRayHit back = Ray({-50, 0, 0}, {1, 0, 0}, 100.0f);
    EXPECT_FALSE(queries.CrossPlayerRay(back, end)) << "the player is not hit by its own shots";
    std::vector<CPSmartPointer<CPGameObject>> found;
    queries.GetObjectsInSphere({200, 0, 0}, 2.0f, found);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].Get(), ai.get());
    found.clear();
    cars.clear();
    ray = back = SPRayHit();
}

TEST(LevelQueries, MovingBackwardsBetweenQuarterTurns)
{
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float heading;
        bool backwards;
    };
    const Case cases[] = {
        {0.0f, false}, {1.57f, false}, {4.713f, false}, {3.1415927f, true},  {-3.1415927f, true},
        {1.6f, true},  {7.0f, false},  {-1.0f, false},  {6.283f * 5 + 3.0f, true},
        {inf, false},  {-inf, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CPLevelQueries::IsMovingBackwards(c.heading), c.backwards) << c.heading;
    // A heading so large that steps of a turn no longer change it still gives an answer.
    CPLevelQueries::IsMovingBackwards(1.0e10f);
}

// A homing rocket at the origin heading along +x asks for the wedge between 45 degrees either
// side: the AI cars inside it, seen from above, are its candidates; the player's own car, cars
// behind or beside the wedge and cars on its edges are not.
TEST(LevelQueries, WedgeHoldsTheAICarsAheadWithinItsSides)
{
    struct Case {
        Vec3 at;
        bool inside;
    };
    const Case cases[] = {{{50, 0, 0}, true},   {{50, 40, 9}, true},   {{50, -40, -9}, true}, {{50, 60, 0}, false},
                          {{50, -60, 0}, false}, {{-50, 0, 0}, false}, {{0, 30, 0}, false},   {{30, 30, 0}, false}};
    const float half = std::sqrt(0.5f);
    for (const Case& c : cases) {
        auto car = Box("zil", c.at);
        auto player = Box("player", {20, 0, 0});
        std::vector<CPSmartPointer<CPGameObject>> cars{car.get(), player.get()};
        CPLevelQueries queries;
        const SPLevelCars actors{player.get()};
        queries.m_cars = &actors;
        queries.m_aiCars = &cars;
        std::vector<CPSmartPointer<CPGameObject>> found;
        queries.GetObjectsInWedge({0, 0, 0}, {half, half, 0}, {half, -half, 0}, found);
        EXPECT_EQ(found.size(), c.inside ? 1u : 0u) << c.at.x << ", " << c.at.y;
        if (c.inside && found.size() == 1u) {
            EXPECT_EQ(found[0].Get(), car.get());
        }
        found.clear();
        cars.clear();
    }
}
