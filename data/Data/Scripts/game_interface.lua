-- The race's messages: the game tells this script (by its name, "game_interface") what happened
-- ("show_message" with a word of its own: a pick-up taken, a stunt, the finish, the wreck), and
-- the race display (gamemenu.lua) shows it in words a player reads. The menu script (main.lua)
-- activates this script's screen once, which starts it.
local WORDS = {
    ['remont!'] = 'Repaired!',
    ['uskorenie!'] = 'Speed!',
    ['zamedlenie!'] = 'Slowed down!',
    ['sposobnost-1!'] = 'Ability -1',
    ['sposobnost+1!'] = 'Ability +1',
    ['uron_x2!'] = 'Into the gloom: the view blurs',
    ['flip!'] = 'Flip!',
    ['backflip!'] = 'Backflip!',
    ['air!'] = 'Air!',
    ['finish!'] = 'Finish!',
    ['proigrish!'] = 'Wrecked!',
}

while true do
    while SetNextCommand(globalObject) do
        if GetCurrentCommand(globalObject) == 'show_message' then
            local word = GetCurrentParams(globalObject) or ''
            SendCommandByName('gamemenu', 'show_message', WORDS[word] or word)
        end
    end
    Update()
end
