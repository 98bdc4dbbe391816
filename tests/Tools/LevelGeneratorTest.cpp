#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "LevelDescription.h"
#include "LevelGenerator.h"
#include "Models.h"
#include "Track.h"

namespace {

// A small road along +x with a gentle bend and a player start; each case below changes or adds
// lines. It is about 300 long.
const std::string kBase = "level t\n"
                          "start x 0 y 0\n"
                          "straight 100\n"
                          "turn radius 400 angle 5\n"
                          "straight 165\n"
                          "player at 5\n";

std::string Replace(std::string text, const std::string& from, const std::string& to)
{
    text.replace(text.find(from), from.size(), to);
    return text;
}

// Reads the description and lays out its track; a failure says why.
::testing::AssertionResult Built(const std::string& text, LevelGen::Description& description, LevelGen::Track& track)
{
    std::string error;
    if (!LevelGen::ParseDescription(text, description, error) || !track.Build(description, error))
        return ::testing::AssertionFailure() << error;
    return ::testing::AssertionSuccess();
}

}  // namespace

TEST(LevelGenerator, DescriptionsThatCannotBeBuiltSayWhy)
{
    struct Case {
        std::string text;
        std::string message;
    };
    const std::vector<Case> cases = {
        {Replace(kBase, "angle 5", "angle 12"), "line 4: the road must run along +x"},
        {Replace(kBase, "start x 0 y 0", "start x 0 y 0 heading 180"), "line 2: the road must run along +x"},
        {kBase + "prop crate at 40 sid 4\n", "line 7: unknown key 'sid' for prop"},
        {kBase + "prop crate at 40 side\n", "line 7: 'side' has no value"},
        {Replace(kBase, "straight 100", "straight long"), "line 3: the length is not a number: 'long'"},
        {kBase + "tunnel from 90 to 110\n", "line 7: the tunnel must lie on one straight"},
        {kBase + "prop tree at 40\n", "line 7: no model named 'tree'"},
        {kBase + "prop crate2 at 40\n", "line 7: the model 'crate2' must not end in a digit"},
        {kBase + "prop bonus_fast at 40\n", "line 7: a prop's model must not begin like"},
        {kBase + "source gate7 at 40\n", "line 7: the source key 'gate7' must not end in a digit"},
        {kBase + "prop crate at 400\n", "line 7: 'at' must lie on the road"},
        {kBase + "prop crate at 40 x 3 y 4\n", "line 7: give either 'at'"},
        {kBase + "checkpoint 1 model gate at 10\ncheckpoint 1 model gate at 20\n",
         "line 8: checkpoint 1 is given twice"},
        {Replace(kBase, "radius 400", "radius 8"), "line 4: the turn's radius must be larger than half the road"},
        {Replace(kBase, "player at 5\n", ""), "the level has no player start"},
        {Replace(kBase, "level t\n", ""), "the level has no name"},
        {kBase + "weather rain\n", "line 7: unknown command 'weather'"},
        {Replace(kBase, "straight 100", "straight 1e30"), "line 3: the length is out of range"},
        {kBase + "spline step 0.01\n", "line 7: the spline step must be at least 1"},
        {kBase + "ramp at 10 length 8\n", "line 7: ramp needs 'height'"},
        {kBase + "ramp at 10 length 8 height 12\n", "line 7: the ramp height must be at most 10"},
        {kBase + "ramp at 320 length 8 height 1\n", "line 7: the ramp must lie on the road"},
        {kBase + "tunnel from 20 to 40\nramp at 15 length 8 height 1\n", "line 8: the ramp must not reach into the tunnel"},
        {kBase + "ramp at 10 length 8 height 1\nramp at 15 length 8 height 1\n",
         "line 8: the ramp overlaps the ramp of line 7"},
        {kBase + "hill at 40 length 30 height 0\n", "line 7: the hill height must be between -20 and 20 and not 0"},
        {kBase + "hill at 280 length 30 height 2\n", "line 7: the hill must lie on the road"},
        {kBase + "tunnel from 20 to 40\nhill at 35 length 30 height 2\n", "line 8: the hill must not reach into the tunnel"},
        {kBase + "hill at 40 length 30 height 2\nramp at 60 length 8 height 1\n",
         "line 8: the ramp overlaps the hill of line 7"},
        {kBase + "hill at 40 length 30 height -1\n", "the road sinks to the ground at"},
        {kBase + "checkpoint 1 model gate at 60\ncheckpoint 2 model gate at 30\n",
         "checkpoint 2 must lie further along +x than the one before it"},
        {kBase + "checkpoint 1 model gate at 60\nfinish width 20 at 65\n",
         "line 8: the finish must lie beyond the last checkpoint along +x"},
        {kBase + "spline step 8 until 400\n", "line 7: the spline must end on the road"},
        {kBase + "spline step 8 until 100\nfinish width 20 at 95\n", "line 8: the spline must reach beyond the finish"},
        {kBase + "wire from 40 to 200 every 40 side 8\n", "line 7: the poles must stand beside the road"},
        {kBase + "wire from 40 to 200 every 40\n", "line 7: wire needs 'side'"},
        {kBase + "wire from 40 to 20 side 12\n", "line 7: the wire must end after it starts"},
        {kBase + "wire from 40 to 60 every 40 side 12\n", "line 7: a wire needs two poles"},
        {kBase + "wire from 0 to 200 every 5 side 12\n", "line 7: the poles must stand 10 to 80 apart"},
        {kBase + "wire from 200 to 400 every 40 side 12\n", "line 7: the wire must lie along the road"},
        {kBase + "walls kind hedge\n", "line 7: no kind of wall 'hedge'"},
        {kBase + "walls kind bank width 13\n", "line 7: the corridor must be at least 2 wider than the road"},
        {kBase + "walls kind bank height 25\n", "line 7: the walls' height must be at most 20"},
        {kBase + "walls kind bank\nwalls kind rock\n", "line 8: the walls are given twice"},
        {kBase + "walls kind rock\nhill at 40 length 30 height -1\n", "the corridor's floor sinks below 0"},
        {Replace(kBase, "level t\n", "level t\nroad height 0 shoulder 3\nground height 0\n") + "walls kind fence\n",
         "with walls the ground must lie below the road"},
        {kBase + "walls kind bank width 20\nprop rock at 40 side 12\n", "line 8: it would stand on the walls"},
        {kBase + "walls kind bank width 20 height 3\nwire from 40 to 200 every 40 side 14\n",
         "line 8: the poles must stand beside the road: 'side' beyond 15.7"},
        {kBase + "ground look lunar\n", "line 7: no ground look 'lunar'"},
        {kBase + "ramp at 10 length 8 height 1 fall 0\n", "line 7: the ramp's fall must be greater than 0"},
    };
    for (const Case& c : cases) {
        std::vector<LevelGen::GeneratedFile> files;
        std::string error;
        EXPECT_FALSE(LevelGen::GenerateLevel(c.text, files, error)) << c.message;
        EXPECT_NE(error.find(c.message), std::string::npos) << "expected '" << c.message << "', got '" << error << "'";
    }
    std::vector<LevelGen::GeneratedFile> files;
    std::string error;
    EXPECT_TRUE(LevelGen::GenerateLevel(kBase, files, error)) << error;
}

