#pragma once

// Holds the material cache's place in start-up and shutdown (it will create the effect and
// texture caches) until the materials are built.
class CPMaterialManager {
public:
    CPMaterialManager() { s_instance = this; }
    virtual ~CPMaterialManager()
    {
        if (s_instance == this)
            s_instance = nullptr;
    }
    static CPMaterialManager* GetInstance() { return s_instance; }

    // Empties every material's per-frame object list; the main loop's end calls it.
    void ClearFrameObjects() {}

private:
    inline static CPMaterialManager* s_instance = nullptr;
};
