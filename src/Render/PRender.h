#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "Core/IPTask.h"
#include "Core/PSmartPointer.h"
#include "Platform/Gfx.h"
#include "Render/Bloom.h"
#include "Render/PBaseCamera.h"
#include "Render/PIVertexBuffer.h"
#include "Render/PRenderBlock.h"
#include "Render/PWire.h"

class CPBloom;
class CPMaterial;
class CPEffect;
class CPTextureBlock;
class CPPerspectiveCamera;

// The level's sky as the frame drives it; the sky code supplies it through a factory.
class IPSky {
public:
    virtual ~IPSky() = default;
    virtual bool Load(const std::string& file) = 0;
    // Draws the sky and sets the ambient light and the lights (ApplyLights).
    virtual void Update(float seconds) = 0;
};

// The render queue's entries: layer, effect, material. Use counts and the frame of last use
// decide when an entry expires. They point at materials, effects and cameras without holding
// them: their owners end them, possibly before the renderer.
struct SPQueueEntry {
    int32_t lastUsed = -1;
    int32_t useCount = 0;
};
struct SPMaterialEntry : SPQueueEntry {
    CPTextureBlock* textures = nullptr;
    CPMaterial* material = nullptr;
};
struct SPEffectEntry : SPQueueEntry {
    CPEffect* effect = nullptr;
    std::unordered_map<CPTextureBlock*, SPMaterialEntry> materials;
};
struct SPLayerEntry : SPQueueEntry {
    SPLayerEntry() { effects.reserve(100); }
    int32_t layer = 0;
    CPBaseCamera* camera = nullptr;
    bool hasMatrix = false;
    Mat4 matrix;
    std::unordered_map<CPEffect*, SPEffectEntry> effects;
};

// The renderer: owns the graphics device, draws the loading screen during start-up, has its
// place at the end of every frame and recovers the device after a loss. There is one.
class CPRender : public IPTask {
public:
    using DeviceFactory = std::function<std::unique_ptr<Platform::GfxDevice>()>;

    // The device comes from the factory at Start; the default one opens the GL device on the
    // kernel's window.
    CPRender();
    explicit CPRender(DeviceFactory factory);
    ~CPRender() override;

    bool Start() override;
    // Draws one picture of what the world's last step handed over to draw: takes the picture the
    // kernel publishes (where it stands between the world's last two steps), lets the picture place
    // what is its own (the picture hook), builds the blocks as the picture shows them, walks the
    // layers, fades and presents; a lost device skips the drawing. The kernel draws a picture every
    // pass, and the draw requests stand until the next step begins (see DrawsStandTillNextStep).
    void Update() override;
    // The picture being drawn, or the last one drawn.
    const SPPicture& GetPicture() const { return m_picture; }
    // What each picture places itself before its batches are made: what shows the player's hand or
    // the view as the picture is drawn rather than as the world's last step left it.
    void SetPictureHook(std::function<void(const SPPicture&)> hook) { m_pictureHook = std::move(hook); }
    // Forgets what the game world handed over to draw (objects, lights, debug lines): the kernel
    // calls it as each step of the world begins, so that the pictures until the next step draw
    // what the last one handed over.
    void ForgetDraws();
    // Frees the object once no picture can draw it any more: as the world's next step begins (the
    // draws it was handed to are forgotten then), or with the renderer. For what a step handed over
    // to draw and then let go of.
    void DeleteAfterPictures(IPMMObject* object) { m_deleteAfterPictures.push_back(object); }
    // Takes a renderable that is being freed out of the draw requests it is in.
    void ForgetRenderable(const IPRenderable* renderable);
    // What moved in the picture being filled (the drawn placement of something the world moved in
    // its last step): the picture is counted as differing from the one before when this or its
    // cameras' views do. NotePictureMotion calls it.
    void AddPictureMotion(const void* bytes, size_t size);
    // The view the last picture drew its first camera layer with.
    const Mat4& GetPictureView() const { return m_pictureView; }
    // Releases the device only; the kill request and started stay as they are.
    void Stop() override;
    int GetType() const override { return 3; }
    int GetSize() const override { return 8184; }
    std::string GetClassName() const override { return "CPRender"; }

