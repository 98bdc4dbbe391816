/*
 * Turns SDL events and termination signals into WindowMessages on a private queue and hands them
 * out one per PumpOne call. Drain empties SDL's queue through Translate, which posts Close, Size,
 * Activate and Char messages; events other than quit, window and text input are also passed to the
 * input handler. A pending signal flag becomes one Close message after the SDL events. PumpOne
 * then takes the front entry: a quit entry answers Quit, and any other entry goes to the
 * procedure.
 */
#include "Platform/EventPump.h"

#include <SDL.h>

#include <csignal>

namespace Platform {

namespace {

// Shared between the signal handler and the pump. Being volatile sig_atomic_t makes the handler's
// single store a well-defined write.
volatile std::sig_atomic_t g_closeRequested = 0;

void OnCloseSignal(int) { g_closeRequested = 1; }

WindowMessage MakeMessage(MessageKind kind)
{
    WindowMessage message;
    message.kind = kind;
    return message;
}

WindowMessage SizeMessage(SizeKind size)
{
    WindowMessage message = MakeMessage(MessageKind::Size);
    message.size = size;
    return message;
}

} // namespace

void InstallCloseSignals()
{
    struct sigaction action = {};
    action.sa_handler = OnCloseSignal;
    // The empty mask blocks no further signals while the handler runs, which only sets the flag.
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

void RequestClose() { g_closeRequested = 1; }

void EventPump::Post(const WindowMessage& message) { m_queue.push_back({false, message}); }

void EventPump::PostQuit() { m_queue.push_back({true, {}}); }

void EventPump::Drain()
{
    // Polling is skipped while SDL video is not initialised, but signal close requests are still
    // reported.
    if (SDL_WasInit(SDL_INIT_VIDEO)) {
        SDL_Event event;
        while (SDL_PollEvent(&event))
            Translate(event);
    }
    if (g_closeRequested) {
        // The flag is cleared before posting, so several signals or RequestClose calls between two
        // pumps yield a single Close.
        g_closeRequested = 0;
        Post(MakeMessage(MessageKind::Close));
    }
}

void EventPump::Translate(const SDL_Event& event)
{
    switch (event.type) {
    case SDL_QUIT:
        Post(MakeMessage(MessageKind::Close));
        return;
    case SDL_WINDOWEVENT:
        switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
            Post(MakeMessage(MessageKind::Close));
            break;
        case SDL_WINDOWEVENT_MINIMIZED:
            Post(SizeMessage(SizeKind::Minimized));
            break;
        case SDL_WINDOWEVENT_MAXIMIZED:
            Post(SizeMessage(SizeKind::Maximized));
            break;
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            RequestRepaint();
            Post(SizeMessage(SizeKind::Restored));
            break;
        case SDL_WINDOWEVENT_EXPOSED:
            RequestRepaint();
            break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
        case SDL_WINDOWEVENT_FOCUS_LOST: {
            WindowMessage message = MakeMessage(MessageKind::Activate);
            // Focus carries no cause: every gain counts as an activation by other means than a click.
            message.activation = event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED ? Activation::Active
                                                                                    : Activation::Inactive;
            SDL_Window* window = SDL_GetWindowFromID(event.window.windowID);
            message.minimized = window && (SDL_GetWindowFlags(window) & SDL_WINDOW_MINIMIZED);
            Post(message);
            break;
        }
        default:
            break;
        }
        return;
    case SDL_TEXTINPUT:
        // Text arrives as UTF-8 and may hold several characters. Each char of the converted string
        // becomes its own Char message.
        for (char c : Utf8ToCodePage1252(event.text.text)) {
            WindowMessage message = MakeMessage(MessageKind::Char);
            message.character = static_cast<uint8_t>(c);
            Post(message);
        }
        return;
    case SDL_KEYDOWN: {
        // Keypad Enter is treated as Return. A negative code from ControlCharacter means the key
        // makes no character, and nothing is posted for it.
        int key = event.key.keysym.sym == SDLK_KP_ENTER ? SDLK_RETURN : event.key.keysym.sym;
        const SDL_Keymod mod = static_cast<SDL_Keymod>(event.key.keysym.mod);
        const int code = ControlCharacter(key, mod & KMOD_CTRL, mod & KMOD_ALT);
        if (code >= 0) {
            WindowMessage message = MakeMessage(MessageKind::Char);
            message.character = static_cast<uint8_t>(code);
            Post(message);
        }
        break;
    }
    default:
        break;
    }
    if (m_inputHandler)
        m_inputHandler(event);
}

IMessagePump::Result EventPump::PumpOne()
{
    // Draining runs on every call, even when the queue already holds messages, so new events queue
    // up behind older ones.
    Drain();
    if (m_queue.empty())
        return Result::None;
    const Entry entry = m_queue.front();
    m_queue.pop_front();
    if (entry.quit)
        return Result::Quit;
    if (m_procedure)
        m_procedure(entry.message);
    return Result::Dispatched;
}

} // namespace Platform
