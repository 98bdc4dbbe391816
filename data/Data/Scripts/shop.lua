-- The garage's shop between races: what each row offers (the gun on show and its mount, the mine,
-- the armour, the engine, the super weapon's charges), at what price, what a gun taken back brings,
-- and what a purchase fits on the car. The menu script (main.lua) shows the garage's screen and
-- hands its rows here: Shop.Open when the screen comes up, Shop.Show to write the rows, Shop.Choice
-- for a press or an arrow on a row, and Shop.KeepChargesLeft after a race.
Shop = {}

-- The shop's steps go to the error output as the menus' do.
local function Say(text)
    io.stderr:write('menu: ' .. text .. '\n')
end

-- Money as the garage and the results show it, in whole units: '%d' would turn money of 2^63 or
-- more negative. The menus show theirs through it too.
function Shop.Money(amount)
    return string.format('%.0f', math.floor(amount + 0.5))
end
local Money = Shop.Money

-- The set-up's fields, in GetCarInfo's order: the three gun mounts first.
local MOUNTS = 3
local ENGINE, ARMOUR, SUPER, CHARGES, MINE = 7, 8, 9, 10, 11
local MOST_CHARGES = 3
-- A gun replaced on its mount is taken back for this share of its price.
local TAKE_BACK = 0.5

-- The chosen set-up as a table of its eleven fields, and back.
local function Setup()
    return { GetCarInfo() }
end

local function Fit(setup)
    SetCarInfo(setup[1], setup[2], setup[3], setup[4], setup[5], setup[6], setup[7], setup[8], setup[9],
               setup[10], setup[11])
end

