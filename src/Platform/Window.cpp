#include "Platform/Window.h"

#include <SDL.h>
#include <dlfcn.h>
#include <link.h>

#include <atomic>

namespace Platform {

namespace {
std::atomic<bool> g_repaintRequested{false};
}

int DisplayRefreshRate(WindowHandle window)
{
    constexpr int kAssumedRate = 60;
    SDL_DisplayMode mode{};
    if (!window || SDL_GetWindowDisplayMode(static_cast<SDL_Window*>(window), &mode) != 0 || mode.refresh_rate <= 0)
        return kAssumedRate;
    return mode.refresh_rate;
}

bool TakeRepaintRequest() { return g_repaintRequested.exchange(false); }

void RequestRepaint() { g_repaintRequested = true; }

void KeepLoadedLibraries()
{
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) {
            if (info->dlpi_name && info->dlpi_name[0])
                dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            return 0;
        },
        nullptr);
}

bool InitVideo(std::string* error)
{
    if (SDL_WasInit(SDL_INIT_VIDEO))
        return true;
    // Termination signals take the game's own close path (EventPump), not SDL's.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        if (error)
            *error = SDL_GetError();
        return false;
    }
    // Without a reachable display the video system falls back to drivers that show nothing;
    // those serve only when asked for by name (tests).
    const std::string driver = SDL_GetCurrentVideoDriver();
    const char* requested = SDL_getenv("SDL_VIDEODRIVER");
    if ((driver == "offscreen" || driver == "dummy") && !(requested && driver == requested)) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        if (error)
            *error = "no display could be opened (is DISPLAY set?)";
        return false;
    }
    KeepLoadedLibraries();
    return true;
}

void QuitVideo() { SDL_Quit(); }

WindowHandle CreateMainWindow(const std::string& title, int width, int height, bool windowed, std::string* error)
{
    if (!InitVideo(error))
        return nullptr;
    // Not resizable: the picture is drawn at the mode's size from the window's corner, and the
    // cursor takes the pointer's window pixels as the picture's.
    Uint32 flags = SDL_WINDOW_OPENGL;
    if (!windowed)
        flags |= SDL_WINDOW_FULLSCREEN;
    SDL_Window* window = SDL_CreateWindow(title.c_str(), 0, 0, width, height, flags);
    if (!window) {
        if (error)
            *error = SDL_GetError();
        return nullptr;
    }
    KeepLoadedLibraries();
    // The interface draws its own cursor.
    SDL_ShowCursor(SDL_DISABLE);
    SDL_StartTextInput();
    return window;
}

namespace {

// Windows-1252 characters 0x80..0x9F; 0 marks the five unassigned codes.
constexpr uint16_t kHighControls[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

uint8_t ToCodePage(uint32_t codePoint)
{
    if (codePoint < 0x80 || (codePoint >= 0xA0 && codePoint <= 0xFF))
        return static_cast<uint8_t>(codePoint);
    for (int i = 0; i < 32; ++i)
        if (kHighControls[i] != 0 && kHighControls[i] == codePoint)
            return static_cast<uint8_t>(0x80 + i);
    return '?';
}

} // namespace

std::string Utf8ToCodePage1252(const std::string& utf8)
{
    std::string out;
    size_t i = 0;
    while (i < utf8.size()) {
        const auto lead = static_cast<uint8_t>(utf8[i]);
        int extra = 0;
        uint32_t codePoint = lead;
        if (lead >= 0xF0 && lead < 0xF8) {
            extra = 3;
            codePoint = lead & 0x07;
        } else if (lead >= 0xE0) {
            extra = lead < 0xF0 ? 2 : -1;
            codePoint = lead & 0x0F;
        } else if (lead >= 0xC0) {
            extra = 1;
            codePoint = lead & 0x1F;
        } else if (lead >= 0x80) {
            extra = -1; // a stray continuation byte
        }
        ++i;
        bool valid = extra >= 0;
        for (int k = 0; valid && k < extra; ++k, ++i) {
            if (i >= utf8.size() || (static_cast<uint8_t>(utf8[i]) & 0xC0) != 0x80) {
                valid = false;
                break;
            }
            codePoint = (codePoint << 6) | (static_cast<uint8_t>(utf8[i]) & 0x3F);
        }
        out.push_back(static_cast<char>(valid ? ToCodePage(codePoint) : '?'));
    }
    return out;
}

int ControlCharacter(int key, bool ctrl, bool alt)
{
    switch (key) {
    case 8:
    case 9:
    case 13:
    case 27:
        return key;
    default:
        break;
    }
    // Ctrl with Alt is AltGr on many layouts: it types through the text system instead.
    if (ctrl && !alt && key >= 'a' && key <= 'z')
        return key - 'a' + 1;
    return -1;
}

} // namespace Platform
