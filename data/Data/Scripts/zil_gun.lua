-- The "zil_130_" opponents: trucks, slower than the player's car, with no nitro, whose gun fires
-- whenever the player's car comes near (see opponent.lua): the player's set-up's in the first
-- race, a plasma gun in the second and a homing launcher in the third.
dofile('Data/Scripts/opponent.lua')
Opponent('zil_action', 15, false, { [2] = 'plasma', [3] = 'ssrlauncher' })
