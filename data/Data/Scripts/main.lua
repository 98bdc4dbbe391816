-- The sample game's menus and campaign: the title menu (new profile, continue, load, options,
-- records, quit), the garage and shop between races, the race itself (racing.lua; the race
-- display is gamemenu.lua) and the results after it. Each menu is a screen of Data\Interface;
-- the arrows move the focus over its buttons and Enter presses one, as the mouse does. Esc
-- during a race gives it up and goes back to the title menu.
dofile('Data/Scripts/campaign.lua')
dofile('Data/Scripts/racing.lua')

local KEY_BACKSPACE, KEY_ENTER, KEY_ESC = 8, 13, 27
-- The actions of Actions.cfg in its order, and their names on the options screen.
local ACTIONS = { 'accelerate', 'brake', 'left', 'right', 'fire', 'nitro', 'handbrake', 'next_weapon', 'prev_weapon' }

local screens = {}
for _, name in ipairs({ 'title', 'profile', 'load', 'options', 'records', 'shop', 'results' }) do
    screens[name] = CreateInterface(name, 0)
end
local current = nil   -- the name of the screen shown, nil during a race
-- The race display belongs to the script its layout names (gamemenu.lua), which runs only once a
-- screen of it is activated: activating it here starts that script and hands it the screen.
SilentActivateInterface(CreateInterface('hud', 0))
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

local function Money(amount)
    return string.format('%d', math.floor(amount + 0.5))
end

-- The first save slot that holds a profile: what Continue loads.
local function FirstProfile()
    local _, saves = GetSaves()
    for i = 1, 6 do
        if saves[i] ~= '' then
            return i - 1, saves[i]
        end
    end
    return nil
end

local function LoadProfile(slot)
    LoadGame(string.format('save%d.sav', slot))
    SetCurrentMission(Race.Next())
    InitPlayer()
    SetMoney(Race.MoneyFromResults())
    Say('profile ' .. GetProfileName() .. ' loaded, race ' .. Race.Next())
    Show('shop')
end

-- Title -----------------------------------------------------------------------------------------

