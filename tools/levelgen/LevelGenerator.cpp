#include "LevelGenerator.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>

#include "Formats/LevelWriter.h"
#include "Formats/MeshWriter.h"
#include "LevelDescription.h"
#include "Models.h"
#include "Pictures.h"
#include "Track.h"

namespace LevelGen {

namespace {

constexpr double kDegrees = M_PI / 180.0;
constexpr float kGroundExtent = 3000.0f;  // the level always draws its ground this wide
constexpr size_t kMaxVertices = 65535;     // meshes index their vertices with 16 bits
constexpr double kLowestRoad = 0.2;         // how far the road stays above the ground beside it
constexpr double kLargestX = 1e9;
// The track spline's ring closes from the spline's end back to the road's start. That closing line
// would run back along a road straight in plan, where a car could take it for the way on (a car is
// put back on the road at the line whose middle is nearest): the ring goes round through a point
// this far beside the road instead.
constexpr double kReturnBeside = 400.0;

struct BuildError {
    std::string message;
};

[[noreturn]] void Fail(int line, const std::string& message)
{
    throw BuildError{(line > 0 ? "line " + std::to_string(line) + ": " : std::string()) + message};
}

float Snap(double value) { return static_cast<float>(std::round(value * 4096.0) / 4096.0); }

// The rotation about +z by `angle` radians, as the level applies it to an object.
Quat Yaw(double angle)
{
    return Quat(0.0f, 0.0f, Snap(std::sin(angle / 2.0)), Snap(std::cos(angle / 2.0)));
}

std::string Number(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// The level file's name prefixes that decide what the loader makes of a placement.
bool HasReservedPrefix(const std::string& name)
{
    for (const char* prefix : {"player", "enemy", "bonu", "zla", "fin", "chk", "src"})
        if (name.rfind(prefix, 0) == 0)
            return true;
    return false;
}

// The pictures this generator paints, by the name the descriptions use. Other names (crate.tga,
// paint.tga) are pictures the sample data already holds.
const std::map<std::string, std::function<Picture()>>& PaintedPictures()
{
    static const std::map<std::string, std::function<Picture()>> pictures = {
        {"road.tga", RoadPicture},     {"concrete.tga", ConcretePicture}, {"rock.tga", RockPicture},
        {"barrel.tga", BarrelPicture}, {"bonus.tga", BonusPicture},     {"bank.tga", BankPicture},
        {"fence.tga", FencePicture},
    };
    return pictures;
}

const char kGroundEffect[] = R"(// The level's ground: its colour picture stretched over the whole plane (first texture
// coordinates), brightened and darkened by a mid-grey detail picture tiled many times over it
// (second texture coordinates). The plane is one quad whose corners lie far beyond the fog's end,
// and fog is worked out at the corners, so it would cover the whole ground: the ground has none.
texture tex0;
texture tex1;

technique Ground
{
    pass P0
    {
        FogEnable = False;
        Texture[0] = <tex0>;
        TexCoordIndex[0] = 0;
        MinFilter[0] = Linear;
        MagFilter[0] = Linear;
        MipFilter[0] = Linear;
        AddressU[0] = Clamp;
        AddressV[0] = Clamp;
        ColorOp[0] = Modulate;
        ColorArg1[0] = Texture;
        ColorArg2[0] = Diffuse;
        AlphaOp[0] = SelectArg1;
        AlphaArg1[0] = Diffuse;
        Texture[1] = <tex1>;
        TexCoordIndex[1] = 1;
        MinFilter[1] = Linear;
        MagFilter[1] = Linear;
        MipFilter[1] = Linear;
        AddressU[1] = Wrap;
        AddressV[1] = Wrap;
        ColorOp[1] = Modulate2X;
        ColorArg1[1] = Texture;
        ColorArg2[1] = Current;
        AlphaOp[1] = SelectArg1;
        AlphaArg1[1] = Current;
        ColorOp[2] = Disable;
    }
}
)";

class Generator {
public:
    Generator(const Description& d, const Track& track) : m_d(d), m_track(track)
    {
        m_shape.width = d.roadWidth;
        m_shape.shoulder = d.shoulder;
        m_shape.height = d.roadHeight;
        m_shape.ground = d.groundHeight;
        m_shape.margin = d.margin;
        m_shape.walls = d.walls;
        m_shape.ramps = d.ramps;
        m_shape.hills = d.hills;
    }

