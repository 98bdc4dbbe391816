// The renderer's frame: the layered render queue, the light queue, the fade, the debug lines
// and the camera values published for the sky and the effects.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "Core/FrameGlobals.h"
#include "Core/PConfigManager.h"
#include "Core/PLog.h"
#include "Core/PTaskManager.h"
#include "Render/PEffect.h"
#include "Render/PMaterialManager.h"
#include "Render/PPerspectiveCamera.h"
#include "Render/PRender.h"
#include "Platform/System.h"
#include "Platform/Window.h"

using namespace Platform;

// Collects the work queued between pictures and draws it as one picture at the current frame and
// step blend. Queued work is materials grouped by layer, effect and texture block, plus lights and
// debug lines. Update places the step's lights for the picture, then DrawPicture prepares and
// builds the render blocks. DrawPicture then either skips a picture whose hash and staged batches
// match the one on screen, or draws it through DrawFrame. DrawFrame clears, publishes the camera
// for the sky and the shared effect, walks the layers and draws the fade. Effect and material
// entries left unused for more than ten frames are erased during the walk, and counts of why
// frames were drawn are logged about once a second.
CPPerspectiveCamera* g_pPerspectiveCamera = nullptr;
// The sky view and its inverse, built from the picture's camera pose with the eye at the origin;
// PublishCamera rewrites both on every drawn frame that has a perspective camera.
Mat4 g_mSkyView = MatIdentity();
Mat4 g_mSkyViewInverse = MatIdentity();

namespace {

// The walk runs the bloom hook once, just before the first layer at or above this number, so those
// layers are drawn after it.
constexpr int kScreenLayer = 195;
// Debug lines and wires are drawn right after this layer's effects, and only when exactly one
// camera layer has been drawn up to and including it.
constexpr int kDebugLineLayer = 20;
constexpr int kExpiryFrames = 10;
// Lines stay queued while layer 20 is not drawn; beyond this many they are dropped.
constexpr size_t kMaxDebugVertices = 2 * 16384;

// True once more than kExpiryFrames frames have passed since lastUsed: with lastUsed 100, frame
// 110 is still live and frame 111 is expired.
bool Expired(int32_t lastUsed)
{
    return g_FrameCount - lastUsed > kExpiryFrames;
}

} // namespace

// ---- Queue ----

SPLayerEntry& CPRender::Layer(int layer)
{
    // The entry for this number is returned, and its layer field is set to the number on every
    // call.
    SPLayerEntry& entry = m_layers[layer];
    entry.layer = layer;
    return entry;
}

void CPRender::SetLayerCamera(int layer, const CPSmartPointer<CPBaseCamera>& camera)
{
    SPLayerEntry& entry = Layer(layer);
    // Each call raises the use count, which DrawLayers and FrameSignature need above zero before
    // the layer counts.
    ++entry.useCount;
    // Only the raw camera pointer is kept; GetLayerCamera wraps it back into a smart pointer.
    entry.camera = camera.Get();
}

CPSmartPointer<CPBaseCamera> CPRender::GetLayerCamera(int layer) const
{
    // A lookup without adding, so asking for an unknown layer returns an empty pointer and leaves
    // the queue unchanged.
    auto it = m_layers.find(layer);
    return it != m_layers.end() ? CPSmartPointer<CPBaseCamera>(it->second.camera) : CPSmartPointer<CPBaseCamera>();
}

SPLayerEntry* CPRender::SetLayerMatrix(const Mat4& matrix, int layer)
{
    SPLayerEntry& entry = Layer(layer);
    ++entry.useCount;
    // The matrix becomes the layer's world transform when the layer is drawn, and again whenever a
    // batch follows an own-buffers draw.
    entry.hasMatrix = true;
    entry.matrix = matrix;
    return &entry;
}

void CPRender::AddToRenderQueue(CPMaterial* material)
{
    if (!material)
        return;
    // Every call raises the layer's and the effect's counts; the effect pointer is stored only on
    // the effect's first use, and the material entry is keyed by its texture block.
    SPLayerEntry& layer = Layer(material->GetLayer());
    ++layer.useCount;
    SPEffectEntry& effect = layer.effects[material->GetEffect()];
    if (++effect.useCount == 1)
        effect.effect = material->GetEffect();
    SPMaterialEntry& entry = effect.materials[material->GetTextureBlock()];
    // A second material of the same layer, effect and textures only counts.
    if (++entry.useCount == 1) {
        entry.textures = material->GetTextureBlock();
        entry.material = material;
    }
    // DrawEffects clears this flag again when the entry expires.
    material->SetRegistered(true);
}

void CPRender::ClearMaterialLists(SPLayerEntry& layer)
{
    for (auto& [key, effect] : layer.effects) {
        for (auto& [block, entry] : effect.materials) {
            // An entry's material may be null, and such an entry is skipped.
            if (entry.material)
                entry.material->ClearObjects();
        }
    }
}

void CPRender::ClearAllMaterialLists()
{
    for (auto& [number, layer] : m_layers)
        ClearMaterialLists(layer);
}

// ---- Lights, ambient, fade, lines, projection, sky ----

bool CPRender::QueueLight(const GfxLight& light)
{
    // The light's own position is wrapped as its placement.
    return QueueLight(light, SPStepPlacement<Vec3>(light.position));
}

