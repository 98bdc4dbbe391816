// weapons.dat: every prototype read, then launched once and run for a few frames, since a
// count from the file drives what a launch makes.
#include "Core/FrameGlobals.h"
#include "Core/PGameObject.h"
#include "Core/PTextReader.h"
#include "Core/PTokenizer.h"
#include "FuzzTarget.h"
#include "Weapons/PWeaponsSystem.h"

const FuzzLimits kFuzzLimits{.maxInput = 16 * 1024};

void FuzzSetUp() {}

void FuzzOne(const uint8_t* data, size_t size)
{
    Fuzz::WriteFile("Data/weapons.dat", data, size);
    CPWeaponsSystem weapons;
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
    CPGameObject owner("owner");
    const Vec3 at(1.0f, 2.0f, 3.0f);
    const Vec3 ahead(0.0f, 1.0f, 0.0f);
    for (const std::string& name : names)
        weapons.CreateShot(name, &at, &ahead, -1.0f, CPSmartPointer<CPGameObject>(&owner), nullptr);
    g_DeltaTime = 0.1f;
    for (int frame = 0; frame < 5; ++frame)
        weapons.Update();
    g_DeltaTime = 0.0f;
    weapons.Clear();
}
