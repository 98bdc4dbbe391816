// Save slots: whatever reads must write back to the same slot and hold only what the menus can
// use; a damaged one still shows what of it can be read.
#include "FuzzTarget.h"
#include "GameApi/SaveSlot.h"

const FuzzLimits kFuzzLimits{};

void FuzzSetUp() {}

void FuzzOne(const uint8_t* data, size_t size)
{
    const std::optional<SPSaveSlot> slot = SPSaveSlot::Read(data, size);
    const SPSlotPeek peek = SPSaveSlot::Peek(data, size);
    if (peek.profileName && peek.profileName->size() > size)
        Fuzz::Fail("a profile name longer than the file");
    if (!slot)
        return;
    if (peek.profileName != slot->profileName)
        Fuzz::Fail("a slot that reads shows another profile name at a glance");
    // What the menus take from a slot without looking again.
    if (slot->racesPassed < 1)
        Fuzz::Fail("a slot that reads has passed fewer races than the first");
    for (const SPLevelResult& level : slot->levels) {
        if (level.medal < 0 || level.medal > 4)
            Fuzz::Fail("a slot that reads holds a medal outside 0 to 4");
    }
    const std::vector<uint8_t> written = slot->Write();
    const std::optional<SPSaveSlot> again = SPSaveSlot::Read(written.data(), written.size());
    if (!again || again->Write() != written)
        Fuzz::Fail("a slot that was read does not read back the same once written");
}
