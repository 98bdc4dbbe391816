-- The "zil_130_" opponents: trucks, slower than the player's car, with no nitro. Each creeps along
-- from where it starts until the player's car comes near, then drives off ahead of it, firing its
-- gun (a rocket launcher in the first race, a plasma gun in the second, a homing launcher in the
-- third: its model's own description, Data\Descriptions\zil_130_.xml) as the player's car closes
-- in and passes (see opponent.lua).
dofile('Data/Scripts/opponent.lua')
Opponent({ topSpeed = 15, reach = 70, burst = 0.5, rest = 4, creep = 2, wake = 150 })