namespace {

Vec3 Position(const SPVertex& v) { return Vec3(v.x, v.y, v.z); }

Vec3 FaceNormal(const SPMeshNode& node, size_t t)
{
    const Vec3 a = Position(node.vertices[node.indices[t]]);
    const Vec3 b = Position(node.vertices[node.indices[t + 1]]);
    const Vec3 c = Position(node.vertices[node.indices[t + 2]]);
    return Vec3Cross(b - a, c - a);
}

// Every triangle drawn from the side its vertex normals face, and every edge met once in each
// direction: a closed surface with its front outside.
void ExpectClosedAndFacingOut(const SPMeshNode& node)
{
    SCOPED_TRACE(node.name);
    ASSERT_FALSE(node.indices.empty());
    const auto key = [&](uint16_t i) {
        const SPVertex& v = node.vertices[i];
        return std::tuple<float, float, float>(v.x, v.y, v.z);
    };
    std::map<std::pair<std::tuple<float, float, float>, std::tuple<float, float, float>>, int> edges;
    for (size_t t = 0; t + 2 < node.indices.size(); t += 3) {
        const Vec3 face = FaceNormal(node, t);
        for (int k = 0; k < 3; ++k) {
            const SPVertex& v = node.vertices[node.indices[t + k]];
            EXPECT_GT(Vec3Dot(face, Vec3(v.nx, v.ny, v.nz)), 0.0f) << "triangle " << t / 3;
            ++edges[{key(node.indices[t + k]), key(node.indices[t + (k + 1) % 3])}];
        }
    }
    for (const auto& [edge, count] : edges) {
        EXPECT_EQ(count, 1);
        const auto back = edges.find({edge.second, edge.first});
        EXPECT_TRUE(back != edges.end() && back->second == 1) << "an open or folded edge";
    }
}

}  // namespace

