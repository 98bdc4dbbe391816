#pragma once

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

private:
    inline static CPRenderObjectLoader* s_instance = nullptr;
};