    void DrawLoadingScreen(int percent);
    void ResetDevice();
    // Whether a frame without a level (a menu) that would show the picture on screen again is
    // left undrawn; on for the game's window, off unless set otherwise. And how many were.
    void SetSkipUnchangedFrames(bool skip) { m_skipUnchanged = skip; }
    int GetUnchangedFramesSkipped() const { return m_unchangedSkipped; }
    // Frames drawn and left undrawn since the start, and for each reason a frame is drawn rather
    // than left undrawn, how many drawn frames had it: a level loaded, skipping off, more batches
    // than one buffer slot holds, no picture of a staged frame on screen yet, a repaint the window
    // system asked for, batches or the rest of the frame (queue, cameras, lights, fade, lines)
    // unlike the picture shown. Once a second the log gets the counts of that second.
    // Of the drawn, how many differ from the picture drawn before (see CountFrame for what
    // counts), how many show the world at another step or blend than it, and how many of those
    // are alike it all the same.
    struct SPFrameCauses {
        int drawn = 0;
        int undrawn = 0;
        int levelLoaded = 0;
        int skipOff = 0;
        int overOneSlot = 0;
        int firstPicture = 0;
        int repaint = 0;
        int batchesChanged = 0;
        int queueChanged = 0;
        int differing = 0;
        int newBlend = 0;
        int newBlendAlike = 0;

        SPFrameCauses operator-(const SPFrameCauses& o) const;
    };
    const SPFrameCauses& GetFrameCauses() const { return m_frameCauses; }

    // The mesh buffers of a named mesh (names compare in lower case), made on first request.
    SPMeshBuffers* GetMeshBuffers(const std::string& name, const SPVertex* vertices, const uint16_t* indices,
                                  int vertexCount, int indexCount);
    void SetLayerCamera(int layer, const CPSmartPointer<CPBaseCamera>& camera);
    CPSmartPointer<CPBaseCamera> GetLayerCamera(int layer) const;
    SPLayerEntry* SetLayerMatrix(const Mat4& matrix, int layer);
    // Registers a material in the queue; CPMaterial's first bucket while unregistered.
    void AddToRenderQueue(CPMaterial* material);
    void AddRenderBlock(CPRenderBlock* block) { m_buildList.push_back(block); }
    const std::map<int, SPLayerEntry>& GetLayers() const { return m_layers; }

    Platform::GfxDevice* GetDevice() const { return m_device.get(); }
    CPIVertexBuffer* GetMainBuffers() const { return m_renderBlock ? m_renderBlock->GetBufferSet() : nullptr; }
    const std::vector<Platform::GfxDisplayMode>& GetDisplayModes() const { return m_displayModes; }
    // Whether the device waits for a successful reset before it draws again.
    bool NeedsReset() const { return m_needsReset; }
    Platform::GfxTexture* GetScreenTexture() const { return m_screenTexture.get(); }

    uint32_t m_ambientColor = 0;
    uint32_t m_fogColor = 0;
    float m_lightCoeff = 2.0f;
    int m_tuning = 0;

    // The frame's lights: at most 30, dropped beyond; emptied every frame. A light carried by
    // something that moves is placed as the picture shows its carrier (its position over the world's
    // last two steps); any other stands where its record says.
    bool QueueLight(const Platform::GfxLight& light);
    bool QueueLight(const Platform::GfxLight& light, const SPStepPlacement<Vec3>& position);
    int GetLightCount() const { return m_lightCount; }
    // Whether the draws of the world's last step stand for every picture until the next step
    // begins (the kernel steps the world and forgets them as each step begins); otherwise a frame
    // draws what was handed to it since the last one, as the frame's rules have it.
    static bool DrawsStandTillNextStep();
    // Sets the queued lights on the device, disables the rest and empties the queue.
    void ApplyLights();
    const Platform::GfxLight& GetDirectionalLight() const { return m_directionalLight; }
    void SetAmbientLight(uint32_t colour, float r, float g, float b);
    // 1 fully visible, 0 fully black.
    void SetFade(float amount);
    float GetFade() const { return m_fade / static_cast<float>(kFadeMax); }
    // A line in this frame, drawn after layer 20 under the chase camera.
    void AddDebugLine(uint32_t colour, const Vec3* from, const Vec3* to);
    size_t GetPendingDebugVertices() const { return m_debugLines.size(); }
    // The wire list: the level's cables, drawn every frame with the debug lines. The level
    // empties it as it loads and stops, and appends the wires of its wire groups.
    void AddWire(const CPWire& wire) { m_wires.push_back(wire); }
    void ClearWires() { m_wires.clear(); }
    const std::vector<CPWire>& GetWires() const { return m_wires; }
    // Where an infinitely distant point in the direction is seen (z = 0): through the camera as the
    // world's last step left it, or as the picture shows it.
    Vec3* ProjectToScreen(Vec3* out, const Vec3* direction) const;
    Vec3* ProjectToScreen(Vec3* out, const Vec3* direction, const SPPicture& picture) const;
    // Replaces the sky with a new one loaded from "skyscape<number>.txt".
    void LoadSky(int number);

