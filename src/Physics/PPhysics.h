#pragma once
#include <array>
#include <cstdint>
#include <list>
#include <memory>
#include <unordered_set>
#include <vector>

#include "Core/IPTask.h"
#include "Core/PSmartPointer.h"
#include "Platform/Physics.h"
#include "Physics/PhysicsServices.h"

class CPGameObject;
class CPPhysicData;
class CPCar;

// Collision classification of a point against a directed segment, in x and y.
enum : int { kPointLeft = 0, kPointRight = 1, kPointBeyond = 2, kPointBehind = 3, kPointBetween = 4,
             kPointAtOrigin = 5, kPointAtDestination = 6 };
int ClassifyPointToSegment(const Vec3& p, const Vec3& a, const Vec3& b);
bool PointInTriangle2D(const Vec3& p, const Vec3& a, const Vec3& b, const Vec3& c);
bool SegmentsIntersect2D(const Vec3& p1, const Vec3& p2, const Vec3& q1, const Vec3& q2);
// c0..c3: the cell square's corners (min, +x, +y, max); t0..t2: the triangle.
bool TriangleOverlapsCell(const Vec3& c0, const Vec3& c1, const Vec3& c2, const Vec3& c3, const Vec3& t0,
                          const Vec3& t1, const Vec3& t2);

// Ground height under the player's vehicle, for the chase camera.
extern float PlayerGroundHeight;

// How the physics simulates a time: that many sub-steps of that length.
struct SPSubSteps {
    int count = 0;
    float length = 0.0f;
};
// The fewest whole sub-steps of equal length, none longer than CPPhysics::kStep, that simulate the
// time; none for no time.
SPSubSteps SubStepsOf(float time);

// The level's rigid-body world: the simulator with its materials and response table, the terrain
// grid it asks for triangles, the bodies of game objects, the cars, and the fixed-step advance
// that copies simulated poses back to their objects.
class CPPhysics : public IPTask {
public:
    static constexpr float kStep = 1.0f / 150.0f;
    static constexpr float kCellSize = 7.0f;
    static constexpr int kCellCapacity = 1000;
    static constexpr int kMaxCandidates = 999;
    // One cell: its triangle count, then room for kCellCapacity triangle indices.
    using Cell = std::array<int32_t, kCellCapacity + 1>;

    CPPhysics();
    ~CPPhysics() override;
    static CPPhysics* GetInstance() { return s_instance; }

    int GetSize() const override { return static_cast<int>(sizeof(CPPhysics)); }
    std::string GetClassName() const override { return "CPPhysics"; }
    void Update() override;
    void Stop() override;
    int GetType() const override { return 1; }

    // The simulator sized by the pool table, gravity -z, materials, response table, callbacks.
    void Init();
    void Clear();
    // The terrain from a mesh: its vertex positions and 16-bit triangle list, placed by `world`.
    // The mesh of the last build, placed the same, keeps its grid.
    void BuildCollisionGrid(const std::vector<Vec3>& positions, const std::vector<uint16_t>& indices,
                            const Mat4& world);
    void AddObject(CPSmartPointer<CPGameObject> object, bool flag, int material);
    void CreateBody(CPSmartPointer<CPPhysicData> data, const Vec3* position, const Quat* rotation, bool flag,
                    int material);
    void RemoveObject(CPSmartPointer<CPPhysicData> data);
    void EnableObject(CPSmartPointer<CPGameObject> object);
    void DisableObject(CPSmartPointer<CPGameObject> object);
    void CreateCar(CPSmartPointer<CPGameObject> object, int index);
    void KeepRenderObject(CPSmartPointer<IPMMObject> renderObject);
    void SetCarControls(CPSmartPointer<CPGameObject> object, float drive, float steer);
    void SyncObjects();

    // Kit callbacks.
    void ContactCallback(const PhysCollisionInfo& info);
    void TerrainTriangleQueryCallback(const Vec3& minBound, const Vec3& maxBound, PhysTerrainQuery& out,
                                      PhysBody* body);

    // Grid.
    Vec2 GetCellCoords(const Vec3& point) const;
    Cell& GetCell(int column, int row) { return m_cells[static_cast<size_t>(column) * m_rows + row]; }
    const Cell& GetCell(int column, int row) const { return m_cells[static_cast<size_t>(column) * m_rows + row]; }
    static bool CellContains(const Cell& cell, int32_t triangle);
    int GetColumnCount() const { return m_columns; }
    int GetRowCount() const { return m_rows; }
    const Vec3& GetGridOrigin() const { return m_origin; }
    int32_t GetTriangleCount() const { return static_cast<int32_t>(m_triangles.size()); }
    const std::vector<PhysTriangle>& GetTriangles() const { return m_triangles; }
    const std::vector<Vec4>& GetVertices() const { return m_vertices; }

    PhysSimulator* GetSimulator() const { return m_simulator.get(); }
    float GetParkingDepth() const { return m_parkingDepth; }
    size_t GetPendingRemovalCount() const { return m_pendingRemovals.size(); }
    bool IsSimulated(CPGameObject* object) const { return m_simulated.count(object) != 0; }
    size_t GetKeptRenderObjectCount() const { return m_keptRenderObjects.size(); }

    // Where the level facts and the effects come from: the game services, or a test's recorder.
    void SetServices(IPPhysicsServices* services) { m_services = services; }
    IPPhysicsServices& GetServices() const
    {
        if (!m_services)
            ReportMissingServices("the physics world");
        return *m_services;
    }
    IPPhysicsServices* GetServicesOrNull() const { return m_services; }

    // A data object ending while its body lives: its body is parked and freed like a removal.
    void ForgetData(CPPhysicData* data);

private:
    struct SPPendingRemoval {
        PhysRigidBody* rigidBody = nullptr;
        PhysAnimatedBody* animatedBody = nullptr;
        int countdown = 0;
    };

    void SetupMaterialsAndResponses();
    void AddTriangleToCells(int32_t triangle);
    void ParkBody(PhysBody* body);
    void AdvanceParkingDepth();
    void ProcessPendingRemovals();
    void ExplodeBarrels(const PhysCollisionInfo& info);

    static CPPhysics* s_instance;

    std::vector<Cell> m_cells;
    Vec3 m_origin;
    int m_columns = 0;
    int m_rows = 0;
    float m_parkingDepth = -1000.0f;
    std::list<SPPendingRemoval> m_pendingRemovals;
    std::vector<CPSmartPointer<IPMMObject>> m_keptRenderObjects;
    std::unordered_set<CPGameObject*> m_simulated;
    std::unique_ptr<PhysSimulator> m_simulator;
    std::vector<Vec4> m_vertices;
    std::vector<PhysTriangle> m_triangles;
    // What the grid was built from.
    std::vector<Vec3> m_gridPositions;
    std::vector<uint16_t> m_gridIndices;
    Mat4 m_gridWorld = MatIdentity();
    bool m_gridBuilt = false;
    // Data whose handles the simulator's end must clear.
    std::unordered_set<CPPhysicData*> m_bodyOwners;
    // Candidates for a body that has no data of its own (a sensor's ray of an unowned body).
    std::array<int32_t, kCellCapacity> m_scratchCandidates{};
    IPPhysicsServices* m_services = nullptr;
};
