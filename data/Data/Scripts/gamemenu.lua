-- The race display. The level and the cars tell this script (by its name, "gamemenu") when to
-- fill it: "init_game_interface" when a level starts (the fitted armour, engine and equipment),
-- "update_game_interface" when the player's car changes (weapons, ammunition, life, supers, mines,
-- crosshair), "set_money" and "change_money" with the money. The menu script (main.lua) says when
-- a race begins ("race_on" with its title) and ends ("race_off"); in between the display is drawn
-- every frame with the race clock, the overheat gauge, the kills and the speed. The race script
-- (racing.lua) sends the start's countdown ("countdown" with 3, 2, 1 and go), shown large in the
-- middle of the screen; until GO the car stands held and its speed shows 0. The car's script
-- (jeep.lua) says how many mines are left to lay ("mines" with the count, none without a mine
-- fitted). The race's messages (game_interface.lua) stand in the message line for
-- MESSAGE_SECONDS ("show_message" with the words).
-- The screen is the menu script's (main.lua): its activation starts this script with the
-- screen's handle ("add_object").
local hud = nil
local shown = false
local money = 0
local title = ''
-- The labels beside the figures and under the gauges.
local LABELS = { l_time = 'Time', l_speed = 'Speed', l_life = 'Life', l_kills = 'Kills', l_money = 'Money',
                 l_ammo = 'Ammo', l_heat = 'Heat' }
-- The countdown's pictures by figure; GO! stays GO_SECONDS once the cars are let go.
local COUNTDOWN = { ['3'] = 'count3', ['2'] = 'count2', ['1'] = 'count1', go = 'count_go' }
local GO_SECONDS = 1.5
-- When the figure shown goes (nil: it stays until the next one).
local countdownEnds = nil
local MESSAGE_SECONDS = 2
-- When the message shown goes (nil: none shows, or the race's title stays).
local messageEnds = nil
-- Whether the cars stand held for the countdown.
local held = false
-- The mines left to lay this race; nil when the car has no mine fitted.
local minesLeft = nil

-- Shows the countdown's picture for the figure, and none for anything else.
local function ShowCountdown(figure)
    for key, name in pairs(COUNTDOWN) do
        SetWindowVisible(hud, name, key == figure)
    end
    countdownEnds = figure == 'go' and GetFullTime() + GO_SECONDS or nil
    UpdateInterfaceBuffers(hud)
end

-- The money is the race's score: written as the display writes every score.
local function ShowMoney()
    if hud ~= nil then
        UpdateScore(hud, money)
    end
end

-- The mine and the count left, over what the engine's update shows (a crossed-out mine and 00):
-- the crossed-out mine only once none is left.
local function ShowMines()
    local left = minesLeft or 0
    SetWindowVisible(hud, 'mines', left > 0)
    SetWindowVisible(hud, 'no_mina', left == 0)
    SetText(hud, 'mines', string.format('%d', left))
end

-- Weapons, ammunition, life, super-weapon charges and mines.
local function ShowStatus()
    UpdateGameInterface(hud)
    ShowMines()
    UpdateInterfaceBuffers(hud)
end

local function ShowSpeed()
    local speed = held and 0 or math.abs(GetPlayerSpeed())
    SetText(hud, 'speed', string.format('%3d km/h', math.floor(speed * 3.6 + 0.5)))
end

-- The fitted set-up's icons; the screen's quads are rebuilt only by the update, so here too.
local function ShowSetup()
    InitGameInterface(hud)
    UpdateInterfaceBuffers(hud)
end

while true do
    while SetNextCommand(globalObject) do
        local command = GetCurrentCommand(globalObject)
        local param = GetCurrentParams(globalObject)
        if command == 'add_object' then
            hud = StringToPointer(param)
        elseif command == 'race_on' and hud ~= nil then
            shown = true
            title = param or ''
            for name, label in pairs(LABELS) do
                SetText(hud, name, label)
            end
            SetText(hud, 'message', title)
            held = true
            ShowSpeed()
            ShowCountdown(nil)
            ShowMoney()
            ShowSetup()
            ShowStatus()
        elseif command == 'race_off' then
            shown = false
            if hud ~= nil then
                ShowCountdown(nil)
            end
        elseif command == 'countdown' and shown then
            -- The title gives way to the figures.
            SetText(hud, 'message', '')
            held = param ~= 'go'
            ShowCountdown(param)
        elseif command == 'init_game_interface' then
            if shown then
                ShowSetup()
            end
        elseif command == 'update_game_interface' then
            if shown and IsRaceStarted() ~= nil then
                ShowStatus()
            end
        elseif command == 'mines' then
            minesLeft = tonumber(param)
            if shown and IsRaceStarted() ~= nil then
                ShowStatus()
            end
        elseif command == 'show_message' and shown then
            SetText(hud, 'message', param or '')
            messageEnds = GetFullTime() + MESSAGE_SECONDS
        elseif command == 'set_money' or command == 'change_money' then
            money = tonumber(param) or money
            ShowMoney()
        end
    end
    if shown and IsRaceStarted() ~= nil then
        UpdateTime(hud)
        ShowSpeed()
        if countdownEnds ~= nil and GetFullTime() >= countdownEnds then
            ShowCountdown(nil)
        end
        if messageEnds ~= nil and GetFullTime() >= messageEnds then
            messageEnds = nil
            SetText(hud, 'message', '')
        end
        UpdateInterface(hud)
    end
    Update()
end