TEST(LevelGenerator, ModelsAreClosedAndFaceOutwards)
{
    for (const std::string& name : LevelGen::CatalogueNames()) {
        LevelGen::Model model;
        ASSERT_TRUE(LevelGen::CatalogueModel(name, model)) << name;
        for (const SPMeshNode& node : model.nodes)
            ExpectClosedAndFacingOut(node);
    }
}

// The tunnel keeps the chase camera's view of the cars in it: the camera stands on its +y side,
// beyond the near wall and above it, so on that side nothing faces the camera or up (the near wall
// shows only its face towards the road, the roof only its ceiling), while the far wall is whole.
TEST(LevelGenerator, TheTunnelIsOpenTowardsTheCamera)
{
    LevelGen::RoadShape shape;
    const SPMeshNode tunnel = LevelGen::TunnelMesh(60.0, shape, 5.0);
    bool nearFace = false, ceiling = false, farFace = false;
    for (size_t t = 0; t + 2 < tunnel.indices.size(); t += 3) {
        const Vec3 n = Vec3Normalize(FaceNormal(tunnel, t));
        const float y = Position(tunnel.vertices[tunnel.indices[t]]).y;
        if (y > 0.0f) {
            EXPECT_LE(n.y, 0.0f) << "triangle " << t / 3 << " faces the camera";
        }
        EXPECT_FALSE(n.z > 0.5f && y > 0.0f) << "triangle " << t / 3 << " is seen from above";
        nearFace |= y > 0.0f && n.y < -0.5f;
        ceiling |= n.z < -0.5f;
        farFace |= y < 0.0f && n.y > 0.5f;
    }
    EXPECT_TRUE(nearFace && ceiling && farFace) << "the cars see both walls and the ceiling";
}

// The walls' pictures are open towards the chase camera, which stands some 10 units across on the
// +y side: with the car in the near lane its eye is beyond the near wall and lower than a cliff's
// top, so that wall shows no face towards +y (its back), only its inner face and its top. The far
// wall keeps its back, and the near wall's body keeps it too, so a car cannot leave the corridor.
// (The blocks that close the corridor's two ends are whole; the walls are looked at between them.)
TEST(LevelGenerator, TheNearWallIsOpenTowardsTheCamera)
{
    LevelGen::Description description;
    LevelGen::Track track;
    ASSERT_TRUE(Built(kBase, description, track));
    for (LevelGen::WallKind kind : {LevelGen::WallKind::Bank, LevelGen::WallKind::Rock, LevelGen::WallKind::Fence}) {
        LevelGen::RoadShape shape;
        shape.walls.kind = kind;
        shape.walls.height = 6.0;
        const float inner = static_cast<float>(shape.walls.width / 2.0);
        const auto faces = [&](const SPMeshNode& node, bool nearSide, float towardsY) {
            for (size_t t = 0; t + 2 < node.indices.size(); t += 3) {
                const Vec3 at = Position(node.vertices[node.indices[t]]);
                const float y = at.y;
                const float ny = Vec3Normalize(FaceNormal(node, t)).y;
                if (at.x > 2.0f && at.x < 250.0f && (nearSide ? y > inner - 0.1f : y < -inner + 0.1f) && ny * towardsY > 0.5f)
                    return true;
            }
            return false;
        };
        const SPMeshNode walls = LevelGen::WallsMesh(track, shape);
        const SPMeshNode body = LevelGen::RoadCollisionMesh(track, shape);
        const int k = static_cast<int>(kind);
        EXPECT_FALSE(faces(walls, true, 1.0f)) << "kind " << k << ": the near wall shows its back to the camera";
        EXPECT_TRUE(faces(walls, true, -1.0f)) << "kind " << k << ": the near wall's inner face is drawn";
        EXPECT_TRUE(faces(walls, false, -1.0f)) << "kind " << k << ": the far wall keeps its back";
        EXPECT_TRUE(faces(body, true, 1.0f)) << "kind " << k << ": the near wall's body keeps its back";
    }
}

// The road and the ground under it face up everywhere, so they are drawn from above and a wheel's
// ray meets their front.
TEST(LevelGenerator, RoadSurfacesFaceUp)
{
    LevelGen::Description description;
    LevelGen::Track track;
    ASSERT_TRUE(Built(kBase, description, track));
    LevelGen::RoadShape shape;
    for (const SPMeshNode& node : {LevelGen::RoadMesh(track, shape), LevelGen::RoadCollisionMesh(track, shape)}) {
        for (size_t t = 0; t + 2 < node.indices.size(); t += 3)
            ASSERT_GT(FaceNormal(node, t).z, 0.0f) << node.name << " triangle " << t / 3;
    }
}

