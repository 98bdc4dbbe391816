// Save slots: whatever reads must write back to the same slot.
#include "FuzzTarget.h"
#include "GameApi/SaveSlot.h"

const FuzzLimits kFuzzLimits{};

void FuzzSetUp() {}

void FuzzOne(const uint8_t* data, size_t size)
{
    const std::optional<SPSaveSlot> slot = SPSaveSlot::Read(data, size);
    if (!slot)
        return;
    const std::vector<uint8_t> written = slot->Write();
    const std::optional<SPSaveSlot> again = SPSaveSlot::Read(written.data(), written.size());
    if (!again || again->Write() != written)
        Fuzz::Fail("a slot that was read does not read back the same once written");
}
