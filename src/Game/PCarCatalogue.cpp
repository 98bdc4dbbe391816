/*
 * Holds a fixed table of six car models and two sides and answers lookups on it. FindCarEntry and
 * FindCarByLabel scan the table in order and return a pointer into the static array, or null when
 * nothing matches. FactionOfModel chains the model lookup into CarSide, so a model's faction comes
 * from its side.
 */
#include "Game/PCarCatalogue.h"

#include "Game/PPlayer.h"

namespace {

constexpr SPCarEntry kCars[] = {
    {"audi_tt", "audi_tt", 1, "audi_action", ECarAction::Near, 20.0f, {}, false, false},
    {"uaz", "uaz_469", 0, "uaz_action", ECarAction::SeenAhead, 20.0f, {"light", nullptr}, false, true},
    {"gaz_3110_main", "gaz_z110", 0, "gaz_action", ECarAction::SeenBehind, 30.0f, {}, false, false},
    {"volswagen_toureg", "volk_t", 1, "volk_action", ECarAction::Near, 10.0f, {"halo", "halo_blend"}, false, false},
    {"bmw", "bmw_i745", 1, "bmw_action", ECarAction::Near, 15.0f, {}, false, false},
    {"zil_130_", "zil_130", 0, "zil_action", ECarAction::AtSpeed, 0.0f, {}, true, false},
};

constexpr SPCarSide kSides[2] = {
    {"talvin", 40.0f, CPPlayer::kFactionOne},
    {"morvik", 80.0f, CPPlayer::kFactionTwo},
};

}  // namespace

std::span<const SPCarEntry> CarCatalogue() { return kCars; }

const SPCarEntry* FindCarEntry(std::string_view model)
{
    for (const SPCarEntry& car : kCars)
        if (model == car.model)
            return &car;
    return nullptr;
}

const SPCarEntry* FindCarByLabel(std::string_view label)
{
    for (const SPCarEntry& car : kCars)
        if (label == car.label)
            return &car;
    return nullptr;
}

// Any value but 1, negatives included, selects the first side, so the index never leaves the
// two-entry array.
const SPCarSide& CarSide(int side) { return kSides[side == 1 ? 1 : 0]; }

int32_t FactionOfModel(std::string_view model)
{
    const SPCarEntry* car = FindCarEntry(model);
    return car != nullptr ? CarSide(car->side).faction : 0;
}
