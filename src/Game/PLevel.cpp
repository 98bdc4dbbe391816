/*
 * Loads a level from its file, builds the scene, runs it frame by frame and tears it down. Load
 * reads the file, sets up the renderer, light and camera, then BuildScene places objects, wires,
 * terrain, road collision grid, the player's car and the track splines. Start registers the
 * physics, a per-frame updater and the AI with the task manager, makes the enemies and restarts
 * the race. Each Update ticks the race, swaps props between parked and active every third frame,
 * updates cars and creatures, and fills the render block. Stop releases everything the running
 * level uses; Unload stops a loaded level, then deletes every tree made through Make.
 */
#include "Game/PLevel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>

#include <tinyxml.h>

#include "Core/FrameGlobals.h"
#include "Core/Geometry.h"
#include "Core/PConfigManager.h"
#include "Core/PFile.h"
#include "Core/PLog.h"
#include "Core/PTaskManager.h"
#include "Core/PTextReader.h"
#include "DynamicSky/SkyShared.h"
#include "Game/AI_Task.h"
#include "Game/PCarCatalogue.h"
#include "Game/PCarModel.h"
#include "Game/PEnemy.h"
#include "Game/PGameData.h"
#include "Game/PGameServices.h"
#include "Game/PLevelBranch.h"
#include "Game/PLevelFile.h"
#include "Game/PPlayer.h"
#include "Game/PVehicle.h"
#include "Interface/PLensFlare.h"
#include "Particles/PParticlesManager.h"
#include "Physics/PCar.h"
#include "Physics/PPhysicData.h"
#include "Physics/PPhysics.h"
#include "Platform/System.h"
#include "Render/PMaterialManager.h"
#include "Render/PPerspectiveCamera.h"
#include "Render/PQuadTree.h"
#include "Render/PRender.h"
#include "Render/PRenderBlock.h"
#include "Render/PRenderObject.h"
#include "Render/PRenderObjectLoader.h"
#include "Render/PWire.h"
#include "Script/PScriptManager.h"
#include "Sound/NAudio.h"
#include "Sound/NSound.h"
#include "Weapons/PLightningStrike.h"
#include "Weapons/PWeaponsSystem.h"

namespace {

// Layer bases handed to the loader and the material manager: placed objects, terrain, road and the
// level description each load on their own.
constexpr int32_t kLevelLayer = 20;
constexpr int32_t kTerrainLayer = 17;
constexpr int32_t kRoadLayer = 19;
constexpr int32_t kDescriptionLayer = 0;
// Height of the four terrain quad vertices built in BuildTerrain.
constexpr float kTerrainHeight = -0.6f;
// A squared distance, compared without a square root: a bonus is reached within about 3.46 units
// of the player's car.
constexpr float kBonusReachSquared = 12.0f;
// Time, summed from g_DeltaTime, that a collected bonus stays hidden before it shows again.
constexpr float kBonusRespawn = 5.0f;

// The props pass: every third frame, waking and parking by turns, across levels.
int32_t g_propsFrameCounter = 0;
// Flipped before each pass, so starting at -1 makes the first pass +1 (wake parked props), the
// next -1 (park far ones), and so on.
int32_t g_propsPassSign = -1;

// Null in, null out; also null when the object's car is not a CPCar.
CPCar* CarOf(const CPGameObject* object)
{
    return object ? dynamic_cast<CPCar*>(object->GetCar().Get()) : nullptr;
}

// Null when the object is null or carries no CPPhysicData; callers use this to tell physical
// objects from pure scenery.
CPPhysicData* DataOf(const CPGameObject* object)
{
    return object ? dynamic_cast<CPPhysicData*>(object->GetPhysicData().Get()) : nullptr;
}

// Null when the object's visual is not a CPRenderObject, for example an object without a mesh.
CPRenderObject* MeshOf(const CPGameObject* object)
{
    return object ? dynamic_cast<CPRenderObject*>(object->GetVisual().Get()) : nullptr;
}

// Hides the descendant found by name; a name that is not found changes nothing.
void SetVisibleFlag(const CPSmartPointer<CPGameObject>& object, const char* name)
{
    if (CPSmartPointer<CPGameObject> found = object->FindObject(name); found.IsValid())
        found->SetVisible(false);
}

// Static-geometry flags: the object, its level-of-detail variants and (recursively) its children.
void SetStaticDeep(CPGameObject& object)
{
    // Set on the object first, then again on every child through the recursion.
    object.SetStaticRecursive(true);
    for (const auto& child : object.GetChildren())
        SetStaticDeep(*child);
}

} // namespace

// Bakes the matrix into vertex data in place, so calling it twice applies the matrix twice.
void BakeTransformRecursive(CPSmartPointer<CPGameObject> object, const Mat4& matrix)
{
    if (!object.IsValid())
        return;
    // Only a mesh visual is transformed; other visual types keep their geometry.
    if (object->GetVisualType() == CPGameObject::kVisualMesh) {
        if (CPRenderObject* mesh = MeshOf(object.Get()))
            mesh->Transform(matrix);
    }
    // LOD entry 0 is skipped; entries from 1 on are transformed as well.
    const auto& lods = object->GetLods();
    for (size_t i = 1; i < lods.size(); ++i) {
        if (CPRenderObject* mesh = MeshOf(lods[i].object))
            mesh->Transform(matrix);
    }
    for (const auto& child : object->GetChildren())
        BakeTransformRecursive(child, matrix);
}

// Called last in Stop, so state kept outside the level does not carry into the next one.
void ResetLevelGlobals()
{
    AI_Vehicle::ResetLeaderTimers();
    ClearTunnelBodies();
    PlayerGroundHeight = 0.0f;
    CurrentAnimationFile.clear();
    if (CPRenderObjectLoader* loader = CPRenderObjectLoader::GetInstance())
        loader->m_vertexColour = 0xffffffffu;
    // Drops the sun hook set in SetUpLight, so the sky no longer pushes light into a stopped
    // level.
    SetSunLightHook(nullptr);
    if (CPRender* render = GetRender()) {
        // The renderer's static blocks and wires hold level geometry and are emptied here along
        // with the loaded flag.
        render->SetLevelLoaded(false);
        render->ClearStaticObjects();
        render->ClearWires();
        // The chase camera's layers; the camera itself goes with the level.
        render->SetLayerCamera(16, nullptr);
        render->SetLayerCamera(120, nullptr);
    }
}

// --- Construction ----------------------------------------------------------------------------

CPLevel::CPLevel() : m_sourcePoints(100)
{
    // Parked at end() until Start points it at the first checkpoint.
    m_currentCheckpoint = m_checkpoints.end();
    // The queries view the level's own containers; FreeMadeObjects replaces them with a default
    // CPLevelQueries before the containers go.
    m_queries.m_activeProps = &m_activeProps;
    m_queries.m_aiCars = &m_aiCars;
    m_queries.m_creatures = &m_creatures;
    m_queries.m_cars = &m_cars;
}

// Unload stops a still-running level before its trees are deleted.
CPLevel::~CPLevel() { Unload(); }

// The level is reached through the game services; null when there are none or no level is set.
CPLevel* CPLevel::GetInstance()
{
    const CPGameServices* owner = CPGameServices::GetInstance();
    return owner ? owner->GetLevel() : nullptr;
}

void CPLevel::Unload()
{
    // A level freed while it runs stops first: its updater must not call into a freed level.
    if (m_loaded)
        Stop();
    // What was handed to the renderer since its last draw (the level's objects, the pick-ups the
    // race script draws between frames) holds on to objects that go now: the renderer's own
    // teardown would otherwise let go of freed ones.
    if (CPRender* render = GetRender(); render && render->GetRenderBlock())
        render->GetRenderBlock()->Clear();
    // Runs whether or not the level was loaded, so a partly built scene is freed too.
    FreeMadeObjects();
}