// Ramps and hills lift the road where the cars drive: the collision mesh rises evenly to a ramp's
// height at its top and is back on the road a quarter of its length later (or its fall later,
// when given); a hill rises smoothly to its height at its middle, and a dip cut into it lowers it
// again; asphalt and shoulders still face up.
TEST(LevelGenerator, RampsAndHillsLiftTheRoadTheCarsDriveOn)
{
    LevelGen::Description description;
    LevelGen::Track track;
    ASSERT_TRUE(Built(kBase + "ramp at 20 length 8 height 1.5\n"
                              "hill at 40 length 40 height 3\nhill at 50 length 20 height -2\n"
                              "ramp at 82 length 6 height 1 fall 12\n",
                      description, track));
    LevelGen::RoadShape shape;
    shape.ramps = description.ramps;
    shape.hills = description.hills;
    const SPMeshNode road = LevelGen::RoadCollisionMesh(track, shape);
    // The start heads along +x from the origin; the asphalt's edges lie at y = +-6.
    const auto heightAt = [&](float x) {
        float z = -100.0f;
        for (const SPVertex& v : road.vertices)
            if (std::fabs(v.x - x) < 1e-3f && std::fabs(std::fabs(v.y) - 6.0f) < 1e-3f)
                z = std::max(z, v.z);
        return z;
    };
    EXPECT_FLOAT_EQ(heightAt(20.0f), 0.0f);
    EXPECT_FLOAT_EQ(heightAt(28.0f), 1.5f);
    EXPECT_FLOAT_EQ(heightAt(30.0f), 0.0f);
    EXPECT_FLOAT_EQ(heightAt(40.0f), 0.0f);
    EXPECT_NEAR(heightAt(45.0f), 1.5f * (1.0f - std::cos(static_cast<float>(M_PI) / 4.0f)), 1e-3f);
    EXPECT_FLOAT_EQ(heightAt(60.0f), 1.0f) << "the dip's bottom on the hill's top";
    EXPECT_FLOAT_EQ(heightAt(82.0f), 0.0f);
    EXPECT_FLOAT_EQ(heightAt(88.0f), 1.0f);
    EXPECT_NEAR(heightAt(90.0f), 1.0f - 2.0f / 12.0f, 1e-3f) << "on the way down the fall";
    EXPECT_FLOAT_EQ(heightAt(100.0f), 0.0f);
    for (size_t t = 0; t + 2 < road.indices.size(); t += 3)
        ASSERT_GT(FaceNormal(road, t).z, 0.0f) << "triangle " << t / 3;
}

// Walls of each kind along both sides of the corridor and across its ends, in the drawn walls'
// mesh and in the collision mesh: at the corridor's edge the surface rises from the floor to the
// walls' height, a ramp lifts floor and walls alike, every face of the strips faces where its
// normal says, and the level's own description tells the level how wide the corridor is.
TEST(LevelGenerator, WallsHoldTheCorridorOnBothSidesAndAtBothEnds)
{
    for (const char* kind : {"bank", "rock", "fence"}) {
        SCOPED_TRACE(kind);
        const std::string text = kBase + "walls kind " + kind + " width 20 height 4\nramp at 40 length 8 height 1.5\n";
        LevelGen::Description description;
        LevelGen::Track track;
        ASSERT_TRUE(Built(text, description, track));
        LevelGen::RoadShape shape;
        shape.walls = description.walls;
        shape.ramps = description.ramps;
        const SPMeshNode walls = LevelGen::WallsMesh(track, shape);
        const SPMeshNode collision = LevelGen::RoadCollisionMesh(track, shape);
        ASSERT_FALSE(walls.indices.empty());
        for (size_t t = 0; t + 2 < walls.indices.size(); t += 3) {
            const SPVertex& v = walls.vertices[walls.indices[t]];
            ASSERT_GT(Vec3Dot(FaceNormal(walls, t), Vec3(v.nx, v.ny, v.nz)), 0.0f) << "triangle " << t / 3;
        }
        // The highest point of the collision mesh a little beyond the corridor's edge, at a
        // distance along the straight start (heading along +x: the edges lie at y = +-10).
        const auto topBeside = [&](float x, float side) {
            float z = -100.0f;
            for (const SPVertex& v : collision.vertices)
                if (std::fabs(v.x - x) < 1e-3f && v.y * side > 9.999f && v.y * side < 12.0f)
                    z = std::max(z, v.z);
            return z;
        };
        for (const float side : {1.0f, -1.0f}) {
            EXPECT_FLOAT_EQ(topBeside(20.0f, side), 4.0f);
            EXPECT_FLOAT_EQ(topBeside(48.0f, side), 5.5f) << "the walls rise with the ramp";
        }
        // The end blocks close the corridor: faces across the road at both ends, as high as the walls.
        int across = 0;
        for (size_t t = 0; t + 2 < walls.indices.size(); t += 3) {
            const Vec3 n = Vec3Normalize(FaceNormal(walls, t));
            across += std::fabs(n.x) > 0.99f;
        }
        EXPECT_GE(across, 4);
    }
    std::vector<LevelGen::GeneratedFile> files;
    std::string error;
    ASSERT_TRUE(LevelGen::GenerateLevel(kBase + "walls kind rock width 24\n", files, error)) << error;
    std::map<std::string, std::string> made;
    for (const LevelGen::GeneratedFile& f : files)
        made[f.path] = f.bytes;
    EXPECT_EQ(made.count("Data/Meshes/t_walls.p3d"), 1u);
    EXPECT_NE(made["Data/Meshes/t_walls.rdf"].find("texturefile1 = rock.tga"), std::string::npos);
    EXPECT_NE(made["Data/Meshes/t.rdf"].find("description = t.xml"), std::string::npos);
    EXPECT_NE(made["Data/Descriptions/t.xml"].find("<corridor half_width=\"12\" road_half_width=\"6\"/>"),
              std::string::npos);
    ASSERT_TRUE(LevelGen::GenerateLevel(kBase, files, error)) << error;
    for (const LevelGen::GeneratedFile& f : files)
        EXPECT_EQ(f.path.find("walls"), std::string::npos) << "no walls without a walls line";
}

