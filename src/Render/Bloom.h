#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Gfx.h"
#include "Render/IPDeviceListener.h"
#include "Render/PEffect.h"

// The full-screen post-process run once before the first screen-space layer: a speed blur
// driven by the player car's speed, then a two-effect bloom added onto the back buffer. It
// copies the frame once at a quarter of 1024 x 768 (256 x 192) whatever the screen size, and
// draws the smear and the glow at that size, where they cost a sixteenth of what they would at
// the screen's. One pass over the screen lays both over the frame, and only over the tiles where
// they add something: on a software rasteriser that pass costs as much as the rest together.
class CPBloom {
public:
    static constexpr int kTargetWidth = 256;
    static constexpr int kTargetHeight = 192;
    // The composite's tiles, in texels of the targets: 32 x 24 tiles, 32 pixels square at 1024 x 768.
    static constexpr int kTileTexels = 8;
    static constexpr int kTileColumns = kTargetWidth / kTileTexels;
    static constexpr int kTileRows = kTargetHeight / kTileTexels;

    CPBloom();
    ~CPBloom();
    CPBloom(const CPBloom&) = delete;
    CPBloom& operator=(const CPBloom&) = delete;

    // Loads the effects and makes the targets; kResultFail without a device. The speed blur's
    // effect is "bloomblur.fx" when the data has one; without it that pass is skipped.
    int32_t Init(Platform::GfxDevice* device);
    // Takes the back buffer and depth surfaces and makes the targets (after Init and each reset).
    void OnResetDevice(Platform::GfxDevice* device);
    // Releases the targets and surfaces (before a reset).
    void ReleaseTargets();
    // Releases the effects and forgets the device (when the renderer stops).
    void OnLostDevice();

    // The passes, in this order, once per frame. The speed blur draws nothing while its blur
    // would leave the frame as it is (the car standing still); otherwise it makes the smeared
    // copy, at a quarter of the frame's size, which Render's composite lays over the frame from
    // its edges in, together with the glow, in one pass over the screen.
    void RenderSpeedBlur();
    void Render();
    // Runs the copy, the bright pass, the glow and the smear once into the targets alone, drawing
    // nothing on the screen: a driver readies each pass's code the first time it runs (the
    // software rasteriser's scaled copy alone takes some 50-75 ms), which would otherwise fall on
    // a race's first frame.
    void ReadyPasses();

    // Reads "Data\Effects\<file>" and builds it; the failed read's code or kResultBadData for a
    // file that does not build, and out stays null.
    static int32_t LoadEffect(const std::string& file, std::unique_ptr<CPEffect>* out);

    // The player car's velocity while a level runs; false (or no source) when there is none.
    using VelocitySource = std::function<bool(Vec3* velocity)>;
    void SetVelocitySource(VelocitySource source) { m_velocitySource = std::move(source); }
    // 0.04 per unit per second of speed, within [0, 1]; 0 without a velocity.
    static float SpeedRatio(const Vec3* velocity);
    // How far the smear goes over the frame at its edges for the speed ratio, by the speed
    // blur's tuning: none up to the ratio it starts at, its whole share at full speed.
    float BlurShare(float ratio) const;
    // The tiles (kTileColumns x kTileRows, row by row) of a target-sized picture that the
    // composite must cover: those whose texels, or the texels just beside them that the linear
    // filter reads too, have any of the bits set (the colour, for a picture added onto the
    // frame; the alpha too, for one blended over it). A wrongly sized picture covers every tile.
    static constexpr uint32_t kColour = 0x00ffffffu;
    static constexpr uint32_t kColourAndAlpha = 0xffffffffu;
    static std::vector<uint8_t> CoveredTiles(const std::vector<uint32_t>& argb, int width, int height, uint32_t bits);
    // The speed blur's ratio this frame, from the velocity source.
    float CurrentSpeedRatio() const;

    void SetEnabled(bool enabled) { m_enabled = enabled; }
    bool IsEnabled() const { return m_enabled; }

    Platform::GfxTexture* GetTargetA() const { return m_targetA.get(); }
    Platform::GfxTexture* GetTargetB() const { return m_targetB.get(); }
    // The glow's targets: the bright pass draws into C, the glow into D.
    Platform::GfxTexture* GetTargetC() const { return m_targetC.get(); }
    Platform::GfxTexture* GetTargetD() const { return m_targetD.get(); }
    CPEffect* GetBloomEffect() const { return m_bloomEffect.get(); }
    CPEffect* GetGlowEffect() const { return m_glowEffect.get(); }
    CPEffect* GetSpeedBlurEffect() const { return m_speedBlurEffect.get(); }
    const std::array<Platform::GfxScreenVertex, 4>& GetSmallQuad() const { return m_smallQuad; }
    const std::array<Platform::GfxScreenVertex, 4>& GetFullScreenQuad() const { return m_fullQuad; }
    // The speed blur's tuning, from its effect's values of the same names (defaults without).
    struct BlurTuning {
        float start = 0.6f;  // the speed ratio the smear starts at
        float share = 0.5f;  // how much of the frame the smear replaces at the edges at full speed
        float inner = 0.5f;  // how far out the smear begins, as a share of the way to the edges' middles
    };
    const BlurTuning& GetBlurTuning() const { return m_tuning; }

private:
    // Keeps the targets across device resets without the renderer having to call us.
    class ResetListener : public IPDeviceListener {
    public:
        explicit ResetListener(CPBloom* owner) : m_owner(owner) {}
        void OnLostDevice() override;
        void OnResetDevice() override;