// Teardown, in this order: the references into the trees (lists, checkpoints, the fixed objects,
// the spatial trees, the queries); then the camera, whose destructor takes its cameras off the
// renderer's layers; then every tree the level made, the last made first; last the splines.
void CPLevel::FreeMadeObjects()
{
    m_creatures.clear();
    // Cleared before m_tree is reset, so the queries never point at a freed tree.
    m_queries = CPLevelQueries();
    // Reset before the list is cleared so it never refers into a cleared list.
    m_currentCheckpoint = m_checkpoints.end();
    m_checkpoints.clear();
    m_bonuses.clear();
    m_bonusTimers.clear();
    m_activeProps.clear();
    m_parkedProps.clear();
    m_aiCars.clear();
    m_cars.player = nullptr;
    m_cars.followed = nullptr;
    m_levelObject = nullptr;
    m_roadObject = nullptr;
    m_terrain = nullptr;
    m_tree.reset();
    m_quadTree.reset();
    // Reset before the trees are deleted, as the comment above requires.
    m_camera.reset();
    for (auto it = m_madeTrees.rbegin(); it != m_madeTrees.rend(); ++it)
        DeleteObjectTree(*it);
    m_madeTrees.clear();
    for (auto& spline : m_splines)
        spline.reset();
}

// Every valid object is recorded in m_madeTrees, which is what lets FreeMadeObjects delete it;
// with no loader or a failed load the result is an invalid pointer and nothing is recorded.
CPSmartPointer<CPGameObject> CPLevel::Make(const std::string& description, int32_t layerBase)
{
    CPRenderObjectLoader* loader = CPRenderObjectLoader::GetInstance();
    CPSmartPointer<CPGameObject> object = loader ? loader->LoadRenderObject(description, layerBase)
                                                 : CPSmartPointer<CPGameObject>();
    if (object.IsValid())
        m_madeTrees.push_back(object.Get());
    return object;
}

// --- Queries ---------------------------------------------------------------------------------

CPTrackSpline* CPLevel::GetSpline(int index) const
{
    // Out-of-range indices give null, as does a slot whose spline file could not be read.
    return index >= 0 && index < static_cast<int>(m_splines.size()) ? m_splines[index].get() : nullptr;
}

// Each zone keeps its minimum x in .x and maximum in .y (see PlaceObject); both ends count, so for
// zone (10, 20) x = 20 is inside and 20.1 is not.
bool CPLevel::InDustZone(float x) const
{
    for (const Vec3& zone : m_dustZones) {
        if (zone.x <= x && x <= zone.y)
            return true;
    }
    return false;
}

// Invalid cars are ignored. A car already made through Make is in m_madeTrees, so the search keeps
// it from being listed twice and FreeMadeObjects deletes it once.
void CPLevel::AddAICar(const CPSmartPointer<CPGameObject>& car)
{
    if (!car.IsValid())
        return;
    m_aiCars.push_back(car);
    if (std::find(m_madeTrees.begin(), m_madeTrees.end(), car.Get()) == m_madeTrees.end())
        m_madeTrees.push_back(car.Get());
}

void CPLevel::SubmitLight()
{
    CPRender* render = GetRender();
    // When the renderer already holds kGfxMaxLights lights, the level light is not queued for this
    // call.
    if (render && render->GetLightCount() < Platform::kGfxMaxLights)
        render->QueueLight(m_light);
}

// --- Load ------------------------------------------------------------------------------------

bool CPLevel::Load(const std::string& name)
{
    // A non-zero rolling setting turns on traffic mode, which changes the player's model, its
    // update and its drawing.
    m_trafficMode = Config::rolling != 0;
    // A seed set in the settings replays a race's random numbers as they fell. The looks' stream
    // starts from it too (at its complement, so the two never run alike), which makes a seeded
    // race look alike as well where the pictures fall alike.
    const uint32_t seed = Config::seed != 0 ? static_cast<uint32_t>(Config::seed) : Platform::MilliClock();
    Platform::SeedRand(seed);
    Platform::SeedVisualRand(~seed);
    // Only names level1 to level15 set the number; any other name leaves m_levelNumber as it was.
    // The number picks the sky and the road file.
    for (int n = 1; n <= 15; ++n) {
        if (name == "level" + std::to_string(n))
            m_levelNumber = n;
    }

    // The file first: a level that cannot be read leaves everything as it was.
    SPLevelFile file;
    // On failure m_lastError carries the reader's message.
    if (!LoadLevelFile(name, file, m_lastError))
        return false;
    SetUpRender();
    // A level names each model as often as it places it: the files are read once for the scene.
    const CPRenderObjectLoader::FileCacheScope readOnce(CPRenderObjectLoader::GetInstance());
    BuildScene(name, file);
    // Start refuses to run and Unload skips Stop until this is set.
    m_loaded = true;
    return true;
}

// The renderer's part: the level's sky, the chase camera, the level light and its shadow, and the
// screen effects of a level start.
void CPLevel::SetUpRender()
{
    // A missing renderer still gets a camera and a light; only the render calls are skipped.
    CPRender* render = GetRender();
    if (render)
        render->LoadSky(m_levelNumber);
    if (CPRenderObjectLoader* loader = CPRenderObjectLoader::GetInstance())
        loader->m_vertexColour = 0xffffffffu;
    // The camera lives until FreeMadeObjects resets it; BuildScene, Start and DrawScene all use
    // it.
    m_camera = std::make_unique<CPCamera>();
    m_camera->SmoothDistance(7.0f);
    SetUpLight();
    if (render) {
        render->SetAmbientLight(0xff7f0000u, 0.5f, 0.0f, 0.0f);
        render->SetDefaultStates();
        SPScreenEffects& effects = render->GetScreenEffects();
        effects.motionBlurEnabled = false;
        effects.motionBlurAmount = 0.0f;
        effects.motionBlurLevel = 255;
        render->SetLevelLoaded(true);
    }
}

// A fixed directional light pointing down the -z axis, full white diffuse and specular; the sky
// hook later replaces its direction and colours.
void CPLevel::SetUpLight()
{
    // The level light: the file's light records carry nothing the level uses.
    m_light = Platform::GfxLight();
    m_light.type = Platform::GfxLightType::Directional;
    m_light.range = 10000.0f;
    m_light.direction = Vec3(0.0f, 0.0f, -1.0f);
    m_light.diffuse = {0.99609375f, 0.99609375f, 0.99609375f, 1.0f};
    m_light.specular = m_light.diffuse;
    // The shadow matrix flattens geometry along the light direction onto the given plane, for the
    // shadow drawn on the ground.
    g_ShadowMatrix = MatShadow(Vec4(m_light.direction.x, m_light.direction.y, m_light.direction.z, 0.0f),
                               Plane(0.0f, 0.0f, -1.0f, 0.5f));
    // The sky hands the sun to the level light from now on.
    SetSunLightHook([](const Platform::GfxLight& sun) {
        // The hook finds the level through GetInstance at each call rather than holding it, so
        // with no level it does nothing.
        if (CPLevel* level = CPLevel::GetInstance()) {
            level->m_light.direction = sun.direction;
            level->m_light.diffuse = sun.diffuse;
            level->m_light.specular = sun.specular;
            level->SubmitLight();
        }
    });
}

