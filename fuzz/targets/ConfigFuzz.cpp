// config.cfg: every line applied to the settings, then written back and read again.
#include "Core/PConfigManager.h"
#include "FuzzTarget.h"

const FuzzLimits kFuzzLimits{};

namespace {
CPConfigManager* g_config = nullptr;
}

void FuzzSetUp() { g_config = new CPConfigManager(); }

void FuzzOne(const uint8_t* data, size_t size)
{
    Fuzz::WriteFile("config.cfg", data, size);
    g_config->Load("config.cfg");
    if (g_config->Save("saved.cfg") < 0)
        Fuzz::Fail("the settings could not be written");
    g_config->Load("saved.cfg");
}