// Each look paints the level's ground pictures differently.
TEST(LevelGenerator, EachGroundLookPaintsItsOwnGround)
{
    std::map<std::string, std::string> colours;
    for (const char* look : {"meadow", "moor", "quarry", "dunes"}) {
        std::vector<LevelGen::GeneratedFile> files;
        std::string error;
        ASSERT_TRUE(LevelGen::GenerateLevel(kBase + "ground look " + look + "\n", files, error)) << error;
        for (const LevelGen::GeneratedFile& f : files)
            if (f.path == "Data/Textures/t/color.dds")
                colours[look] = f.bytes;
    }
    ASSERT_EQ(colours.size(), 4u);
    for (const auto& [look, bytes] : colours)
        for (const auto& [other, otherBytes] : colours)
            if (look < other) {
                EXPECT_NE(bytes, otherBytes) << look << " and " << other;
            }
}

// The track spline runs along the road from its start to where it is told to end, at the road's
// height; its ring closes through one point far beside the road, so no line of the way back lies
// near the road.
TEST(LevelGenerator, TheSplineRunsAlongTheRoadAndClosesFarFromIt)
{
    std::vector<LevelGen::GeneratedFile> files;
    std::string error;
    ASSERT_TRUE(LevelGen::GenerateLevel(kBase + "hill at 200 length 40 height 2\nspline step 8 until 250\n", files, error))
        << error;
    std::vector<Vec3> points;
    for (const LevelGen::GeneratedFile& f : files) {
        if (f.path != "Data/Levels/t_spline1.txt")
            continue;
        std::istringstream in(f.bytes);
        std::string line;
        while (std::getline(in, line)) {
            if (line.find("//") != std::string::npos)
                continue;
            Vec3 p;
            std::istringstream(line) >> p.x >> p.y >> p.z;
            points.push_back(p);
        }
    }
    ASSERT_GT(points.size(), 30u);
    EXPECT_EQ(points.front().x, 0.0f);
    EXPECT_EQ(points.front().y, 0.0f);
    // 250 along: the first straight, the bend of 5 degrees on radius 400, and 115 of the second straight.
    const float bend = 5.0f * static_cast<float>(M_PI) / 180.0f;
    const Vec3 end = points[points.size() - 2];
    EXPECT_NEAR(end.x, 100.0f + 400.0f * std::sin(bend) + (250.0f - 100.0f - 400.0f * bend) * std::cos(bend), 0.01f);
    float highest = 0.0f;
    for (size_t i = 1; i + 1 < points.size(); ++i) {
        EXPECT_GT(points[i].x, points[i - 1].x) << "point " << i;
        highest = std::max(highest, points[i].z);
    }
    EXPECT_NEAR(highest, 2.0f, 0.05f) << "the spline rides over the hill";
    // The two closing lines' middles, where the level looks for the nearest line, lie far off the road.
    const Vec3 back = points.back();
    for (const Vec3& other : {points.front(), end})
        EXPECT_GT(std::fabs((back.y + other.y) / 2.0f), 150.0f);
}