// The scene: the file's objects, the wires, the level's description, the spatial tree, the
// terrain, the road and its collision grid, the player's car and the track splines.
void CPLevel::BuildScene(const std::string& name, const SPLevelFile& file)
{
    // Extents start at kExtent on every load; BuildTerrain and BuildSpatialTree size themselves
    // from them.
    m_sourcePoints.clear();
    m_extentX = kExtent;
    m_extentY = kExtent;
    // Identity rotation, kept when the file has no player start.
    Quat startRotation(0.0f, 0.0f, 0.0f, 1.0f);
    std::vector<CPSmartPointer<CPGameObject>> staticList;
    std::vector<CPSmartPointer<CPGameObject>> physicalList;
    std::unordered_map<std::string, CPSmartPointer<CPGameObject>> names;
    for (const SPLevelPlacement& placement : file.placements) {
        // A later player start overwrites an earlier one.
        if (placement.kind == EPLevelObjectKind::PlayerStart) {
            // Kept: a car respawned where the level has no track spline goes back here.
            m_playerStart = placement.position;
            startRotation = placement.AppliedRotation();
            continue;
        }
        PlaceObject(placement, staticList, physicalList, names);
    }
    // Wires are built after all placements, since they join points of scene objects found by name.
    BuildWires(file.wireGroups, names);

    // The level description must exist before ReadCorridor reads its corridor element.
    m_levelObject = Make(name + ".rdf", kDescriptionLayer);
    ReadCorridor();
    // Either a quad tree or a branch tree is made, never both; m_queries later gets m_tree, which
    // is null in quad mode.
    if (Config::quadlevels != 0)
        m_quadTree = std::make_unique<CPQuadTreeNode>();
    else
        m_tree = std::make_unique<CPLevelBranch>();
    m_camera->Update();
    if (Config::plane != 0.0f)
        BuildTerrain(name);
    // Only the road's mesh goes into the collision grid; other scenery does not.
    BuildRoad();
    if (CPPhysics* physics = CPPhysics::GetInstance())
        physics->Init();
    // Only objects in the static list go into the spatial tree; massive props are handled by
    // UpdateProps instead.
    BuildSpatialTree(staticList);
    BuildPlayer(m_playerStart, startRotation);
    SetCameraMode(0);
    m_camera->SmoothDistance(m_chase.GetCurrent().distance);
    // Massive physical objects start parked; UpdateProps wakes the ones near the player.
    for (const auto& object : physicalList)
        m_parkedProps.push_back(object);
    if (IPVehicle* vehicle = AsVehicle(m_cars.player.Get()))
        vehicle->CreateShadow();

    m_cars.followed = m_cars.player.Get();
    if (CPGameData* data = CPGameData::GetInstance()) {
        if (IPVehicle* vehicle = AsVehicle(m_cars.player.Get())) {
            vehicle->SetType(data->m_playerType);
            // The fitted armour's record gives how much it takes.
            const auto armour = data->m_armour.items.find(data->m_committedSetup.armour);
            vehicle->FitArmour(armour == data->m_armour.items.end() ? 0.0f : armour->second.value);
        }
        // A fresh round: count 1, time 0.
        data->SetRoundCount(1);
        data->SetRoundTime(0.0f);
    }
    m_queries.m_tree = m_tree.get();
    // Splines are loaded last; until then every slot reads as no spline.
    LoadSplines(name);
}

void CPLevel::PlaceObject(const SPLevelPlacement& placement, std::vector<CPSmartPointer<CPGameObject>>& staticList,
                          std::vector<CPSmartPointer<CPGameObject>>& physicalList,
                          std::unordered_map<std::string, CPSmartPointer<CPGameObject>>& names)
{
    // Player starts are taken by BuildScene and enemy placements place nothing here.
    switch (placement.kind) {
    case EPLevelObjectKind::PlayerStart:
    case EPLevelObjectKind::Enemy:
        break;
    case EPLevelObjectKind::Bonus:
        PlaceBonus(placement);
        break;
    case EPLevelObjectKind::DustZone:
        // Only the x range is kept; z is unused.
        m_dustZones.push_back(Vec3(placement.ZoneMinX(), placement.ZoneMaxX(), 0.0f));
        break;
    case EPLevelObjectKind::FinishZone:
        // A later finish zone overwrites an earlier one.
        m_finishZone = Vec3(placement.ZoneMinX(), placement.ZoneMaxX(), 0.0f);
        break;
    case EPLevelObjectKind::Checkpoint:
        PlaceCheckpoint(placement);
        break;
    case EPLevelObjectKind::SourcePoint:
        m_sourcePoints[placement.sourceKey] = placement.position;
        break;
    case EPLevelObjectKind::SceneObject:
        PlaceSceneObject(placement, staticList, physicalList, names);
        break;
    }
}

// Scale is baked into the vertices before position and rotation are set, so the object's matrix
// carries only placement.
void CPLevel::PlaceBonus(const SPLevelPlacement& placement)
{
    CPSmartPointer<CPGameObject> bonus = Make(placement.model, kLevelLayer);
    if (!bonus.IsValid())
        return;
    bonus->SetShadowBoundsRecursive(false);
    BakeTransformRecursive(bonus, MatScaling(placement.scale.x, placement.scale.y, placement.scale.z));
    bonus->SetPositionRecursive(placement.position);
    bonus->SetRotationRecursive(placement.AppliedRotation());
    bonus->UpdateMatrices();
    bonus->SetStaticRecursive(true);
    bonus->Activate(kObjectPriority);
    m_bonuses.push_back(bonus);
    // Pushed in step with m_bonuses; UpdateBonuses walks both lists together and needs them the
    // same length.
    m_bonusTimers.push_back(0.0f);
}

// The marker is hidden; it only marks the checkpoint's place.
void CPLevel::PlaceCheckpoint(const SPLevelPlacement& placement)
{
    CPSmartPointer<CPGameObject> marker = Make(placement.model, kLevelLayer);
    if (!marker.IsValid())
        return;
    marker->SetVisible(false);
    marker->SetPositionRecursive(placement.position);
    marker->SetRotationRecursive(placement.AppliedRotation());
    marker->UpdateMatrices();
    // The number as written: the run after "chk" (a leading "-" and digits) that made the number.
    const std::string after = placement.baseName.substr(3);
    // The run may start with one '-' and then takes digits: "chk-12a" gives "-12", "chk7" gives
    // "7", "chkA" gives an empty string.
    size_t end = !after.empty() && after[0] == '-' ? 1 : 0;
    while (end < after.size() && after[end] >= '0' && after[end] <= '9')
        ++end;
    m_checkpoints.push_back({after.substr(0, end), placement.checkpointNumber, marker});
}

// Objects without physic data get their scale baked and join the static list; objects with physic
// data keep unscaled geometry and go to the physical list when they have mass, else to the static
// list.
void CPLevel::PlaceSceneObject(const SPLevelPlacement& placement,
                               std::vector<CPSmartPointer<CPGameObject>>& staticList,
                               std::vector<CPSmartPointer<CPGameObject>>& physicalList,
                               std::unordered_map<std::string, CPSmartPointer<CPGameObject>>& names)
{
    CPSmartPointer<CPGameObject> object = Make(placement.model, kLevelLayer);
    if (!object.IsValid())
        return;
    object->SetShadowBoundsRecursive(false);
    const CPPhysicData* data = DataOf(object.Get());
    if (!data) {
        BakeTransformRecursive(object, MatScaling(placement.scale.x, placement.scale.y, placement.scale.z));
        object->SetPositionRecursive(placement.position);
        object->SetRotationRecursive(placement.AppliedRotation());
        object->UpdateMatrices();
        object->SetStaticRecursive(true);
        staticList.push_back(object);
    } else {
        object->SetPositionRecursive(placement.position);
        object->SetRotationRecursive(placement.AppliedRotation());
        object->UpdateMatrices();
        object->SetStaticRecursive(true);
        if (object->GetVisualType() == CPGameObject::kVisualAnimated) {
            // Each of Rand's results divided by 32767, giving two fractions for the idle
            // animation.
            const float r1 = static_cast<float>(Platform::Rand()) / 32767.0f;
            const float r2 = static_cast<float>(Platform::Rand()) / 32767.0f;
            SPAnimationRequest request;
            request.name = "idle";
            // Looping indefinitely with a random start delay and a speed from 0.8 to 1.2 (r2 = 0.5
            // gives 1.0), so copies of one model do not move in step.
            request.loopCount = -1;
            request.startDelay = r1;
            request.speed = 0.8f + 0.4f * r2;
            object->SetAnimation(request, false);
        }
        (data->GetMass() > 0.0f ? physicalList : staticList).push_back(object);
    }
    object->Activate(kObjectPriority);
    // A repeated placement name keeps only the last object for the wires.
    names[placement.name] = object;
}

