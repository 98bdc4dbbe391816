// The script list, Data\Scripts\list.dat (the sample scripts are there to be named).
#include "FuzzTarget.h"
#include "Script/PScriptManager.h"

const FuzzLimits kFuzzLimits{.maxInput = 8 * 1024, .detectLeaks = false};

void FuzzSetUp() { Fuzz::CopySample("Data/Scripts/main.lua"); }

void FuzzOne(const uint8_t* data, size_t size)
{
    Fuzz::WriteFile("Data/Scripts/list.dat", data, size);
    CPScriptManager scripts;
    scripts.LoadScriptList();
}
