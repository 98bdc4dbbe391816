-- The "uaz" opponents: as fast as the player's car and as quick with nitro, racing it from the
-- grid; its gun (a machine gun in the first race, a heavy machine gun in the second, a gauss gun in
-- the third: its model's own description, Data\Descriptions\uaz.xml) fires a short burst at the
-- player's car whenever that car is near, now and then; and once a race, after the start's first
-- seconds, it sets off its super weapon on the player's car when that is near (see opponent.lua).
dofile('Data/Scripts/opponent.lua')
Opponent({ topSpeed = 20, nitro = true, reach = 40, burst = 0.5, rest = 5, firstRest = 3,
           super = 1, superReach = 40, superAfter = 8, label = 'uaz_469' })