bool CPRender::QueueLight(const GfxLight& light, const SPStepPlacement<Vec3>& position)
{
    // When all kGfxMaxLights slots are full, the light is refused and false is returned.
    if (m_lightCount >= kGfxMaxLights)
        return false;
    m_lightPositions[static_cast<size_t>(m_lightCount)] = position;
    m_lights[static_cast<size_t>(m_lightCount++)] = light;
    // Lights queued between pictures are remembered in m_stepLightCount, which Update restores
    // before each picture; those queued while a picture is drawn are counted only until then.
    if (!m_inPicture)
        m_stepLightCount = m_lightCount;
    return true;
}

void CPRender::PlaceLights()
{
    // Each queued light's position is replaced by its placement as the current picture shows it.
    for (int i = 0; i < m_lightCount; ++i)
        m_lights[static_cast<size_t>(i)].position = m_lightPositions[static_cast<size_t>(i)].Shown(m_picture);
}

bool CPRender::DrawsStandTillNextStep()
{
    const CPTaskManager* kernel = CPTaskManager::GetInstance();
    // Without a task manager this is false, so Update forgets the draws after every picture.
    return kernel && kernel->StepsTheWorld();
}

void CPRender::ApplyLights()
{
    if (!m_device)
        return;
    // Lights go to device slots in queue order; the last directional one is kept for the
    // shared-effect values PublishCamera sets.
    for (int i = 0; i < m_lightCount; ++i) {
        m_device->SetLight(i, m_lights[static_cast<size_t>(i)]);
        if (m_lights[static_cast<size_t>(i)].type == GfxLightType::Directional)
            m_directionalLight = m_lights[static_cast<size_t>(i)];
        m_device->EnableLight(i, true);
    }
    // Slots past the queued lights are switched off, so a light from an earlier frame does not
    // linger.
    for (int j = m_lightCount; j < kGfxMaxLights; ++j)
        m_device->EnableLight(j, false);
    // The count starts again from zero; Update puts the step's count back after each picture.
    m_lightCount = 0;
}

void CPRender::SetAmbientLight(uint32_t colour, float r, float g, float b)
{
    // The packed colour goes to the device and into the frame hash; the float copy, with alpha 1,
    // feeds the shared effect's ambient.
    m_ambientColor = colour;
    m_ambient = Vec4(r, g, b, 1.0f);
    if (m_device)
        m_device->SetRenderState(GfxRenderState::Ambient, colour);
}

void CPRender::SetFade(float amount)
{
    // Anything not at least 0 (NaN included) is black.
    if (!(amount >= 0.0f))
        amount = 0.0f;
    if (amount > 1.0f)
        amount = 1.0f;
    // An amount of 0.25 stores a quarter of kFadeMax; DrawFade draws nothing once the value
    // reaches kFadeMax, so an amount of 1 means no fade.
    m_fade = static_cast<float>(kFadeMax) * amount;
}

void CPRender::AddDebugLine(uint32_t colour, const Vec3* from, const Vec3* to)
{
    // Each line needs two vertices; with 32767 already queued, the next pair would make 32769 and
    // is dropped whole.
    if (!from || !to || m_debugLines.size() + 2 > kMaxDebugVertices)
        return;
    SPVertex v{};
    v.diffuse = colour;
    v.x = from->x, v.y = from->y, v.z = from->z;
    m_debugLines.push_back(v);
    // The same vertex is reused for the end point, so both ends keep the colour.
    v.x = to->x, v.y = to->y, v.z = to->z;
    m_debugLines.push_back(v);
}

namespace {

// The sky camera: 60 degrees, 4:3, near 1, far 2000, turned as the view is and never moved.
const Mat4& SkyProjection()
{
    static const Mat4 projection = MatPerspectiveFovLH(1.0471976f, 4.0f / 3.0f, 1.0f, 2000.0f);
    return projection;
}

Mat4 SkyView(const Vec3& eye, const Vec3& target, const Vec3& up)
{
    // Using the normalised direction from eye to target rather than the points themselves drops
    // the camera's position from the view.
    return MatLookAtLH(Vec3(), Vec3Normalize(target - eye), up);
}

Vec3* ProjectThrough(Vec3* out, const Vec3* direction, const Mat4& viewProjection)
{
    // The result is divided by the projected w, then x is mapped from -1..1 to 0..width and y from
    // 1..-1 to 0..height: an x of 0 lands at width/2, and a y of 1 lands at the top row, 0.
    const Vec4 p = Vec3Transform(*direction, viewProjection);
    const float w = static_cast<float>(Config::screenWidth), h = static_cast<float>(Config::screenHeight);
    out->x = (p.x / p.w + 1.0f) * w * 0.5f;
    out->y = h * 0.5f - h * (p.y / p.w) * 0.5f;
    out->z = 0.0f;
    return out;
}

} // namespace

Vec3* CPRender::ProjectToScreen(Vec3* out, const Vec3* direction) const
{
    // Uses the view-projection PublishCamera built from the camera's step pose, not the picture's
    // pose.
    return ProjectThrough(out, direction, m_skyViewProjection);
}

Vec3* CPRender::ProjectToScreen(Vec3* out, const Vec3* direction, const SPPicture& picture) const
{
    const CPPerspectiveCamera* camera = g_pPerspectiveCamera;
    // With no perspective camera this falls back to the stored step view-projection.
    if (!camera)
        return ProjectToScreen(out, direction);
    const CPPerspectiveCamera::SPPose pose = camera->GetDrawnPose(picture);
    // Builds the same sky projection from the pose the given picture shows.
    return ProjectThrough(out, direction, MatMultiply(SkyView(pose.eye, pose.target, pose.up), SkyProjection()));
}

