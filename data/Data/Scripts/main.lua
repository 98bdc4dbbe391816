-- The sample game's menus and campaign: the title menu (new profile, continue, load, options,
-- records, quit), the garage between races (its shop is shop.lua), the race itself (racing.lua; the race
-- display is gamemenu.lua) and the results after it. Each menu is a screen of Data\Interface;
-- the arrows move the focus over its buttons and Enter presses one, as the mouse does. Esc
-- during a race gives it up and goes back to the title menu.
dofile('Data/Scripts/campaign.lua')
dofile('Data/Scripts/racing.lua')
dofile('Data/Scripts/shop.lua')

local KEY_BACKSPACE, KEY_ENTER, KEY_ESC = 8, 13, 27
-- The options screen's rows of actions (bind# and key# of screens.txt): it lists the actions of
-- Actions.cfg in its order, as many as it has rows.
local ACTION_ROWS = 12

local screens = {}
for _, name in ipairs({ 'title', 'profile', 'load', 'options', 'records', 'shop', 'results' }) do
    screens[name] = CreateInterface(name, 0)
end
local current = nil   -- the name of the screen shown, nil during a race
-- The button the keyboard or the pointer is on: the shop's arrows step its choice, and Enter on
-- the New profile screen leaves it to the button's own press.
local focused = nil
-- The race display belongs to the script its layout names (gamemenu.lua), which runs only once a
-- screen of it is activated: activating it here starts that script and hands it the screen.
SilentActivateInterface(CreateInterface('hud', 0))
-- The race's messages go to the script of their screen (game_interface.lua), which the activation
-- starts; it has the race display show them.
SilentActivateInterface(CreateInterface('messages', 0))
local handlers = {}   -- per screen: button(name), key(code), show()

local function Say(text)
    io.stderr:write('menu: ' .. text .. '\n')
end

local function Show(name)
    if current ~= nil then
        -- A deactivated screen keeps its hovered button, which a mouse release would still press.
        DeselectCurrentButton(screens[current])
        DeactivateInterface(screens[current])
    end
    current = name
    if name ~= nil then
        ActivateInterface(screens[name])
        if handlers[name].show then
            handlers[name].show()
        end
        UpdateInterfaceBuffers(screens[name])
        Say('screen ' .. name)
    end
end

local function Text(name, text)
    SetText(screens[current], name, text)
end

local Money = Shop.Money

-- The save slot of the profile played last (saved last): what Continue loads. A slot the game
-- cannot load (GetSaves says why) is never offered. When each slot was saved comes from the game
-- too, read from the very file it lists and loads.
local function LastProfile()
    local _, saves, damage, savedAt = GetSaves()
    local last, lastAt = nil, nil
    for i = 1, 6 do
        if saves[i] ~= '' and damage[i] == '' then
            if last == nil or savedAt[i] > lastAt then
                last, lastAt = i - 1, savedAt[i]
            end
        end
    end
    if last == nil then
        return nil
    end
    return last, saves[last + 1]
end

local function LoadProfile(slot)
    -- The slot brings back the money and the set-up it was saved with. A slot saved before it kept
    -- them leaves both as they are here: the start set-up, and money below zero, which stands for
    -- the prizes of the results it holds.
    -- A slot the game cannot load (it says why, on stderr and on the screen) leaves the profile
    -- name empty: the menus then stay where they are.
    SetProfileName('')
    InitPlayer()
    SetMoney(-1)
    LoadGame(string.format('save%d.sav', slot))
    if GetProfileName() == '' then
        Say('profile in slot ' .. slot .. ' not loaded')
        return
    end
    if GetMoney() < 0 then
        SetMoney(Race.MoneyFromResults())
    end
    SetCurrentMission(Race.Next())
    Say('profile ' .. GetProfileName() .. ' loaded, race ' .. Race.Next())
    Show('shop')
end

-- Title -----------------------------------------------------------------------------------------

handlers.title = {
    show = function()
        local slot, name = LastProfile()
        SetWindowVisible(screens.title, 'continue', slot ~= nil)
        Text('l_continue', slot ~= nil and ('Continue as ' .. name) or '')
        if slot ~= nil then
            Say('continue offered for ' .. name)
        end
    end,
    button = function(name)
        if name == 'new' then
            Show('profile')
        elseif name == 'continue' then
            local slot = LastProfile()
            if slot ~= nil then
                LoadProfile(slot)
            end
        elseif name == 'load' then
            Show('load')
        elseif name == 'options' then
            Show('options')
        elseif name == 'records' then
            Show('records')
        elseif name == 'quit' then
            Say('quit')
            Show(nil)
            KillAllTasks()
        end
    end,
}

