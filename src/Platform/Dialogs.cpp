/*
 * Shows the game's two startup dialogs: a launcher as an SDL message box, and an options dialog
 * drawn with Dear ImGui over OpenGL in its own SDL window. The options layout is written in design
 * dialog units, which At and the small drawing helpers scale to pixels. Every control reads and
 * writes an OptionsDialogState in place. RunOptionsDialog opens an OptionsWindow and then
 * alternates PollEvents and Frame; each check box change, OK, Cancel, Enter, Esc or window close
 * goes to the caller's procedure, and the first nonzero answer ends the loop and becomes the
 * result.
 */
#include "Platform/Dialogs.h"

// epoxy first: it must come before any other GL declaration.
#include <epoxy/gl.h>
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "Platform/Window.h"
#include "backends/imgui_impl_opengl3.h"
#include "backends/imgui_impl_sdl.h"
#include "imgui.h"

namespace Platform {

int ShowLauncher()
{
    // An answer from the environment skips the box entirely. Only the Start and Exit ids are
    // accepted, so "1001", or "abc" (which atoi turns into 0), falls through to showing the
    // launcher.
    if (const char* answer = std::getenv("DM_LAUNCHER_ANSWER")) {
        const int id = std::atoi(answer);
        if (id == kLauncherStart || id == kLauncherExit)
            return id;
    }
    // Enter picks Start and Esc picks Exit. The second field of each entry is the id that SDL
    // writes back into chosen.
    const SDL_MessageBoxButtonData buttons[] = {
        {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, kLauncherStart, "Start Game"},
        {0, kLauncherOptions, "Options"},
        {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, kLauncherExit, "Exit"},
    };
    SDL_MessageBoxData box = {};
    box.flags = SDL_MESSAGEBOX_INFORMATION | SDL_MESSAGEBOX_BUTTONS_LEFT_TO_RIGHT;
    box.title = "Demo";
    box.message = "Dravenmoor";
    box.numbuttons = 3;
    box.buttons = buttons;
    // -1 matches none of the button ids, so an answer that SDL leaves unset maps to Exit below.
    int chosen = -1;
    // A nonzero return means SDL could not show the box, and the caller then proceeds as if Exit
    // had been chosen.
    if (SDL_ShowMessageBox(&box, &chosen) != 0) {
        std::fprintf(stderr, "The launcher cannot be shown: %s\n", SDL_GetError());
        return kLauncherExit;
    }
    // Closing the box reports no button.
    return chosen == kLauncherStart || chosen == kLauncherOptions ? chosen : kLauncherExit;
}

namespace {

// The dialog is laid out in the dialog units of its design; these turn them into pixels.
constexpr float kUnitX = 1.5f;
// Example: the 186 by 255 unit dialog becomes a window of 279 by 414 pixels in Open, since 255 *
// 1.625 = 414.375 is truncated.
constexpr float kUnitY = 1.625f;
constexpr int kDialogWidth = 186;
constexpr int kDialogHeight = 255;

// Scales a design position or size to pixels. For example, (50, 14) gives the 75 by 22.75 pixel
// size of the OK and Cancel buttons.
ImVec2 At(float x, float y) { return ImVec2(x * kUnitX, y * kUnitY); }

void Label(float x, float y, const char* text)
{
    ImGui::SetCursorPos(At(x, y));
    ImGui::TextUnformatted(text);
}

// A label left of a control, moved left when the font is too wide for the gap.
void LabelBefore(float x, float y, float controlX, const char* text)
{
    // The label's right edge goes 4 pixels left of the control. Example: a control at 75 units
    // (112.5 px) and a text 70 px wide give room = 38.5, which is left of the design x of 28 units
    // (42 px), so the label starts at 38.5.
    const float room = controlX * kUnitX - 4.0f - ImGui::CalcTextSize(text).x;
    ImGui::SetCursorPos(ImVec2(room < x * kUnitX ? room : x * kUnitX, y * kUnitY));
    ImGui::TextUnformatted(text);
}

void GroupBox(float x, float y, float w, float h, const char* title)
{
    // The window draw list takes screen coordinates, so the window position is added by hand. The
    // frame's top edge sits 4 units below y, where the title text is drawn 6 units in from the
    // left edge.
    const ImVec2 origin = ImGui::GetWindowPos();
    const ImVec2 topLeft(origin.x + x * kUnitX, origin.y + (y + 4) * kUnitY);
    const ImVec2 bottomRight(origin.x + (x + w) * kUnitX, origin.y + (y + h) * kUnitY);
    ImGui::GetWindowDrawList()->AddRect(topLeft, bottomRight, ImGui::GetColorU32(ImGuiCol_Border));
    ImGui::SetCursorPos(At(x + 6, y));
    ImGui::TextUnformatted(title);
}

bool Combo(float x, float y, float w, const char* id, ComboControl& combo)
{
    ImGui::SetCursorPos(At(x, y));
    ImGui::SetNextItemWidth(w * kUnitX);
    // An out-of-range selection, such as the -1 meaning no item, shows an empty preview instead of
    // indexing items.
    const char* preview = combo.selected >= 0 && combo.selected < static_cast<int>(combo.items.size())
                              ? combo.items[combo.selected].c_str()
                              : "";
    bool changed = false;
    if (ImGui::BeginCombo(id, preview)) {
        for (int i = 0; i < static_cast<int>(combo.items.size()); ++i) {
            // Clicking an item reports a change even when it was already selected. DrawOptions
            // ignores this return value, so combo changes never reach the procedure and are only
            // written into combo.selected.
            if (ImGui::Selectable(combo.items[i].c_str(), i == combo.selected)) {
                combo.selected = i;
                changed = true;
            }
        }
        ImGui::EndCombo();
    }
    return changed;
}

void TrackBar(float x, float y, float w, const char* id, TrackBarControl& bar)
{
    // The slider sits 5 units below y, which leaves room for the tick marks drawn above it.
    ImGui::SetCursorPos(At(x, y + 5));
    ImGui::SetNextItemWidth(w * kUnitX);
    // AlwaysClamp keeps position within minimum..maximum. The empty format string shows no number
    // on the slider.
    ImGui::SliderInt(id, &bar.position, bar.minimum, bar.maximum, "", ImGuiSliderFlags_AlwaysClamp);
    // Ticks on top, at the ends and at every listed value.
    const ImVec2 itemMin = ImGui::GetItemRectMin();
    const ImVec2 itemMax = ImGui::GetItemRectMax();
    // Ticks run between the grab's centres at the two ends of the track, estimated as half the
    // minimum grab size plus half the frame padding inside each edge of the item.
    const float grab = ImGui::GetStyle().GrabMinSize * 0.5f + ImGui::GetStyle().FramePadding.x * 0.5f;
    const float left = itemMin.x + grab;
    const float span = itemMax.x - grab - left;
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const ImU32 colour = ImGui::GetColorU32(ImGuiCol_Text);
    auto tick = [&](int value) {
        // Maps a value linearly onto the track. With minimum 0, maximum 100 and value 25, t is
        // 0.25 and the tick lands a quarter of span right of left. An empty range puts every tick
        // at the left end instead of dividing by zero.
        const float t = bar.maximum > bar.minimum
                            ? static_cast<float>(value - bar.minimum) / static_cast<float>(bar.maximum - bar.minimum)
                            : 0.0f;
        const float px = left + t * span;
        // Each tick is a 4 pixel line that ends 1 pixel above the slider's frame.
        draw->AddLine(ImVec2(px, itemMin.y - 5), ImVec2(px, itemMin.y - 1), colour);
    };
    tick(bar.minimum);
    tick(bar.maximum);
    for (int value : bar.ticks)
        tick(value);
}

// Only a click that changes the box updates state.checks and notifies the procedure. An id missing
// from the map reads as unchecked, because std::map's operator[] inserts false.
void Check(float x, float y, int id, const char* label, OptionsDialogState& state, const std::function<int(int)>& proc,
           int& result)
{
    ImGui::SetCursorPos(At(x, y));
    bool checked = state.checks[id];
    // Scoping the ImGui id by control id keeps two boxes with the same label distinct.
    ImGui::PushID(id);
    if (ImGui::Checkbox(label, &checked)) {
        state.checks[id] = checked;
        // Once an earlier command in this frame has produced a nonzero result, later commands are
        // not sent, so the first ending answer wins.
        if (result == 0)
            result = proc(id);
    }
    ImGui::PopID();
}

int DrawOptions(OptionsDialogState& state, const std::function<int(int)>& proc)
{
    // Zero means nothing has ended the dialog this frame. Each helper and button calls proc only
    // while it is still zero.
    int result = 0;
    GroupBox(7, 7, 172, 167, "Video");
    LabelBefore(28, 22, 75, "Video Mode");
    Combo(75, 20, 94, "##mode", state.mode);
    Check(13, 40, kBlurCheck, "Motion Blur", state, proc, result);
    Check(123, 40, kBloomCheck, "Bloom", state, proc, result);
    Check(13, 54, kLensFlareCheck, "Lens Flare", state, proc, result);
    Check(123, 54, kDustCheck, "Dust", state, proc, result);
    Check(13, 68, kWheelCheck, "Wheel Trails", state, proc, result);
    Check(123, 68, kWeatherCheck, "Weather", state, proc, result);
    Check(13, 83, kContrastCheck, "Contrast Picture", state, proc, result);
    // Labelled for what it switches: a second "Motion Blur" box would leave the player no way to
    // tell which of the two sets the shadows.
    Check(123, 83, kShadowsCheck, "Shadows", state, proc, result);
    Label(25, 93, "(recommended for LCD)");
    Label(76, 117, "Particles");
    // Track bars send nothing to the procedure; their positions are only written into state.
    TrackBar(44, 126, 100, "##particles", state.particles);
    Label(28, 133, "few");
    Label(145, 133, "many");
    Label(71, 145, "Clip Distance");
    TrackBar(43, 153, 100, "##distance", state.distance);
    Label(26, 159, "near");
    Label(147, 160, "far");
    GroupBox(7, 177, 172, 52, "Audio");
    LabelBefore(40, 191, 79, "Frequency");
    Combo(79, 188, 94, "##frequency", state.frequency);
    LabelBefore(40, 211, 79, "Bitrate");
    Combo(79, 209, 94, "##bitrate", state.bitrate);
    ImGui::SetCursorPos(At(35, 234));
    // The buttons call proc only if no check box has already ended the dialog in this frame.
    if (ImGui::Button("OK", At(50, 14)) && result == 0)
        result = proc(kOptionsOk);
    ImGui::SetCursorPos(At(97, 234));
    if (ImGui::Button("Cancel", At(50, 14)) && result == 0)
        result = proc(kOptionsCancel);
    // Enter presses the default button, Esc cancels, as in any dialog.
    if (result == 0 && !ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopup)) {
        // The popup test above stops Enter or Esc from ending the dialog while a combo's list is
        // open. The false argument counts only the first press of a key, not its auto-repeat.
        if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter), false) ||
            ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_KeyPadEnter), false))
            result = proc(kOptionsOk);
        else if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false))
            result = proc(kOptionsCancel);
    }
    return result;
}