// Within a group the k-th wire point of each member joins wire k, in member order and in world
// space: two poles with three points each give three wires of two key points.
void CPLevel::BuildWires(const std::vector<std::vector<std::string>>& groups,
                         const std::unordered_map<std::string, CPSmartPointer<CPGameObject>>& names)
{
    m_wires.clear();
    CPRender* render = GetRender();
    if (render)
        render->ClearWires();
    for (const auto& members : groups) {
        std::vector<CPWire> wires;
        for (const std::string& member : members) {
            const auto found = names.find(member);
            // Names not placed as scene objects are skipped without a message.
            if (found == names.end())
                continue;
            const CPGameObject& object = *found->second;
            const auto& points = object.GetWirePoints();
            for (size_t k = 0; k < points.size(); ++k) {
                if (wires.size() <= k) {
                    wires.emplace_back();
                    // A wire takes its colour from the first member that has a point at its index.
                    wires.back().m_colour = object.GetWireColour();
                }
                wires[k].m_keyPoints.push_back(Vec3TransformCoord(points[k], object.GetWorldMatrix()));
            }
        }
        for (CPWire& wire : wires) {
            wire.Build();
            m_wires.push_back(wire);
            if (render)
                render->AddWire(wire);
        }
    }
}

// Takes land.rdf for its material and flags but replaces its geometry with one quad spanning the
// level's extent, centred on the origin.
void CPLevel::BuildTerrain(const std::string& name)
{
    m_terrain = Make("land.rdf", kTerrainLayer);
    if (!m_terrain.IsValid())
        return;
    CPRenderObject* mesh = MeshOf(m_terrain.Get());
    if (CPMaterialManager* materials = CPMaterialManager::GetInstance(); materials && mesh) {
        mesh->SetMaterial(materials->GetMaterial(kTerrainLayer, "terrain2.fx",
                                                 {name + "\\color.dds", name + "\\detail1.dds"}));
    }
    // Physic data and script are removed, so the terrain is only drawn and never simulated.
    m_terrain->SetPhysicData(nullptr);
    m_terrain->SetVisible(true);
    m_terrain->SetScript(nullptr);
    SetStaticDeep(*m_terrain);
    // Without a mesh there is nothing to replace, and the terrain keeps what was read.
    if (!mesh)
        return;
    const float w = m_extentX;
    const float h = m_extentY;
    auto vertex = [](float x, float y, float u1, float v1, float u2, float v2) {
        SPVertex v{};
        v.x = x;
        v.y = y;
        v.z = kTerrainHeight;
        v.nz = 1.0f;
        v.diffuse = 0xffffffffu;
        v.specular = 0;
        v.u = u1;
        v.v = v1;
        v.u2 = u2;
        v.v2 = v2;
        return v;
    };
    // The first UV set spans 0 to 1 for the colour map; the second repeats the detail map every 5
    // units, so a 500-unit-wide level gives u2 up to 100.
    std::vector<SPVertex> vertices = {
        vertex(-w / 2, -h / 2, 0.0f, 0.0f, 0.0f, 0.0f),
        vertex(w / 2, -h / 2, 1.0f, 0.0f, 0.2f * w, 0.0f),
        vertex(w / 2, h / 2, 1.0f, 1.0f, 0.2f * w, 0.2f * h),
        vertex(-w / 2, h / 2, 0.0f, 1.0f, 0.0f, 0.2f * h),
    };
    // The quad replaces the mesh as read, so it is drawn from its own vertices.
    mesh->SetMeshBuffers(nullptr);
    mesh->SetFlag(false);
    // Two triangles, 0-1-2 and 0-2-3, cover the quad.
    mesh->SetGeometry(std::move(vertices), {0, 1, 2, 0, 2, 3});
    if (CPPhysics* physics = CPPhysics::GetInstance())
        physics->KeepRenderObject(mesh);
}

void CPLevel::BuildRoad()
{
    char name[32];
    // The road file name is made from the level number, so a level with no number uses whatever
    // m_levelNumber holds.
    std::snprintf(name, sizeof(name), "road_phys%d.rdf", m_levelNumber);
    m_roadObject = Make(name, kRoadLayer);
    CPPhysics* physics = CPPhysics::GetInstance();
    if (!m_roadObject.IsValid()) {
        // A level without a road has no collision grid; its cars stand on bodies alone.
        if (physics)
            physics->BuildCollisionGrid({}, {}, MatIdentity());
        return;
    }
    m_roadObject->SetShadowBoundsRecursive(false);
    // A road with physic data keeps its placement and flags as loaded; only a plain mesh road gets
    // the static setup.
    if (!DataOf(m_roadObject.Get())) {
        BakeTransformRecursive(m_roadObject, MatScaling(1.0f, 1.0f, 1.0f));
        m_roadObject->SetPositionRecursive(Vec3(0.0f, 0.0f, 0.0f));
        m_roadObject->SetRotationRecursive(Quat(0.0f, 0.0f, 0.0f, 1.0f));
        m_roadObject->UpdateMatrices();
        m_roadObject->SetPhysicData(nullptr);
        m_roadObject->SetVisible(true);
        m_roadObject->SetScript(nullptr);
        SetStaticDeep(*m_roadObject);
    }
    if (!physics)
        return;
    // When the road has no mesh both lists stay empty and the grid is built from nothing.
    std::vector<Vec3> positions;
    std::vector<uint16_t> indices;
    if (const CPRenderObject* mesh = MeshOf(m_roadObject.Get())) {
        for (const SPVertex& v : mesh->GetVertices())
            positions.push_back(Vec3(v.x, v.y, v.z));
        indices = mesh->GetIndices();
    }
    // The grid takes local vertices and indices plus the road's world matrix.
    physics->BuildCollisionGrid(positions, indices, m_roadObject->GetWorldMatrix());
}

void CPLevel::BuildSpatialTree(const std::vector<CPSmartPointer<CPGameObject>>& staticList)
{
    if (m_quadTree) {
        // The quad tree is square, with half size from the larger extent (extents 400 by 300 give
        // 200), and a half height of 100 in z.
        const float h = 0.5f * (m_extentX > m_extentY ? m_extentX : m_extentY);
        const Vec3 centre(0.0f, 0.0f, 0.0f);
        const Vec3 half(h, h, 100.0f);
        m_quadTree->SetBounds(&centre, &half);
        m_quadTree->Build(staticList, 0);
    } else if (m_tree) {
        // Bounds first, then a split starting at depth 0.
        m_tree->ComputeBounds(staticList);
        m_tree->Split(0);
    }
    // With the key "static" the still scenery is baked into the renderer's static blocks: drawn
    // every frame, never copied again.
    CPRender* render = GetRender();
    if (Config::staticScene && render) {
        std::vector<CPGameObject*> still;
        for (const auto& object : staticList)
            still.push_back(object.Get());
        render->BakeStaticObjects(still);
        if (m_tree)
            m_tree->DrawNoLonger([](const CPGameObject& object) { return CPRender::IsWhollyBaked(object); });
    }
}

