/*
 * Checks the car catalogue as a whole. Each entry's model and label must be distinct, and both
 * lookups must return that very entry. Every entry sits on side 0 or 1, with three on each side,
 * and names outside the catalogue find no entry.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "Game/PCarCatalogue.h"
#include "Game/PPlayer.h"

// A model or label entered twice would hide the second entry from every lookup.
TEST(CarCatalogue, ModelsAndLabelsAreUniqueAndFoundBothWays)
{
    std::set<std::string> models;
    std::set<std::string> labels;
    int perSide[2] = {0, 0};
    for (const SPCarEntry& car : CarCatalogue()) {
        EXPECT_TRUE(models.insert(car.model).second) << car.model;
        EXPECT_TRUE(labels.insert(car.label).second) << car.label;
        EXPECT_EQ(FindCarEntry(car.model), &car);
        EXPECT_EQ(FindCarByLabel(car.label), &car);
        ASSERT_TRUE(car.side == 0 || car.side == 1) << car.model;
        ++perSide[car.side];
    }
    EXPECT_EQ(perSide[0], 3);
    EXPECT_EQ(perSide[1], 3);
}

TEST(CarCatalogue, UnknownModelsBelongToNoSide)
{
    EXPECT_EQ(FindCarEntry("tractor"), nullptr);
    EXPECT_EQ(FindCarByLabel("uaz"), nullptr) << "a model name is not a label";
    // An unknown model yields faction 0, while known models map to one of the player's two faction
    // constants.
    EXPECT_EQ(FactionOfModel("tractor"), 0);
    EXPECT_EQ(FactionOfModel("uaz"), CPPlayer::kFactionOne);
    EXPECT_EQ(FactionOfModel("bmw"), CPPlayer::kFactionTwo);
}
