-- The gun of the "zil_130_" opponents (see opponent.lua).
dofile('Data/Scripts/opponent.lua')
OpponentGun('zil_action')