void CPRender::LoadSky(int number)
{
    // The old sky goes first, so a missing factory, or one that returns nothing, leaves no sky,
    // and DrawFrame then clears the whole frame.
    m_sky.reset();
    if (!m_skyFactory)
        return;
    m_sky = m_skyFactory();
    if (!m_sky)
        return;
    char name[48];
    // Number 3 gives the file name skyscape3.txt.
    std::snprintf(name, sizeof(name), "skyscape%d.txt", number);
    m_sky->Load(name);
}

// ---- Frame ----

void CPRender::Update()
{
    if (!m_device) {
        // Without a device nothing draws, but the adds must not pile up.
        if (m_renderBlock)
            m_renderBlock->Clear();
        m_lightCount = 0;
        return;
    }
    // While m_inPicture is set, QueueLight does not grow the step's light count.
    m_inPicture = true;
    // The picture is named by the frame count and the step blend, and the hook is shown it before
    // anything is placed.
    m_picture = {g_FrameCount, g_StepBlend};
    if (m_pictureHook)
        m_pictureHook(m_picture);
    // The step's lights are restored and placed at this picture's blend.
    m_lightCount = m_stepLightCount;
    PlaceLights();
    // The motion hash and the first camera view start fresh here; DrawLayers and DrawBucket fill
    // them in.
    m_pictureMotion = 0;
    m_pictureViewTaken = false;
    DrawPicture();
    m_inPicture = false;
    // The next picture copies the same batches again, each placing what moved at its own blend.
    const int64_t rewindStart = m_phaseClock ? m_phaseClock() : 0;
    if (m_renderBlock)
        m_renderBlock->Rewind();
    if (m_phaseClock)
        m_phaseTimes.batching += m_phaseClock() - rewindStart;
    // When draws do not stand until the next step, they are cleared after every picture.
    if (!DrawsStandTillNextStep()) {
        // Lines not drawn (layer 20 not reached with one camera layer) stay pending.
        const bool linesDrawn = m_linesDrawn;
        std::vector<SPVertex> pending;
        // Swapping the lines out before ForgetDraws and back in after it keeps them; when they
        // were drawn, the empty vector swapped back leaves none.
        if (!linesDrawn)
            pending.swap(m_debugLines);
        ForgetDraws();
        m_debugLines.swap(pending);
    }
    // Reset so that the next picture reports its own line draw.
    m_linesDrawn = false;
    m_lightCount = m_stepLightCount;
}

void CPRender::DrawPicture()
{
    const int64_t batchStart = m_phaseClock ? m_phaseClock() : 0;
    // A menu's frames are mostly alike: their batches are staged, and a frame that would show
    // the picture already on screen is not drawn (see ChangesSinceShown).
    CPIVertexBuffer* buffers = m_renderBlock ? m_renderBlock->GetBufferSet() : nullptr;
    // Any nonzero bit bars skipping; with none, the buffers stage this picture's batches so that
    // ChangesSinceShown can ask whether they changed.
    unsigned causes = SkipBarred(buffers);
    const bool idleCheck = causes == 0;
    if (buffers)
        buffers->SetStaged(idleCheck);
    // Static blocks and the render block are prepared before the queued blocks build for this
    // picture, and the build list is emptied so each queued block builds once.
    for (auto& block : m_staticBlocks)
        block->Prepare();
    if (m_renderBlock)
        m_renderBlock->Prepare();
    for (CPRenderBlock* block : m_buildList)
        block->Build(m_picture);
    m_buildList.clear();
    if (m_phaseClock)
        m_phaseTimes.batching += m_phaseClock() - batchStart;
    // A picture drawn without the idle check is not marked as shown, so the next idle check draws
    // at least once.
    if (!idleCheck)
        m_pictureShown = false;
    else
        causes = ChangesSinceShown();
    // When skipped, the material lists are cleared and the frame counts as not drawn, with no
    // cause.
    if (idleCheck && causes == 0) {
        SkipFrame();
        ++m_unchangedSkipped;
        CountFrame(0, false);
        return;
    }
    // A device needing reset, a failed state check or a failed BeginScene skips the frame too, and
    // the picture counts as not shown so the next one is drawn.
    if (m_needsReset || m_device->CheckState() < 0 || REPORT_RESULT(m_device->BeginScene()) < 0) {
        SkipFrame();
        m_pictureShown = false;
        CountFrame(0, false);
        return;
    }
    DrawFrame();
    // Only a picture drawn under the idle check can be the basis for skipping the next one.
    m_pictureShown = idleCheck;
    CountFrame(causes, true);
    // Once the first picture is up, while the player looks at it rather than in a race's first
    // frame, the device readies the post-process.
    if (!m_postReadied && m_bloom && (Config::bloom || Config::blur)) {
        m_postReadied = true;
        m_bloom->ReadyPasses();
    }
}

