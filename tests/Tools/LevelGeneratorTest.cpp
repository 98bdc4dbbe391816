#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "Fixtures/TempDir.h"
#include "LevelDescription.h"
#include "LevelGenerator.h"
#include "Models.h"
#include "Track.h"

namespace {

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A small closed road with a player start; each case below changes or adds lines.
const std::string kBase = "level t\n"
                          "start x 0 y 0\n"
                          "straight 100\n"
                          "turn radius 20 angle 180\n"
                          "straight 100\n"
                          "turn radius 20 angle 180\n"
                          "player at 5\n";

std::string Replace(std::string text, const std::string& from, const std::string& to)
{
    text.replace(text.find(from), from.size(), to);
    return text;
}

}  // namespace

// The sample data holds exactly what its descriptions make; scripts/gen-data rewrites it.
TEST(LevelGenerator, CommittedSampleLevelsMatchTheirDescriptions)
{
    int levels = 0;
    for (const auto& entry : std::filesystem::directory_iterator(DM_SOURCE_DIR "/data-src/levels")) {
        if (entry.path().extension() != ".txt")
            continue;
        ++levels;
        const std::string description = entry.path().filename().string();
        TempDataFolder folder;
        std::vector<std::string> written;
        std::string error;
        ASSERT_TRUE(LevelGen::WriteLevel(entry.path().string(), folder.Path().string(), written, error)) << error;
        ASSERT_FALSE(written.empty());
        const std::string prefix = folder.Path().string() + "/";
        for (const std::string& path : written) {
            const std::string relative = path.substr(prefix.size());
            EXPECT_EQ(ReadFile(path), ReadFile(DM_SOURCE_DIR "/data/" + relative))
                << relative << " differs from what data-src/levels/" << description << " makes; run scripts/gen-data";
        }
    }
    EXPECT_GE(levels, 2);
}

TEST(LevelGenerator, DescriptionsThatCannotBeBuiltSayWhy)
{
    struct Case {
        std::string text;
        std::string message;
    };
    const std::vector<Case> cases = {
        {Replace(kBase, "straight 100\nturn", "straight 90\nturn"), "the road does not close"},
        {kBase + "prop crate at 40 sid 4\n", "line 8: unknown key 'sid' for prop"},
        {kBase + "prop crate at 40 side\n", "line 8: 'side' has no value"},
        {Replace(kBase, "straight 100", "straight long"), "line 3: the length is not a number: 'long'"},
        {kBase + "tunnel from 90 to 110\n", "line 8: the tunnel must lie on one straight"},
        {kBase + "prop tree at 40\n", "line 8: no model named 'tree'"},
        {kBase + "prop crate2 at 40\n", "line 8: the model 'crate2' must not end in a digit"},
        {kBase + "prop bonus_fast at 40\n", "line 8: a prop's model must not begin like"},
        {kBase + "source gate7 at 40\n", "line 8: the source key 'gate7' must not end in a digit"},
        {kBase + "prop crate at 400\n", "line 8: 'at' must lie on the road"},
        {kBase + "prop crate at 40 x 3 y 4\n", "line 8: give either 'at'"},
        {kBase + "checkpoint 1 model gate at 10\ncheckpoint 1 model gate at 20\n",
         "line 9: checkpoint 1 is given twice"},
        {Replace(Replace(kBase, "radius 20", "radius 8"), "radius 20", "radius 8"),
         "line 4: the turn's radius must be larger than half the road"},
        {Replace(kBase, "player at 5\n", ""), "the level has no player start"},
        {Replace(kBase, "level t\n", ""), "the level has no name"},
        {kBase + "weather rain\n", "line 8: unknown command 'weather'"},
        {Replace(kBase, "straight 100", "straight 1e30"), "line 3: the length is out of range"},
        {kBase + "spline step 0.01\n", "line 8: the spline step must be at least 1"},
        {kBase + "ramp at 10 length 8\n", "line 8: ramp needs 'height'"},
        {kBase + "ramp at 10 length 8 height 12\n", "line 8: the ramp height must be at most 10"},
        {kBase + "ramp at 320 length 8 height 1\n", "line 8: the ramp must lie within the lap"},
        {kBase + "tunnel from 20 to 40\nramp at 15 length 8 height 1\n", "line 9: the ramp must not reach into the tunnel"},
        {kBase + "ramp at 10 length 8 height 1\nramp at 15 length 8 height 1\n",
         "line 9: the ramp overlaps the ramp of line 8"},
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
    LevelGen::RoadShape shape;
    ExpectClosedAndFacingOut(LevelGen::TunnelMesh(60.0, shape, 5.0));
}

// The road and the ground under it face up everywhere, so they are drawn from above and a wheel's
// ray meets their front.
TEST(LevelGenerator, RoadSurfacesFaceUp)
{
    LevelGen::Description description;
    std::string error;
    ASSERT_TRUE(LevelGen::ParseDescription(kBase, description, error)) << error;
    LevelGen::Track track;
    ASSERT_TRUE(track.Build(description, error)) << error;
    LevelGen::RoadShape shape;
    for (const SPMeshNode& node : {LevelGen::RoadMesh(track, shape), LevelGen::RoadCollisionMesh(track, shape)}) {
        for (size_t t = 0; t + 2 < node.indices.size(); t += 3)
            ASSERT_GT(FaceNormal(node, t).z, 0.0f) << node.name << " triangle " << t / 3;
    }
}

// A ramp lifts the road where the cars drive: the collision mesh rises evenly to the ramp's
// height at its top and is back on the road a quarter of its length later, asphalt and shoulders
// still facing up.
TEST(LevelGenerator, RampsLiftTheRoadTheCarsDriveOn)
{
    LevelGen::Description description;
    std::string error;
    ASSERT_TRUE(LevelGen::ParseDescription(kBase + "ramp at 20 length 8 height 1.5\n", description, error)) << error;
    LevelGen::Track track;
    ASSERT_TRUE(track.Build(description, error)) << error;
    LevelGen::RoadShape shape;
    shape.ramps = description.ramps;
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
    for (size_t t = 0; t + 2 < road.indices.size(); t += 3)
        ASSERT_GT(FaceNormal(road, t).z, 0.0f) << "triangle " << t / 3;
}