    // Hooks for the parts drawn by others: the sky factory, the bloom pass before the first
    // screen-space layer (run when the bloom setting is on) and whether a level is loaded.
    void SetSkyFactory(std::function<std::unique_ptr<IPSky>()> factory) { m_skyFactory = std::move(factory); }
    void SetBloomHook(std::function<void()> hook) { m_bloomHook = std::move(hook); }
    void SetLevelLoaded(bool loaded) { m_levelLoaded = loaded; }
    // The bloom and speed blur, made by Start; the level hands it the player car's velocity.
    CPBloom* GetBloom() const { return m_bloom.get(); }

    // The screen-effect settings the scripts and the game write, and the speed-blur grid the
    // camera presets aim (laid over the screen at Start).
    SPScreenEffects& GetScreenEffects() { return m_screenEffects; }
    CPScreenGrid& GetScreenGrid() { return m_screenGrid; }

    // Null until Start made the device and its render block.
    CPRenderBlock* GetRenderBlock() const { return m_renderBlock.get(); }

    // The still scenery baked into static render blocks (as many as its vertices need: a block
    // holds 65536), drawn whole every frame while nothing copies it; the meshes handed in are the
    // level's static objects and their children. Objects with levels of detail stay out: which
    // of them shows depends on the camera. Baking again replaces what was baked.
    void BakeStaticObjects(const std::vector<CPGameObject*>& objects);
    void ClearStaticObjects();
    // Whether all the object draws (itself and its subtree) lies baked: handing it to a render
    // block would add nothing.
    static bool IsWhollyBaked(const CPGameObject& object);
    const std::vector<std::unique_ptr<CPRenderBlock>>& GetStaticBlocks() const { return m_staticBlocks; }

    // Where the frame's time goes inside the renderer, for profilers: with a clock set, each
    // Update adds the clock's ticks spent batching (the render block's Prepare, the blocks' Build
    // and the block's Clear) and updating the sky. No clock (the default) measures nothing.
    struct SPPhaseTimes {
        int64_t batching = 0;
        int64_t sky = 0;
    };
    void SetPhaseClock(int64_t (*clock)()) { m_phaseClock = clock; }
    const SPPhaseTimes& GetPhaseTimes() const { return m_phaseTimes; }
    void ResetPhaseTimes() { m_phaseTimes = {}; }

    static CPRender* GetInstance() { return s_instance; }

    // Steps of start-up and reset, public for the tests that check them one by one.
    int32_t CreateDevice();
    void EnumerateDisplayModes();
    void SetDefaultStates();
    void SetTextureFiltering();
    bool CreateRenderTargets();
    void ReleaseRenderTargets();

private:
    static constexpr int kFadeMax = 256;

    SPLayerEntry& Layer(int layer);
    void SkipFrame();
    // What differs from the picture on screen, as SPFrameCauses flags (0: the same picture): its
    // batches' bytes, its queue, cameras, lights, fade and lines, or a repaint asked.
    unsigned ChangesSinceShown();
    // What bars leaving this frame undrawn before its batches are made (0: nothing): skipping
    // off, a level loaded, batches beyond one buffer slot.
    unsigned SkipBarred(CPIVertexBuffer* buffers) const;
    void DrawFrame();
    // One picture: the batches made, and drawn unless it would show the picture on screen.
    void DrawPicture();
    uint64_t FrameSignature() const;
    void CountFrame(unsigned causes, bool drawn);
    void CountMotion();
    void ReportFrameCauses(uint32_t now);
    void PublishCamera(const CPPerspectiveCamera& camera);
    // The step's lights placed as the picture shows what carries them.
    void PlaceLights();
    void DrawLayers();
    void DrawEffects(SPLayerEntry& layer, bool* worldDirty);
    void DrawBucket(const CPIVBlock& bucket, CPEffect& effect, int passes, const SPLayerEntry& layer, bool* worldDirty);
    void Bind(Platform::GfxVertexBuffer* vb, Platform::GfxIndexBuffer* ib);
    void DrawDebugLines();
    void DrawWires();
    void DrawFade();
    // Empties the bucket lists of every material queued under the layer (or of all layers).
    static void ClearMaterialLists(SPLayerEntry& layer);
    void ClearAllMaterialLists();
    void LoadLoadingTexture(const char* path, std::unique_ptr<Platform::GfxTexture>* texture);
    // Paces the main loop to the display's refresh when the configuration asks for it.
    void KeepToTheDisplaysPace();
    void ChooseFormats();

    static CPRender* s_instance;