// In traffic mode the player drives the "_enemy" variant of its model.
void CPLevel::BuildPlayer(const Vec3& start, const Quat& rotation)
{
    const CPGameData* data = CPGameData::GetInstance();
    m_carName = data ? data->m_playerName : std::string();
    CPSmartPointer<CPGameObject> model = Make(m_carName + (m_trafficMode ? "_enemy.rdf" : ".rdf"), kLevelLayer);
    if (const SPCarEntry* car = FindCarEntry(m_carName); car != nullptr && model.IsValid()) {
        // Lamp names that are null are skipped; each named lamp is hidden on the model.
        for (const char* lamp : car->lamps)
            if (lamp != nullptr)
                SetVisibleFlag(model, lamp);
    }
    m_cars.player = CreateVehicle(model, m_carName);
    m_madeTrees.push_back(m_cars.player.Get());
    m_cars.player->Activate(kObjectPriority);
    // Placed 10 units above the start point.
    m_cars.player->SetPositionRecursive(Vec3(start.x, start.y, start.z + 10.0f));
    m_cars.player->SetRotationRecursive(rotation);
    m_cars.player->UpdateMatrices();
    BuildCarModel(MeshOf(m_cars.player.Get()));

    // In traffic mode the player's car also sits in the AI lists; the loops over AI cars skip it
    // by pointer.
    if (m_trafficMode) {
        m_aiCarNames.push_back(m_carName);
        m_aiCars.push_back(m_cars.player);
    }
    // Camera presets come from the car's description; the yaw is set to the car's heading so the
    // chase starts behind it.
    ReadCameraPresets(m_cars.player->GetDescription(), m_chase.Presets(), *m_camera);
    m_camera->SetYaw(CPChaseCamera::HeadingOf(*m_cars.player));
    if (CPPhysics* physics = CPPhysics::GetInstance()) {
        physics->EnableObject(m_cars.player);
        physics->AddObject(m_cars.player, true, 1);
        physics->CreateCar(m_cars.player, 1);
    }
}

// One file per spline slot, named "<level>_spline<n>.txt" with n counting from 1.
void CPLevel::LoadSplines(const std::string& name)
{
    for (size_t i = 0; i < m_splines.size(); ++i) {
        // Read as the player finds it, so the reader's errors name it so.
        const std::string path = ShownPath("Data\\Levels\\" + name + "_spline" + std::to_string(i + 1) + ".txt");
        std::vector<Vec3> points;
        std::string error;
        if (!ReadTrackSplineFile(path, points, error)) {
            // A failure without a message leaves the slot empty silently.
            if (!error.empty())
                ReportFailure(error + "; the level has no track spline " + std::to_string(i + 1));
            continue;
        }
        m_splines[i] = std::make_unique<CPTrackSpline>();
        m_splines[i]->BuildRing(points);
    }
}

// --- Enemies ---------------------------------------------------------------------------------

namespace {

// A model whose description gives the car's wheels is a car, like the one the player drives.
bool IsCarModel(const CPGameObject& model)
{
    // TiXmlHandle tolerates missing links, so any absent element along physics, geometry, wheels
    // gives false.
    TiXmlHandle document(const_cast<TiXmlDocument*>(&model.GetDescription()));
    return document.FirstChild("physics").FirstChild("geometry").FirstChild("wheels").ToElement() != nullptr;
}

}  // namespace

// One enemy for each active entry of the game data's enemy sources, up to the cap.
void CPLevel::MakeEnemies()
{
    const CPGameData* data = CPGameData::GetInstance();
    // Start calls this on every start but only the first call does any work.
    if (!data || m_enemiesMade)
        return;
    m_enemiesMade = true;
    int32_t made = 0;
    int32_t skipped = 0;
    for (const auto& [key, entries] : data->m_enemySources) {
        for (const SPEnemyInfo& entry : entries) {
            if (!entry.active)
                continue;
            // Once the cap is reached, remaining active entries are only counted: cap 8 and 10
            // active entries that all succeed gives 8 made and 2 skipped. Entries whose MakeEnemy
            // fails count as neither.
            if (made == kMaxMissionEnemies)
                ++skipped;
            else if (MakeEnemy(entry))
                ++made;
        }
    }
    if (skipped > 0)
        ReportFailure("the mission asks for more than " + std::to_string(kMaxMissionEnemies) + " enemies: " +
                      std::to_string(skipped) + " active enemy source lines are skipped");
}

// At the entry's position: its kind drawn from the entry's weighted names (0..99), its model
// "<name>.rdf". A car model becomes an AI car; any other model a creature.
bool CPLevel::MakeEnemy(const SPEnemyInfo& entry)
{
    // r runs 0..99 and the first name whose range [start, end) contains it is picked: ranges
    // [0,70) and [70,100) with r = 70 pick the second.
    const int32_t r = Platform::Rand() % 100;
    const SPMissionEntry* picked = nullptr;
    for (const SPMissionEntry& name : entry.names) {
        if (r >= name.rangeStart && r < name.rangeEnd) {
            picked = &name;
            break;
        }
    }
    // No matching range or an empty name makes nothing and does not count toward the cap.
    if (!picked || picked->name.empty())
        return false;
    CPSmartPointer<CPGameObject> object = Make(picked->name + ".rdf", kLevelLayer);
    // A model that fails to load still reports true and so counts toward the cap.
    if (!object.IsValid())
        return true;
    if (IsCarModel(*object)) {
        // The AI car's own result is not passed on: a car left out still counts as made.
        MakeAICar(object, picked->name, entry.position);
        return true;
    }
    object->SetPositionRecursive(entry.position);
    object->UpdateMatrices();
    object->Activate(kObjectPriority);
    m_creatures.push_back(std::make_unique<CPCreature>(object, CPGameServices::GetInstance()));
    return true;
}

bool CPLevel::MakeAICar(const CPSmartPointer<CPGameObject>& model, const std::string& carName, const Vec3& at)
{
    AI_Task* ai = GetAITask();
    int32_t controller = -1;
    // The first controller with no car is taken.
    for (int32_t i = 0; ai && i < ai->GetVehicleCount() && controller < 0; ++i) {
        if (ai->GetVehicle(i)->PeekCar() == nullptr)
            controller = i;
    }
    // A car nobody drives would only stand in the way.
    if (controller < 0 || !m_splines[0]) {
        ReportFailure("the enemy car \"" + carName + "\" is left out: " +
                      (controller < 0 ? "every controller of the vehicle AI has a car"
                                      : "the level has no track spline"));
        return false;
    }
    // On the road where the source stands (the level places its sources in the lanes), a little
    // above the nearest track line, facing +x.
    SPSplineLine* line = m_splines[0]->NearestLine(at);
    const Vec3 place(at.x, at.y, line->centre.z + 1.0f);
    CPSmartPointer<CPGameObject> car = CreateVehicle(model, carName);
    car->SetPositionRecursive(place);
    car->SetRotationRecursive(QuatRotationAxis(Vec3(0.0f, 0.0f, 1.0f), kPi / 2.0f));
    car->UpdateMatrices();
    car->Activate(kObjectPriority);
    if (CPPhysics* physics = CPPhysics::GetInstance()) {
        physics->EnableObject(car);
        physics->AddObject(car, true, 1);
        physics->CreateCar(car, 0);
    }
    auto* vehicle = dynamic_cast<CPPlayer*>(car.Get());
    vehicle->SetType(FactionOfModel(carName));
    vehicle->CreateShadow();
    // The weapon of its slot in the committed set-up, as every vehicle carries, unless its
    // description arms its model for this mission.
    vehicle->SetWeapon();
    // Armed for the game data's current level.
    if (const CPGameData* data = CPGameData::GetInstance())
        vehicle->ArmAsOpponent(data->m_currentLevel);
    AddAICar(car);
    m_aiCarNames.push_back(carName);

    ai->GetVehicle(controller)->SetCar(car.Get());
    // Track line slot 0 comes from spline 0, slot 1 from spline index 2 and slot 2 from spline
    // index 1; missing splines leave their slot unset.
    ai->SetVehicleTrackLine(controller, 0, line);
    if (SPSplineLine* third = m_splines[2] ? m_splines[2]->NearestLine(place) : nullptr)
        ai->SetVehicleTrackLine(controller, 1, third);
    if (SPSplineLine* second = m_splines[1] ? m_splines[1]->NearestLine(place) : nullptr)
        ai->SetVehicleTrackLine(controller, 2, second);
    // Controllers from index 5 on turn the AI's second list on.
    if (controller >= 5)
        ai->SetSecondListOn(true);
    return true;
}

