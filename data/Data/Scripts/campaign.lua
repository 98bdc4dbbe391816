-- The campaign's races, in order: a table of data for the menu and race scripts (they read it
-- with dofile('Data/Scripts/campaign.lua')). Nothing here runs by itself. A race runs the level's
-- whole track along +x: the level ends it when the player's car reaches its finish zone.
--   name       the race's title on the screens
--   level      the level to load (its track, sky and road)
--   mission    the mission file in Data\Levels: its checkpoints and enemy sources
--   medals     the finishing times in seconds for gold, silver and bronze (best first): gold a
--              little above the time the vehicle AI takes driving the player's car among the
--              race's opponents (race 1 9.4 s, race 2 15.4 s, race 3 14.0 s), silver and bronze
--              some 20 and 40 per cent above it
--   timeLimit  seconds before the race is lost: about twice the AI's time
--   prize      money for gold, silver, bronze and for finishing without a medal
Campaign = {
    { name = 'Moor run', level = 'level1', mission = 'mission1.txt', medals = { 10.0, 11.5, 13.5 },
      timeLimit = 20, prize = { 3000, 2000, 1200, 500 } },
    { name = 'Quarry jumps', level = 'level2', mission = 'mission2.txt', medals = { 16.5, 19.0, 22.5 },
      timeLimit = 32, prize = { 4000, 2800, 1800, 700 } },
    { name = 'Quarry jumps by dusk', level = 'level2', mission = 'mission3.txt', medals = { 15.0, 17.5, 20.5 },
      timeLimit = 30, prize = { 6000, 4000, 2500, 1000 } },
}
