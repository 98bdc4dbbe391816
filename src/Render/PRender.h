#pragma once
#include "Core/IPTask.h"

class CPGameObject;

// The batch of this frame's objects; the placeholder keeps none.
class CPRenderBlock {
public:
    virtual ~CPRenderBlock() = default;
    // Adds the object and its visible children.
    virtual void AddGameObject(CPGameObject* object) {}
};

// Holds the renderer's place in start-up, the window procedure and shutdown; it draws nothing yet.
class CPRender : public IPTask {
public:
    CPRender() { s_instance = this; }
    ~CPRender() override;

    // Creates the device; like the device's owner it neither tests nor sets started.
    bool Start() override { return true; }
    void Update() override {}
    // Releases the device only; the kill request and started stay as they are.
    void Stop() override {}
    int GetType() const override { return 3; }
    int GetSize() const override { return sizeof(*this); }
    std::string GetClassName() const override { return "CPRender"; }

    void DrawLoadingScreen(int percent) {}
    void ResetDevice() {}
    void SetFade(float amount) { m_fade = amount; }
    float GetFade() const { return m_fade; }
    // Null until the device and its render block exist.
    CPRenderBlock* GetRenderBlock() const { return m_renderBlock; }
    void SetRenderBlock(CPRenderBlock* block) { m_renderBlock = block; }

    static CPRender* GetInstance() { return s_instance; }

private:
    static CPRender* s_instance;

    float m_fade = 0.0f;
    CPRenderBlock* m_renderBlock = nullptr;
};

CPRender* GetRender();