-- New profile -----------------------------------------------------------------------------------

-- The slot the new profile would replace, while the screen asks whether it may; nil otherwise.
local replacing = nil

-- The save goes to the slot of a profile saved under the typed name (named), so that no two slots
-- hold one name; else, with every slot in use, to the one saved longest ago.
local function AskToReplace(slot, name, named)
    replacing = slot
    if named then
        Text('prompt', 'A profile of this name is saved.')
        Text('question', 'Replace the saved ' .. name .. '?')
        Say('name in use: replace ' .. name .. ' in slot ' .. slot .. '?')
    else
        Text('prompt', 'All six save slots are in use.')
        Text('question', 'Replace the oldest, ' .. name .. '?')
        Say('all slots in use: replace ' .. name .. ' in slot ' .. slot .. '?')
    end
    Text('l_ok', 'Yes, replace it')
    UpdateInterfaceBuffers(screens.profile)
end

-- Makes the typed profile and saves it. When its save would write over another profile, the
-- screen asks first, and the profile is made only once the player says yes (the OK button, now
-- "Yes, replace it") to that very slot.
local function MakeProfile()
    -- A new profile: never the one played before, even under the same name, whose slot SaveGame
    -- would otherwise write over without asking. The game keeps the name as the slot lists show
    -- it, no blanks at either end and one space between words; a name of blanks alone makes nothing.
    SetProfileName('')
    SetProfileName(GetEditBoxText(screens.profile, 'name'))
    local name = GetProfileName()
    if name == '' then
        return
    end
    local slot, held, named = GetSaveToReplace()
    if slot ~= nil and slot ~= replacing then
        AskToReplace(slot, held, named)
        return
    end
    SetPlayerName(Race.car)
    SetNumRacesPassed(1)
    SetCurrentMission(1)
    InitPlayer()
    SetMoney(0)
    SaveGame()
    Say('profile ' .. name .. ' made' .. (slot ~= nil and (' over ' .. held .. ' in slot ' .. slot) or ''))
    Show('shop')
end

handlers.profile = {
    show = function()
        replacing = nil
        SetEditBoxText(screens.profile, 'name', '')
        SetTextString(screens.profile, 'prompt', 'ui_prompt')
        Text('question', '')
        SetTextString(screens.profile, 'l_ok', 'ui_ok')
    end,
    button = function(name)
        if name == 'ok' then
            MakeProfile()
        elseif name == 'back' then
            Show('title')
        end
    end,
    key = function(code)
        if code == KEY_ESC then
            -- Going back writes nothing: every slot stays as it was.
            Show('title')
        elseif replacing == nil and code == KEY_ENTER then
            -- Enter on a focused button is that button's press, which follows on its own.
            if focused ~= 'ok' and focused ~= 'back' then
                MakeProfile()
            end
        elseif replacing == nil then
            EditBoxProcessKey(screens.profile, 'name', code)
        end
        -- While the screen asks, only its yes button answers, and the name stays as typed: a held
        -- Enter repeats, and a repeat would answer the question its first press asked.
    end,
}

-- Load ------------------------------------------------------------------------------------------

-- A slot's line on the list: its profile, marked when the game cannot load it (pressing it then
-- says why).
local function SlotLine(name, damage)
    if name == '' then
        return '(free)'
    elseif damage ~= '' and name ~= '(damaged save)' then
        return name .. ' (damaged)'
    end
    return name
end

handlers.load = {
    show = function()
        local _, saves, damage = GetSaves()
        local lines = {}
        for i = 1, 6 do
            lines[i] = SlotLine(saves[i], damage[i])
            Text('name' .. i, lines[i])
        end
        Say('slots: ' .. table.concat(lines, ', '))
    end,
    button = function(name)
        local slot = tonumber(string.match(name, '^slot(%d)$') or '')
        if slot ~= nil then
            local _, saves = GetSaves()
            if saves[slot] ~= '' then
                LoadProfile(slot - 1)
            end
        elseif name == 'back' then
            Show('title')
        end
    end,
}

-- Options ---------------------------------------------------------------------------------------

local chosenAction = 1
local assigning = false

local function ShowOptions()
    Text('sound', string.format('Sound volume  %d%%', math.floor(GetSoundVolume() * 100 + 0.5)))
    Text('music', string.format('Music volume  %d%%', math.floor(GetMusicVolume() * 100 + 0.5)))
    local count, keys, texts = GetActionNames()
    for i = 1, ACTION_ROWS do
        local mark = i == chosenAction and (assigning and '? ' or '> ') or ''
        Text('bind' .. i, i <= count and mark .. (texts[i] or '') or '')
        Text('key' .. i, i <= count and keys[i] or '')
    end
    Say(string.format('binding %s: %s', texts[chosenAction] or '', keys[chosenAction] or ''))
    UpdateInterfaceBuffers(screens.options)
