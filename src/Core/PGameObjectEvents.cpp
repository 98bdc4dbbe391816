/*
 * Drives a game object's runtime life: it joins or leaves the task kernel, forwards animation,
 * damage and fire events to its script and enemy, deep-copies a prototype, and loads its XML
 * description. Most operations act on the node and then recurse through m_children, so a call on a
 * root reaches the whole tree. Activate and Deactivate toggle m_activated, and only the first call
 * of each pair does anything. Script events go through SendEvent, which drops them unless the
 * script task is started. CopyFrom relies on m_visualType being copied before CopyVisualFrom runs,
 * because that method chooses its path by this node's type.
 */
#include <cstdio>

#include <tinyxml.h>

#include "Core/FrameGlobals.h"
#include "Core/IPParticlesManager.h"
#include "Core/PFile.h"
#include "Core/PGameObject.h"
#include "Core/PTaskManager.h"
#include "Core/StringUtil.h"
#include "Platform/System.h"

namespace {

// Adds a task to the kernel at the given priority. A task that already has its place in the
// kernel's list (started, or stopped earlier this frame and not yet dropped) keeps the priority
// it is ordered by: rewriting it would leave the list out of order.
void JoinKernel(IPTask* task, int32_t priority)
{
    CPTaskManager* kernel = CPTaskManager::GetInstance();
    const bool placed = task->IsStarted() || (kernel && kernel->IsRunning(task));
    if (!placed)
        task->SetPriority(priority);
    if (kernel)
        kernel->AddTask(task);
}

} // namespace

// A script receives commands only while its task is started.
void CPGameObject::SendEvent(const char* command, const std::string& params) const
{
    if (m_script && m_script->IsStarted())
        m_script->SendCommand(command, params);
}

// ---- Activation ----

void CPGameObject::Activate(int32_t priority)
{
    // The flag makes a repeated Activate a no-op, so this path never adds the same tasks to the
    // kernel twice.
    if (m_activated)
        return;
    m_activated = true;
    if (m_currentAnimation.IsValid())
        JoinKernel(m_currentAnimation.Get(), priority);
    // Particles join only if the node is visible and the system is not already running.
    if (m_visualType == kVisualParticles && m_visible) {
        IPParticleSystem* system = GetParticleSystem();
        if (system && !system->IsStarted())
            JoinKernel(system, priority);
    }
    // Children join at the same priority, depth first, before this node's script gets its
    // "add_object" event.
    for (size_t i = 0; i < m_children.size(); ++i)
        m_children[i]->Activate(priority);
    if (m_script) {
        JoinKernel(m_script, priority);
        SendEvent("add_object", GetHandleText());
    }
}

void CPGameObject::Deactivate()
{
    if (!m_activated)
        return;
    // The particle system is stopped whatever m_visible is, although Activate started it only when
    // visible.
    if (m_visualType == kVisualParticles) {
        if (IPParticleSystem* system = GetParticleSystem())
            system->Stop();
    }
    m_activated = false;
    if (m_currentAnimation.IsValid())
        m_currentAnimation->Stop();
    for (size_t i = 0; i < m_children.size(); ++i)
        m_children[i]->Deactivate();
    // The script task itself stays in the kernel; it only receives "delete_object".
    if (m_script)
        SendEvent("delete_object", GetHandleText());
}

// ---- Animations ----

void CPGameObject::OnAnimationEnd()
{
    SendEvent("animation_end", GetHandleText());
}

void CPGameObject::AddAnimation(const std::string& name, const CPSmartPointer<IPPartAnimation>& animation)
{
    m_hasPartAnimations = true;
    m_static = false;
    m_animations[name] = animation;
    // Only an animation named "idle" becomes current and looping; others are only stored, and
    // adding a name again replaces its map entry.
    if (name == "idle" && animation.IsValid()) {
        m_currentAnimation = animation;
        animation->SetLoop(true);
    }
}