    std::vector<GeneratedFile> Run()
    {
        CheckTurns();
        CheckWalls();
        CheckProfile();
        m_placements.push_back(Placement(m_d.name + "_road", Vec3(0.0f, 0.0f, 0.0f), QuatIdentity()));
        if (Walled())
            m_placements.push_back(Placement(m_d.name + "_walls", Vec3(0.0f, 0.0f, 0.0f), QuatIdentity()));
        if (m_d.hasTunnel)
            PlaceTunnel();
        for (const PlacementDesc& p : m_d.placements)
            Place(p);
        for (const WireDesc& w : m_d.wires)
            PlaceWire(w);
        CheckRequired();
        CheckRaceOrder();

        const std::string source = "data-src/levels/" + m_d.name + ".txt";
        Add("Levels/" + m_d.name + ".lvl", Bytes(LevelWriter::File(m_placements, 0, m_wireGroups)));
        Add("Levels/" + m_d.name + "_spline1.txt", SplineText(source));
        Add("Meshes/" + m_d.name + ".rdf", RdfWriter("empty")
                                               .Key("description", m_d.name + ".xml")
                                               .Line("// The level's own object, made from " + source + ".")
                                               .Text());
        Add("Descriptions/" + m_d.name + ".xml", CorridorDescription(source));
        AddMesh("land", {LandMesh(kGroundExtent, static_cast<float>(m_d.groundHeight))}, false, "grass.tga",
                "// The ground; the level gives it its own effect and pictures.");
        AddMesh("road_phys" + std::to_string(LevelNumber()), {CheckSize(RoadCollisionMesh(m_track, m_shape))}, false,
                "road.tga", "// What the cars of " + m_d.name + " drive on; never drawn.");
        AddMesh(m_d.name + "_road", {Scenery(RoadMesh(m_track, m_shape))}, true, "road.tga",
                "// The road of " + m_d.name + ", made from " + source + ".");
        if (Walled())
            AddMesh(m_d.name + "_walls", {Scenery(WallsMesh(m_track, m_shape))}, true, WallPicture(m_d.walls.kind),
                    "// The walls of " + m_d.name + ", made from " + source + ".");
        if (m_d.hasTunnel)
            AddMesh(m_d.name + "_tunnel", {TunnelMesh(m_d.tunnelTo - m_d.tunnelFrom, m_shape, m_d.tunnelHeight)}, true,
                    "concrete.tga", "// The tunnel of " + m_d.name + ", made from " + source + ".");
        for (const std::string& name : m_models) {
            Model model;
            CatalogueModel(name, model);
            AddMesh(name, model.nodes, model.p3d, model.texture, "// Made by the level generator.", model.keys);
        }
        Add("Effects/terrain2.fx", kGroundEffect);
        Add("Textures/" + m_d.name + "/color.dds", DdsFile(GroundColourPicture(m_d.look)));
        Add("Textures/" + m_d.name + "/detail1.dds", DdsFile(GroundDetailPicture(m_d.look)));
        for (const std::string& name : m_pictures)
            Add("Textures/" + name, TgaFile(PaintedPictures().at(name)()));
        return std::move(m_files);
    }

private:
    struct Pose {
        double x = 0.0, y = 0.0, z = 0.0, heading = 0.0;
    };