// The dialog's window, GL context and GUI context, released in reverse order.
class OptionsWindow {
public:
    // Must succeed before Frame is called. On failure it sets *error and returns false, leaving
    // whatever it already created for the destructor to release.
    bool Open(std::string* error)
    {
        if (!InitVideo(error))
            return false;
        // These attributes apply to the next context created, so they are set before
        // SDL_GL_CreateContext. A 3.0 context matches the GLSL 130 shaders that the OpenGL3
        // backend is given below.
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        const int w = static_cast<int>(kDialogWidth * kUnitX);
        const int h = static_cast<int>(kDialogHeight * kUnitY);
        m_window = SDL_CreateWindow("Options", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h,
                                    SDL_WINDOW_OPENGL);
        // Assigning m_context inside the test records the context for the destructor, even when a
        // later step fails.
        if (!m_window || !(m_context = SDL_GL_CreateContext(m_window))) {
            *error = SDL_GetError();
            return false;
        }
        SDL_GL_MakeCurrent(m_window, m_context);
        KeepLoadedLibraries();
        // A swap interval of 1 makes each swap wait for the display's vertical retrace.
        SDL_GL_SetSwapInterval(1);
        IMGUI_CHECKVERSION();
        m_gui = ImGui::CreateContext();
        ImGui::GetIO().IniFilename = nullptr; // nothing of the dialog is written to the game folder
        ImGui::StyleColorsLight();
        m_sdlBackend = ImGui_ImplSDL2_InitForOpenGL(m_window, m_context);
        // The GL backend starts only after the SDL backend has, so each flag says exactly which
        // Shutdown the destructor owes.
        m_glBackend = m_sdlBackend && ImGui_ImplOpenGL3_Init("#version 130");
        if (!m_glBackend) {
            *error = "the dialog's drawing could not start";
            return false;
        }
        return true;
    }

