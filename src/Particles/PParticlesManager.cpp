/*
 * Loads particle types from two tables, then system descriptors and flame emitters, all at Start.
 * It serves spawn requests by adding a particle to the named type and keeping a list of types that
 * hold particles. Each Update advances the listed types, drops those that emptied and passes the
 * rest to the render block. One instance is published through s_instance for GetParticlesManager.
 * Spawn requests copy their chains through CopyDescription.
 */
#include "Particles/PParticlesManager.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "Core/PFile.h"
#include "Core/Saturate.h"
#include "Core/PTextReader.h"
#include "Core/PTokenizer.h"
#include "Particles/PParticleRenderObject.h"
#include "Particles/PParticleSystem.h"
#include "Render/PMaterialManager.h"
#include "Render/PRender.h"
#include "Render/PRenderBlock.h"

// The constructor sets this and the destructor clears it only while it still points at that
// manager, so the newest manager is the one returned.
CPParticlesManager* CPParticlesManager::s_instance = nullptr;

namespace {

// Material kinds of the two type tables are their written value plus these.
constexpr int32_t kBillboardKindBase = 22;
// Example: a written kind of 3 becomes 25 for billboard types and 23 for flat quads.
constexpr int32_t kFlatQuadKindBase = 20;

// A missing field reads as empty text, so short lines load with defaults.
std::string Text(const std::vector<std::string>& fields, size_t i) { return i < fields.size() ? fields[i] : ""; }

// The number at the start of the field; 0 when there is none.
float Number(const std::vector<std::string>& fields, size_t i)
{
    // strtof stops at the first character that is not part of a number, so "1.5x" gives 1.5.
    return i < fields.size() ? std::strtof(fields[i].c_str(), nullptr) : 0.0f;
}

int32_t Integer(const std::vector<std::string>& fields, size_t i)
{
    if (i >= fields.size())
        return 0;
    // Values outside int32 saturate. Where long is 64 bits, "99999999999" gives INT32_MAX.
    const long value = std::strtol(fields[i].c_str(), nullptr, 10);
    return static_cast<int32_t>(std::clamp<long>(value, INT32_MIN, INT32_MAX));
}

Vec3 Vector(const std::vector<std::string>& fields, size_t i)
{
    return Vec3(Number(fields, i), Number(fields, i + 1), Number(fields, i + 2));
}

// Reads a table whole and hands each meaningful line to read; false when it cannot be opened.
template <class F>
bool ReadTable(const char* path, F read)
{
    // A negative Load result means the file could not be opened; this false then makes Start fail.
    CPFile file(path, false);
    if (file.Load() < 0)
        return false;
    // An empty table is a table without lines.
    static const char kNothing = 0;
    // A null data pointer is replaced by a pointer to a zero byte, so the reader is never handed
    // null.
    const char* data = file.GetData() ? reinterpret_cast<const char*>(file.GetData()) : &kNothing;
    CPTextReader reader(data, static_cast<int>(file.GetSize()));
    std::string line;
    while (reader.ReadLine(line))
        read(line);
    return true;
}

} // namespace

// next is deep-copied, so the copy and the original own separate chains. The links after the head
// keep only names, vectors, params and flags.
SPParticleSpawn::SPParticleSpawn(const SPParticleSpawn& other)
    : name(other.name), position(other.position), velocity(other.velocity), acceleration(other.acceleration),
      params{other.params[0], other.params[1], other.params[2]}, flag1(other.flag1), flag2(other.flag2),
      next(other.next ? CPParticlesManager::CopyDescription(*other.next) : nullptr), callback(other.callback),
      owner(other.owner), carrier(other.carrier)
{
}

SPParticleSpawn& SPParticleSpawn::operator=(const SPParticleSpawn& other)
{
    if (this != &other) {
        // Copying first and moving after leaves *this unchanged if the copy throws.
        SPParticleSpawn copy(other);
        *this = std::move(copy);
    }
    return *this;
}

CPParticlesManager::CPParticlesManager()
{
    s_instance = this;
}

CPParticlesManager::~CPParticlesManager()
{
    // Dropping the counted holders here, before any member is destroyed, ends every reference
    // while the owned objects still exist.
    m_liveTypes.clear();
    m_types.clear();
    m_flames.clear();
    if (s_instance == this)
        s_instance = nullptr;
}

