-- The race display. The level and the cars tell this script (by its name, "gamemenu") when to
-- fill it: "init_game_interface" when a level starts, "update_game_interface" when the player's
-- car changes, "set_money" and "change_money" with the money. The menu script (main.lua) says
-- when a race begins ("race_on" with its title) and ends ("race_off"); in between the display is
-- drawn every frame with the race clock and the speed.
local hud = CreateInterface('hud', 0)
local shown = false
local money = 0
local title = ''
-- The figures' labels, left of each figure.
local LABELS = { l_time = 'Time', l_speed = 'Speed', l_life = 'Life', l_kills = 'Kills', l_money = 'Money' }

while true do
    while SetNextCommand(globalObject) do
        local command = GetCurrentCommand(globalObject)
        local param = GetCurrentParams(globalObject)
        if command == 'race_on' then
            shown = true
            title = param or ''
            InitGameInterface(hud)
            UpdateGameInterface(hud)
            SetText(hud, 'message', title)
            for name, label in pairs(LABELS) do
                SetText(hud, name, label)
            end
            -- The panel behind the figures is laid out once; the texts are laid out as they change.
            UpdateInterfaceBuffers(hud)
        elseif command == 'race_off' then
            shown = false
        elseif command == 'init_game_interface' then
            if shown then
                InitGameInterface(hud)
            end
        elseif command == 'update_game_interface' then
            if shown and IsRaceStarted() ~= nil then
                UpdateGameInterface(hud)
            end
        elseif command == 'set_money' or command == 'change_money' then
            money = tonumber(param) or money
        end
    end
    if shown and IsRaceStarted() ~= nil then
        UpdateTime(hud)
        SetText(hud, 'speed', string.format('%3d km/h', math.floor(math.abs(GetPlayerSpeed()) * 3.6 + 0.5)))
        SetText(hud, 'money', string.format('%d', math.floor(money + 0.5)))
        if GetTime2() > 3 then
            SetText(hud, 'message', '')
        end
        UpdateInterface(hud)
    end
    Update()
end
