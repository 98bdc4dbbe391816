// Actions.cfg: every binding read must come back the same after the bindings are saved and read.
#include <memory>

#include "FuzzTarget.h"
#include "Input/NInput.h"
#include "Platform/Input.h"

const FuzzLimits kFuzzLimits{};

void FuzzSetUp() {}

void FuzzOne(const uint8_t* data, size_t size)
{
    Fuzz::WriteFile("Actions.cfg", data, size);
    CNInput first(std::make_unique<Platform::FakeInputDevice>());
    if (first.LoadActions("Actions.cfg") < 0)
        return;
    if (first.SaveActions("Saved.cfg") < 0)
        Fuzz::Fail("the bindings could not be written");
    CNInput second(std::make_unique<Platform::FakeInputDevice>());
    if (second.LoadActions("Saved.cfg") < 0)
        Fuzz::Fail("the written bindings could not be read");
    if (second.GetActionNames() != first.GetActionNames())
        Fuzz::Fail("the actions changed on the way through the file");
    for (const auto& [name, binding] : first.GetActions()) {
        const SPActionBinding& again = second.GetActions().at(name);
        // A numbered binding is written as its number, so only the number itself must survive.
        const bool sameKey = binding.numbered ? again.code == binding.code : again.keyName == binding.keyName;
        if (again.text != binding.text || !sameKey || again.code != binding.code || again.numbered != binding.numbered)
            Fuzz::Fail("the binding of \"" + name + "\" changed on the way through the file");
    }
}