end

-- Binds the chosen action to the key: SetAction finds the action by its text (the second field of
-- Actions.cfg, as the screen shows it), and the bindings are written and read again, so the key
-- drives from now on.
local function Rebind(key)
    local _, _, texts = GetActionNames()
    local text = texts[chosenAction]
    if text == nil then
        return
    end
    SetAction(text, key, false)
    UpdateActions()
    Say('key ' .. key .. ' for ' .. text)
end

local function Step(value, by)
    return math.max(0, math.min(1, math.floor((value + by) * 10 + 0.5) / 10))
end

handlers.options = {
    show = ShowOptions,
    button = function(name)
        if name == 'sound_down' or name == 'sound_up' then
            SetSoundVolume(Step(GetSoundVolume(), name == 'sound_up' and 0.1 or -0.1))
            PlaySpecialSound('click')
        elseif name == 'music_down' or name == 'music_up' then
            SetMusicVolume(Step(GetMusicVolume(), name == 'music_up' and 0.1 or -0.1))
        elseif name == 'key_next' then
            chosenAction = chosenAction % math.max(1, math.min(GetActionNames(), ACTION_ROWS)) + 1
        elseif name == 'key_assign' then
            assigning = true
            SetAssignKey()
        elseif name == 'back' then
            assigning = false
            Show('title')
            return
        end
        ShowOptions()
    end,
    key_assign = function(key)
        if assigning then
            assigning = false
            -- Esc, the menus' way back, leaves the binding as it was rather than taking the key.
            if key ~= 'Esc' then
                Rebind(key)
            end
            ShowOptions()
        end
    end,
}

-- Records ---------------------------------------------------------------------------------------

local recordsRace = 1

