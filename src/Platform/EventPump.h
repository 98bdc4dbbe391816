#pragma once
#include <deque>
#include <functional>

#include "Platform/MessagePump.h"
#include "Platform/Window.h"

union SDL_Event;

namespace Platform {

// The one owner of the window system's event queue. Each pass it drains that queue: window
// events become WindowMessages in its own queue, of which the kernel takes one per pass and
// hands it to the window procedure; keyboard and mouse events go to the input handler.
class EventPump : public IMessagePump {
public:
    using Procedure = std::function<void(const WindowMessage&)>;
    using InputHandler = std::function<void(const SDL_Event&)>;

    void SetProcedure(Procedure procedure) { m_procedure = std::move(procedure); }
    void SetInputHandler(InputHandler handler) { m_inputHandler = std::move(handler); }

    void Post(const WindowMessage& message);
    // Queues the quit message; PumpOne answers Quit when it takes it.
    void PostQuit();
    Result PumpOne() override;

private:
    struct Entry {
        bool quit = false;
        WindowMessage message;
    };

    void Drain();
    void Translate(const SDL_Event& event);

    std::deque<Entry> m_queue;
    Procedure m_procedure;
    InputHandler m_inputHandler;
};

// SIGINT and SIGTERM become a close message of the next pump, so they save what closing the
// window saves. A second signal ends the process the default way.
void InstallCloseSignals();
// The signal handler's own work, also usable directly: the next pump sees a close request.
void RequestClose();

} // namespace Platform