    private:
        CPBloom* m_owner;
    };

    using Quad = std::array<Platform::GfxScreenVertex, 4>;

    bool MakeTarget(int width, int height, Platform::GfxFormat format, std::unique_ptr<Platform::GfxTexture>* texture,
                    Platform::GfxSurface** surface);
    void BeginPostProcess();
    void EndPostProcess();
    void DrawQuad(const Quad& quad);
    // A target of the size in 8 x 8 cells, the smear's share of each vertex in its alpha.
    std::vector<Platform::GfxScreenVertex> BlurMesh(int width, int height, float share) const;
    // The smear over the frame, from the edges in, with the glow added or alone.
    void CompositeBlur(bool withGlow);
    // Draws the target-sized picture over the screen with the current states: only its covered
    // tiles when the device can read it back, else the whole screen.
    void DrawOverScreen(Platform::GfxSurface* picture, uint32_t bits);
    // Two triangles for each run of covered tiles along a row, placed on the back buffer.
    void TileMesh(const std::vector<uint8_t>& tiles);
    void ReadTuning();
    // Runs every pass of the effect over the quad with its texture handles set to source.
    void RunEffect(CPEffect& effect, const std::vector<CPEffect::Handle>& handles, Platform::GfxTexture* source,
                   const Quad& quad);
    // Draws the quad once per pass that begins.
    void RunPasses(CPEffect& effect, int passes, const Quad& quad);
    // The bright pass from A into C and the glow from C into D.
    void GlowPasses();
    // The speed blur's smear of A into B at the speed ratio.
    void SmearPass(float ratio);

    Platform::GfxDevice* m_device = nullptr;
    std::unique_ptr<Platform::GfxTexture> m_targetA;
    Platform::GfxSurface* m_surfaceA = nullptr;
    std::unique_ptr<Platform::GfxTexture> m_targetB;
    Platform::GfxSurface* m_surfaceB = nullptr;
    std::unique_ptr<Platform::GfxTexture> m_targetC;
    Platform::GfxSurface* m_surfaceC = nullptr;
    std::unique_ptr<Platform::GfxTexture> m_targetD;
    Platform::GfxSurface* m_surfaceD = nullptr;
    // How much of the speed blur's smear (in B) goes over the frame this frame, 0 for none; the
    // bloom's composite lays it over, and reads the frame's copy the blur made in A.
    float m_blurAlpha = 0.0f;
    Platform::GfxSurface* m_backBuffer = nullptr;
    Platform::GfxSurface* m_depthSurface = nullptr;
    Platform::GfxTexture* m_secondTexture = nullptr;
    std::unique_ptr<CPEffect> m_bloomEffect;
    std::unique_ptr<CPEffect> m_glowEffect;
    std::unique_ptr<CPEffect> m_speedBlurEffect;
    std::vector<CPEffect::Handle> m_bloomHandles;
    std::vector<CPEffect::Handle> m_glowHandles;
    // The speed blur's "tex0", "tex1", "SpeedRatio" and "Forward".
    std::array<CPEffect::Handle, 4> m_blurHandles{};
    bool m_enabled = true;
    BlurTuning m_tuning;
    Quad m_smallQuad;
    Quad m_fullQuad;
    // Kept from frame to frame: the composite's read-back and its tiles.
    std::vector<uint32_t> m_readBack;
    std::vector<Platform::GfxScreenVertex> m_tileMesh;
    VelocitySource m_velocitySource;
    ResetListener m_listener{this};
};

// The renderer's screen-effect settings that the scripts and the game write; nothing draws
// with them yet.
struct SPScreenEffects {
    uint8_t motionBlurLevel = 255;
    bool motionBlurEnabled = false;
    float motionBlurAmount = 0.0f;
    float radialBlurAmount = 0.0f;
};

// A 4 x 4 cell grid over the screen, each vertex with the unit direction from a centre to it.
class CPScreenGrid {
public:
    static constexpr int kColumns = 4;
    static constexpr int kRows = 4;
    static constexpr int kVertexCount = (kColumns + 1) * (kRows + 1);
    static constexpr int kIndexCount = kColumns * kRows * 6;

    // Lays the grid over a screen of the size, directions from the screen centre.
    void Build(int screenWidth, int screenHeight);
    // Centres the directions on (width / 2, (offset + 1) * height / 2): 0 is the screen centre,
    // -1 the top edge's centre.
    void Update(float centreOffset);

    const std::array<Platform::GfxScreenVertex, kVertexCount>& GetVertices() const { return m_vertices; }
    const std::array<uint16_t, kIndexCount>& GetIndices() const { return m_indices; }
    const std::array<Vec2, kVertexCount>& GetDirections() const { return m_directions; }
    int GetVertexCount() const { return kVertexCount; }

private:
    void Aim(float cx, float cy);

    int m_width = 0;
    int m_height = 0;
    std::array<Platform::GfxScreenVertex, kVertexCount> m_vertices{};
    std::array<uint16_t, kIndexCount> m_indices{};
    std::array<Vec2, kVertexCount> m_directions{};
};
