#include "Weapons/PWeaponsSystem.h"

#include <utility>

#include "Core/PFile.h"
#include "Core/PLog.h"
#include "Core/PTextReader.h"
#include "Core/PTokenizer.h"
#include "Weapons/PBonus.h"
#include "Weapons/PDebris.h"
#include "Weapons/PEmpShot.h"
#include "Weapons/PExplosion.h"
#include "Weapons/PFlashShot.h"
#include "Weapons/PGaussShot.h"
#include "Weapons/PMine.h"
#include "Weapons/PPlasmaShot.h"
#include "Weapons/PRocketShot.h"
#include "Weapons/PShot.h"
#include "Weapons/PSimpleShot.h"
#include "Weapons/PSparksShot.h"
#include "Weapons/PSplashShot.h"
#include "Weapons/PTracerShot.h"

namespace {

constexpr const char* kWeaponsFile = "Data\\weapons.dat";
constexpr size_t kPrototypeBuckets = 100;

struct SPShotKind {
    const char* keyword;
    CPShot* (*create)(const std::string& name);
};

template <class Kind>
CPShot* Create(const std::string& name)
{
    return new Kind(name);
}

CPShot* CreateExplosion(const std::string& name) { return new CPSExplosion(name, false); }
CPShot* CreateQuietExplosion(const std::string& name) { return new CPSExplosion(name, true); }

// Kind keywords, compared exactly, in this order.
const SPShotKind kShotKinds[] = {
    {"simple", Create<CPSimpleShot>},
    {"sparks", Create<CPSparksShot>},
    {"trasser", Create<CPTracerShot>},
    {"super", Create<CPSuperShot>},
    {"gib", Create<CPGib>},
    {"gib1", Create<CPGib1>},
    {"s_explosion", CreateExplosion},
    {"s_explosion1", CreateQuietExplosion},
    {"g_explosion", Create<CPGExplosion>},
    {"rocket", Create<CPRocketShot>},
    {"s_rocket", Create<CPSRocketShot>},
    {"plazma", Create<CPPlasmaShot>},
    {"s_plazma", Create<CPSPlasmaShot>},
    {"blood", Create<CPSplashShot>},
    {"oil", Create<CPSplashShot>},
    {"alien", Create<CPSplashShot>},
    {"emp", Create<CPEmpShot>},
    {"mine", Create<CPMine>},
    {"bonus", Create<CPBonus>},
    {"gauss", Create<CPGaussShot>},
};

} // namespace

CPWeaponsSystem* CPWeaponsSystem::s_instance = nullptr;

CPWeaponsSystem::CPWeaponsSystem() : m_prototypes(kPrototypeBuckets) { s_instance = this; }

CPWeaponsSystem::~CPWeaponsSystem()
{
    // Copies share their prototype's sound, and the prototype frees it: copies go first.
    std::vector<CPShot*> copies;
    std::vector<CPShot*> owners;
    auto collect = [&](ShotList& list) {
        for (auto& shot : list)
            (shot->OwnsSound() ? owners : copies).push_back(shot.Get());
        list.clear();
    };
    collect(m_live);
    for (auto& [name, list] : m_prototypes)
        collect(list);
    m_prototypes.clear();
    for (CPShot* shot : copies)
        delete shot;
    for (CPShot* shot : owners)
        delete shot;
    if (s_instance == this)
        s_instance = nullptr;
}

bool CPWeaponsSystem::Start()
{
    CPFile file(kWeaponsFile, false);
    if (file.Load() < 0) {
        ReportFailure(FileDoesNotLoad(kWeaponsFile) + "; no weapon fires");
        return false;
    }
    CPTextReader reader(reinterpret_cast<const char*>(file.GetData()), static_cast<int>(file.GetSize()));
    std::string line;
    while (reader.ReadLine(line))
        ReadLine(line, reader.GetLineCount());
    return IPTask::Start();
}

void CPWeaponsSystem::ReadLine(const std::string& line, int32_t lineNumber)
{
    CPTokenizer tokens(line, " ", true);
    std::string name;
    std::string kind;
    std::string parameters;
    tokens.GetNextToken(name);
    tokens.GetNextToken(kind);
    // Every further token joins the parameter text, so only quoted text keeps a space.
    for (std::string token; tokens.GetNextToken(token);)
        parameters += token;

    CPSmartPointer<CPShot> prototype = CreatePrototype(name, kind, parameters);
    ShotList& list = m_prototypes[name];
    if (!prototype.IsValid()) {
        // The name still gets its (empty) entry; requests for it create nothing.
        ReportFailure(ShownPath(kWeaponsFile) + ", line " + std::to_string(lineNumber) + ": the prototype \"" + name +
                      "\" has the unknown kind \"" + kind + "\"; it launches nothing");
        return;
    }
    list.push_back(prototype);
}

