/*
 * Keeps a node's vertex animations by name and plays one of them, turning each picture's frame
 * into world-space vertices and indices for a shared batch. The play moves forward only in
 * Advance, which OnHandedToDraw calls once per world step. Advance counts loops by spotting the
 * frame index falling back, stops after the requested loops, and sends the stop and report events.
 * Fill, GetVertexCount and GetIndexCount are read-only and go through PeekFrame. The counts a
 * batch sizes itself by match what Fill writes as long as g_TotalTime and the play state do not
 * change between the count and the fill.
 */
#include "Render/PAnimatedObject.h"

#include <algorithm>

#include "Core/FrameGlobals.h"
#include "Core/PGameObject.h"
#include "Render/BatchWrite.h"
#include "Render/PMaterialManager.h"
#include "Render/PRender.h"

CPAnimatedObject::CPAnimatedObject(CPGameObject* owner) : m_owner(owner)
{
    // Buckets for a hundred names up front, so adding animations does not rehash the map early.
    m_animations.reserve(100);
}

CPAnimatedObject::~CPAnimatedObject() = default;

IPVisual* CPAnimatedObject::CreateCopy(CPGameObject* owner) const
{
    // The copy is built for the new owner, and everything else comes from CopyFrom, which clones
    // the modifiers instead of sharing them.
    auto* copy = new CPAnimatedObject(owner);
    copy->CopyFrom(*this);
    return copy;
}

void CPAnimatedObject::SetMaterial(const CPSmartPointer<IPMaterial>& material)
{
    // A material that is not a render material is ignored, and the current one stays.
    if (auto* render = dynamic_cast<CPMaterial*>(material.Get()))
        m_material = render;
}

bool CPAnimatedObject::HasAnimation(const std::string& name) const
{
    return m_animations.count(name) != 0;
}

CPSmartPointer<CPAnimation> CPAnimatedObject::GetAnimation(const std::string& name) const
{
    const auto found = m_animations.find(name);
    return found == m_animations.end() ? CPSmartPointer<CPAnimation>() : found->second;
}

void CPAnimatedObject::AddAnimation(const std::string& name, const CPSmartPointer<CPAnimation>& animation)
{
    // Assigning by name replaces any earlier animation of that name. Only when nothing valid is
    // current does the new one become current and start playing, without setting m_currentName.
    m_animations[name] = animation;
    if (!m_current.IsValid()) {
        m_current = animation;
        m_stopped = false;
    }
}

void CPAnimatedObject::PlayAnimation(const SPAnimationRequest& request, float startTime)
{
    m_currentName = request.name;
    // An unknown name leaves m_current invalid, so SelectFrame returns null and nothing is drawn
    // or advanced.
    m_current = GetAnimation(request.name);
    m_startTime = startTime;
    m_completedLoops = 0;
    m_loopCount = request.loopCount;
    // -1 re-arms the report, so it can fire again in the new play.
    m_reportedFrame = -1;
    m_reportFrame = request.reportFrame;
    m_speed = request.speed;
    // -1 means no frame is held yet, so HeldFrame is null and the first Advance cannot count a
    // wrap.
    m_currentFrame = -1;
    m_listener = request.listener;
    m_stopped = false;
    if (m_modifiersOn)
        for (const auto& modifier : m_modifiers)
            modifier->Restart();
}

void CPAnimatedObject::CopyFrom(const CPAnimatedObject& prototype)
{
    m_animations = prototype.m_animations;
    m_current = prototype.m_current;
    m_startTime = prototype.m_startTime;
    m_loopCount = prototype.m_loopCount;
    m_completedLoops = prototype.m_completedLoops;
    m_reportedFrame = prototype.m_reportedFrame;
    m_reportFrame = prototype.m_reportFrame;
    m_speed = prototype.m_speed;
    m_listener = prototype.m_listener;
    m_currentFrame = prototype.m_currentFrame;
    m_stopped = prototype.m_stopped;
    m_currentName = prototype.m_currentName;
    m_material = prototype.m_material;
    m_modifiersOn = prototype.m_modifiersOn;
    // Modifiers are uniquely owned, so each one is cloned; the prototype keeps its own.
    m_modifiers.clear();
    for (const auto& modifier : prototype.m_modifiers)
        m_modifiers.push_back(modifier->Clone());
}

const SPAnimationFrame* CPAnimatedObject::SelectFrame() const
{
    if (!m_current.IsValid())
        return nullptr;
    // Seconds since the play started, scaled by speed. For example, a start of 10, a total time of
    // 12.5 and a speed of 2 give t = 5.
    const float t = (static_cast<float>(g_TotalTime) - m_startTime) * m_speed;
    return m_current->SelectFrame(t);
}

const SPAnimationFrame* CPAnimatedObject::HeldFrame() const
{
    if (!m_current.IsValid() || m_currentFrame < 0)
        return nullptr;
    const auto& frames = m_current->GetFrames();
    // The index is checked against the current frame list because reloading the animation can
    // change its length.
    return static_cast<size_t>(m_currentFrame) < frames.size() ? &frames[m_currentFrame] : nullptr;
}

// A stopped animation holds the frame before its last one (the first when it has only one).
static int32_t HoldIndex(const CPAnimation& animation)
{
    // Five frames hold index 3. One frame gives max(-1, 0) = 0. With no frames, index 0 is past
    // the end, so HeldFrame returns null.
    return std::max<int32_t>(animation.GetFrameCount() - 2, 0);
}

// A picture's time is never past the last step's, so a play the step left going has not ended by it.
const SPAnimationFrame* CPAnimatedObject::PeekFrame() const
{
    return m_stopped ? HeldFrame() : SelectFrame();
}