void CPRender::DrawFrame()
{
    CPPerspectiveCamera* camera = g_pPerspectiveCamera;
    // The sky covers the whole frame, so a level's frame clears only the depth. Without it
    // (menus before any level) the frame is cleared too: the bloom would otherwise add the last
    // frame's glow onto itself every frame until the screen is white.
    const bool skyCovers = m_levelLoaded && camera && m_sky;
    m_device->Clear(skyCovers ? kClearDepth : kClearTarget | kClearDepth, GfxArgb(255, 0, 0, 0), 1.0f, 0);
    // m_sceneDrawn starts true only with the sky; DrawBucket sets it once any batch draws, and
    // DrawLayers runs the bloom hook only when it is set.
    m_sceneDrawn = skyCovers;
    if (camera)
        PublishCamera(*camera);
    // The sky is drawn with an identity world, the sky view and the sky projection, and its update
    // time is added to the sky phase.
    if (skyCovers) {
        m_device->SetTransform(GfxTransform::World, MatIdentity());
        m_device->SetTransform(GfxTransform::View, g_mSkyView);
        m_device->SetTransform(GfxTransform::Projection, m_skyProjection);
        const int64_t skyStart = m_phaseClock ? m_phaseClock() : 0;
        m_sky->Update(g_DeltaTime);
        if (m_phaseClock)
            m_phaseTimes.sky += m_phaseClock() - skyStart;
    }
    m_device->SetVertexLayout(GfxVertexLayout::Scene);
    DrawLayers();
    // Forgetting the bound buffers makes the next frame's first Bind issue its device calls again.
    m_currentVertexBuffer = nullptr;
    m_currentIndexBuffer = nullptr;
    DrawFade();
    m_device->EndScene();
    m_device->Present();
    // The task manager is told only after Present.
    if (CPTaskManager* kernel = CPTaskManager::GetInstance())
        kernel->PictureShown();
}

namespace {

// Bits for why a frame was drawn rather than skipped; CountFrame tallies each bit on its own.
enum FrameCause : unsigned {
    kCauseLevelLoaded = 1u << 0,
    kCauseSkipOff = 1u << 1,
    kCauseOverOneSlot = 1u << 2,
    kCauseFirstPicture = 1u << 3,
    kCauseRepaint = 1u << 4,
    kCauseBatchesChanged = 1u << 5,
    kCauseQueueChanged = 1u << 6,
};

} // namespace

unsigned CPRender::SkipBarred(CPIVertexBuffer* buffers) const
{
    // Only one barrier is reported, checked in this order: skipping off, then a level loaded, then
    // no buffer set or a frame larger than one slot.
    if (!m_skipUnchanged)
        return kCauseSkipOff;
    if (m_levelLoaded)
        return kCauseLevelLoaded;
    if (!buffers || !m_renderBlock->FrameFitsOneSlot())
        return kCauseOverOneSlot;
    return 0;
}

unsigned CPRender::ChangesSinceShown()
{
    const uint64_t signature = FrameSignature();
    unsigned changes = 0;
    // A picture not marked as shown (the first, one drawn without the idle check, or one that
    // failed) forces a draw.
    if (!m_pictureShown)
        changes |= kCauseFirstPicture;
    // The window system may have lost the picture on screen (uncovered, resized): it is drawn.
    if (Platform::TakeRepaintRequest())
        changes |= kCauseRepaint;
    // Called only when a buffer set exists, since SkipBarred bars the check without one.
    if (m_renderBlock->GetBufferSet()->StagedChanged())
        changes |= kCauseBatchesChanged;
    if (signature != m_shownSignature)
        changes |= kCauseQueueChanged;
    // The signature is stored on every call, so the next comparison is against this picture
    // whether or not it is drawn.
    m_shownSignature = signature;
    return changes;
}

void CPRender::CountFrame(unsigned causes, bool drawn)
{
    SPFrameCauses& c = m_frameCauses;
    // Exactly one of drawn and undrawn rises per call; each cause bit present raises its own
    // counter, so one frame can count under several causes.
    ++(drawn ? c.drawn : c.undrawn);
    const auto count = [causes](unsigned cause, int* n) {
        if (causes & cause)
            ++*n;
    };
    count(kCauseLevelLoaded, &c.levelLoaded);
    count(kCauseSkipOff, &c.skipOff);
    count(kCauseOverOneSlot, &c.overOneSlot);
    count(kCauseFirstPicture, &c.firstPicture);
    count(kCauseRepaint, &c.repaint);
    count(kCauseBatchesChanged, &c.batchesChanged);
    count(kCauseQueueChanged, &c.queueChanged);
    if (drawn)
        CountMotion();
    // Unsigned subtraction keeps the elapsed time right across a wrap of the millisecond clock;
    // the first call only starts the window, and later calls report once 1000 ms have passed.
    const uint32_t now = Platform::MilliClock();
    if (!m_causesStarted) {
        m_causesStarted = true;
        m_causesSince = now;
    } else if (now - m_causesSince >= 1000u) {
        ReportFrameCauses(now);
    }
}

// A picture differs from the one drawn before when what it shows moved: the views its camera
// layers were drawn with, or the drawn placement of anything the world moved in its last step (an
// object's matrix, a world-space list's step and blend, a particle type's); looks that run on the
// picture's clock alone (a texture's scroll, a vertex animation's frame, the sky's clouds) do not
// count. It is at a new blend when the step or the blend it shows the world at is not the one
// before's.
void CPRender::CountMotion()
{
    SPFrameCauses& c = m_frameCauses;
    // Compares the motion hash built while drawing with the last drawn picture's hash;
    // newBlendAlike counts pictures at a new blend that moved nothing.
    const bool differs = m_pictureMotion != m_lastMotion;
    const bool newBlend = m_picture != m_lastPicture;
    c.differing += differs;
    c.newBlend += newBlend;
    c.newBlendAlike += newBlend && !differs;
    m_lastMotion = m_pictureMotion;
    m_lastPicture = m_picture;
}

