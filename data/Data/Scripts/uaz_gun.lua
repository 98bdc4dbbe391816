-- The gun of the "uaz" opponents (see opponent.lua): the player's set-up's in the first race, a
-- heavy machine gun in the second and a gauss gun in the third.
dofile('Data/Scripts/opponent.lua')
OpponentGun('uaz_action', { [2] = 'hmgun', [3] = 'gauss' })
