#pragma once
#include <string>

#include "Core/IPTask.h"

// The script task as a game object sees it: a task that takes named commands. Game objects send
// their events ("add_object", "damage"...) through it and only while it is started.
class IPScript : public IPTask {
public:
    // Queues one command; the parameter text is split at commas like every script command.
    virtual void SendCommand(const std::string& command, const std::string& params) = 0;
};