int CPAnimatedObject::GetVertexCount()
{
    const SPAnimationFrame* frame = PeekFrame();
    // Zero without a current animation or frame, so nothing is reserved in the batch.
    return frame ? static_cast<int>(frame->vertices.size()) : 0;
}

int CPAnimatedObject::GetIndexCount()
{
    const SPAnimationFrame* frame = PeekFrame();
    return frame ? static_cast<int>(frame->indices.size()) : 0;
}

void CPAnimatedObject::SendToListener(const char* command) const
{
    if (!m_listener.IsValid())
        return;
    // The listener is sent the command along with its own handle text.
    m_listener->SendCommand(command, m_listener->GetHandleText());
}

void CPAnimatedObject::Advance()
{
    if (m_stopped)
        return;
    // Frames come from the step's time, so a step with no frame changes no play state.
    const SPAnimationFrame* frame = SelectFrame();
    if (!frame)
        return;
    const SPAnimationFrame* previous = HeldFrame();
    // The frame index falling below the held one means time wrapped past the end. For example,
    // with four frames, held frame 3 followed by frame 0 counts one loop.
    if (previous && previous->index > frame->index) {
        // The report is re-armed so it fires once in each loop.
        m_reportedFrame = -1;
        ++m_completedLoops;
        // A loop count of zero or less plays forever; otherwise the play stops on the wrap that
        // completes the last loop.
        if (m_loopCount > 0 && m_completedLoops >= m_loopCount) {
            m_stopped = true;
            // The stopped object shows the hold frame from now on, because PeekFrame switches to
            // HeldFrame.
            m_currentFrame = HoldIndex(*m_current);
            SendToListener("animation_stopped");
            if (m_owner)
                m_owner->OnAnimationStopped();
            // After the stop, GetAnimationName reports an empty name.
            m_currentName.clear();
            // Nothing follows the stop, not even a report on the wrapped frame.
            return;
        }
    }
    // The frame is kept by position so that the next Advance can compare indices.
    m_currentFrame = frame->index;
    // The report fires at the first step whose frame reaches reportFrame, even if the exact frame
    // was skipped. With reportFrame 3 and frames jumping from 2 to 4, it fires at 4.
    if (m_reportFrame >= 0 && m_reportedFrame < 0 && frame->index >= m_reportFrame) {
        m_reportedFrame = frame->index;
        SendToListener("animation_report");
        if (m_owner)
            m_owner->OnAnimationReport();
    }
}

void CPAnimatedObject::WriteVertices(const SPAnimationFrame& frame, SPVertex* out, const Mat4& world) const
{
    // The frame's model-space vertices are written to out, placed by the world matrix.
    BatchTransformVertices(out, frame.vertices.data(), frame.vertices.size(), world);
}

namespace {
// A mirroring placement turns the triangles inside out; their winding is turned back.
bool IsMirrored(const Mat4& m)
{
    // Determinant of the upper 3 x 3 block. A mirror such as scale (-1, 1, 1) gives -1.
    const float det = m.m[0][0] * (m.m[1][1] * m.m[2][2] - m.m[1][2] * m.m[2][1]) -
                      m.m[0][1] * (m.m[1][0] * m.m[2][2] - m.m[1][2] * m.m[2][0]) +
                      m.m[0][2] * (m.m[1][0] * m.m[2][1] - m.m[1][1] * m.m[2][0]);
    return det < 0.0f;
}
}  // namespace

void CPAnimatedObject::WriteIndices(const SPAnimationFrame& frame, uint16_t* out, uint16_t baseVertex,
                                    const Mat4& world) const
{
    const size_t count = frame.indices.size();
    const uint16_t* in = frame.indices.data();
    // A plain placement keeps the winding and only shifts indices by baseVertex.
    if (!IsMirrored(world)) {
        BatchOffsetIndices(out, in, count, baseVertex);
        return;
    }
    // Written turned back, so the batch is never read here.
    size_t i = 0;
    // The second and third index of each triangle are swapped and offset. With base 100, triangle
    // 0, 1, 2 becomes 100, 102, 101.
    for (; i + 2 < count; i += 3) {
        out[i] = static_cast<uint16_t>(in[i] + baseVertex);
        out[i + 1] = static_cast<uint16_t>(in[i + 2] + baseVertex);
        out[i + 2] = static_cast<uint16_t>(in[i + 1] + baseVertex);
    }
    // Trailing indices that do not make a whole triangle are only offset.
    for (; i < count; ++i)
        out[i] = static_cast<uint16_t>(in[i] + baseVertex);
}

void CPAnimatedObject::Fill(SPVertex* vertices, uint16_t* indices, uint16_t baseVertex, const SPPicture& picture)
{
    const SPAnimationFrame* frame = PeekFrame();
    if (!frame)
        return;
    // The owner's matrix as drawn for this picture, or identity without an owner.
    const Mat4 world = m_owner ? m_owner->GetDrawnMatrix(picture) : MatIdentity();
    // The placement is handed to NotePictureMotion only when the owner changed in this picture.
    if (m_owner && m_owner->ChangedIn(picture))
        NotePictureMotion(world);
    WriteVertices(*frame, vertices, world);
    // Modifiers run in the order they were added, in place on the world-space vertices, and only
    // while the switch is on.
    if (m_modifiersOn) {
        const int count = static_cast<int>(frame->vertices.size());
        for (const auto& modifier : m_modifiers)
            modifier->Apply(vertices, vertices, count);
    }
    // Indices are offset to where this object's vertices sit in the shared batch.
    WriteIndices(*frame, indices, baseVertex, world);
}
