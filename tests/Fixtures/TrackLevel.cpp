#include "Fixtures/TrackLevel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Fixtures/TempDir.h"
#include "Formats/LevelWriter.h"
#include "Formats/MeshWriter.h"

namespace TrackLevel {

namespace {

constexpr float kPi = 3.14159265f;

// The road strip along the centre line, as quads of triangles in the ground plane (z = 0).
SPMeshNode RoadNode()
{
    SPMeshNode node;
    node.name = "road";
    const std::vector<Vec3> line = CentreLine();
    const size_t n = line.size();
    for (size_t i = 0; i < n; ++i) {
        const Vec3 right = line[i] + Vec3(0.0f, -kHalfWidth, 0.0f);
        const Vec3 left = line[i] + Vec3(0.0f, kHalfWidth, 0.0f);
        node.vertices.push_back(MeshVertex(right.x, right.y, 0.0f, 0.0f, static_cast<float>(i)));
        node.vertices.push_back(MeshVertex(left.x, left.y, 0.0f, 1.0f, static_cast<float>(i)));
    }
    for (size_t i = 0; i + 1 < n; ++i) {
        const auto a = static_cast<uint16_t>(2 * i), b = static_cast<uint16_t>(2 * i + 1);
        const auto c = static_cast<uint16_t>(2 * i + 2), d = static_cast<uint16_t>(2 * i + 3);
        for (uint16_t index : {a, b, c, b, d, c})
            node.indices.push_back(index);
    }
    for (SPVertex& v : node.vertices)
        v.nz = 1.0f;
    return node;
}

// An axis box standing in the ground plane: half-sizes in x, y (length) and z (height).
SPMeshNode StandingBox(const std::string& name, float hx, float hy, float hz)
{
    SPMeshNode node = BoxNode(name, hx, hy, hz);
    for (SPVertex& v : node.vertices)
        v.z += hz;
    return node;
}

SPMeshGeometry BoxGeometry(float x, float y, float z, float mass, const Vec3& at = Vec3(0.0f, 0.0f, 0.0f))
{
    // a = width (x), b = height (z), c = length (y); the box stands on its base at `at`.
    SPMeshGeometry g;
    g.a = x;
    g.b = z;
    g.c = y;
    g.mass = mass;
    g.position = at;
    return g;
}

SPMeshNode Placed(SPMeshNode node, const Vec3& at)
{
    node.position = at;
    return node;
}

// A box car of the engine's kind: 2 by 4 by 1.6, nose along -y, four wheels w0..w3.
std::vector<uint8_t> Car()
{
    SPMeshNode body = BoxNode("body", 1.0f, 2.0f, 0.4f);
    body.body = BoxGeometry(2.0f, 4.0f, 1.6f, 300.0f, Vec3(0.0f, 0.0f, -0.4f));
    body.geometries.push_back(body.body);
    // The body box also gives the car its ray-test box.
    const Vec3 wheels[4] = {{-0.8f, -1.3f, -0.3f}, {0.8f, -1.3f, -0.3f}, {-0.8f, 1.3f, -0.3f}, {0.8f, 1.3f, -0.3f}};
    for (int i = 0; i < 4; ++i)
        body.children.push_back(Placed(BoxNode("w" + std::to_string(i), 0.15f, 0.4f, 0.4f), wheels[i]));
    // The cabin on the body: a ray 1.5 above the ground (a creature's blow) meets the car there.
    // Its box has no mass: only the body's box is simulated.
    SPMeshNode cabin = Placed(BoxNode("cabin", 0.8f, 0.9f, 0.45f), Vec3(0.0f, 0.3f, 0.8f));
    cabin.geometries.push_back(BoxGeometry(1.6f, 1.8f, 0.9f, 0.0f, Vec3(0.0f, 0.0f, -0.45f)));
    body.children.push_back(cabin);
    return MeshWriter::MeshFile(EPMeshFormat::P3d, {body});
}

std::vector<uint8_t> Crate()
{
    SPMeshNode crate = BoxNode("crate", 0.5f, 0.5f, 0.5f);
    crate.body = BoxGeometry(1.0f, 1.0f, 1.0f, 200.0f, Vec3(0.0f, 0.0f, -0.5f));
    crate.geometries.push_back(crate.body);
    return MeshWriter::MeshFile(EPMeshFormat::P3d, {crate});
}

// The tunnel: walls at the road's edges, a roof, and a low kerb along the middle of the road; all
// of it one animated body (mass below 0).
std::vector<uint8_t> Tunnel()
{
    const float half = (kKerbTo - kKerbFrom) / 2.0f;
    SPMeshNode tunnel = BoxNode("tunnel", half, kHalfWidth, 0.2f);
    for (SPVertex& v : tunnel.vertices)
        v.z += 5.0f;
    tunnel.body = BoxGeometry(2.0f * half, 2.0f * kHalfWidth, 5.0f, -1.0f);
    // The box records run along the world x axis: width a is the length here.
    tunnel.geometries.push_back(BoxGeometry(2.0f * half, 1.0f, 5.0f, -1.0f, Vec3(0.0f, kHalfWidth + 0.5f, 0.0f)));
    tunnel.geometries.push_back(BoxGeometry(2.0f * half, 1.0f, 5.0f, -1.0f, Vec3(0.0f, -kHalfWidth - 0.5f, 0.0f)));
    tunnel.geometries.push_back(BoxGeometry(2.0f * half, 2.0f * kHalfWidth + 2.0f, 0.4f, -1.0f, Vec3(0.0f, 0.0f, 5.0f)));
    tunnel.geometries.push_back(BoxGeometry(2.0f * half, 1.0f, kKerbHeight, -1.0f, Vec3(0.0f, 0.0f, 0.0f)));
    return MeshWriter::MeshFile(EPMeshFormat::P3d, {tunnel});
}

std::string CarDescription()
{
    // The sample car's values with a lower top speed, so that five seconds of full throttle (the
    // AI's warm-up) stay on the straight, and the three camera presets (angles in degrees).
    return R"(<physics debug="false">
  <geometry>
    <wheels count="4" x="0" y="0.2" length="1.5" radius="0.45" front_min_radius="0.3" back_min_radius="0.3" width="0.35"/>
  </geometry>
  <params>
    <wheels spring1="140" spring2="150" damping="150"/>
    <speed max_front_speed="8" max_rear_speed="5" angle="35"/>
    <friction front="100" back="240" slide="0.5"/>
    <acceleration front="100" back="100" brake="100" accel_front="1.0" accel_back="0.5" speed_front="30" speed_back="15"/>
    <inertion yaw="0" pitch="0.1"/>
  </params>
</physics>
<camera distance="9" height="3" angle="20" angle_div="40" distance_div="10" blur="0.2" fov="60"/>
<camera2 distance="5" height="1.5" angle="12"/>
<camera3 distance="-1" height="1.2"/>
<render>
  <shadow name="jeep_shadow.tga"/>
</render>
)";
}

std::string Material(const char* texture)
{
    return std::string("effectfile = simple.fx\ntexturefile1 = ") + texture + "\n";
}

} // namespace

