-- The "uaz" opponents: as fast as the player's car and as quick with nitro; the gun fires at a car
-- straight ahead (see opponent.lua).
dofile('Data/Scripts/opponent.lua')
Opponent('uaz_action', 20, true)
