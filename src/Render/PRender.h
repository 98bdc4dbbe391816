#pragma once
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "Core/IPTask.h"
#include "Core/PSmartPointer.h"
#include "Platform/Gfx.h"
#include "Render/PBaseCamera.h"
#include "Render/PIVertexBuffer.h"

class CPMaterial;
class CPEffect;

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
    // The frame's place: clears, begins, ends and presents; skips frames while the device is lost.
    void Update() override;
    // Releases the device only; the kill request and started stay as they are.
    void Stop() override;
    int GetType() const override { return 3; }
    int GetSize() const override { return 8184; }
    std::string GetClassName() const override { return "CPRender"; }

    void DrawLoadingScreen(int percent);
    void ResetDevice();

    // The mesh buffers of a named mesh (names compare in lower case), made on first request.
    SPMeshBuffers* GetMeshBuffers(const std::string& name, const SPVertex* vertices, const uint16_t* indices,
                                  int vertexCount, int indexCount);
    void SetLayerCamera(int layer, const CPSmartPointer<CPBaseCamera>& camera);
    CPSmartPointer<CPBaseCamera> GetLayerCamera(int layer) const;
    void SetLayerMatrix(const Mat4& matrix, int layer);

    Platform::GfxDevice* GetDevice() const { return m_device.get(); }
    CPIVertexBuffer* GetMainBuffers() const { return m_buffers.get(); }
    bool HasPixelShader20() const { return m_pixelShader20; }
    int GetMaxAnisotropy() const { return m_maxAnisotropy; }
    const Platform::GfxPresentParams& GetPresentParams() const { return m_params; }
    const std::vector<Platform::GfxDisplayMode>& GetDisplayModes() const { return m_displayModes; }
    Platform::GfxFormat Get16BitFormat() const { return m_format16; }
    Platform::GfxFormat Get32BitFormat() const { return m_format32; }
    // Whether the device waits for a successful reset before it draws again.
    bool NeedsReset() const { return m_needsReset; }
    Platform::GfxTexture* GetScreenTexture() const { return m_screenTexture.get(); }

    uint32_t m_ambientColor = 0;
    uint32_t m_fogColor = 0;
    float m_lightCoeff = 2.0f;
    int m_tuning = 0;

    static CPRender* GetInstance() { return s_instance; }

    // Steps of start-up and reset, public for the tests that check them one by one.
    int32_t CreateDevice();
    void EnumerateDisplayModes();
    void SetDefaultStates();
    void SetTextureFiltering();
    bool CreateRenderTargets();
    void ReleaseRenderTargets();

private:
    void LoadLoadingTexture(const char* path, std::unique_ptr<Platform::GfxTexture>* texture);
    void ChooseFormats();

    static CPRender* s_instance;

    DeviceFactory m_factory;
    std::unique_ptr<Platform::GfxTexture> m_loadingPicture;
    std::unique_ptr<Platform::GfxTexture> m_loadingBar;
    std::unordered_map<std::string, std::unique_ptr<SPMeshBuffers>> m_meshBuffers;
    CPSmartPointer<CPEffect> m_bloomEffect;
    CPSmartPointer<CPEffect> m_bloomEffect2;
    std::unique_ptr<Platform::GfxTexture> m_screenTexture;
    std::unique_ptr<Platform::GfxVertexBuffer> m_screenQuad;
    std::unique_ptr<Platform::GfxTexture> m_smallTarget;
    std::unique_ptr<Platform::GfxTexture> m_blurTarget;
    std::unique_ptr<Platform::GfxVertexBuffer> m_gridVertices;
    std::unique_ptr<Platform::GfxIndexBuffer> m_gridIndices;
    CPSmartPointer<CPMaterial> m_shadowMaterial;
    std::map<int, CPSmartPointer<CPBaseCamera>> m_layerCameras;
    std::unique_ptr<CPBaseCamera> m_screenCamera;
    std::map<int, Mat4> m_layerMatrices;
    std::vector<Platform::GfxLight> m_lightQueue;
    Platform::GfxPresentParams m_params;
    std::unique_ptr<Platform::GfxDevice> m_device;
    std::vector<Platform::GfxDisplayMode> m_displayModes;
    Platform::GfxFormat m_format16 = Platform::GfxFormat::Unknown;
    Platform::GfxFormat m_format32 = Platform::GfxFormat::Unknown;
    std::unique_ptr<CPIVertexBuffer> m_buffers;
    bool m_pixelShader20 = false;
    int m_maxAnisotropy = 1;
    bool m_needsReset = false;
};

CPRender* GetRender();

// Published at the end of Start for the sky code.
extern Platform::GfxDevice* g_pSharedDevice;
// Set when the device can make DXT5 textures (tested in full screen, as at creation).
extern bool g_bDxt5Supported;
