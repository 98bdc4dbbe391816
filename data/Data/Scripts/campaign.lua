-- The campaign's races, in order: a table of data for the menu and race scripts (they read it
-- with dofile('Data/Scripts/campaign.lua')). Nothing here runs by itself. A race runs the level's
-- whole track along +x: the level ends it when the player's car reaches its finish zone.
--   name       the race's title on the screens
--   level      the level to load (its track, sky and road)
--   mission    the mission file in Data\Levels: its checkpoints and enemy sources
--   medals     the finishing times in seconds for gold, silver and bronze (best first): gold a
--              second above the time of the uaz that starts beside the player's car (the vehicle
--              AI, with its nitro push whenever one is ready: race 1 61.3 s, race 2 61.2 s, race 3
--              61.5 s), bronze a little above the time holding the throttle alone takes (race 1
--              69.4 s, race 2 71.0 s, race 3 70.4 s, the stop zone's hold and the slow pick-up
--              in the car's lane included), which earns no better
--   timeLimit  seconds before the race is lost
--   prize      money for gold, silver, bronze and for finishing without a medal
Campaign = {
    { name = 'Moor run', level = 'level1', mission = 'mission1.txt', medals = { 62.5, 65.5, 71.0 },
      timeLimit = 120, prize = { 3000, 2000, 1200, 500 } },
    { name = 'Quarry jumps', level = 'level2', mission = 'mission2.txt', medals = { 62.5, 65.5, 72.5 },
      timeLimit = 120, prize = { 4000, 2800, 1800, 700 } },
    { name = 'Dune road', level = 'level3', mission = 'mission3.txt', medals = { 62.5, 65.5, 71.0 },
      timeLimit = 120, prize = { 6000, 4000, 2500, 1000 } },
}
