-- The campaign's races, in order: a table of data for the menu and race scripts (they read it
-- with dofile('Data/Scripts/campaign.lua')). Nothing here runs by itself.
--   level      the level to load (its track, sky and road)
--   mission    the mission file in Data\Levels: its checkpoints and enemy sources
--   laps       rounds to drive
--   medals     the finishing times in seconds for gold, silver and bronze (best first)
--   timeLimit  seconds before the race is lost
--   prize      money for gold, silver, bronze and for finishing without a medal
--   opponents  AI cars on the grid
Campaign = {
    { level = 'level1', mission = 'mission1.txt', laps = 2, medals = { 60, 70, 85 }, timeLimit = 120,
      prize = { 3000, 2000, 1200, 500 }, opponents = 2 },
    { level = 'level2', mission = 'mission2.txt', laps = 2, medals = { 80, 95, 115 }, timeLimit = 160,
      prize = { 4000, 2800, 1800, 700 }, opponents = 3 },
    { level = 'level2', mission = 'mission3.txt', laps = 3, medals = { 120, 140, 165 }, timeLimit = 230,
      prize = { 6000, 4000, 2500, 1000 }, opponents = 3 },
}