handlers.title = {
    show = function()
        local slot, name = FirstProfile()
        SetWindowVisible(screens.title, 'continue', slot ~= nil)
        Text('l_continue', slot ~= nil and ('Continue as ' .. name) or '')
        Text('profile', '')
        if slot ~= nil then
            Say('continue offered for ' .. name)
        end
    end,
    button = function(name)
        if name == 'new' then
            Show('profile')
        elseif name == 'continue' then
            local slot = FirstProfile()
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

local function MakeProfile()
    local name = GetEditBoxText(screens.profile, 'name')
    if name == '' then
        return
    end
    SetProfileName(name)
    SetPlayerName(Race.car)
    SetNumRacesPassed(1)
    SetCurrentMission(1)
    InitPlayer()
    SetMoney(0)
    SaveGame()
    Say('profile ' .. name .. ' made')
    Show('shop')
end

handlers.profile = {
    show = function()
        SetEditBoxText(screens.profile, 'name', '')
    end,
    button = function(name)
        if name == 'ok' then
            MakeProfile()
        elseif name == 'back' then
            Show('title')
        end
    end,
    key = function(code)
        if code == KEY_ENTER then
            MakeProfile()
        elseif code == KEY_ESC then
            Show('title')
        else
            EditBoxProcessKey(screens.profile, 'name', code)
        end
    end,
}

-- Load ------------------------------------------------------------------------------------------

handlers.load = {
    show = function()
        local _, saves = GetSaves()
        for i = 1, 6 do
            Text('name' .. i, saves[i] ~= '' and saves[i] or '(free)')
        end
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
    local _, keys, texts = GetActionNames()
    for i = 1, #ACTIONS do
        local mark = i == chosenAction and (assigning and '? ' or '> ') or ''
        Text('bind' .. i, mark .. (texts[i] or ACTIONS[i]))
        Text('key' .. i, keys[i] or '')
    end
    UpdateInterfaceBuffers(screens.options)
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
            chosenAction = chosenAction % #ACTIONS + 1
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
            SetAction(ACTIONS[chosenAction], key, false)
            SaveActions()
            Say('key ' .. key .. ' for ' .. ACTIONS[chosenAction])
            ShowOptions()
        end
    end,
}

-- Records ---------------------------------------------------------------------------------------

local recordsRace = 1

local function ShowRecords(screen, race)
    SetText(screen, 'race', Campaign[race].name)
    local rows = GetRecords(race)
    for i = 1, 7 do
        local row = rows[i]
        local line = ''
        if row ~= nil and row[1] ~= '' then
            line = string.format('%d. %-14s %s', i, row[1], row[2])
        elseif row ~= nil then
            line = string.format('%d. -', i)
        end
        SetText(screen, 'row' .. i, line)
    end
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

-- The chosen set-up as a table of its eleven fields, and back.
local function Setup()
    return { GetCarInfo() }
end

local function Fit(setup)
    SetCarInfo(setup[1], setup[2], setup[3], setup[4], setup[5], setup[6], setup[7], setup[8], setup[9],
               setup[10], setup[11])
end

local function Price(info, name)
    local _, price = info(name)
    return price
end

-- What the shop offers in each row: the first item on sale the money pays for, or the first on
-- sale at all (shown with its price, not bought).
local offers = {}

local SHOP_ROWS = {
    { button = 'buy_weapon', text = 'offer_weapon', names = GetWeaponNames, info = GetWeaponInfo,
      fit = function(setup, item)
          for slot = 1, 3 do
              if setup[slot] == '' then
                  setup[slot] = item
                  return true
              end
          end
          return false
      end },
    { button = 'buy_mine', text = 'offer_mine', names = GetMineNames, info = GetMineInfo,
      fit = function(setup, item) setup[11] = item return true end },
    { button = 'buy_armour', text = 'offer_armour', names = GetArmorNames, info = GetArmorInfo,
      fit = function(setup, item) setup[8] = item return true end },
    { button = 'buy_engine', text = 'offer_engine', names = GetEngineNames, info = GetEngineInfo,
      fit = function(setup, item) setup[7] = item return true end },
}

local function Named(setup, first, last)
    local names = {}
    for i = first, last do
        if setup[i] ~= '' then
            table.insert(names, setup[i])
        end
    end
    return #names > 0 and table.concat(names, ', ') or '-'
end

local function ShowShop()
    local index = Race.Next()
    local race = Campaign[index]
    if GetNumRacesPassed() > #Campaign then
        Text('race', 'Campaign won! Race again: ' .. race.name)
    else
        Text('race', string.format('Race %d of %d: %s (%s)', index, #Campaign, race.name, race.level))
    end
    Text('money', 'Money  ' .. Money(GetMoney()))
    local setup = Setup()
    Text('weapons', 'Weapons  ' .. Named(setup, 1, 3))
    Text('mine', 'Mine  ' .. Named(setup, 11, 11))
    Text('armour', 'Armour  ' .. Named(setup, 8, 8))
    Text('engine', 'Engine  ' .. Named(setup, 7, 7))
    for _, row in ipairs(SHOP_ROWS) do
        local _, names = row.names()
        local offer = nil
        for _, name in ipairs(names) do
            if offer == nil or (Price(row.info, name) <= GetMoney() and Price(row.info, offer) > GetMoney()) then
                offer = name
            end
        end
        offers[row.button] = offer
        if offer == nil then
            Text(row.text, 'Nothing more to buy')
        else
            local label = row.info(offer)
            Text(row.text, string.format('Buy %s  %s', label ~= '' and label or offer, Money(Price(row.info, offer))))
        end
    end
    UpdateInterfaceBuffers(screens.shop)
end

local function Buy(row)
    local item = offers[row.button]
    if item == nil then
        return
    end
    local price = Price(row.info, item)
    local setup = Setup()
    if price > GetMoney() or not row.fit(setup, item) then
        PlaySpecialSound('click')
        return
    end
    Fit(setup)
    SetMoney(GetMoney() - price)
    Say('bought ' .. item)
    ShowShop()
end

-- The race under way: its screen is the race display (gamemenu.lua); nil between races.
local racing = false
local lastReport = 0

local function StartRace()
    local index = Race.Next()
    Show(nil)
    CommitCarSettings()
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
    show = ShowShop,
    button = function(name)
        if name == 'start' then
            StartRace()
        elseif name == 'menu' then
            Show('title')
        else
            for _, row in ipairs(SHOP_ROWS) do
                if row.button == name then
                    Buy(row)
                end
            end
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
        Text('prize', 'Prize  ' .. Money(r.prize))
        Text('money', 'Money  ' .. Money(r.money))
        Text('record', r.record and 'A new record!' or '')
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
    PlayMusic('theme.ogg')
    SendCommandByName('gamemenu', 'race_off', '')
    if outcome == 'aborted' then
        StopLevel()
        DeleteLevel()
        SetLevelStarted(false)
        Say('race given up')
        Show('title')
        return
    end
    lastResult = Race.Finish(outcome)
    Say(string.format('race %d %s in %.2f s, medal %d, prize %d, money %d', lastResult.index, outcome,
                      lastResult.time, lastResult.medal, lastResult.prize, lastResult.money))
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
            Say('focus ' .. tostring(param))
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
