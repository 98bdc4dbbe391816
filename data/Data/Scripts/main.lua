-- The sample game's main script: it only keeps running, one step a frame, until the game closes.
while true do
    Update()
end