local function ShowRecords(screen, race)
    SetText(screen, 'race', Campaign[race].name)
    local rows = GetRecords(race)
    local held = {}
    for i = 1, 7 do
        local row = rows[i]
        local line = ''
        if row ~= nil and row[1] ~= '' then
            line = string.format('%d. %-14s %s', i, row[1], row[2])
            table.insert(held, string.format('%d. %s %s', i, row[1], row[2]))
        elseif row ~= nil then
            line = string.format('%d. -', i)
        end
        SetText(screen, 'row' .. i, line)
    end
    Say('records of ' .. Campaign[race].name .. ': ' .. (#held > 0 and table.concat(held, ', ') or 'none'))
end

handlers.records = {
    show = function()
        ShowRecords(screens.records, recordsRace)
    end,
    button = function(name)
        if name == 'next' then
            recordsRace = recordsRace % #Campaign + 1
            ShowRecords(screens.records, recordsRace)
        elseif name == 'back' then
            Show('title')
        end
    end,
}

-- Esc on the load, options and records screens does what their Back button does.
for _, name in ipairs({ 'load', 'options', 'records' }) do
    handlers[name].key = function(code)
        if code == KEY_ESC then
            handlers[name].button('back')
        end
    end
end

-- Garage and shop -------------------------------------------------------------------------------

-- The shop's rows and their rules are shop.lua's; the arrows Left and Right step the choice of the
-- focused button.

local function MedalTimes(race)
    local times = {}
    for i, medal in ipairs({ 'gold', 'silver', 'bronze' }) do
        local minutes, seconds, hundredths = GetFormattedTime(race.medals[i])
        table.insert(times, string.format('%s %02d:%02d:%02d', medal, minutes, seconds, hundredths))
    end
    return table.concat(times, '  ')
end

-- The garage's screen: the race to come, the money and the medal times over the shop's rows.
local function ShowShop()
    local index = Race.Next()
    local race = Campaign[index]
    if GetNumRacesPassed() > #Campaign then
        Text('race', 'Campaign won! Race again: ' .. race.name)
    else
        Text('race', string.format('Race %d of %d: %s (%s)', index, #Campaign, race.name, race.level))
    end
    Text('money', 'Money  ' .. Money(GetMoney()))
    Text('medals', 'Medals  ' .. MedalTimes(race))
    Shop.Show(screens.shop)
end

-- The race under way: its screen is the race display (gamemenu.lua); nil between races.
local racing = false
local lastReport = 0

local function StartRace()
    local index = Race.Next()
    Show(nil)
    CommitCarSettings()
    -- Said before the load, which a slow machine makes long: a player of the game's own tests
    -- knows the press was taken.
    Say('race ' .. index .. ' loading')
    if not Race.Begin(index) then
        Say('race ' .. index .. ' could not be loaded')
        Show('shop')
        return
    end
    racing = true
    lastReport = 0
    SendCommandByName('gamemenu', 'race_on', Campaign[index].name)
    Say('race ' .. index .. ' started on ' .. Campaign[index].level)
end

handlers.shop = {
    show = function()
        Shop.Open()
        ShowShop()
    end,
    button = function(name)
        if name == 'start' then
            StartRace()
        elseif name == 'menu' then
            Show('title')
        else
            Shop.Choice(name, 1, true)
            ShowShop()
        end
    end,
    arrow = function(step)
        if focused ~= nil then
            Shop.Choice(focused, step, false)
            ShowShop()
        end
    end,
}

-- Results ---------------------------------------------------------------------------------------

local lastResult = nil

local OUTCOMES = { finished = 'Finished', time = 'Out of time', wrecked = 'Wrecked' }

handlers.results = {
    show = function()
        local r = lastResult
        local minutes, seconds, hundredths = GetFormattedTime(r.time)
        Text('title', Campaign[r.index].name)
        Text('outcome', OUTCOMES[r.outcome] or r.outcome)
        Text('time', string.format('Time  %02d:%02d:%02d', minutes, seconds, hundredths))
        Text('medal', 'Medal  ' .. Race.medalNames[r.medal])
        Text('medals', 'Medals  ' .. MedalTimes(Campaign[r.index]))
        Text('prize', 'Prize  ' .. Money(r.prize))
        Text('money', 'Money  ' .. Money(r.money))
        Text('record', r.record and 'A new record!' or '')
        Say(r.record and 'results: a new record' or 'results: no new record')
        ShowRecords(screens.results, r.index)
    end,
    button = function(name)
        if name == 'continue' then
            Show('shop')
        end
    end,
}

local function EndRace(outcome)
    racing = false
    Shop.KeepChargesLeft()
    if GetMusicName() ~= 'theme.ogg' then
        PlayMusic('theme.ogg')
    end
    SendCommandByName('gamemenu', 'race_off', '')
    if outcome == 'aborted' then
        SetFade(1)
        Trackside.End()
        StopLevel()
        DeleteLevel()
        SetLevelStarted(false)
        SaveGame()
        Say('race given up')
        Show('title')
        return
    end
    lastResult = Race.Finish(outcome)
    Say(string.format('race %d %s in %.2f s, medal %d, prize %d, money %s', lastResult.index, outcome,
                      lastResult.time, lastResult.medal, lastResult.prize, Money(lastResult.money)))
    Show('results')
end

-- The loop --------------------------------------------------------------------------------------

-- The menus' tune plays from the start, and again after each race (races play their own); the
-- options' music volume sets how loud.
PlayMusic('theme.ogg')
Show('title')
while true do
    while SetNextCommand(globalObject) do
        local command = GetCurrentCommand(globalObject)
        local param, param2 = GetCurrentParams(globalObject)
        local handler = current and handlers[current]
        if command == 'key' then
            local code = tonumber(param) or 0
            if racing and code == KEY_ESC then
                EndRace('aborted')
            elseif handler and handler.key then
                handler.key(code)
            end
        elseif command == 'button' then
            if handler and handler.button then
                handler.button(param)
            end
        elseif command == 'mouse_button_over' then
            focused = param
            Say('focus ' .. tostring(param))
        elseif command == 'mouse_button_out' then
            if focused == param then
                focused = nil
            end
        elseif command == 'menu_left' or command == 'menu_right' then
            if handler and handler.arrow then
                handler.arrow(command == 'menu_left' and -1 or 1)
            end
        elseif command == 'menu_up' then
            IMenuRight()
        elseif command == 'menu_down' then
            IMenuLeft()
        elseif command == 'key_assign' then
            if handler and handler.key_assign then
                handler.key_assign(param)
            end
        end
    end
    if racing then
        local outcome = Race.Step()
        if outcome ~= nil then
            EndRace(outcome)
        elseif GetTime2() >= lastReport + 1 then
            lastReport = math.floor(GetTime2())
            local x, y = GetPlayerPosition()
            Say(string.format('race time %.1f speed %.1f at %.1f %.1f', GetTime2(), GetPlayerSpeed(), x, y))
        end
    end
    if current ~= nil then
        UpdateInterface(screens[current])
    end
    Update()
end