-- An item of a shop table as its row shows it: the name the player reads (strings.txt, else the
-- catalogue's), the price and what it does; nil for a name the table does not hold.
local function Item(name, label, price, about)
    if price == nil then
        return nil
    end
    return { name = name, label = (label ~= nil and label ~= '') and label or name, price = price, about = about or '' }
end

local function Gun(name)
    local info = { GetWeaponInfo(name) }
    return Item(name, info[1], info[2], info[11])
end

local function Mine(name)
    local info = { GetMineInfo(name) }
    return Item(name, info[1], info[2], info[3] and string.format('%s: %d a race', info[10], info[3]))
end

local function Armour(name)
    local info = { GetArmorInfo(name) }
    return Item(name, info[1], info[2], info[3] and string.format('%s: %d more life', info[4], info[3]))
end

-- An engine's first number is the factor of the car's top speed.
local function Engine(name)
    local info = { GetEngineInfo(name) }
    return Item(name, info[1], info[2],
                info[3] and string.format('%s: top speed +%d%%', info[8], math.floor((info[3] - 1) * 100 + 0.5)))
end

local function Super(name)
    local info = { GetSuperWeaponInfo(name) }
    return Item(name, info[1] and (info[1] .. ' charge'), info[2], info[3])
end

-- The items a names function lists (unlocked, not chosen yet), in the catalogue's order.
local function OnSale(names, item)
    local _, listed = names()
    local items = {}
    for _, name in ipairs(listed) do
        table.insert(items, item(name))
    end
    return items
end

-- What the arrows and presses have chosen: the gun on show (its place in the list of guns on
-- sale), the mount it goes on (nil: the first empty one), and the item each other row shows (nil:
-- the row's own choice).
local picked = { gun = 1, mount = nil, rows = {} }

local function Wrapped(index, count)
    return (index - 1) % count + 1
end

local function ChosenMount(setup)
    if picked.mount ~= nil then
        return picked.mount
    end
    for mount = 1, MOUNTS do
        if setup[mount] == '' then
            return mount
        end
    end
    return 1
end

-- The gun deal on show: the gun, its mount, the gun it replaces there (nil when the mount is
-- empty), what that one brings back and what the money must pay; nil when no gun is on sale.
local function GunDeal()
    local setup = Setup()
    local guns = OnSale(GetWeaponNames, Gun)
    if #guns == 0 then
        return nil
    end
    picked.gun = Wrapped(picked.gun, #guns)
    local deal = { item = guns[picked.gun], index = picked.gun, count = #guns, mount = ChosenMount(setup) }
    deal.replaced = setup[deal.mount] ~= '' and Gun(setup[deal.mount]) or nil
    deal.back = deal.replaced and math.floor(deal.replaced.price * TAKE_BACK + 0.5) or 0
    deal.pay = deal.item.price - deal.back
    deal.fit = function(s) s[deal.mount] = deal.item.name end
    return deal
end

-- A row whose slot holds one item (mine, armour, engine) sells only dearer ones than the one
-- fitted; it shows the dearest the money pays for, else the cheapest, unless the arrows chose.
local function UpgradeDeal(row)
    local setup = Setup()
    local fitted = setup[row.field] ~= '' and row.item(setup[row.field]) or nil
    local upgrades = {}
    for _, item in ipairs(OnSale(row.names, row.item)) do
        if fitted == nil or item.price > fitted.price then
            table.insert(upgrades, item)
        end
    end
    if #upgrades == 0 then
        return nil
    end
    local choice = picked.rows[row.button]
    if choice == nil then
        choice = 1
        for i, item in ipairs(upgrades) do
            if item.price <= GetMoney() then
                choice = i
            end
        end
    end
    choice = Wrapped(choice, #upgrades)
    local deal = { item = upgrades[choice], index = choice, count = #upgrades }
    deal.pay = deal.item.price
    deal.fit = function(s) s[row.field] = deal.item.name end
    return deal
end

-- A super-weapon charge: one more of the fitted kind, up to MOST_CHARGES (the names function
-- lists none once they are held); another kind replaces the charges held.
local function ChargeDeal(row)
    local supers = OnSale(row.names, row.item)
    if #supers == 0 then
        return nil
    end
    local deal = { item = supers[1], index = 1, count = 1 }
    deal.pay = deal.item.price
    deal.fit = function(s)
        s[CHARGES] = s[SUPER] == deal.item.name and math.min(s[CHARGES] + 1, MOST_CHARGES) or 1
        s[SUPER] = deal.item.name
    end
    return deal
end

-- What a row with nothing on sale says, and what the item it leaves fitted does.
local function BestFitted(row, setup)
    local fitted = setup[row.field] ~= '' and row.item(setup[row.field]) or nil
    if fitted == nil then
        return 'Nothing more to buy', ''
    end
    return fitted.label .. ' fitted: nothing more to buy', fitted.about
end

local function ChargesFull(row, setup)
    local fitted = setup[SUPER] ~= '' and row.item(setup[SUPER]) or nil
    return string.format('%d charges held: nothing more to buy', setup[CHARGES]), fitted and fitted.about or ''
end

local ITEM_ROWS = {
    { button = 'buy_mine', label = 'offer_mine', about = 'about_mine', field = MINE, names = GetMineNames,
      item = Mine, deal = UpgradeDeal, full = BestFitted },
    { button = 'buy_armour', label = 'offer_armour', about = 'about_armour', field = ARMOUR, names = GetArmorNames,
      item = Armour, deal = UpgradeDeal, full = BestFitted },
    { button = 'buy_engine', label = 'offer_engine', about = 'about_engine', field = ENGINE, names = GetEngineNames,
      item = Engine, deal = UpgradeDeal, full = BestFitted },
    { button = 'buy_super', label = 'offer_super', about = 'about_super', names = GetSuperWeaponNames,
      item = Super, deal = ChargeDeal, full = ChargesFull },
}

-- Why a deal cannot be bought, or nil when the money pays for it.
local function Short(deal)
    if deal.pay > GetMoney() then
        return 'needs ' .. Money(deal.pay - GetMoney()) .. ' more'
    end
    return nil
end

-- The fitted item of a slot by the name the player reads, or '-'.
local function Fitted(setup, field, item)
    local fitted = setup[field] ~= '' and item(setup[field]) or nil
    return fitted and fitted.label or '-'
end

-- The garage's rows on the screen: the set-up fitted and each row's offer; what they say also goes
-- to the error output.
function Shop.Show(screen)
    local function Text(name, text)
        SetText(screen, name, text)
    end
    local setup = Setup()
    local garage = {}
    for mount = 1, MOUNTS do
        garage[mount] = string.format('%d  %s', mount, Fitted(setup, mount, Gun))
        Text('mount' .. mount, garage[mount])
    end
    local gear = {
        mine = 'Mine  ' .. Fitted(setup, MINE, Mine),
        armour = 'Armour  ' .. Fitted(setup, ARMOUR, Armour),
        engine = 'Engine  ' .. Fitted(setup, ENGINE, Engine),
        super = string.format('Super  %d of %d', setup[SUPER] ~= '' and setup[CHARGES] or 0, MOST_CHARGES),
    }
    for name, line in pairs(gear) do
        Text(name, line)
    end

    local shown = {}
    local gun = GunDeal()
    if gun == nil then
        Text('offer_gun', 'No gun on sale')
        Text('about_gun', '')
        Text('offer_mount', '')
        Text('offer_buy', 'Nothing more to buy')
    else
        Text('offer_gun', string.format('Gun %d of %d:  %s  %s', gun.index, gun.count, gun.item.label,
                                        Money(gun.item.price)))
        Text('about_gun', gun.item.about)
        Text('offer_mount', gun.replaced and string.format('Onto mount %d, the %s taken back for %s', gun.mount,
                                                            gun.replaced.label, Money(gun.back))
                                         or string.format('Onto mount %d, empty', gun.mount))
        local why = Short(gun)
        local buy = string.format('Buy the %s for %s', gun.item.label, Money(gun.pay))
        if why then
            buy = string.format('The %s: %s', gun.item.label, why)
        elseif gun.pay < 0 then
            -- The gun taken back is worth more than the one bought: the swap pays the player.
            buy = string.format('Swap to the %s: you get %s', gun.item.label, Money(-gun.pay))
        end
        Text('offer_buy', buy)
    end
    table.insert(shown, 'gun ' .. (gun and (gun.item.name .. ' on ' .. gun.mount .. ' for ' .. Money(gun.pay)) or '-'))
    for _, row in ipairs(ITEM_ROWS) do
        local deal = row.deal(row)
        local line, about = row.full(row, setup)
        if deal ~= nil then
            local item = deal.item.label .. '  ' .. Money(deal.pay)
            local why = Short(deal)
            line = why and (item .. ' - ' .. why) or ('Buy ' .. item)
            about = deal.item.about
        end
        Text(row.label, line)
        Text(row.about, about)
        table.insert(shown, line)
    end
    UpdateInterfaceBuffers(screen)
    Say('garage: money ' .. Money(GetMoney()) .. '; mounts ' .. table.concat(garage, ', ') .. '; ' ..
        table.concat({ gear.mine, gear.armour, gear.engine, gear.super }, '; '))
    Say('offers: ' .. table.concat(shown, '; '))
end

-- Pays for the deal and fits what it buys, when the money pays for it, and keeps the purchase in
-- the profile's slot.
local function Buy(deal)
    if deal == nil or Short(deal) ~= nil then
        PlaySpecialSound('click')
        return
    end
    local setup = Setup()
    deal.fit(setup)
    Fit(setup)
    SetMoney(GetMoney() - deal.pay)
    SaveGame()
    Say('bought ' .. deal.item.name .. (deal.mount and (' onto mount ' .. deal.mount) or ''))
end

-- A press or an arrow on a shop button: `step` is 1 for a press and Right, -1 for Left. The menu
-- shows the rows again after it.
function Shop.Choice(name, step, pressed)
    if name == 'gun' then
        picked.gun = picked.gun + step
    elseif name == 'mount' then
        local setup = Setup()
        picked.mount = Wrapped(ChosenMount(setup) + step, MOUNTS)
    elseif name == 'buy_weapon' and not pressed then
        picked.gun = picked.gun + step
    elseif name == 'buy_weapon' then
        local deal = GunDeal()
        Buy(deal)
        if deal ~= nil and Short(deal) == nil then
            picked.mount = nil
        end
    else
        for _, row in ipairs(ITEM_ROWS) do
            if row.button == name then
                local deal = row.deal(row)
                if pressed then
                    Buy(deal)
                    picked.rows[name] = nil
                elseif deal ~= nil then
                    picked.rows[name] = deal.index + step
                end
            end
        end
    end
end

-- The garage's screen comes up: the gun on show is the first on sale, and every row's choice its own.
function Shop.Open()
    picked = { gun = 1, mount = nil, rows = {} }
end

-- The super-weapon charges the race used are gone from the set-up the shop keeps too.
function Shop.KeepChargesLeft()
    local setup = Setup()
    setup[CHARGES] = select(CHARGES, GetRealCarInfo())
    Fit(setup)
end
