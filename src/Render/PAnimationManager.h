#pragma once

// Holds the animation cache's place in start-up and shutdown until vertex animations are built.
class CPAnimationManager {
public:
    CPAnimationManager() { s_instance = this; }
    virtual ~CPAnimationManager()
    {
        if (s_instance == this)
            s_instance = nullptr;
    }
    static CPAnimationManager* GetInstance() { return s_instance; }

private:
    inline static CPAnimationManager* s_instance = nullptr;
};
