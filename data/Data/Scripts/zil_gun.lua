-- The gun of the "zil_130_" opponents (see opponent.lua): the player's set-up's in the first race,
-- a plasma gun in the second and a homing launcher in the third.
dofile('Data/Scripts/opponent.lua')
OpponentGun('zil_action', { [2] = 'plasma', [3] = 'ssrlauncher' })
