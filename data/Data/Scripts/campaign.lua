-- The campaign's races, in order: a table of data for the menu and race scripts (they read it
-- with dofile('Data/Scripts/campaign.lua')). Nothing here runs by itself. A race is a sprint: the
-- level ends it when the player's car reaches its finish zone.
--   name       the race's title on the screens
--   level      the level to load (its track, sky and road)
--   mission    the mission file in Data\Levels: its checkpoints and enemy sources
--   medals     the finishing times in seconds for gold, silver and bronze (best first)
--   timeLimit  seconds before the race is lost
--   prize      money for gold, silver, bronze and for finishing without a medal
Campaign = {
    { name = 'Moor tunnel sprint', level = 'level1', mission = 'mission1.txt', medals = { 3.0, 3.6, 4.5 },
      timeLimit = 20, prize = { 3000, 2000, 1200, 500 } },
    { name = 'Quarry jump', level = 'level2', mission = 'mission2.txt', medals = { 3.3, 4.0, 5.0 },
      timeLimit = 20, prize = { 4000, 2800, 1800, 700 } },
    { name = 'Quarry jump by dusk', level = 'level2', mission = 'mission3.txt', medals = { 3.1, 3.6, 4.5 },
      timeLimit = 20, prize = { 6000, 4000, 2500, 1000 } },
}
