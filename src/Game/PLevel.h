#pragma once
#include <array>
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "Core/PGameObject.h"
#include "Core/PObjUpdater.h"
#include "Core/PSmartPointer.h"
#include "Game/PCamera.h"
#include "Game/PChaseCamera.h"
#include "Game/PLevelQueries.h"
#include "Game/PRaceState.h"
#include "Game/PTrackSpline.h"
#include "Platform/Gfx.h"
#include "Platform/Math.h"

class CPCreature;
class CPPlayer;
class CPLevelBranch;
class CPLensFlare;
class CPQuadTreeNode;
class CPWire;
class CPPerspectiveCamera;
class CPRenderBlock;
struct SPEnemyInfo;
struct SPLevelFile;
struct SPLevelPlacement;

// One checkpoint of the level file: its number as written and as read, and its hidden marker.
struct SPCheckPointObject {
    std::string numberText;
    int32_t number = 0;
    CPSmartPointer<CPGameObject> object;
};

// The running level: its scene (terrain plane, road collision mesh, scene objects, props, bonuses,
// checkpoints), the player's vehicle, the AI cars, the chase camera, the level light and the race
// state. At most one is current: the game services own it (the script function InitLevel has them
// make it, DeleteLevel has them delete it) and GetInstance reads it from them.
//
// Ownership: the level frees every object tree it made (its list of made trees), the spatial tree,
// the camera, the updater and its splines. Stop deactivates and lets go of the running scene;
// Unload (and the destructor) stops the level if it still runs, then frees. Per-level state kept
// outside the level (tunnel bodies, ground height, loader and renderer settings) is reset in
// ResetLevelGlobals.
class CPLevel {
public:
    static constexpr float kExtent = 3000.0f;
    static constexpr int32_t kObjectPriority = 200;
    // The enemies a mission's sources make at most: they all stand at their sources at once, and
    // the physics work grows with the square of their number (a thousand took minutes to start).
    static constexpr int32_t kMaxMissionEnemies = 64;

    CPLevel();
    virtual ~CPLevel();
    CPLevel(const CPLevel&) = delete;
    CPLevel& operator=(const CPLevel&) = delete;
    virtual std::string GetClassName() const { return "CPLevel"; }
    // The current level, held by the game services; null without them or without a level.
    static CPLevel* GetInstance();

    // Reads "Data\Levels\<name>.lvl" and builds the level. False, with the reason in GetLastError,
    // when the file cannot be read or is refused; the level then builds nothing.
    bool Load(const std::string& name);
    const std::string& GetLastError() const { return m_lastError; }
    // The start of the race (the game function StartLevel). False for a level that never loaded
    // or has already been stopped: its scene is gone.
    bool Start();
    void Update();
    // Puts the lens flare the last step drew on the line from the sun through the screen's centre
    // as the picture shows the view: the flare is on the lens, so it moves with the view.
    void PlaceLensFlare(const SPPicture& picture);
    void UpdateProps(int direction);
    void SetCameraMode(int preset);
    // Ends the level's activity; a second call does nothing.
    void Stop();
    // Stops a loaded level and frees everything it made; the owner calls it while the level is
    // still current, the destructor for a level no owner holds.
    void Unload();
    void ResetTraffic();
    void SubmitLight();

    // Queries.
    // The chase camera with a reference added: the level's documented accessor, kept for callers
    // that hold the camera; this code's own callers only look through PeekCamera.
    CPSmartPointer<CPCamera> GetCamera() const { return m_camera.get(); }
    CPCamera* PeekCamera() const { return m_camera.get(); }
    // 0 the track spline, 1 and 2 the second and third; null when the level has none.
    CPTrackSpline* GetSpline(int index) const;
    const CPLevelQueries& Queries() const { return m_queries; }
    bool IsPlayerMovingBackwards() const { return CPLevelQueries::IsMovingBackwards(m_chase.GetLastHeading()); }
    bool InDustZone(float x) const;