    static LevelWriter::Placement Placement(const std::string& name, const Vec3& position, const Quat& rotation)
    {
        LevelWriter::Placement p;
        p.name = name;
        p.position = Vec3(Snap(position.x), Snap(position.y), Snap(position.z));
        p.rotation = rotation;
        return p;
    }

    static std::string Bytes(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

    int LevelNumber() const
    {
        for (int n = 1; n <= 15; ++n)
            if (m_d.name == "level" + std::to_string(n))
                return n;
        return 0;
    }

    bool Walled() const { return m_d.walls.kind != WallKind::None; }

    // The corridor holds the road and leaves room beside it; its floor never sinks below the
    // world's zero height, under which the level takes a car for one that fell off the track.
    void CheckWalls() const
    {
        if (!Walled())
            return;
        if (m_d.walls.width < m_d.roadWidth + 2.0)
            Fail(m_d.walls.line, "the corridor must be at least 2 wider than the road (" + Number(m_d.roadWidth) + ")");
        if (m_d.groundHeight >= m_d.roadHeight)
            Fail(m_d.walls.line, "with walls the ground must lie below the road");
        for (double d : RoadSamples(m_track, m_shape, 1.0, 1.0))
            if (m_d.roadHeight + RoadLift(m_shape, d) < 0.0)
                Fail(0, "the corridor's floor sinks below 0 at " + Number(d) +
                            " along the road: a car there would be taken for one that fell off the track");
    }

    // What the level reads of its own track: how far beside the centre line the walls' inner faces
    // stand and how wide the road is (both 0 without walls: no corridor to leave).
    std::string CorridorDescription(const std::string& source) const
    {
        return "<!-- The track of " + m_d.name + ", made from " + source +
               ". A car farther from the centre line than the walls\n"
               "     stand beside it has left the corridor: the level puts it back on the road, in its lane. -->\n"
               "<corridor half_width=\"" +
               Number(Walled() ? m_d.walls.width / 2.0 : 0.0) + "\" road_half_width=\"" +
               Number(Walled() ? m_d.roadWidth / 2.0 : 0.0) + "\"/>\n";
    }

    void CheckTurns() const
    {
        const double reach = m_d.roadWidth / 2.0 + m_d.shoulder;
        for (const Segment& s : m_d.segments)
            if (s.turn && s.radius <= reach)
                Fail(s.line, "the turn's radius must be larger than half the road and its shoulder (" +
                                 Number(reach) + ")");
    }

    // Ramps and hills lie on the road and outside the tunnel (a ramp would reach its roof, a hill
    // would lift the road through its walls); ramps stand apart from each other and from the hills
    // (a jump is taken from a level run-up); the road never sinks to the ground beside it.
    void CheckProfile() const
    {
        const double length = m_track.Length();
        const auto inTunnel = [&](double from, double to) {
            return m_d.hasTunnel && from < m_d.tunnelTo && to > m_d.tunnelFrom;
        };
        for (size_t i = 0; i < m_d.ramps.size(); ++i) {
            const RampDesc& r = m_d.ramps[i];
            const double end = r.End();
            if (r.at < 0.0 || end > length)
                Fail(r.line, "the ramp must lie on the road (0 to " + Number(length) + ")");
            if (inTunnel(r.at, end))
                Fail(r.line, "the ramp must not reach into the tunnel");
            for (size_t j = 0; j < i; ++j) {
                const RampDesc& o = m_d.ramps[j];
                if (r.at < o.End() && end > o.at)
                    Fail(r.line, "the ramp overlaps the ramp of line " + std::to_string(o.line));
            }
            for (const HillDesc& h : m_d.hills)
                if (r.at < h.at + h.length && end > h.at)
                    Fail(r.line, "the ramp overlaps the hill of line " + std::to_string(h.line));
        }
        for (const HillDesc& h : m_d.hills) {
            if (h.at < 0.0 || h.at + h.length > length)
                Fail(h.line, "the hill must lie on the road (0 to " + Number(length) + ")");
            if (inTunnel(h.at, h.at + h.length))
                Fail(h.line, "the hill must not reach into the tunnel");
        }
        for (double d : RoadSamples(m_track, m_shape, 1.0, 1.0)) {
            if (m_d.roadHeight + RoadLift(m_shape, d) < m_d.groundHeight + kLowestRoad)
                Fail(0, "the road sinks to the ground at " + Number(d) + " along it: raise the road or flatten the dips");
        }
    }

    double SplineEnd() const { return m_d.splineUntil < 0.0 ? m_track.Length() : m_d.splineUntil; }

    // Checkpoints are passed in their numbers' order along +x, the finish lies beyond the last, and
    // the spline reaches beyond the finish (where it ends, a car driven along it stops).
    void CheckRaceOrder() const
    {
        if (SplineEnd() > m_track.Length())
            Fail(m_d.splineLine, "the spline must end on the road (at most " + Number(m_track.Length()) + " along it)");
        std::map<int, double> checkpoints;
        const PlacementDesc* finish = nullptr;
        for (const PlacementDesc& p : m_d.placements) {
            if (p.kind == PlacementKind::Checkpoint)
                checkpoints[p.number] = Resolve(p).x;
            else if (p.kind == PlacementKind::Finish)
                finish = &p;
        }
        double last = -kLargestX;
        for (const auto& [number, x] : checkpoints) {
            if (x <= last)
                Fail(0, "checkpoint " + std::to_string(number) + " must lie further along +x than the one before it");
            last = x;
        }
        if (finish && Resolve(*finish).x - finish->width / 2.0 <= last)
            Fail(finish->line, "the finish must lie beyond the last checkpoint along +x");
        if (finish && Resolve(*finish).x + finish->width / 2.0 >= m_track.At(SplineEnd()).x)
            Fail(finish->line, "the spline must reach beyond the finish");
    }

    // The height of the surface at a distance along the road and an offset from the centre line:
    // the road (and the corridor's floor out to the walls), the shoulders, the ground beyond.
    double SurfaceHeight(double along, double lateral) const
    {
        const double half = Walled() ? m_d.walls.width / 2.0 : m_d.roadWidth / 2.0;
        const double road = m_d.roadHeight + RoadLift(m_shape, along);
        lateral = std::fabs(lateral);
        if (lateral <= half)
            return road;
        if (Walled() || lateral >= half + m_d.shoulder)
            return m_d.groundHeight;
        return road + (m_d.groundHeight - road) * (lateral - half) / m_d.shoulder;
    }

    // A placement inside the corridor or beyond the walls, never on them.
    void CheckOffWalls(const PlacementDesc& p, double lateral) const
    {
        const double inner = m_d.walls.width / 2.0, outer = CorridorReach(m_shape);
        if (Walled() && std::fabs(lateral) > inner && std::fabs(lateral) < outer)
            Fail(p.line, "it would stand on the walls: 'side' within " + Number(inner) + " or beyond " + Number(outer));
    }

    Pose Resolve(const PlacementDesc& p) const
    {
        Pose pose;
        if (p.spot.alongTrack) {
            if (p.spot.at < 0.0 || p.spot.at >= m_track.Length())
                Fail(p.line, "'at' must lie on the road, from 0 up to its length " + Number(m_track.Length()));
            CheckOffWalls(p, p.spot.side);
            const TrackPoint t = m_track.At(p.spot.at);
            // The driver's left (the view is left-handed, see Track).
            pose.x = t.x + std::sin(t.heading) * p.spot.side;
            pose.y = t.y - std::cos(t.heading) * p.spot.side;
            pose.z = SurfaceHeight(p.spot.at, p.spot.side);
            pose.heading = t.heading;
        } else {
            double lateral = 0.0;
            const double along = m_track.Nearest(p.spot.x, p.spot.y, &lateral);
            CheckOffWalls(p, lateral);
            pose.x = p.spot.x;
            pose.y = p.spot.y;
            pose.z = SurfaceHeight(along, lateral);
        }
        if (p.spot.hasHeading)
            pose.heading = p.spot.heading * kDegrees;
        return pose;
    }

    Model UseModel(const PlacementDesc& p, const std::string& name)
    {
        Model model;
        if (!CatalogueModel(name, model)) {
            std::string known;
            for (const std::string& n : CatalogueNames())
                known += (known.empty() ? "" : ", ") + n;
            Fail(p.line, "no model named '" + name + "' (the models are: " + known + ")");
        }
        m_models.insert(name);
        if (PaintedPictures().count(model.texture))
            m_pictures.insert(model.texture);
        return model;
    }

    void PlaceTunnel()
    {
        const double from = m_d.tunnelFrom, to = m_d.tunnelTo;
        if (from < 0.0 || to > m_track.Length())
            Fail(m_d.tunnelLine,
                 "the tunnel must lie on the road, from 0 up to its length " + Number(m_track.Length()));
        const size_t segment = m_track.SegmentAt(from);
        const double end = m_track.SegmentStart(segment) + m_track.GetSegment(segment).length;
        if (m_track.GetSegment(segment).turn || to > end + 1e-9)
            Fail(m_d.tunnelLine, "the tunnel must lie on one straight");
        const TrackPoint mid = m_track.At((from + to) / 2.0);
        m_placements.push_back(Placement(m_d.name + "_tunnel",
                                         Vec3(static_cast<float>(mid.x), static_cast<float>(mid.y),
                                              static_cast<float>(m_d.roadHeight)),
                                         QuatConjugate(Yaw(mid.heading))));
        m_pictures.insert("concrete.tga");
    }

    std::string Numbered(const std::string& model) { return model + std::to_string(++m_counts[model]); }

    void Place(const PlacementDesc& p)
    {
        const Pose pose = Resolve(p);
        const Vec3 at(static_cast<float>(pose.x), static_cast<float>(pose.y), static_cast<float>(pose.z));
        // Every kind but the player start is turned by the conjugate of what the file holds.
        const Quat turned = QuatConjugate(Yaw(pose.heading));
        switch (p.kind) {
        case PlacementKind::Player:
            // As stored; the car's nose is its local -y, turned here onto the heading.
            m_placements.push_back(Placement("player", at, Yaw(pose.heading + M_PI / 2.0)));
            m_hasPlayer = true;
            break;
        case PlacementKind::Prop: {
            if (HasReservedPrefix(p.model))
                Fail(p.line, "a prop's model must not begin like a bonus, zone, checkpoint, source or start");
            const Model model = UseModel(p, p.model);
            m_placements.push_back(Placement(Numbered(p.model), at + Vec3(0.0f, 0.0f, model.restHeight), turned));
            break;
        }
        case PlacementKind::Bonus: {
            if (p.model.rfind("bonu", 0) != 0)
                Fail(p.line, "a bonus's model must begin with 'bonu'");
            const Model model = UseModel(p, p.model);
            m_placements.push_back(Placement(Numbered(p.model), at + Vec3(0.0f, 0.0f, model.restHeight), turned));
            break;
        }
        case PlacementKind::Checkpoint: {
            if (!m_checkpoints.insert(p.number).second)
                Fail(p.line, "checkpoint " + std::to_string(p.number) + " is given twice");
            const Model model = UseModel(p, p.model);
            m_placements.push_back(Placement("chk" + std::to_string(p.number) + "_" + p.model,
                                             at + Vec3(0.0f, 0.0f, model.restHeight), turned));
            break;
        }
        case PlacementKind::Source:
            if (!m_sources.insert(p.key).second)
                Fail(p.line, "source '" + p.key + "' is given twice");
            m_placements.push_back(Placement("src_" + p.key, at, turned));
            break;
        case PlacementKind::Finish:
            if (m_hasFinish)
                Fail(p.line, "a level has one finish");
            m_hasFinish = true;
            m_placements.push_back(Placement("fin," + Number(p.width), at, turned));
            break;
        case PlacementKind::Dust:
            m_placements.push_back(Placement("zla," + Number(p.width), at, turned));
            break;
        }
    }

    // A pole every so far beside the road, facing along it, and one wire group through them in
    // order along the road: the level hangs a wire through each of a pole's key points.
    void PlaceWire(const WireDesc& w)
    {
        const double beside = CorridorReach(m_shape);
        if (std::fabs(w.side) <= beside)
            Fail(w.line, "the poles must stand beside the road: 'side' beyond " + Number(beside) + " either way");
        if (w.from < 0.0 || w.to >= m_track.Length())
            Fail(w.line, "the wire must lie along the road, from 0 up to its length " + Number(m_track.Length()));
        PlacementDesc pole;
        pole.kind = PlacementKind::Prop;
        pole.model = "pole";
        pole.line = w.line;
        pole.spot.side = w.side;
        std::vector<std::string> group;
        for (double at = w.from; at <= w.to + 1e-9; at += w.every) {
            pole.spot.at = at;
            const Pose pose = Resolve(pole);
            const Model model = UseModel(pole, pole.model);
            const std::string name = Numbered(pole.model);
            m_placements.push_back(Placement(name, Vec3(static_cast<float>(pose.x), static_cast<float>(pose.y),
                                                        static_cast<float>(pose.z) + model.restHeight),
                                             QuatConjugate(Yaw(pose.heading))));
            group.push_back(name);
        }
        m_wireGroups.push_back(group);
    }

    void CheckRequired() const
    {
        if (!m_hasPlayer)
            Fail(0, "the level has no player start (a 'player at ..' line)");
    }

    // A long mesh that is only looked at (the cars drive on the level's collision mesh): written
    // in the format whose nodes carry the box of their vertices, which the level's tree culls by,
    // with a still body and no collision shape. The older format gives a node no box, so a
    // road standing at the world's middle would vanish wherever that middle is out of view.
    static SPMeshNode Scenery(SPMeshNode node)
    {
        node.body.mass = -1.0f;
        return CheckSize(std::move(node));
    }

    static SPMeshNode CheckSize(SPMeshNode node)
    {
        if (node.vertices.size() > kMaxVertices)
            Fail(0, "the mesh '" + node.name + "' has " + std::to_string(node.vertices.size()) +
                        " vertices, more than 16-bit indices reach: shorten the road or lengthen its steps");
        return node;
    }

    std::string SplineText(const std::string& source) const
    {
        std::string text = "// Track spline of " + m_d.name + ": the centre line of its road from the start to the road's\n"
                           "// end, one point a line as \"x y z\". Made from " + source + ".\n";
        const auto add = [&text](double x, double y, double z) {
            char line[96];
            std::snprintf(line, sizeof line, "%.3f %.3f %.3f\n", Snap(x) + 0.0, Snap(y) + 0.0, Snap(z) + 0.0);
            text += line;
        };
        const double until = SplineEnd();
        std::vector<double> samples;
        for (double d : m_track.Samples(m_d.splineStep, m_d.splineStep))
            if (d < until - 1e-6)
                samples.push_back(d);
        samples.push_back(until);
        for (double d : samples) {
            const TrackPoint p = m_track.At(d);
            add(p.x, p.y, m_d.roadHeight + RoadLift(m_shape, d));
        }
        // The ring joins its last point to its first through a point far beside the road, where no
        // car looks for its way on. A car driven along the spline meets that turn at the spline's
        // end: the vehicle AI, finding the way on behind it, drives backwards, so it stops there.
        const TrackPoint start = m_track.At(0.0), end = m_track.At(until);
        text += "// The way back to the start, far off the road: the ring closes through this point.\n";
        add((start.x + end.x) / 2.0, (start.y + end.y) / 2.0 - kReturnBeside, m_d.roadHeight);
        return text;
    }

    void AddMesh(const std::string& name, const std::vector<SPMeshNode>& nodes, bool p3d, const std::string& texture,
                 const std::string& comment, const std::vector<std::pair<std::string, std::string>>& keys = {})
    {
        const std::string file = name + (p3d ? ".p3d" : ".msh");
        RdfWriter rdf(file);
        rdf.Line(comment);
        for (const auto& [key, value] : keys)
            rdf.Key(key, value);
        for (const SPMeshNode& node : nodes) {
            rdf.Section(node.name).Key("effectfile", "simple.fx").Key("texturefile1", texture);
            // An older-format mesh casts no shadow, nor does scenery without a collision shape (a
            // road or a wall would shade itself).
            if (!p3d || node.geometries.empty())
                rdf.Key("shadow", "0");
        }
        if (PaintedPictures().count(texture))
            m_pictures.insert(texture);
        Add("Meshes/" + name + ".rdf", rdf.Text());
        Add("Meshes/" + file, Bytes(MeshWriter::MeshFile(p3d ? EPMeshFormat::P3d : EPMeshFormat::Old, nodes)));
    }

    void Add(const std::string& path, const std::string& bytes) { m_files.push_back({"Data/" + path, bytes}); }

    const Description& m_d;
    const Track& m_track;
    RoadShape m_shape;
    std::vector<LevelWriter::Placement> m_placements;
    std::vector<std::vector<std::string>> m_wireGroups;
    std::vector<GeneratedFile> m_files;
    std::set<std::string> m_models;
    std::set<std::string> m_pictures;
    std::map<std::string, int> m_counts;
    std::set<int> m_checkpoints;
    std::set<std::string> m_sources;
    bool m_hasPlayer = false;
    bool m_hasFinish = false;
};

}  // namespace

bool GenerateLevel(const std::string& descriptionText, std::vector<GeneratedFile>& files, std::string& error)
{
    Description description;
    if (!ParseDescription(descriptionText, description, error))
        return false;
    Track track;
    if (!track.Build(description, error))
        return false;
    try {
        files = Generator(description, track).Run();
    } catch (const BuildError& e) {
        error = e.message;
        return false;
    }
    return true;
}

bool WriteGenerated(GenerateFunction generate, const std::string& descriptionPath, const std::string& dataFolder,
                    std::vector<std::string>& written, std::string& error)
{
    namespace fs = std::filesystem;
    std::ifstream in(descriptionPath, std::ios::binary);
    if (!in) {
        error = "cannot read " + descriptionPath;
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    std::vector<GeneratedFile> files;
    if (!generate(text.str(), files, error)) {
        error = descriptionPath + ": " + error;
        return false;
    }
    for (const GeneratedFile& f : files) {
        const fs::path path = fs::path(dataFolder) / f.path;
        std::error_code ec;
        fs::create_directories(path.parent_path(), ec);
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(f.bytes.data(), static_cast<std::streamsize>(f.bytes.size()));
        out.close();
        if (!out) {
            error = "cannot write " + path.string();
            return false;
        }
        written.push_back(path.string());
    }
    return true;
}

int RunGenerator(const char* tool, GenerateFunction generate, int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <data folder> <description.txt>...\n", argv[0]);
        return 2;
    }
    for (int i = 2; i < argc; ++i) {
        std::vector<std::string> written;
        std::string error;
        if (!WriteGenerated(generate, argv[i], argv[1], written, error)) {
            std::fprintf(stderr, "%s: %s\n", tool, error.c_str());
            return 1;
        }
        std::printf("%s: %zu files\n", argv[i], written.size());
    }
    return 0;
}

bool WriteLevel(const std::string& descriptionPath, const std::string& dataFolder, std::vector<std::string>& written,
                std::string& error)
{
    return WriteGenerated(GenerateLevel, descriptionPath, dataFolder, written, error);
}

}  // namespace LevelGen