void CPRender::AddPictureMotion(const void* bytes, size_t size)
{
    // FNV-1a, a word at a time: what is noted is floats and steps.
    const auto* p = static_cast<const uint8_t*>(bytes);
    // The hash continues from the picture's current value, so notes combine in the order they are
    // made; Update resets the value to 0 before each picture.
    uint64_t h = m_pictureMotion ^ 14695981039346656037ull;
    // Only whole 4-byte words are hashed: with a size of 6 the last two bytes are ignored, and a
    // size under 4 still changes the value through the starting xor.
    for (size_t i = 0; i + 4 <= size; i += 4) {
        uint32_t word = 0;
        std::memcpy(&word, p + i, 4);
        h = (h ^ word) * 1099511628211ull;
    }
    m_pictureMotion = h;
}

void NotePictureMotion(const void* bytes, size_t size)
{
    // Does nothing when no renderer exists.
    if (CPRender* render = CPRender::GetInstance())
        render->AddPictureMotion(bytes, size);
}

CPRender::SPFrameCauses CPRender::SPFrameCauses::operator-(const SPFrameCauses& o) const
{
    // The difference is taken field by field, so ReportFrameCauses can log the counts since its
    // last report.
    return {drawn - o.drawn,
            undrawn - o.undrawn,
            levelLoaded - o.levelLoaded,
            skipOff - o.skipOff,
            overOneSlot - o.overOneSlot,
            firstPicture - o.firstPicture,
            repaint - o.repaint,
            batchesChanged - o.batchesChanged,
            queueChanged - o.queueChanged,
            differing - o.differing,
            newBlend - o.newBlend,
            newBlendAlike - o.newBlendAlike};
}

void CPRender::ReportFrameCauses(uint32_t now)
{
    const SPFrameCauses c = m_frameCauses - m_reportedCauses;
    DebugOutput(CPLog::Instance(), 0,
                "render: %d frames drawn, %d not drawn in %u ms; drawn for: level %d, skipping off %d, "
                "over one slot %d, first picture %d, repaint %d, batches changed %d, queue changed %d; "
                "pictures: %d differ from the one before, %d at a new blend, %d of them alike\n",
                c.drawn, c.undrawn, now - m_causesSince, c.levelLoaded, c.skipOff, c.overOneSlot, c.firstPicture,
                c.repaint, c.batchesChanged, c.queueChanged, c.differing, c.newBlend, c.newBlendAlike);
    // Storing the totals and the time starts the next one-second window.
    m_reportedCauses = m_frameCauses;
    m_causesSince = now;
}

namespace {

// FNV-1a over the bytes of what it is given.
class FrameHash {
public:
    // Hashes one byte at a time, unlike AddPictureMotion's words, so sizes that are not a multiple
    // of four are hashed whole.
    void Bytes(const void* data, size_t size)
    {
        const auto* p = static_cast<const uint8_t*>(data);
        for (size_t i = 0; i < size; ++i)
            m_value = (m_value ^ p[i]) * 1099511628211ull;
    }
    template <class T>
    void Add(const T& value)
    {
        // Hashes the value's own bytes, so a pointer adds its address, not what it points at.
        Bytes(&value, sizeof(value));
    }
    uint64_t Value() const { return m_value; }

private:
    uint64_t m_value = 14695981039346656037ull;
};

void AddBucket(FrameHash& h, const CPIVBlock& bucket, const SPPicture& picture)
{
    // Adds the bucket's address, fill state, ranges and buffers, then each own-buffers renderable
    // with the world matrix this picture draws it with.
    h.Add(&bucket);
    h.Add(bucket.IsFilled());
    h.Add(bucket.GetFirstVertex());
    h.Add(bucket.GetStartIndex());
    h.Add(bucket.GetVertexCount());
    h.Add(bucket.GetIndexCount());
    h.Add(bucket.GetVertexBuffer());
    h.Add(bucket.GetIndexBuffer());
    for (const IPRenderable* r : bucket.GetOwnBufferRenderables()) {
        h.Add(r);
        h.Add(r->GetMeshBuffers());
        h.Add(r->GetDrawnWorldMatrix(picture));
    }
}

} // namespace