    // State read by the game services and the game functions.
    bool IsLoaded() const { return m_loaded; }
    bool IsRunning() const { return m_updater.IsValid(); }
    bool IsStopped() const { return m_stopped; }
    CPGameObject* GetPlayer() const { return m_cars.player.Get(); }
    CPGameObject* GetFollowedCar() const { return m_cars.followed; }
    int32_t GetLevelNumber() const { return m_levelNumber; }
    const std::vector<CPSmartPointer<CPGameObject>>& GetAICars() const { return m_aiCars; }
    // Adds a vehicle to the level's AI cars; the level frees it with its other objects.
    void AddAICar(const CPSmartPointer<CPGameObject>& car);
    const std::list<CPSmartPointer<CPGameObject>>& GetActiveProps() const { return m_activeProps; }
    const std::list<CPSmartPointer<CPGameObject>>& GetParkedProps() const { return m_parkedProps; }
    const std::list<CPSmartPointer<CPGameObject>>& GetBonuses() const { return m_bonuses; }
    const std::list<SPCheckPointObject>& GetCheckpoints() const { return m_checkpoints; }
    const std::unordered_map<std::string, Vec3>& GetSourcePoints() const { return m_sourcePoints; }
    const std::vector<Vec3>& GetDustZones() const { return m_dustZones; }
    const Vec3& GetFinishZone() const { return m_finishZone; }
    // The corridor of the level's walls, from the level's own description: how far beside the
    // track line their inner faces stand, and the road's half width (both 0 without walls).
    float GetCorridorHalfWidth() const { return m_corridorHalfWidth; }
    float GetRoadHalfWidth() const { return m_roadHalfWidth; }
    // Whether a car at p has left the track: below the world's zero height (the corridor's floor
    // never is), or beside the track line beyond the corridor.
    bool IsOffTrack(const Vec3& p) const;
    // The vehicle of this level (the player or an AI car) that the object is; null for any other.
    // The object is only compared, so it may be one that is gone.
    CPPlayer* FindCar(const CPGameObject* object) const;
    CPGameObject* GetTerrain() const { return m_terrain.Get(); }
    CPLevelBranch* GetTree() const { return m_tree.get(); }
    IPTask* GetUpdater() const { return m_updater.Get(); }
    const Platform::GfxLight& GetLight() const { return m_light; }
    Platform::GfxLight& Light() { return m_light; }
    void SetLensFlare(CPLensFlare* flare);
    // The level's lens-flare screen, null while no script placed a sun.
    const CPLensFlare* PeekLensFlare() const { return m_lensFlare.Get(); }
    const std::string& GetCarName() const { return m_carName; }
    const std::vector<CPWire>& GetWires() const { return m_wires; }
    // The creatures of the running level, made at the start from the game data's active enemy
    // sources (one each, unless the entry's model is a car: that becomes an AI car), gone at the stop.
    const std::vector<std::unique_ptr<CPCreature>>& GetCreatures() const { return m_creatures; }

    // The race (clock, finish, medals) and the chase camera's inputs, read and written by the game
    // functions through their own setters.
    CPRaceState& Race() { return m_race; }
    const CPRaceState& Race() const { return m_race; }
    CPChaseCamera& Chase() { return m_chase; }
    const CPChaseCamera& Chase() const { return m_chase; }
    // Shots are refused between the stop and the next start.
    bool AreShotsBlocked() const { return m_shotsBlocked; }
    // The size of the level's ground, in x and y.
    float GetExtentX() const { return m_extentX; }
    float GetExtentY() const { return m_extentY; }
    void SetExtent(float x, float y);
    // The player's start as Load read it (the file's default without one): a car respawned on a
    // level without a track spline goes back there.
    const Vec3& GetPlayerStart() const { return m_playerStart; }
    void SetPlayerStart(const Vec3& start) { m_playerStart = start; }
    // The marker at the current checkpoint position; null at the end of the list.
    CPGameObject* GetCurrentCheckpointMarker() const
    {
        return m_currentCheckpoint != m_checkpoints.end() ? m_currentCheckpoint->object.Get() : nullptr;
    }

private:
    friend void ResetLevelGlobals();

    // Load's steps.
    void SetUpRender();
    void SetUpLight();
    void BuildScene(const std::string& name, const SPLevelFile& file);
    void PlaceObject(const SPLevelPlacement& placement, std::vector<CPSmartPointer<CPGameObject>>& staticList,
                     std::vector<CPSmartPointer<CPGameObject>>& physicalList,
                     std::unordered_map<std::string, CPSmartPointer<CPGameObject>>& names);
    void PlaceBonus(const SPLevelPlacement& placement);
    void PlaceCheckpoint(const SPLevelPlacement& placement);
    void PlaceSceneObject(const SPLevelPlacement& placement, std::vector<CPSmartPointer<CPGameObject>>& staticList,
                          std::vector<CPSmartPointer<CPGameObject>>& physicalList,
                          std::unordered_map<std::string, CPSmartPointer<CPGameObject>>& names);
    void BuildWires(const std::vector<std::vector<std::string>>& groups,
                    const std::unordered_map<std::string, CPSmartPointer<CPGameObject>>& names);
    void BuildTerrain(const std::string& name);
    void BuildRoad();
    void BuildSpatialTree(const std::vector<CPSmartPointer<CPGameObject>>& staticList);
    void BuildPlayer(const Vec3& start, const Quat& rotation);
    void LoadSplines(const std::string& name);
    // The start's enemies: one for each active entry of the game data's enemy sources, up to
    // kMaxMissionEnemies; the rest are skipped, with a failure report.
    void MakeEnemies();
    // The enemy of one entry: false when its draw names no model.
    bool MakeEnemy(const SPEnemyInfo& entry);
    // An entry whose drawn model is a car: a vehicle made from the model, on the road at the source,
    // facing +x, driven by a free controller of the vehicle AI. False when it could not be made.
    bool MakeAICar(const CPSmartPointer<CPGameObject>& model, const std::string& carName, const Vec3& at);
    // The AI cars' part of the frame: their guns aimed at the followed car, their places on the radar.
    void UpdateAICars();
    // Every car's part of the frame: the AI cars' own update (wreck, timers, nitro, righting), and
    // any car off the track put back on the road.
    void UpdateEveryCar();
    void ReadCorridor();
    // A tree from the loader, remembered so that the level frees it; empty when none came back.
    CPSmartPointer<CPGameObject> Make(const std::string& description, int32_t layerBase);