    // Releases in the reverse order of Open and skips whatever never started, so a partly failed
    // Open is cleaned up by destruction alone.
    ~OptionsWindow()
    {
        if (m_glBackend)
            ImGui_ImplOpenGL3_Shutdown();
        if (m_sdlBackend)
            ImGui_ImplSDL2_Shutdown();
        if (m_gui)
            ImGui::DestroyContext(m_gui);
        if (m_context)
            SDL_GL_DeleteContext(m_context);
        if (m_window)
            SDL_DestroyWindow(m_window);
    }

    // Handles waiting events; true when the window was asked to close.
    bool PollEvents()
    {
        bool closing = false;
        SDL_Event event;
        // Waits up to 50 ms for the first event, so an idle dialog still draws a frame at least
        // every 50 ms without busy looping. After that it takes every event already queued.
        if (!SDL_WaitEventTimeout(&event, 50))
            return false;
        do {
            // Every event reaches ImGui's SDL backend first, including the close events that end
            // the loop.
            ImGui_ImplSDL2_ProcessEvent(&event);
            // Only a quit, or a close of this dialog's own window, counts as closing; close events
            // for other windows are ignored.
            if (event.type == SDL_QUIT ||
                (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE &&
                 event.window.windowID == SDL_GetWindowID(m_window)))
                closing = true;
        } while (SDL_PollEvent(&event));
        return closing;
    }