uint64_t CPRender::FrameSignature() const
{
    // Everything the frame draws with beyond the batches' bytes (which the staged buffers
    // compare): the queue as the walk will see it, the cameras, lights, fade and lines.
    FrameHash h;
    h.Add(m_fade);
    h.Add(m_ambientColor);
    h.Add(m_fogColor);
    h.Add(m_lightCount);
    // Only the queued lights' bytes are hashed, so entries past m_lightCount do not count.
    h.Bytes(m_lights.data(), sizeof(GfxLight) * static_cast<size_t>(m_lightCount));
    // Debug lines and wires count by number only, so a line that moves without the count changing
    // leaves the signature as it was.
    h.Add(m_debugLines.size());
    h.Add(m_wires.size());
    if (const CPPerspectiveCamera* camera = g_pPerspectiveCamera) {
        h.Add(camera->GetDrawnPose(m_picture));
        h.Add(camera->GetDrawnViewInverse(m_picture));
    }
    for (const auto& [number, layer] : m_layers) {
        // Hashes the same layers, effects and materials that DrawLayers and DrawEffects draw,
        // skipping unused and negative-numbered layers and unused effects.
        if (layer.useCount <= 0 || number < 0)
            continue;
        h.Add(number);
        h.Add(layer.camera);
        if (layer.camera) {
            h.Add(layer.camera->GetDrawnView(m_picture));
            h.Add(layer.camera->GetProjection());
        }
        h.Add(layer.hasMatrix);
        if (layer.hasMatrix)
            h.Add(layer.matrix);
        for (const auto& [effect, entry] : layer.effects) {
            if (entry.useCount < 1)
                continue;
            h.Add(effect);
            for (const auto& [textures, material] : entry.materials) {
                h.Add(material.material);
                h.Add(textures);
                for (const CPIVBlock* bucket : material.material->GetObjects())
                    AddBucket(h, *bucket, m_picture);
            }
        }
    }
    return h.Value();
}

void CPRender::ForgetDraws()
{
    const int64_t clearStart = m_phaseClock ? m_phaseClock() : 0;
    if (m_renderBlock)
        m_renderBlock->Clear();
    // Both light counts are zeroed, so lights must be queued again for the next step.
    m_lightCount = m_stepLightCount = 0;
    m_debugLines.clear();
    std::vector<IPMMObject*> gone;
    // Taking the list first leaves it empty while the objects are deleted, and anything added to
    // it meanwhile waits for the next call.
    gone.swap(m_deleteAfterPictures);
    for (IPMMObject* object : gone)
        delete object;
    if (m_phaseClock)
        m_phaseTimes.batching += m_phaseClock() - clearStart;
}

void CPRender::ForgetRenderable(const IPRenderable* renderable)
{
    // Called from a renderable's destructor while the renderable still has draw requests.
    if (m_renderBlock)
        m_renderBlock->Forget(renderable);
}

// The batches were offered to their materials already; the materials' lists are emptied here so
// that the next picture does not draw each of them once per skipped one.
void CPRender::SkipFrame()
{
    ClearAllMaterialLists();
}

void CPRender::PublishCamera(const CPPerspectiveCamera& camera)
{
    // Where the sun is seen (ProjectToScreen, which the level's step asks) follows the camera as
    // the world's last step left it; the sky and the effects are drawn from the picture's camera.
    m_skyProjection = SkyProjection();
    m_skyViewProjection = MatMultiply(SkyView(camera.m_eye, camera.m_target, camera.m_up), m_skyProjection);
    const CPPerspectiveCamera::SPPose pose = camera.GetDrawnPose(m_picture);
    g_mSkyView = SkyView(pose.eye, pose.target, pose.up);
    g_mSkyViewInverse = MatInverse(g_mSkyView);
    CPEffectManager* effects = CPEffectManager::GetInstance();
    CPEffect* shared = effects ? effects->GetSharedEffect() : nullptr;
    // Without the effect manager or its shared effect, only the sky matrices are set.
    if (!shared)
        return;
    // Light colour and ambient are scaled by m_lightCoeff: with k 0.5 a white directional light
    // gives (0.5, 0.5, 0.5, 0.5), and the ambient's w of 1 becomes 0.5.
    const float k = m_lightCoeff;
    // This is the last directional light that ApplyLights passed to the device.
    const GfxLight& light = m_directionalLight;
    shared->SetMatrix("g_mViewInv", camera.GetDrawnViewInverse(m_picture));
    shared->SetVector("g_vLight", Vec4(light.direction, 1.0f));
    shared->SetVector("g_vLightColor", Vec4(light.diffuse.r * k, light.diffuse.g * k, light.diffuse.b * k, k));
    shared->SetVector("g_vAmbient", Vec4(m_ambient.x * k, m_ambient.y * k, m_ambient.z * k, m_ambient.w * k));
    shared->SetVector("g_vCameraPos", Vec4(pose.eye, 1.0f));
}

void CPRender::DrawLayers()
{
    bool bloomDone = false;
    bool worldDirty = false;
    int cameraLayers = 0;
    for (auto& [number, layer] : m_layers) {
        // Runs once per frame, at the first layer numbered 195 or more and before that layer is
        // drawn; the buffer bindings are then forgotten so the next Bind sets them again after the
        // hook.
        if (number >= kScreenLayer && !bloomDone) {
            bloomDone = true;
            // Over a frame that is still the cleared black (a menu of screen layers only) the
            // post-process would add nothing: it is not run.
            if (Config::bloom && m_bloomHook && m_sceneDrawn)
                m_bloomHook();
            m_currentVertexBuffer = nullptr;
            m_currentIndexBuffer = nullptr;
        }
        if (number < 0) {
            // Never drawn, so their lists would grow by one bucket a frame.
            ClearMaterialLists(layer);
            continue;
        }
        // Layers with no uses are skipped without touching their lists.
        if (layer.useCount <= 0)
            continue;
        if (layer.camera) {
            ++cameraLayers;
            // The view as this picture shows it goes to the device and into the motion hash, and
            // the first camera layer's view is kept in m_pictureView.
            const Mat4& view = layer.camera->GetDrawnView(m_picture);
            m_device->SetTransform(GfxTransform::View, view);
            m_device->SetTransform(GfxTransform::Projection, layer.camera->GetProjection());
            AddPictureMotion(&view, sizeof(view));
            if (!m_pictureViewTaken) {
                m_pictureViewTaken = true;
                m_pictureView = view;
            }
        }
        // Set once per layer; DrawBucket sets it again only after an own-buffers renderable has
        // changed the world transform.
        if (layer.hasMatrix)
            m_device->SetTransform(GfxTransform::World, layer.matrix);
        layer.lastUsed = g_FrameCount;
        DrawEffects(layer, &worldDirty);
        // Lines and wires are drawn in layer 20 only when it leaves the count of camera layers at
        // one; otherwise Update keeps the lines for a later picture.
        if (number == kDebugLineLayer && cameraLayers == 1) {
            if (!m_debugLines.empty())
                DrawDebugLines();
            if (!m_wires.empty())
                DrawWires();
        }
    }
}