std::vector<Vec3> CentreLine()
{
    std::vector<Vec3> points;
    for (float x = kStart; x <= kEnd; x += 10.0f)
        points.push_back(Vec3(x, kRoadY, 0.0f));
    return points;
}

std::vector<Vec3> SplinePoints()
{
    std::vector<Vec3> points;
    for (const Vec3& p : CentreLine())
        if (p.x <= kSplineEnd)
            points.push_back(p);
    points.push_back(Vec3((kStart + kSplineEnd) / 2.0f, kRoadY - 400.0f, 0.0f));
    return points;
}

float DistanceFromCentre(const Vec3& p) { return std::fabs(p.y - kRoadY); }

Quat Facing(float heading) { return QuatRotationAxis(Vec3(0.0f, 0.0f, 1.0f), heading + kPi / 2); }

void Write(const TempDataFolder& folder, const std::vector<Extra>& extras, bool withSpline)
{
    folder.Write("Data/Meshes/road_phys7.msh", ToText(MeshWriter::MeshFile(EPMeshFormat::Old, {RoadNode()})));
    folder.Write("Data/Meshes/road_phys7.rdf", RdfWriter("road_phys7.msh").Section("road").Line(Material("grass.tga")).Text());
    folder.Write("Data/Meshes/level7.rdf", "mesh = empty\n");
    folder.Write("Data/Meshes/land.rdf", RdfWriter("ground.msh").Section("ground").Line(Material("grass.tga")).Text());
    folder.Write("Data/Meshes/testcar.p3d", ToText(Car()));
    folder.Write("Data/Meshes/testcar.rdf", RdfWriter("testcar.p3d")
                                                .Key("description", "testcar.xml")
                                                .Section("body")
                                                .Line(Material("paint.tga"))
                                                .Text());
    folder.Write("Data/Descriptions/testcar.xml", CarDescription());
    folder.Write("Data/Meshes/crate.p3d", ToText(Crate()));
    folder.Write("Data/Meshes/crate.rdf", RdfWriter("crate.p3d").Section("crate").Line(Material("crate.tga")).Text());
    folder.Write("Data/Meshes/rock.msh",
                 ToText(MeshWriter::MeshFile(EPMeshFormat::Old, {StandingBox("rock", 2.0f, 2.0f, 1.5f)})));
    folder.Write("Data/Meshes/rock.rdf", RdfWriter("rock.msh").Section("rock").Line(Material("crate.tga")).Text());
    folder.Write("Data/Meshes/flag.msh",
                 ToText(MeshWriter::MeshFile(EPMeshFormat::Old, {StandingBox("flag", 0.2f, 0.2f, 2.0f)})));
    folder.Write("Data/Meshes/flag.rdf", RdfWriter("flag.msh").Section("flag").Line(Material("paint.tga")).Text());
    // A pole with two cables hung from its top (the level's wire group strings them pole to pole).
    folder.Write("Data/Meshes/pole.rdf", RdfWriter("flag.msh")
                                             .Key("linekeypoint", "0, 0, 4")
                                             .Key("linekeypoint", "0, 0, 3.5")
                                             .Key("linecolor", "ff202020")
                                             .Section("flag")
                                             .Line(Material("paint.tga"))
                                             .Text());
    folder.Write("Data/Meshes/bonus_fast.rdf", RdfWriter("flag.msh").Section("flag").Line(Material("paint.tga")).Text());
    folder.Write("Data/Meshes/tunnel.p3d", ToText(Tunnel()));
    folder.Write("Data/Meshes/tunnel.rdf", RdfWriter("tunnel.p3d").Section("tunnel").Line(Material("crate.tga")).Text());

    const Quat noTurn(0.0f, 0.0f, 0.0f, 1.0f);
    std::vector<LevelWriter::Placement> placements = {
        {"player", Vec3(-90.0f, kRoadY + 4.0f, 0.6f), Facing(0.0f)},
        {"fin,20", Vec3(700.0f, kRoadY, 0.0f)},
        {"zla_road,400", Vec3(0.0f, 0.0f, 0.0f)},
        {"chk1_flag", Vec3(0.0f, kRoadY - kHalfWidth - 2.0f, 0.0f)},
        {"chk2_flag", Vec3(400.0f, kRoadY - kHalfWidth - 2.0f, 0.0f)},
        {"src_gate", Vec3(-84.0f, kRoadY + 4.0f, 0.0f)},
        {"enemy_jeep", Vec3(150.0f, 0.0f, 0.0f)},
        {"bonus_fast1", Vec3(-60.0f, kRoadY - 6.0f, 0.0f)},
        {"tunnel", Vec3((kKerbFrom + kKerbTo) / 2.0f, kRoadY, 0.0f), noTurn},
        {"rock1", Vec3(0.0f, 0.0f, 0.0f)},
        {"rock2", Vec3(50.0f, 20.0f, 0.0f)},
        {"rock3", Vec3(-60.0f, -20.0f, 0.0f)},
    };
    for (int i = 0; i < 3; ++i)
        placements.push_back({"crate" + std::to_string(i + 1), Vec3(-70.0f + 8.0f * i, kRoadY - kHalfWidth + 2.0f, 1.0f)});
    for (const Extra& extra : extras)
        placements.push_back({extra.name, extra.position});
    placements.push_back({"pole1", Vec3(kWireFrom, kWireY, 0.0f)});
    placements.push_back({"pole2", Vec3(kWireTo, kWireY, 0.0f)});
    folder.Write("Data/Levels/level7.lvl", ToText(LevelWriter::File(placements, 0, {{"pole1", "pole2"}})));

    if (withSpline) {
        // The centre line along +x to past the finish, then, as the sample levels' ring, back far
        // beside the road: a car driven along it stops where it ends.
        std::string text = "// The centre line along +x, and the way back far beside the road.\n";
        char line[96];
        for (const Vec3& p : SplinePoints()) {
            std::snprintf(line, sizeof(line), "%g %g %g\n", p.x, p.y, p.z);
            text += line;
        }
        folder.Write("Data/Levels/level7_spline1.txt", text);
    }
}

} // namespace TrackLevel
