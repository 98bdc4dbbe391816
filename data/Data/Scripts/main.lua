-- The sample game's main script: it shows the sample menu page and keeps it drawn, one step a frame,
-- until the game closes. Typed characters go into the name field; the start button saves a new
-- player under that name in slot 0.
local menu = CreateInterface('sample', 0)
ActivateInterface(menu)
while true do
    while SetNextCommand(globalObject) do
        local command = GetCurrentCommand(globalObject)
        local param = GetCurrentParams(globalObject)
        if command == 'key' then
            EditBoxProcessKey(menu, 'name', param)
        elseif command == 'button' and param == 'start' then
            NewPlayer(GetEditBoxText(menu, 'name'))
        end
    end
    UpdateInterface(menu)
    Update()
end
