#pragma once
#include "Core/IPTask.h"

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
    void AddDebugLine(uint32_t colour, const struct Vec3* from, const struct Vec3* to) {}

    static CPRender* GetInstance() { return s_instance; }

private:
    static CPRender* s_instance;
};

CPRender* GetRender();
