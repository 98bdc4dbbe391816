#pragma once

namespace Platform {

// The window-level message queue the kernel pumps, one message per pass, never waiting.
class IMessagePump {
public:
    enum class Result { None, Dispatched, Quit };

    virtual ~IMessagePump() = default;
    // Takes at most one message and hands it to the window procedure. Quit means the quit
    // message was taken; None means the queue was empty.
    virtual Result PumpOne() = 0;
};

} // namespace Platform