CPParticlesManager* GetParticlesManager() { return CPParticlesManager::GetInstance(); }

bool CPParticlesManager::Start()
{
    // Flames load last because their emitters look up descriptors through GetParticlesManager. A
    // failure stops loading and skips IPTask::Start, so the manager stays unstarted and ignores
    // requests.
    if (!LoadTypes("Data\\particles.dat", false) || !LoadTypes("Data\\spots.dat", true) || !LoadDescriptors() ||
        !LoadFlames())
        return false;
    return IPTask::Start();
}

void CPParticlesManager::StoreType(const std::string& name, CPParticleRenderObject* type)
{
    // Every type stays owned here even after a later line replaces it in the map.
    m_ownedTypes.emplace_back(type);
    if (auto it = m_types.find(name); it != m_types.end()) {
        // The replaced type may hold particles already; it must not stay in the live list.
        m_liveTypes.remove(it->second);
        it->second = type;
    } else {
        m_types.emplace(name, type);
    }
}

bool CPParticlesManager::LoadTypes(const char* path, bool flat)
{
    return ReadTable(path, [this, flat](const std::string& line) {
        // The fields by index are: 0 the name, 1 and 2 the material texts, 3 and 4 the atlas, 5
        // and 6 the extra values, 7 the kind offset, and 8 the keyframes.
        const std::vector<std::string> fields = SplitTokens(line, " ", true);
        CPParticleRenderObject* type = flat ? new CPParticleQuads() : new CPParticleRenderObject();
        type->SetAtlas(Integer(fields, 3), Integer(fields, 4));
        type->SetExtra(Integer(fields, 5), Integer(fields, 6) != 0);
        if (CPMaterialManager* materials = CPMaterialManager::GetInstance()) {
            // The saturating add keeps a huge written kind from overflowing.
            const int32_t kind = SaturatingAdd(Integer(fields, 7), flat ? kFlatQuadKindBase : kBillboardKindBase);
            type->SetMaterial(materials->GetMaterial(kind, Text(fields, 2), {Text(fields, 1)}));
        }
        const std::string keyframes = Text(fields, 8);
        if (!keyframes.empty()) {
            // Keyframes are comma-separated and each one is colon-separated. Example:
            // "1:1:0.5:0:2" gives alpha 1, red 1, green 0.5, blue 0 and size 2. Missing parts read
            // as 0.
            for (const std::string& part : SplitTokens(keyframes, ",", true)) {
                const std::vector<std::string> values = SplitTokens(part, ":", true);
                type->AddKeyframe({Number(values, 0), Number(values, 1), Number(values, 2), Number(values, 3),
                                   Number(values, 4)});
            }
        }
        StoreType(Text(fields, 0), type);
    });
}

bool CPParticlesManager::LoadDescriptors()
{
    return ReadTable("Data\\particlesystems.dat", [this](const std::string& line) {
        const std::vector<std::string> fields = SplitTokens(line, " ", true);
        SPParticleSystemDesc d;
        d.typeName = Text(fields, 1);
        d.lifetime = Number(fields, 2);
        d.startSize = Number(fields, 3);
        d.sizeGrowth = Number(fields, 4);
        d.fade = Integer(fields, 5) != 0;
        d.speed = Number(fields, 6);
        d.coneAngle = Integer(fields, 7);
        d.direction = Vector(fields, 8);
        d.acceleration = Vector(fields, 11);
        d.spread = Vector(fields, 14);
        // A later line with the same name replaces the earlier descriptor.
        m_descriptors[Text(fields, 0)] = d;
    });
}

bool CPParticlesManager::LoadFlames()
{
    return ReadTable("Data\\flames.dat", [this](const std::string& line) {
        const std::vector<std::string> fields = SplitTokens(line, ";", true);
        // Flame emitters have no parent. Their first field lists descriptor names separated by
        // commas, and these are resolved now against the descriptors already loaded.
        auto* system = new CPParticleSystem(nullptr, SplitTokens(Text(fields, 0), ",", true));
        system->SetInterval(Number(fields, 1));
        system->SetLifetime(Number(fields, 2));
        system->SetDamage(Number(fields, 3));
        // The emitter is owned by unique_ptr and also held by a counted pointer. The header's
        // member order lets the holder release first.
        m_ownedFlames.emplace_back(system);
        m_flames.emplace_back(system);
    });
}