void CPRender::DrawEffects(SPLayerEntry& layer, bool* worldDirty)
{
    for (auto e = layer.effects.begin(); e != layer.effects.end();) {
        SPEffectEntry& entry = e->second;
        if (entry.useCount < 1) {
            // An effect that nobody queued is erased once it has expired, and is skipped until
            // then.
            e = Expired(entry.lastUsed) ? layer.effects.erase(e) : std::next(e);
            continue;
        }
        CPEffect* effect = entry.effect;
        // Begin's pass count decides the draw; zero or fewer passes, or no effect, skips the
        // drawing.
        const int passes = effect ? effect->Begin() : 0;
        if (passes <= 0) {
            // Not drawn this frame, but the lists go as every frame's do.
            if (effect)
                effect->End();
            for (auto& [block, m] : entry.materials)
                m.material->ClearObjects();
            ++e;
            continue;
        }
        entry.lastUsed = g_FrameCount;
        for (auto m = entry.materials.begin(); m != entry.materials.end();) {
            SPMaterialEntry& me = m->second;
            CPMaterial* material = me.material;
            // A material with nothing queued is dropped after more than ten idle frames, which
            // also unregisters it and takes one use off the effect's and the layer's counts.
            if (material->GetObjects().empty()) {
                if (Expired(me.lastUsed)) {
                    material->SetRegistered(false);
                    m = entry.materials.erase(m);
                    --entry.useCount;
                    --layer.useCount;
                } else {
                    ++m;
                }
                continue;
            }
            // Textures are set once per material, before its buckets; unfilled buckets are passed
            // over.
            effect->SetTextures(me.textures);
            me.lastUsed = g_FrameCount;
            for (const CPIVBlock* bucket : material->GetObjects()) {
                if (bucket->IsFilled())
                    DrawBucket(*bucket, *effect, passes, layer, worldDirty);
            }
            // The list is emptied after drawing, so the next picture's adds start from nothing.
            material->ClearObjects();
            ++m;
        }
        effect->End();
        ++e;
    }
}

void CPRender::Bind(GfxVertexBuffer* vb, GfxIndexBuffer* ib)
{
    // Skips the device calls when the same pair is already bound; code that draws without Bind
    // clears the cache, as DrawFrame and the line draws do.
    if (vb == m_currentVertexBuffer && ib == m_currentIndexBuffer)
        return;
    m_device->SetStreamSource(vb, 0);
    m_device->SetIndices(ib);
    m_currentVertexBuffer = vb;
    m_currentIndexBuffer = ib;
}

void CPRender::DrawBucket(const CPIVBlock& bucket, CPEffect& effect, int passes, const SPLayerEntry& layer,
                          bool* worldDirty)
{
    // The batched part needs vertices and both buffers; it restores the layer's world matrix, or
    // identity, only after an own-buffers draw has changed it.
    if (bucket.GetVertexCount() > 0 && bucket.GetVertexBuffer() && bucket.GetIndexBuffer()) {
        if (*worldDirty) {
            m_device->SetTransform(GfxTransform::World, layer.hasMatrix ? layer.matrix : MatIdentity());
            *worldDirty = false;
        }
        Bind(bucket.GetVertexBuffer(), bucket.GetIndexBuffer());
        m_sceneDrawn = true;
        for (int p = 0; p < passes; ++p) {
            if (!effect.BeginPass(p))
                continue;  // a pass that cannot begin is skipped
            // The index count divided by 3 is the triangle count: 36 indices draw 12 triangles.
            REPORT_RESULT(m_device->DrawIndexedPrimitive(
                GfxPrimitive::TriangleList, 0, static_cast<uint32_t>(bucket.GetFirstVertex()),
                static_cast<uint32_t>(bucket.GetVertexCount()), static_cast<uint32_t>(bucket.GetStartIndex()),
                static_cast<uint32_t>(bucket.GetIndexCount() / 3)));
            effect.EndPass();
        }
    }
    const std::vector<IPRenderable*>& own = bucket.GetOwnBufferRenderables();
    if (own.empty())
        return;
    m_sceneDrawn = true;
    // Own-buffers renderables draw once per pass with their own world matrix and buffers, so the
    // world is marked dirty for the next batch.
    for (int p = 0; p < passes; ++p) {
        if (!effect.BeginPass(p))
            continue;
        *worldDirty = true;
        for (IPRenderable* r : own) {
            const SPMeshBuffers* mesh = r->GetMeshBuffers();
            if (!mesh || !mesh->vertexBuffer || !mesh->indexBuffer)
                continue;
            const Mat4& world = r->GetDrawnWorldMatrix(m_picture);
            // Motion is noted on the first pass only, so a two-pass effect does not hash each
            // matrix twice.
            if (p == 0)
                AddPictureMotion(&world, sizeof(world));
            m_device->SetTransform(GfxTransform::World, world);
            Bind(mesh->vertexBuffer.get(), mesh->indexBuffer.get());
            REPORT_RESULT(m_device->DrawIndexedPrimitive(GfxPrimitive::TriangleList, 0, 0,
                                                         static_cast<uint32_t>(mesh->vertexCount), 0,
                                                         static_cast<uint32_t>(mesh->triangleCount)));
        }
        effect.EndPass();
    }
}