    // Update's steps.
    void UpdateRace();
    void DrawScene();
    void UpdateBonuses(CPRenderBlock& block, const CPPerspectiveCamera& camera);
    void PlaceLensFlare();
    // Whether the sun, seen at that place of the screen, is on it and above the horizon.
    bool SunOnScreen(const Vec3& screen) const;

    void FreeMadeObjects();

    std::string m_lastError;
    bool m_loaded = false;
    bool m_stopped = false;
    CPSmartPointer<CPLensFlare> m_lensFlare;
    std::string m_carName;
    std::vector<std::string> m_aiCarNames;
    std::array<std::unique_ptr<CPTrackSpline>, 3> m_splines;
    std::unordered_map<std::string, Vec3> m_sourcePoints;
    std::list<SPCheckPointObject> m_checkpoints;
    std::list<SPCheckPointObject>::iterator m_currentCheckpoint;
    std::unique_ptr<CPObjUpdater<CPLevel>> m_ownedUpdater;
    CPSmartPointer<CPObjUpdater<CPLevel>> m_updater;
    CPSmartPointer<CPGameObject> m_levelObject;
    CPSmartPointer<CPGameObject> m_roadObject;
    CPSmartPointer<CPGameObject> m_terrain;
    std::unique_ptr<CPLevelBranch> m_tree;
    std::unique_ptr<CPQuadTreeNode> m_quadTree;
    std::list<CPSmartPointer<CPGameObject>> m_activeProps;
    std::list<CPSmartPointer<CPGameObject>> m_parkedProps;
    std::list<CPSmartPointer<CPGameObject>> m_bonuses;
    std::vector<float> m_bonusTimers;
    std::unique_ptr<CPCamera> m_camera;
    Platform::GfxLight m_light;
    int32_t m_levelNumber = 0;
    std::vector<CPSmartPointer<CPGameObject>> m_aiCars;
    std::vector<Vec3> m_dustZones;
    // No finish until the level file names one: an empty interval.
    Vec3 m_finishZone = {1.0f, 0.0f, 0.0f};
    float m_corridorHalfWidth = 0.0f;
    float m_roadHalfWidth = 0.0f;
    // The player's car and the followed car, in one place for the level and its queries.
    SPLevelCars m_cars;
    CPLevelQueries m_queries;
    // The cables strung between scene objects; the renderer holds a copy of each and draws them.
    std::vector<CPWire> m_wires;
    std::vector<std::unique_ptr<CPCreature>> m_creatures;
    // The enemy sources are used once, at the first start (the race script starts a running level
    // again to record its time).
    bool m_enemiesMade = false;
    CPRaceState m_race;
    CPChaseCamera m_chase;
    bool m_trafficMode = true;
    bool m_shotsBlocked = false;
    float m_extentX = 10.0f;
    float m_extentY = 10.0f;
    Vec3 m_playerStart = {100.0f, 100.0f, 1.0f};
    // Every tree the level made, in the order made; freed by the destructor in reverse.
    std::vector<CPGameObject*> m_madeTrees;
};

// Transforms the vertices of the object's mesh, and of every level-of-detail variant, by the
// matrix, then does the same for every child.
void BakeTransformRecursive(CPSmartPointer<CPGameObject> object, const Mat4& matrix);

// The one place where what a level leaves outside itself is reset when it stops: the AI world's
// leader timers, the tunnel bodies, the player's ground height, the loader's current animation file
// and vertex colour, the renderer's level-loaded flag, layer cameras and sky light hook.
void ResetLevelGlobals();