void CPParticlesManager::AddParticleSystem(const SPParticleSpawn& request)
{
    // A manager that did not start is never updated: its particles would pile up for good.
    if (!IsStarted())
        return;
    // Looked up first, so a request of an unknown type touches nothing (not even its owner).
    auto found = m_types.find(request.name);
    if (found == m_types.end())
        return;
    CPParticleRenderObject* type = found->second.Get();
    const SPParticle particle(request);
    // The live test comes before the particle is added, so the type joins the list only when it
    // was not live yet.
    if (!type->IsLive())
        m_liveTypes.emplace_back(type);
    type->AddParticle(particle);
}

void CPParticlesManager::Update()
{
    CPRender* render = GetRender();
    CPSmartPointer<CPRenderBlock> block = render ? render->GetRenderBlock() : nullptr;
    // A list iterator survives appends: a type made live by a chained request during this pass
    // is updated and drawn in it too.
    for (auto it = m_liveTypes.begin(); it != m_liveTypes.end();) {
        CPParticleRenderObject* type = it->Get();
        // A type left without particles after its update is erased here, and a later request adds
        // it back.
        type->Update();
        if (type->IsLive()) {
            if (block.IsValid())
                block->AddParticles(CPSmartPointer<IPRenderable>(type));
            ++it;
        } else {
            it = m_liveTypes.erase(it);
        }
    }
}

void CPParticlesManager::Clear()
{
    // Clears the particles of every mapped type, then of every listed type. The listed types
    // include replaced ones that are no longer in the map.
    for (auto& [name, type] : m_types)
        type->ClearParticles();
    // Types replaced by a later line are out of the map but may still hold particles.
    for (auto& type : m_liveTypes)
        type->ClearParticles();
    m_liveTypes.clear();
}

CPSmartPointer<CPParticleSystem> CPParticlesManager::CloneFlameSystem(int index) const
{
    // An out-of-range index returns an empty pointer rather than indexing m_flames.
    if (index < 0 || index >= GetFlameCount())
        return {};
    CPSmartPointer<IPTask> clone;
    m_flames[index]->Clone(clone);
    // The static_cast holds because m_flames holds only emitters made as CPParticleSystem in
    // LoadFlames, and their Clone makes another one.
    return CPSmartPointer<CPParticleSystem>(static_cast<CPParticleSystem*>(clone.Get()));
}

CPSmartPointer<IPParticleSystem> CPParticlesManager::CloneFlame(int index)
{
    return CPSmartPointer<IPParticleSystem>(CloneFlameSystem(index));
}

std::optional<SPParticleSystemDesc> CPParticlesManager::FindDescriptor(const std::string& name) const
{
    auto it = m_descriptors.find(name);
    if (it == m_descriptors.end())
        return std::nullopt;
    // Returns a copy, so an emitter's descriptors do not change when the table changes later.
    return it->second;
}

std::unique_ptr<SPParticleSpawn> CPParticlesManager::CopyDescription(const SPParticleSpawn& request)
{
    auto head = std::make_unique<SPParticleSpawn>();
    SPParticleSpawn* out = head.get();
    // Walks the chain iteratively and adds an output link only when the input has a next one, so
    // the copy has the same length. Callback, owner and carrier stay at their defaults.
    for (const SPParticleSpawn* in = &request; in; in = in->next.get()) {
        out->name = in->name;
        out->position = in->position;
        out->velocity = in->velocity;
        out->acceleration = in->acceleration;
        std::copy(std::begin(in->params), std::end(in->params), out->params);
        out->flag1 = in->flag1;
        out->flag2 = in->flag2;
        if (in->next) {
            out->next = std::make_unique<SPParticleSpawn>();
            out = out->next.get();
        }
    }
    return head;
}

CPParticleRenderObject* CPParticlesManager::FindType(const std::string& name) const
{
    auto it = m_types.find(name);
    // The raw pointer stays valid while the manager exists, because m_ownedTypes keeps every type.
    return it == m_types.end() ? nullptr : it->second.Get();
}

const CPParticleSystem* CPParticlesManager::GetFlameSystem(int index) const
{
    return index >= 0 && index < GetFlameCount() ? m_flames[index].Get() : nullptr;
}
