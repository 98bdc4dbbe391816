#pragma once
#include <cstdint>
#include <string>

#include "Core/PGameObject.h"

// Holds the render-object loader's place in start-up and shutdown until the loader is built.
class CPRenderObjectLoader {
public:
    CPRenderObjectLoader() { s_instance = this; }
    virtual ~CPRenderObjectLoader()
    {
        if (s_instance == this)
            s_instance = nullptr;
    }
    static CPRenderObjectLoader* GetInstance() { return s_instance; }

    // The object tree of the named description; the placeholder builds none.
    virtual CPSmartPointer<CPGameObject> LoadRenderObject(const std::string& name, int32_t param)
    {
        return nullptr;
    }

private:
    inline static CPRenderObjectLoader* s_instance = nullptr;
};