void CPGameObject::SetAnimation(const SPAnimationRequest& request, bool restart)
{
    if (m_visualType == kVisualAnimated) {
        IPVisual* visual = GetVisualObject();
        // Plays only if a restart is asked for or the name differs, and only if the visual has
        // that animation. The start time is the total time plus the delay: with g_TotalTime 10.0
        // and startDelay 0.5, it plays from 10.5.
        if (visual && (restart || visual->GetAnimationName() != request.name) && visual->HasAnimation(request.name))
            visual->PlayAnimation(request, static_cast<float>(g_TotalTime + request.startDelay));
    }
    // Children receive the request whether or not this node played it.
    for (size_t i = 0; i < m_children.size(); ++i)
        m_children[i]->SetAnimation(request, restart);
}

void CPGameObject::OnAnimationStopped()
{
    if (m_enemy)
        m_enemy->OnAnimationStopped();
}

void CPGameObject::OnAnimationReport()
{
    if (m_enemy)
        m_enemy->OnAnimationReport();
}

// ---- Damage and fire ----

void CPGameObject::ApplyDamage(const Vec3& point, const Vec3& direction, float amount, bool creature, bool quiet)
{
    if (m_script && !quiet) {
        char text[64];
        // An amount of 3.14159 is sent as "3.14"; snprintf truncates to the 64-byte buffer.
        std::snprintf(text, sizeof(text), "%.2f", amount);
        SendEvent("damage", text);
    }
    if (m_enemy)
        m_enemy->OnDamage(point, direction, amount, creature, quiet);
}

void CPGameObject::SetGibFlag(bool gibs)
{
    // The gib flag is passed on only when the random value is odd.
    if (m_enemy && (Platform::Rand() & 1))
        m_enemy->SetGibs(gibs);
}

void CPGameObject::SetOnFire(float unused)
{
    // A flame type of -1 means nothing to burn; Ignite sets it to -1 once a flame is attached, so
    // a node ignites at most once.
    if (m_flameType >= 0)
        Ignite();
    // Index loop: the flame child added above is visited too (and has nothing to burn).
    for (size_t i = 0; i < m_children.size(); ++i)
        m_children[i]->SetOnFire(unused);
}

// Attaches a burning emitter from the flame table. A flame type that the table does not hold
// (data may name any number) burns nothing.
void CPGameObject::Ignite()
{
    IPParticlesManager* particles = IPParticlesManager::GetInstance();
    // Negative types never get here, because SetOnFire tests for >= 0, so only the upper bound is
    // checked.
    if (!particles || m_flameType >= particles->GetFlameCount())
        return;
    CPSmartPointer<IPParticleSystem> system = particles->CloneFlame(m_flameType);
    if (!system.IsValid())
        return;
    system->SetPriority(200);
    if (CPTaskManager* kernel = CPTaskManager::GetInstance())
        kernel->AddTask(system);
    CPGameObject* flame = new CPGameObject("flame");
    flame->m_visualType = kVisualParticles;
    flame->SetVisual(system);
    system->SetOwner(flame);
    AddChild(flame);
    // Re-applying the node's own position also places the new flame child, before the matrices are
    // rebuilt.
    SetPositionRecursive(m_position);
    UpdateMatrices();
    m_flameType = -1;
}

void CPGameObject::ApplyFireMaterial()
{
    if (m_fireMaterial.IsValid() && (m_visualType == kVisualMesh || m_visualType == kVisualAnimated)) {
        if (IPVisual* visual = GetVisualObject())
            visual->SetMaterial(m_fireMaterial);
    }
    for (size_t i = 0; i < m_children.size(); ++i)
        m_children[i]->ApplyFireMaterial();
}

// ---- Copying ----

void CPGameObject::CopyVisualFrom(const CPGameObject& prototype)
{
    // The old visual is dropped first, so a prototype with no particle system or visual leaves
    // this node with none.
    SetVisual(nullptr);
    if (m_visualType == kVisualParticles) {
        IPParticleSystem* source = prototype.GetParticleSystem();
        if (!source)
            return;
        CPSmartPointer<IPTask> clone;
        source->Clone(clone);
        // A clone that is not a particle system casts to null and leaves the node without a
        // visual.
        auto* system = dynamic_cast<IPParticleSystem*>(clone.Get());
        if (system)
            system->SetOwner(this);
        SetVisual(system);
        return;
    }
    if (const IPVisual* source = prototype.GetVisualObject())
        SetVisual(source->CreateCopy(this));
}