    // Builds one ImGui frame, whose layout lives in a borderless window filling the display, then
    // draws and swaps it. It returns DrawOptions' result, and a nonzero result ends the dialog.
    int Frame(OptionsDialogState& state, const std::function<int(int)>& proc)
    {
        ImGui_ImplOpenGL3_NewFrame();
        ImGui_ImplSDL2_NewFrame();
        ImGui::NewFrame();
        const ImGuiIO& io = ImGui::GetIO();
        // Position and size are forced every frame, so the layout's window always covers the whole
        // SDL window.
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(io.DisplaySize);
        ImGui::Begin("##options", nullptr,
                     ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                         ImGuiWindowFlags_NoBringToFrontOnFocus);
        const int result = DrawOptions(state, proc);
        ImGui::End();
        ImGui::Render();
        // Clearing to the style's window background leaves no other colour showing around the
        // ImGui window.
        glViewport(0, 0, static_cast<int>(io.DisplaySize.x), static_cast<int>(io.DisplaySize.y));
        const ImVec4 back = ImGui::GetStyle().Colors[ImGuiCol_WindowBg];
        glClearColor(back.x, back.y, back.z, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
        SDL_GL_SwapWindow(m_window);
        return result;
    }

private:
    SDL_Window* m_window = nullptr;
    SDL_GLContext m_context = nullptr;
    ImGuiContext* m_gui = nullptr;
    bool m_sdlBackend = false;
    bool m_glBackend = false;
};

} // namespace

// Result starts at 0, which keeps the loop running. A close request is offered to the procedure
// first, and the frame is drawn only while the answer stays 0, so the procedure can keep the
// dialog open when the user closes it.
int RunOptionsDialog(OptionsDialogState& state, const std::function<int(int command)>& procedure)
{
    OptionsWindow window;
    std::string error;
    if (!window.Open(&error)) {
        std::fprintf(stderr, "The options dialog cannot be shown: %s\n", error.c_str());
        return kOptionsCancel;
    }
    int result = 0;
    while (result == 0) {
        if (window.PollEvents())
            result = procedure(kOptionsClosed);
        if (result == 0)
            result = window.Frame(state, procedure);
    }
    return result;
}

} // namespace Platform