    DeviceFactory m_factory;
    std::unique_ptr<Platform::GfxTexture> m_loadingPicture;
    std::unique_ptr<Platform::GfxTexture> m_loadingBar;
    std::unordered_map<std::string, std::unique_ptr<SPMeshBuffers>> m_meshBuffers;
    std::unique_ptr<CPBloom> m_bloom;
    std::unique_ptr<Platform::GfxTexture> m_screenTexture;
    std::unique_ptr<Platform::GfxVertexBuffer> m_screenQuad;
    std::unique_ptr<Platform::GfxTexture> m_smallTarget;
    std::unique_ptr<Platform::GfxTexture> m_blurTarget;
    std::unique_ptr<Platform::GfxVertexBuffer> m_gridVertices;
    std::unique_ptr<Platform::GfxIndexBuffer> m_gridIndices;
    CPSmartPointer<CPMaterial> m_shadowMaterial;
    std::map<int, SPLayerEntry> m_layers;
    std::unique_ptr<CPBaseCamera> m_screenCamera;
    std::array<Platform::GfxLight, Platform::kGfxMaxLights> m_lights{};
    // Where each queued light stands over the world's last two steps.
    std::array<SPStepPlacement<Vec3>, Platform::kGfxMaxLights> m_lightPositions{};
    int m_lightCount = 0;
    // The lights the world's last step queued, which every picture until the next step shows; a
    // picture's own (the sky's sun) queue after them and go with it.
    int m_stepLightCount = 0;
    bool m_inPicture = false;
    bool m_linesDrawn = false;
    Platform::GfxLight m_directionalLight;
    Vec4 m_ambient{0.0f, 0.0f, 0.0f, 1.0f};
    std::vector<SPVertex> m_debugLines;
    std::vector<CPWire> m_wires;
    Platform::GfxVertexBuffer* m_currentVertexBuffer = nullptr;
    Platform::GfxIndexBuffer* m_currentIndexBuffer = nullptr;
    std::vector<CPRenderBlock*> m_buildList;
    std::unique_ptr<IPSky> m_sky;
    std::function<std::unique_ptr<IPSky>()> m_skyFactory;
    std::function<void()> m_bloomHook;
    bool m_levelLoaded = false;
    // Whether this frame drew anything yet (the sky, a batch): the post-process needs a scene.
    bool m_sceneDrawn = false;
    // The window shows the picture of a staged frame, whose signature this is.
    bool m_pictureShown = false;
    // The post-process passes were run once after the first picture (see CPBloom::ReadyPasses).
    bool m_postReadied = false;
    uint64_t m_shownSignature = 0;
    SPPicture m_picture;
    std::function<void(const SPPicture&)> m_pictureHook;
    // The picture's motion (AddPictureMotion) and the last drawn picture's, and the step and blend
    // it showed.
    uint64_t m_pictureMotion = 0;
    uint64_t m_lastMotion = 0;
    SPPicture m_lastPicture = kNoPicture;
    Mat4 m_pictureView = MatIdentity();
    bool m_pictureViewTaken = false;
    std::vector<IPMMObject*> m_deleteAfterPictures;
    int m_unchangedSkipped = 0;
    bool m_skipUnchanged = false;
    SPFrameCauses m_frameCauses;
    SPFrameCauses m_reportedCauses;
    uint32_t m_causesSince = 0;
    bool m_causesStarted = false;
    SPScreenEffects m_screenEffects;
    CPScreenGrid m_screenGrid;
    Mat4 m_skyProjection = MatIdentity();
    Mat4 m_skyViewProjection = MatIdentity();
    Platform::GfxPresentParams m_params;
    std::unique_ptr<Platform::GfxDevice> m_device;
    std::vector<Platform::GfxDisplayMode> m_displayModes;
    Platform::GfxFormat m_format16 = Platform::GfxFormat::Unknown;
    Platform::GfxFormat m_format32 = Platform::GfxFormat::Unknown;
    std::unique_ptr<CPRenderBlock> m_renderBlock;
    std::vector<std::unique_ptr<CPRenderBlock>> m_staticBlocks;
    bool m_pixelShader20 = false;
    int m_maxAnisotropy = 1;
    bool m_needsReset = false;
    float m_fade = 256.0f;
    int64_t (*m_phaseClock)() = nullptr;
    SPPhaseTimes m_phaseTimes;
};

CPRender* GetRender();

// Tells the renderer what moved in the picture being filled (see CPRender::AddPictureMotion).
void NotePictureMotion(const void* bytes, size_t size);
template <class T>
void NotePictureMotion(const T& value)
{
    NotePictureMotion(&value, sizeof(value));
}

// Published at the end of Start for the sky code.
extern Platform::GfxDevice* g_pSharedDevice;
// The camera the frame, the sprites and the level read; the chase camera publishes it.
extern CPPerspectiveCamera* g_pPerspectiveCamera;
// The current camera's rotation-only view and its inverse, published every frame for the sky.
extern Mat4 g_mSkyView;
extern Mat4 g_mSkyViewInverse;
// Set when the device can make DXT5 textures (tested in full screen, as at creation).
extern bool g_bDxt5Supported;
