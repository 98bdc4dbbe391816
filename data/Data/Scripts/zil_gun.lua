-- The "zil_130_" opponents: trucks, slower than the player's car, with no nitro, whose gun fires
-- whenever the player's car comes near (see opponent.lua).
dofile('Data/Scripts/opponent.lua')
Opponent('zil_action', 15, false)
