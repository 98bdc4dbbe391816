-- The sample race: the sample car on level1, started, run for five seconds of the game's time (300
-- steps at normal speed), then stopped and deleted; the game goes on without a level. Each stage is
-- reported on the error output. A game folder that has it as its main script (main.lua) runs it
-- instead of the menu.
SetPlayerName('car')
InitLevel('level1')
StartLevel()
io.stderr:write('race: level1 started\n')
-- Five seconds of the steps' own times (half a step short of them will do: their sum rounds), so
-- that in slow motion the race runs as long in the game's time.
local ran = 0
repeat
    Update()
    ran = ran + GetDeltaTime()
until ran >= 5 - 1 / 120
StopLevel()
DeleteLevel()
io.stderr:write('race: level1 stopped and deleted\n')
while true do
    Update()
end