CPSmartPointer<CPShot> CPWeaponsSystem::CreatePrototype(const std::string& name, const std::string& kind,
                                                        const std::string& parameters)
{
    const std::vector<std::string> groups = SplitTokens(parameters, ";", true);

    for (const SPShotKind& entry : kShotKinds) {
        if (kind == entry.keyword) {
            CPSmartPointer<CPShot> shot(entry.create(name));
            // A prototype stays whatever its groups held: missing values read as empty and 0.
            shot->Init(groups);
            return shot;
        }
    }
    return CPSmartPointer<CPShot>();
}

const CPWeaponsSystem::ShotList& CPWeaponsSystem::GetPrototypeList(const std::string& name) const
{
    static const ShotList empty;
    auto it = m_prototypes.find(name);
    return it == m_prototypes.end() ? empty : it->second;
}

void CPWeaponsSystem::CreateShot(const std::string& prototype, const Vec3* position, const Vec3* direction,
                                 float damage, CPSmartPointer<CPGameObject> owner, void* extra,
                                 const CPGameObject* carrier)
{
    // A launch may fire further shots (an explosion throws its debris); an explosion that names
    // itself, or a fan of explosions naming explosions, would never end. Shots fired while a launch
    // runs are kept to a depth and a count.
    if (m_launchDepth > 0 && (m_launchDepth >= kMaxLaunchDepth || m_launchBudget <= 0)) {
        if (!m_launchCutReported)
            DebugOutput(CPLog::Instance(), 0, "%s: shot \"%s\" fired too deep inside another launch, not fired\n",
                        kWeaponsFile, prototype.c_str());
        m_launchCutReported = true;
        return;
    }
    ShotList& list = m_prototypes[prototype];
    if (list.empty())
        return;
    if (m_launchDepth == 0) {
        m_launchBudget = kMaxShotsPerLaunch;
        m_launchCutReported = false;
    }
    --m_launchBudget;
    CPSmartPointer<CPShot> shot;
    if (list.size() == 1) {
        shot = list.front()->Clone();
    } else {
        // The most recently finished shot; the prototype, always first, is never handed out.
        shot = list.back();
        list.pop_back();
    }
    const Vec3 origin = position ? *position : Vec3();
    const Vec3 heading = direction ? *direction : Vec3();
    ++m_launchDepth;
    shot->Launch(origin, heading, damage, owner, extra);
    // A pooled shot flies again from its new muzzle: it is drawn there, not swept from where its
    // last flight ended.
    shot->Jump();
    if (carrier)
        shot->RideOn(*carrier);
    --m_launchDepth;
    m_live.push_back(shot);
}

void CPWeaponsSystem::ReturnToPool(const CPSmartPointer<CPShot>& shot)
{
    m_prototypes[shot->GetPrototypeName()].push_back(shot);
}

void CPWeaponsSystem::Update()
{
    // Live shots are compacted in place: finished ones leave, shots appended during the walk
    // (by other shots' updates) are walked too, in the same frame.
    const uint32_t clearCount = m_clearCount;
    size_t kept = 0;
    for (size_t i = 0; i < m_live.size(); ++i) {
        CPSmartPointer<CPShot> shot = m_live[i];
        const bool alive = shot->Update();
        // A clear during the walk (a shot's update reaching the level's stop) takes the walk's
        // list away, this shot with it; shots created after the clear wait for the next frame.
        if (m_clearCount != clearCount)
            return;
        if (!alive) {
            ReturnToPool(shot);
            continue;
        }
        m_live[kept++] = shot;
        m_resources->AddToRenderBlock(CPSmartPointer<CPGameObject>(shot));
        if (m_clearCount != clearCount)
            return;
    }
    m_live.resize(kept);
}

void CPWeaponsSystem::Clear()
{
    // Shots still in flight go back to their pools rather than being lost: the system is the only
    // owner of its shots, and a pooled shot is launched again from scratch. A shot in flight may
    // have joined the kernel (debris and its smoke and fire emitters): it leaves it as a finished
    // one does, or its emitters would go on making particles after the level, in the menus.
    for (const CPSmartPointer<CPShot>& shot : m_live) {
        shot->Deactivate();
        ReturnToPool(shot);
    }
    m_live.clear();
    ++m_clearCount;
}