void CPLevel::UpdateAICars()
{
    CPGameData* data = CPGameData::GetInstance();
    for (const auto& object : m_aiCars) {
        auto* car = dynamic_cast<CPPlayer*>(object.Get());
        // The player's own car counts among the AI cars in traffic mode.
        if (!car || object.Get() == m_cars.player.Get())
            continue;
        if (data) {
            const Vec3& p = car->GetPosition();
            // Keyed by model name, so two cars of the same model share one entry and the later one
            // wins.
            data->m_aiPositions[car->GetModelName()] = Vec2(p.x, p.y);
        }
        // Nothing in the scripts aims an AI car's gun: it follows the followed car, and fires
        // while the scripts hold its trigger. A car wrecked by damage no longer fires.
        if (m_cars.followed && car->GetDamage() < 100.0f) {
            const CPPlayer* target = FindCar(m_cars.followed);
            // A followed object that is not a known car is aimed at by its position.
            const Vec3 aim = target ? car->AimPointAt(*target) : m_cars.followed->GetPosition();
            car->UpdateWeapon(CPVector3(aim), CPSmartPointer<CPGameObject>(m_cars.followed));
        }
    }
}

// --- Cars on the track -----------------------------------------------------------------------

namespace {

// How far beyond the walls' inner faces a car's centre may come before it has left the corridor:
// a car against a wall has its centre a car's half width inside, one on top of a wall or over it
// is out.
constexpr float kCorridorSlack = 0.5f;

}  // namespace

void CPLevel::ReadCorridor()
{
    // Both widths fall back to 0 when the description or corridor element is missing, which turns
    // off the sideways test in IsOffTrack.
    m_corridorHalfWidth = m_roadHalfWidth = 0.0f;
    if (!m_levelObject.IsValid())
        return;
    const TiXmlElement* corridor = m_levelObject->GetDescription().FirstChildElement("corridor");
    double value = 0.0;
    if (corridor && corridor->QueryDoubleAttribute("half_width", &value) == TIXML_SUCCESS && std::isfinite(value))
        m_corridorHalfWidth = static_cast<float>(std::clamp(value, 0.0, static_cast<double>(kExtent)));
    if (corridor && corridor->QueryDoubleAttribute("road_half_width", &value) == TIXML_SUCCESS && std::isfinite(value))
        m_roadHalfWidth = static_cast<float>(std::clamp(value, 0.0, static_cast<double>(m_corridorHalfWidth)));
}

bool CPLevel::IsOffTrack(const Vec3& p) const
{
    // Anything below z = 0 is off track, whatever the corridor.
    if (p.z < 0.0f)
        return true;
    const SPSplineLine* line = m_splines[0] && m_corridorHalfWidth > 0.0f ? m_splines[0]->NearestLine(p) : nullptr;
    // With half width 6 and slack 0.5, an offset of 6.4 from the nearest line stays on track and
    // 6.6 is off. Without spline 0 or a corridor width only the height test applies.
    return line && std::fabs(SideOffset(*line, p)) > m_corridorHalfWidth + kCorridorSlack;
}

CPPlayer* CPLevel::FindCar(const CPGameObject* object) const
{
    // Only the player and the AI cars are found; creatures and props give null.
    if (object == nullptr)
        return nullptr;
    if (object == m_cars.player.Get())
        return dynamic_cast<CPPlayer*>(m_cars.player.Get());
    for (const auto& car : m_aiCars) {
        if (car.Get() == object)
            return dynamic_cast<CPPlayer*>(car.Get());
    }
    return nullptr;
}

// The wreck step and the others a car needs whoever drives it run for the AI cars too: the player's
// per-frame update is the followed car's alone, and an AI car left out of it could never be
// wrecked, nor end a nitro push.
void CPLevel::UpdateEveryCar()
{
    for (const auto& object : m_aiCars) {
        auto* car = dynamic_cast<CPPlayer*>(object.Get());
        if (car && object.Get() != m_cars.player.Get())
            car->UpdateAsAICar();
    }
    // An off-track vehicle is respawned in place of being left outside the corridor.
    auto putBack = [this](CPGameObject* object) {
        if (IPVehicle* vehicle = AsVehicle(object); vehicle && IsOffTrack(object->GetPosition()))
            vehicle->Spawn(true);
    };
    // The player first, then each AI car, skipping the player where it is also listed in traffic
    // mode.
    putBack(m_cars.player.Get());
    for (const auto& car : m_aiCars) {
        if (car.Get() != m_cars.player.Get())
            putBack(car.Get());
    }
}

// --- Start -----------------------------------------------------------------------------------

bool CPLevel::Start()
{
    // A level runs once: Start fails before Load and after Stop.
    if (!m_loaded || m_stopped)
        return false;
    CPTaskManager* kernel = CPTaskManager::GetInstance();
    if (kernel)
        kernel->ClearFrameTime();
    AI_Task* ai = GetAITask();
    if (ai)
        ai->SetPriority(100);
    if (CPPhysics* physics = CPPhysics::GetInstance()) {
        physics->SetPriority(400);
        if (kernel)
            kernel->AddTask(physics);
    }
    // Cameras go on layers 16 and 120, which ResetLevelGlobals clears again.
    m_camera->AttachMainCamera(16);
    m_camera->AttachSecondCamera(120);
    if (CPRender* render = GetRender()) {
        render->SetLayerMatrix(MatIdentity(), 17);
        // Layer 16 gets a shadow projection onto the plane z = 0, while g_ShadowMatrix uses the
        // plane offset by 0.5.
        render->SetLayerMatrix(MatShadow(Vec4(m_light.direction.x, m_light.direction.y, m_light.direction.z, 0.0f),
                                         Plane(0.0f, 0.0f, -1.0f, 0.0f)),
                               16);
    }
    // A new updater each start; the previous one (if any) leaves the kernel as it goes.
    m_updater = nullptr;
    // Replacing the owned updater destroys the previous one, which leaves the kernel as it goes.
    m_ownedUpdater = std::make_unique<CPObjUpdater<CPLevel>>(0, this, &CPLevel::Update);
    m_ownedUpdater->SetPriority(500);
    m_updater = m_ownedUpdater.get();
    if (kernel) {
        kernel->AddTask(m_updater);
        if (ai)
            kernel->AddTask(ai);
    }
    m_shotsBlocked = false;
    m_cars.player->Activate(kObjectPriority);
    MakeEnemies();
    if (m_levelObject.IsValid())
        m_levelObject->Activate(kObjectPriority);
    // The race begins at the first checkpoint in placement order.
    m_currentCheckpoint = m_checkpoints.begin();
    m_race.Restart();
    if (CPGameData* data = CPGameData::GetInstance()) {
        char money[32];
        // Money is sent as text with two decimals: 1234.5 becomes "1234.50".
        std::snprintf(money, sizeof(money), "%.2f", data->m_money);
        if (CPScriptManager* scripts = GetScriptManager()) {
            scripts->SendCommandByName("gamemenu", "set_money", money);
            scripts->SendCommandByName("gamemenu", "init_game_interface", "");
        }
        data->SetRoundTime(data->m_roundTime);
        for (auto& entry : data->m_playersPanel) {
            // The first five times of each panel entry are set to the round time; shorter lists
            // are filled as far as they go.
            for (size_t i = 0; i < 5 && i < entry.second.times.size(); ++i)
                entry.second.times[i] = data->m_roundTime;
        }
    }
    return true;
}

