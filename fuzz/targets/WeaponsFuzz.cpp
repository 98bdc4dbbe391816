// weapons.dat: every prototype read, then launched once and run for a few frames, since a
// count from the file drives what a launch makes.
#include "Core/FrameGlobals.h"
#include "Core/PGameObject.h"
#include "Core/PTextReader.h"
#include "Core/PTokenizer.h"
#include "FuzzTarget.h"
#include "Game/PGameServices.h"
#include "Weapons/PWeaponsSystem.h"

const FuzzLimits kFuzzLimits{.maxInput = 16 * 1024};

namespace {
// The game's services with no level running: rays hit nothing, no objects, no player.
CPGameServices* g_services = nullptr;
}

void FuzzSetUp() { g_services = new CPGameServices(); }

void FuzzOne(const uint8_t* data, size_t size)
{
    Fuzz::WriteFile("Data/weapons.dat", data, size);
    // Shots keep their owner: it outlives the system.
    CPGameObject owner("owner");
    CPWeaponsSystem weapons;
    weapons.SetServices(g_services);
    if (!weapons.Start())
        return;
    // The names the system read, as it reads them: the first token of each line.
    std::vector<std::string> names;
    CPTextReader reader(reinterpret_cast<const char*>(data), static_cast<int>(size));
    for (std::string line; reader.ReadLine(line);) {
        CPTokenizer tokens(line, " ", true);
        std::string name;
        tokens.GetNextToken(name);
        names.push_back(name);
    }
    const Vec3 at(1.0f, 2.0f, 3.0f);
    const Vec3 ahead(0.0f, 1.0f, 0.0f);
    for (const std::string& name : names)
        weapons.CreateShot(name, &at, &ahead, -1.0f, CPSmartPointer<CPGameObject>(&owner), nullptr);
    g_DeltaTime = 0.1f;
    for (int frame = 0; frame < 5; ++frame)
        weapons.Update();
    g_DeltaTime = 0.0f;
}
