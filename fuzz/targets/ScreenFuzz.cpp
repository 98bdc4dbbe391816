// Interface screens (.int) and the lens-flare screen, which reads its own layout: the first
// byte picks which.
#include "Core/PConfigManager.h"
#include "FuzzTarget.h"
#include "Interface/PLensFlare.h"

const FuzzLimits kFuzzLimits{};

void FuzzSetUp()
{
    Config::screenWidth = 1024;
    Config::screenHeight = 768;
}

void FuzzOne(const uint8_t* data, size_t size)
{
    if (size == 0)
        return;
    const bool flare = data[0] & 1;
    Fuzz::WriteFile("Data/Interface/fuzz1024.int", data + 1, size - 1);
    Fuzz::WriteFile("Data/Interface/fuzz.int", data + 1, size - 1);
    if (flare) {
        CPLensFlare screen;
        screen.Load("fuzz", 200);
        screen.m_on = true;
        screen.m_sunX = 512;
        screen.m_sunY = 300;
        screen.Fade(100.0f);
        screen.PlaceElements();
    } else {
        CPInterface screen;
        screen.Load("fuzz", 200);
    }
}
