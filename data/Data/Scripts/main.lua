-- The sample game's menus and campaign: the title menu (new profile, continue, load, options,
-- records, quit), the garage and shop between races, the race itself (racing.lua; the race
-- display is gamemenu.lua) and the results after it. Each menu is a screen of Data\Interface;
-- the arrows move the focus over its buttons and Enter presses one, as the mouse does. Esc
-- during a race gives it up and goes back to the title menu.
dofile('Data/Scripts/campaign.lua')
dofile('Data/Scripts/racing.lua')

local KEY_BACKSPACE, KEY_ENTER, KEY_ESC = 8, 13, 27
-- The options screen's rows of actions (bind# and key# of screens.txt): it lists the actions of
-- Actions.cfg in its order, as many as it has rows.
local ACTION_ROWS = 12

local screens = {}
for _, name in ipairs({ 'title', 'profile', 'load', 'options', 'records', 'shop', 'results' }) do
    screens[name] = CreateInterface(name, 0)
end
local current = nil   -- the name of the screen shown, nil during a race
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
    -- The slot brings back the money and the set-up it was saved with. A slot saved before it kept
    -- them leaves both as they are here: the start set-up, and money below zero, which stands for
    -- the prizes of the results it holds.
    InitPlayer()
    SetMoney(-1)
    LoadGame(string.format('save%d.sav', slot))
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
        local slot, name = FirstProfile()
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

-- The chosen set-up as a table of its eleven fields, and back.
local function Setup()
    return { GetCarInfo() }
end

local function Fit(setup)
    SetCarInfo(setup[1], setup[2], setup[3], setup[4], setup[5], setup[6], setup[7], setup[8], setup[9],
               setup[10], setup[11])
end

-- An item's price; 0 for a name the table does not hold (its info gives nothing).
local function Price(info, name)
    local _, price = info(name)
    return price or 0
end

-- An item's name as the player reads it (strings.txt), not the catalogue's.
local function Label(info, name)
    local label = info(name)
    return (label ~= nil and label ~= '') and label or name
end

-- A row's slot holds one item: it offers only items dearer than the one fitted, so buying never
-- trades the set-up down (the item fitted is not bought back).
local function Upgrades(slot, info)
    return function(setup, name)
        return setup[slot] == '' or Price(info, name) > Price(info, setup[slot])
    end
end

local function Replace(slot)
    return function(setup, item)
        setup[slot] = item
        return true
    end
end

local SHOP_ROWS = {
    { button = 'buy_weapon', text = 'offer_weapon', names = GetWeaponNames, info = GetWeaponInfo,
      offered = function() return true end,
      fit = function(setup, item)
          for slot = 1, 3 do
              if setup[slot] == '' then
                  setup[slot] = item
                  return true
              end
          end
          return false, 'no free gun mount'
      end },
    { button = 'buy_mine', text = 'offer_mine', names = GetMineNames, info = GetMineInfo,
      offered = Upgrades(11, GetMineInfo), fit = Replace(11) },
    { button = 'buy_armour', text = 'offer_armour', names = GetArmorNames, info = GetArmorInfo,
      offered = Upgrades(8, GetArmorInfo), fit = Replace(8) },
    { button = 'buy_engine', text = 'offer_engine', names = GetEngineNames, info = GetEngineInfo,
      offered = Upgrades(7, GetEngineInfo), fit = Replace(7) },
}

-- The set-up's items of fields first to last by their names, or '-'.
local function Named(setup, first, last, info)
    local names = {}
    for i = first, last do
        if setup[i] ~= '' then
            table.insert(names, Label(info, setup[i]))
        end
    end
    return #names > 0 and table.concat(names, ', ') or '-'
end

-- A row's offer: the first item on sale the money pays for, else the first on sale at all; nil
-- when nothing is on sale. The second result says why the offer cannot be bought, if it cannot.
local function Offer(row)
    local setup = Setup()
    local _, names = row.names()
    local offer = nil
    for _, name in ipairs(names) do
        if row.offered(setup, name) and (offer == nil or
                (Price(row.info, name) <= GetMoney() and Price(row.info, offer) > GetMoney())) then
            offer = name
        end
    end
    if offer == nil then
        return nil
    end
    local fits, why = row.fit(setup, offer)
    if not fits then
        return offer, why
    end
    local price = Price(row.info, offer)
    if price > GetMoney() then
        return offer, 'needs ' .. Money(price - GetMoney()) .. ' more'
    end
    return offer, nil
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
    local garage = {
        'Weapons  ' .. Named(setup, 1, 3, GetWeaponInfo),
        'Mine  ' .. Named(setup, 11, 11, GetMineInfo),
        'Armour  ' .. Named(setup, 8, 8, GetArmorInfo),
        'Engine  ' .. Named(setup, 7, 7, GetEngineInfo),
    }
    Text('weapons', garage[1])
    Text('mine', garage[2])
    Text('armour', garage[3])
    Text('engine', garage[4])
    local shown = {}
    for _, row in ipairs(SHOP_ROWS) do
        local offer, why = Offer(row)
        local line = 'Nothing more to buy'
        if offer ~= nil then
            local item = Label(row.info, offer) .. '  ' .. Money(Price(row.info, offer))
            line = why and (item .. ' - ' .. why) or ('Buy ' .. item)
        end
        Text(row.text, line)
        table.insert(shown, line)
    end
    UpdateInterfaceBuffers(screens.shop)
    Say('garage: money ' .. Money(GetMoney()) .. '; ' .. table.concat(garage, '; '))
    Say('offers: ' .. table.concat(shown, '; '))
end

-- Buys the row's offer when it can be bought, and keeps the purchase in the profile's slot.
local function Buy(row)
    local item, why = Offer(row)
    if item == nil or why ~= nil then
        PlaySpecialSound('click')
        return
    end
    local setup = Setup()
    row.fit(setup, item)
    Fit(setup)
    SetMoney(GetMoney() - Price(row.info, item))
    SaveGame()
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