void CPGameObject::CopyFrom(const CPSmartPointer<CPGameObject>& prototypePointer)
{
    if (!prototypePointer.IsValid())
        return;
    const CPGameObject& prototype = *prototypePointer;
    // Lists are read from snapshots so that copying a node onto itself stays finite.
    const std::vector<CPBoundingBox> boxes = prototype.m_collisionBoxes;
    const std::vector<std::pair<std::string, CPSmartPointer<IPPartAnimation>>> animations(
        prototype.m_animations.begin(), prototype.m_animations.end());
    const std::vector<CPSmartPointer<CPGameObject>> children = prototype.m_children;

    m_box = prototype.m_box;
    m_visualBounds = prototype.m_visualBounds;
    m_visualType = prototype.m_visualType;
    // Copying a node onto itself keeps its own description and name.
    if (&prototype != this) {
        m_description = prototype.m_description ? std::make_unique<TiXmlDocument>(*prototype.m_description) : nullptr;
        m_descriptionName = prototype.m_descriptionName;
    }
    CopyVisualFrom(prototype);
    for (const CPBoundingBox& box : boxes)
        m_collisionBoxes.emplace_back(box.m_centre, box.m_halfSize);
    for (const auto& [name, animation] : animations) {
        if (animation.IsValid())
            AddAnimation(name, animation->CreateCopy(this));
    }
    for (const auto& child : children) {
        // Each child is rebuilt as a new node and copied recursively; its parent is set before the
        // copy. Among children with the same name, m_childNames keeps the last one.
        CPGameObject* copy = new CPGameObject(child->m_name);
        copy->m_parent = this;
        copy->CopyFrom(child);
        m_children.push_back(copy);
        m_childNames[copy->m_name] = copy;
    }
    m_shadowMaterial = prototype.m_shadowMaterial;
    m_fireMaterial = prototype.m_fireMaterial;
    m_flameType = prototype.m_flameType;
    m_position = prototype.m_position;
    m_rotation = prototype.m_rotation;
    m_parentMatrix = prototype.m_parentMatrix;
    m_localMatrix = prototype.m_localMatrix;
    m_worldMatrix = prototype.m_worldMatrix;
    // Both flags are cleared by the UpdateMatrices call at the end, after Jump.
    m_matricesValid = false;
    m_dirty = true;
    if (&prototype != this)
        m_name = prototype.m_name;
    m_visible = prototype.m_visible;
    m_static = prototype.m_static;
    m_shadow = prototype.m_shadow;
    // The script pointer is shared with the prototype, not cloned; the physics data is cloned for
    // this node.
    m_script = prototype.m_script;
    if (prototype.m_physicData.IsValid())
        m_physicData = prototype.m_physicData->CreateCopy(this);
    // A copy stands where its prototype stood: it is drawn there, not swept there.
    Jump();
    UpdateMatrices();
}

// ---- Description ----

bool CPGameObject::LoadDescription()
{
    // Reset first, so every early return leaves no description and GetDescription returns the
    // empty document.
    m_description.reset();
    // Description names come from data: nothing outside the descriptions folder is read.
    if (!StrIsNameInsideFolder(m_descriptionName))
        return false;
    // The second argument is false here; what it selects is not shown.
    CPFile file("Data\\Descriptions\\" + m_descriptionName, false);
    if (file.Load() < 0)
        return false;
    // The file's bytes carry no terminator; the parser gets a terminated copy of exactly them.
    std::string text;
    if (file.GetSize() > 0)
        text.assign(reinterpret_cast<const char*>(file.GetData()), file.GetSize());
    auto description = std::make_unique<TiXmlDocument>();
    description->Parse(text.c_str());
    if (description->Error())
        return false;
    m_description = std::move(description);
    return true;
}

const TiXmlDocument& CPGameObject::GetDescription() const
{
    // One shared empty document lets callers always receive a reference, even before a load or
    // after a failed one.
    static const TiXmlDocument empty;
    return m_description ? *m_description : empty;
}