// --- Update ----------------------------------------------------------------------------------

void CPLevel::Update()
{
    // The race clock and the time left count the world's time, as the physics does; the orbit
    // view turns by real seconds, which only the camera reads.
    m_race.Tick(g_DeltaTime, CPGameData::GetInstance());
    m_chase.AdvanceOrbitClock();

    // One pass every third frame with the direction alternating, so waking runs on frames 3, 9, 15
    // and parking on 6, 12, 18.
    if (++g_propsFrameCounter >= 3) {
        g_propsFrameCounter = 0;
        g_propsPassSign = -g_propsPassSign;
        UpdateProps(g_propsPassSign);
    }

    // In traffic mode the player's car gets no vehicle update here; UpdateEveryCar still respawns
    // it when off track.
    if (!m_trafficMode) {
        if (IPVehicle* vehicle = AsVehicle(m_cars.player.Get()))
            vehicle->Update();
    }

    for (const auto& creature : m_creatures)
        creature->Update(m_cars.player.Get());
    UpdateAICars();
    UpdateEveryCar();

    // Race and chase camera need a followed car, which Stop clears.
    if (m_cars.followed) {
        UpdateRace();
        m_chase.Update(*m_camera, *m_cars.followed);
    }
    DrawScene();
    PlaceLensFlare();
}

void CPLevel::UpdateRace()
{
    // Scripts are told only on the frame CheckFinish reports the finish.
    if (!m_race.CheckFinish(*m_cars.followed, m_finishZone))
        return;
    if (CPScriptManager* scripts = GetScriptManager()) {
        scripts->SendCommandByName("jeep", "game_over", "");
        scripts->SendCommandByName("game_interface", "show_message", "finish!");
    }
}

void CPLevel::DrawScene()
{
    CPRender* render = GetRender();
    CPRenderBlock* block = render ? render->GetRenderBlock() : nullptr;
    // Nothing is drawn without a render block or a camera.
    if (!block || !m_camera)
        return;
    const CPSmartPointer<CPPerspectiveCamera> camera = m_camera->GetPerspectiveCamera();
    // The terrain is drawn only when the plane setting is on, the same setting under which
    // BuildScene makes it.
    if (Config::plane != 0.0f && m_terrain.IsValid())
        block->AddRenderable(m_terrain);
    // Active props are culled by their visual bounds against the camera.
    for (const auto& prop : m_activeProps) {
        const SPAxisBox& bounds = prop->GetVisualBounds();
        if (camera->IsBoxVisible(&bounds.min, &bounds.max))
            block->AddGameObject(prop);
    }
    UpdateBonuses(*block, *camera);
    // Creatures go to the block seen or not: their animations, which time their attacks, advance
    // as they are drawn, and a creature behind the camera still fires.
    for (const auto& creature : m_creatures)
        block->AddGameObject(creature->GetObject());
    if (!m_trafficMode) {
        if (IPVehicle* vehicle = AsVehicle(m_cars.player.Get()))
            vehicle->AddToRenderBlock(*block, *camera);
    }
    // The AI cars are drawn as the player's car is: nothing else puts them in the frame.
    for (const auto& car : m_aiCars) {
        if (car.Get() == m_cars.player.Get())
            continue;
        if (IPVehicle* vehicle = AsVehicle(car.Get()))
            vehicle->AddToRenderBlock(*block, *camera);
    }
    // Static scenery comes from whichever spatial tree was built.
    if (m_quadTree)
        m_quadTree->CollectVisible(camera.Get());
    else if (m_tree)
        m_tree->DrawVisible(camera);
}

void CPLevel::UpdateBonuses(CPRenderBlock& block, const CPPerspectiveCamera& camera)
{
    const CPGameObject* player = m_cars.player.Get();
    // The timer iterator walks m_bonusTimers in step with m_bonuses.
    auto timer = m_bonusTimers.begin();
    for (const auto& bonus : m_bonuses) {
        float& hidden = *timer++;
        if (bonus->IsVisible()) {
            // With no player the offset is huge, so no bonus can be picked up.
            const Vec3 d = player ? bonus->GetPosition() - player->GetPosition() : Vec3(1e9f, 0.0f, 0.0f);
            // Offset (3, 1, 1) gives 11 and is picked up; (3, 2, 0) gives 13 and is not.
            if (d.x * d.x + d.y * d.y + d.z * d.z < kBonusReachSquared) {
                if (CPCar* car = CarOf(player))
                    car->SetNitro(std::min(car->GetNitro() + 100.0f, 100.0f));
                if (CNAudio* audio = CNAudio::GetInstance())
                    audio->PlaySound("bonus_fast", false);
                bonus->SetVisible(false);
            } else {
                const SPAxisBox& bounds = bonus->GetVisualBounds();
                if (camera.IsBoxVisible(&bounds.min, &bounds.max))
                    block.AddGameObject(bonus);
            }
        } else {
            // The timer only runs while the bonus is hidden and restarts at 0 when it shows again.
            hidden += g_DeltaTime;
            if (hidden >= kBonusRespawn) {
                bonus->SetVisible(true);
                hidden = 0.0f;
            }
        }
    }
}

void CPLevel::PlaceLensFlare()
{
    CPRender* render = GetRender();
    // No flare without a flare object, the lensflare setting, a renderer or a camera.
    if (!m_lensFlare.IsValid() || Config::lensflare == 0 || !render || !m_camera)
        return;
    Vec3 screen;
    render->ProjectToScreen(&screen, &g_vSunPosition);
    const CPSmartPointer<CPPerspectiveCamera> camera = m_camera->GetPerspectiveCamera();
    if (SunOnScreen(screen)) {
        const Vec3 s = Vec3Normalize(g_vSunPosition);
        const Vec3 d = Vec3Normalize(camera->m_target - camera->m_eye);
        // Lit only when the sun direction and the view direction are within 90 degrees of each
        // other.
        m_lensFlare->m_on = Vec3Dot(s, d) >= 0.0f;
        m_lensFlare->m_sunX = static_cast<int32_t>(screen.x);
        m_lensFlare->m_sunY = static_cast<int32_t>(screen.y);
    } else {
        m_lensFlare->m_on = false;
    }
    // Drawn each frame even when off, so the flare's own draw sees the switch.
    m_lensFlare->Draw();
}

bool CPLevel::SunOnScreen(const Vec3& screen) const
{
    // The sun must project inside the screen, [0, width) by [0, height), and lie above z = 0.
    return screen.x >= 0.0f && screen.x < static_cast<float>(Config::screenWidth) && screen.y >= 0.0f &&
           screen.y < static_cast<float>(Config::screenHeight) && g_vSunPosition.z > 0.0f;
}

