-- The "uaz" opponents: as fast as the player's car and as quick with nitro; the gun fires at a car
-- straight ahead (see opponent.lua): the player's set-up's in the first race, a heavy machine gun
-- in the second and a gauss gun in the third.
dofile('Data/Scripts/opponent.lua')
Opponent('uaz_action', 20, true, { [2] = 'hmgun', [3] = 'gauss' })