void CPRender::DrawDebugLines()
{
    m_currentVertexBuffer = nullptr;
    m_currentIndexBuffer = nullptr;
    m_device->SetTransform(GfxTransform::World, MatIdentity());
    m_device->SetVertexLayout(GfxVertexLayout::Scene);
    // A line list's primitive count is half its vertex count: 6 vertices draw 3 lines.
    REPORT_RESULT(m_device->DrawPrimitiveFrom(GfxPrimitive::LineList, static_cast<uint32_t>(m_debugLines.size() / 2),
                                              m_debugLines.data()));
    // Update reads this flag to decide whether the lines are kept.
    m_linesDrawn = true;
}

// Each wire is one strip of lines through its sagging points, in world space.
void CPRender::DrawWires()
{
    m_currentVertexBuffer = nullptr;
    m_currentIndexBuffer = nullptr;
    m_device->SetTransform(GfxTransform::World, MatIdentity());
    m_device->SetVertexLayout(GfxVertexLayout::Scene);
    for (const CPWire& wire : m_wires) {
        // A strip of n points makes n - 1 lines, so fewer than 2 points draw nothing.
        if (wire.m_vertices.size() < 2)
            continue;
        REPORT_RESULT(m_device->DrawPrimitiveFrom(GfxPrimitive::LineStrip,
                                                  static_cast<uint32_t>(wire.m_vertices.size() - 1),
                                                  wire.m_vertices.data()));
    }
}

void CPRender::DrawFade()
{
    // Nothing is drawn at full brightness, that is, once m_fade has reached kFadeMax.
    if (!(static_cast<float>(kFadeMax) > m_fade))
        return;
    using R = GfxRenderState;
    using S = GfxStageState;
    GfxDevice* d = m_device.get();
    // The quad takes its colour and alpha from its vertices only, with no depth, fog, lighting or
    // culling, and blends by its alpha.
    d->SetStageState(0, S::ColorArg2, kArgDiffuse);
    d->SetStageState(0, S::AlphaArg2, kArgDiffuse);
    d->SetStageState(0, S::AlphaOp, kOpSelectArg2);
    d->SetStageState(0, S::ColorOp, kOpSelectArg2);
    d->SetRenderState(R::DepthEnable, 0);
    d->SetRenderState(R::FogEnable, 0);
    d->SetRenderState(R::Lighting, 0);
    d->SetRenderState(R::DepthWrite, 0);
    d->SetVertexLayout(GfxVertexLayout::Screen);
    d->SetRenderState(R::CullMode, kCullNone);
    d->SetRenderState(R::AlphaBlendEnable, 1);
    d->SetRenderState(R::SrcBlend, kBlendSrcAlpha);
    d->SetRenderState(R::DestBlend, kBlendInvSrcAlpha);
    // m_fade is truncated to an integer: with m_fade at 0 the alpha is 255 and the quad is opaque
    // black, and a higher m_fade lets more of the frame through.
    const uint32_t alpha = 255u - static_cast<uint32_t>(static_cast<int>(m_fade));
    const uint32_t colour = GfxArgb(alpha, 0, 0, 0);
    // The quad spans the screen in pre-transformed screen coordinates, with its corners shifted
    // half a pixel up and left.
    const float w = static_cast<float>(Config::screenWidth) - 0.5f, h = static_cast<float>(Config::screenHeight) - 0.5f;
    const GfxScreenVertex quad[4] = {{-0.5f, -0.5f, 0.0f, 1.0f, colour, 0.0f, 0.0f},
                                     {w, -0.5f, 0.0f, 1.0f, colour, 0.0f, 0.0f},
                                     {-0.5f, h, 0.0f, 1.0f, colour, 0.0f, 0.0f},
                                     {w, h, 0.0f, 1.0f, colour, 0.0f, 0.0f}};
    REPORT_RESULT(d->DrawPrimitiveFrom(GfxPrimitive::TriangleStrip, 2, quad));
    // The states are set back to fixed values, not to what they held before the fade.
    d->SetRenderState(R::DepthEnable, 1);
    d->SetRenderState(R::FogEnable, 1);
    d->SetRenderState(R::Lighting, 1);
    d->SetRenderState(R::DepthWrite, 1);
    d->SetVertexLayout(GfxVertexLayout::Scene);
    d->SetStageState(0, S::ColorOp, kOpModulate);
    d->SetStageState(0, S::AlphaOp, kOpModulate);
    d->SetRenderState(R::AlphaBlendEnable, 0);
    d->SetRenderState(R::CullMode, kCullCounterClockwise);
}
