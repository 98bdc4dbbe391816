-- The gun of the "uaz" opponents (see opponent.lua).
dofile('Data/Scripts/opponent.lua')
OpponentGun('uaz_action')
