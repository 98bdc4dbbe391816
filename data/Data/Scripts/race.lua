-- The sample race: the sample car on level1, started, run for five seconds of frames, then
-- stopped and deleted; the game goes on without a level. Each step is reported on the error
-- output. A game folder that has it as its main script (main.lua) runs it instead of the menu.
SetPlayerName('car')
InitLevel('level1')
StartLevel()
io.stderr:write('race: level1 started\n')
for frame = 1, 300 do
    Update()
end
StopLevel()
DeleteLevel()
io.stderr:write('race: level1 stopped and deleted\n')
while true do
    Update()
end