void CPLevel::PlaceLensFlare(const SPPicture& picture)
{
    CPRender* render = GetRender();
    // Only for the picture whose step matches the frame the flare last drew.
    if (!m_lensFlare.IsValid() || Config::lensflare == 0 || !render || m_lensFlare->GetDrawnFrame() != picture.step)
        return;
    Vec3 screen;
    render->ProjectToScreen(&screen, &g_vSunPosition, picture);
    if (SunOnScreen(screen))
        m_lensFlare->PlaceElements(static_cast<int32_t>(screen.x), static_cast<int32_t>(screen.y));
}

// --- Props -----------------------------------------------------------------------------------

void CPLevel::UpdateProps(int direction)
{
    if (!m_cars.player.IsValid())
        return;
    const Vec3& p = m_cars.player->GetPosition();
    CPPhysics* physics = CPPhysics::GetInstance();
    // A positive direction wakes parked props; any other parks active ones.
    if (direction >= 1) {
        for (auto it = m_parkedProps.begin(); it != m_parkedProps.end();) {
            CPGameObject& o = **it;
            const Vec3& at = o.GetPosition();
            // A prop wakes when its z is within 30 of the player's and it lies up to 30 behind or
            // up to 75 ahead in x: with the player at x = 100, a prop at 160 wakes and one at 60
            // does not. A prop at exactly the player's x is not woken.
            const bool near = std::fabs(p.z - at.z) < 30.0f &&
                              ((p.x > at.x && p.x - at.x < 30.0f) || (p.x < at.x && at.x - p.x < 75.0f));
            // Exploded props are never woken.
            if (o.IsExploded() || !near) {
                ++it;
                continue;
            }
            CPSmartPointer<CPGameObject> prop = *it;
            it = m_parkedProps.erase(it);
            // A prop named "tunnel" gets no physic activation but is still enabled and listed as
            // active.
            if (CPPhysicData* data = DataOf(prop.Get()); data && prop->GetName() != "tunnel") {
                const std::string& name = prop->GetName();
                // Activation level by name: 2 for "barrel", 5 for "wreck", 4 otherwise.
                data->Activate(name == "barrel" ? 2 : name == "wreck" ? 5 : 4);
                if (PhysRigidBody* body = data->GetRigidBody()) {
                    body->SetCollisionID(1);
                    body->UpdateBoundingInfo();
                }
            }
            if (physics)
                physics->EnableObject(prop);
            m_activeProps.push_back(prop);
            prop->Activate(kObjectPriority);
        }
        return;
    }
    for (auto it = m_activeProps.begin(); it != m_activeProps.end();) {
        CPGameObject& o = **it;
        const Vec3& at = o.GetPosition();
        const float dx = at.x - p.x;
        // Kept active while within 30 in z and with x offset between -30 and 75; exploded props
        // are always parked.
        if (!o.IsExploded() && std::fabs(p.z - at.z) < 30.0f && dx > -30.0f && dx < 75.0f) {
            ++it;
            continue;
        }
        CPSmartPointer<CPGameObject> prop = *it;
        it = m_activeProps.erase(it);
        if (physics)
            physics->DisableObject(prop);
        m_parkedProps.push_back(prop);
        if (CPPhysicData* data = DataOf(prop.Get()))
            data->Deactivate();
        prop->Deactivate();
    }
}

// --- Camera presets --------------------------------------------------------------------------

void CPLevel::SetCameraMode(int preset)
{
    // Presets 0 to 2 follow the player's car; other presets keep the car already followed.
    if (preset >= 0 && preset <= 2)
        m_cars.followed = m_cars.player.Get();
    m_chase.SetMode(preset, m_camera.get(), m_cars.followed);
}

// --- Stop ------------------------------------------------------------------------------------

void CPLevel::Stop()
{
    // Runs once; later calls return at once.
    if (m_stopped)
        return;
    m_stopped = true;
    if (m_levelObject.IsValid())
        m_levelObject->Deactivate();
    m_race.SetRunning(false);

    for (const auto& prop : m_activeProps)
        prop->Deactivate();
    m_activeProps.clear();
    m_parkedProps.clear();
    for (const auto& car : m_aiCars)
        car->Deactivate();
    // Only the list is cleared; the cars stay in m_madeTrees until FreeMadeObjects deletes them.
    m_aiCars.clear();
    for (const auto& creature : m_creatures)
        creature->GetObject()->Deactivate();
    m_creatures.clear();
    if (m_cars.player.IsValid())
        m_cars.player->Deactivate();

    // The AI's controllers live from start-up to shutdown: they only let go of their cars.
    if (AI_Task* ai = GetAITask()) {
        // Cars are released before the AI stops so no controller keeps a car that is going away.
        ai->ReleaseCars();
        ai->Stop();
    }
    if (CPPhysics* physics = CPPhysics::GetInstance())
        physics->Stop();

    for (CNSound* sound : CNSound::GetLiveSounds())
        sound->Stop();

    if (m_tree) {
        m_tree->DeactivateDynamic();
        // The branch tree's dynamic objects are deactivated before the tree is freed, and the
        // query pointer is cleared to match.
        m_tree.reset();
    }
    m_queries.m_tree = nullptr;

    // The updater leaves the kernel as it goes.
    m_updater = nullptr;
    m_ownedUpdater.reset();
    // Shots stay blocked until the next Start clears the flag.
    m_shotsBlocked = true;
    m_cars.player = nullptr;
    m_cars.followed = nullptr;
    m_lensFlare = nullptr;

    // Shots and strikes may point into the scene that is about to go.
    if (CPWeaponsSystem* weapons = CPWeaponsSystem::GetInstance())
        weapons->Clear();
    CPLightningStrike::ReleaseStrikes();
    if (CPParticlesManager* particles = CPParticlesManager::GetInstance())
        particles->Clear();
    if (CPGameData* data = CPGameData::GetInstance())
        data->m_levelStarted = false;
    ResetLevelGlobals();
}

// --- Traffic ---------------------------------------------------------------------------------

void CPLevel::ResetTraffic()
{
    if (AI_Task* ai = GetAITask())
        ai->SetSecondListOn(ai->GetSecondListSize() != 0);
    // Only cars from index 5 on are reset, with collision and visibility back on, motion zeroed
    // and height set to 3 before the jump.
    for (size_t i = 5; i < m_aiCars.size(); ++i) {
        CPGameObject& car = *m_aiCars[i];
        car.SetCollision(true);
        car.SetVisible(true);
        if (CPPhysicData* data = DataOf(&car); data && data->GetRigidBody()) {
            PhysRigidBody* body = data->GetRigidBody();
            body->SetVelocity(Vec3(0.0f, 0.0f, 0.0f));
            body->SetAngularMomentum(Vec3(0.0f, 0.0f, 0.0f));
        }
        const Vec3& at = car.GetPosition();
        car.SetPositionRecursive(Vec3(at.x, at.y, 3.0f));
        car.Jump();
        car.UpdateMatrices();
        // The rigid body is woken after the new matrices are in place.
        if (CPPhysicData* data = DataOf(&car); data && data->GetRigidBody())
            data->GetRigidBody()->Active(true);
    }
}

// The flare is used only while set; Stop clears it.
void CPLevel::SetLensFlare(CPLensFlare* flare) { m_lensFlare = flare; }

// BuildScene sets both extents back to kExtent, so a call before Load is overwritten; BuildTerrain
// and BuildSpatialTree read them.
void CPLevel::SetExtent(float x, float y)
{
    m_extentX = x;
    m_extentY = y;
}
