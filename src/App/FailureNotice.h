#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Core/IPTask.h"

class CPFontManager;
class CPGameObject;
class CPInterface;
class CPRenderObject;
struct SPFont;

// The failures a player must see, on the screen in use: the newest failure lines the log kept
// (a script that stops, a file that does not load, a damaged save slot), in the font and effects
// built into the program, which no file of the game's folder replaces or breaks (a byte the font
// has no glyph for shows as its code, "\xe9"), light on a dark band across the foot of the window,
// over whatever the screens and the level draw; while the race display is on the window, the
// band stands above its panels at the foot. The lines go once the player leaves the
// screens they were shown over (the set of active screens changes). While the menu script does not
// run nothing else would show on the window and nothing would take the keys: the lines stay, with
// one more that says how to leave.
class CPFailureNotice : public IPTask {
public:
    // After the scripts and the particles gave the frame their draws, before the renderer draws it.
    static constexpr int kPriority = 9900;
    // Over every screen (screens take 200 and up, their texts 201, the cursor 205).
    static constexpr int kBandLayer = 240;
    static constexpr int kTextLayer = 241;
    static constexpr uint32_t kTextColour = 0xFFFFD080u;
    static constexpr uint32_t kBandColour = 0xD8000000u;
    // Rows of text at most; the oldest go first.
    static constexpr size_t kMostRows = 8;
    static constexpr const char* kLeaveHint = "The menu script does not run: Esc or closing the window ends the game.";
    // The race display: the screen of the script the level and the cars fill it through.
    static constexpr const char* kRaceDisplayScript = "gamemenu";
    // Room left between the band and the race display's panels under it.
    static constexpr float kPanelGap = 4.0f;

    // menuRuns tells whether the menu script runs (and so takes the keys and draws the screens).
    explicit CPFailureNotice(std::function<bool()> menuRuns);
    ~CPFailureNotice() override;
    CPFailureNotice(const CPFailureNotice&) = delete;
    CPFailureNotice& operator=(const CPFailureNotice&) = delete;

    void Update() override;
    int GetType() const override { return 3; }
    int GetSize() const override { return static_cast<int>(sizeof(*this)); }
    std::string GetClassName() const override { return "CPFailureNotice"; }

    // The rows shown now, top first, as laid out to the window's width; empty when nothing shows.
    const std::vector<std::string>& GetRows() const { return m_rows; }
    CPGameObject* GetBand() const { return m_band.get(); }
    CPGameObject* GetText() const { return m_text.get(); }

private:
    void TakeNewFailures();
    void LayOut();
    // Where the band's foot stands: the window's foot, or the top of the race display's panels
    // there (less kPanelGap) while the display is drawn this frame.
    static float Floor();
    // Splits a line at spaces into rows no wider than `width` pixels in the font (a word wider
    // than a row is cut); kMostRows at most, the rest of a longer line is left out.
    static std::vector<std::string> Wrap(const std::string& line, const SPFont& font, float width);
    void LayOutBand(float top, float floor);
    void LayOutText(CPFontManager& fonts, const SPFont& font, float top);
    void Draw() const;

    std::function<bool()> m_menuRuns;
    std::vector<std::string> m_lines;
    uint64_t m_failuresSeen = 0;
    bool m_hint = false;
    bool m_dirty = false;
    float m_floor = 0.0f;
    // Whether the lines were shown yet, and over which screens.
    bool m_shown = false;
    std::vector<const CPInterface*> m_screens;
    std::vector<std::string> m_rows;
    // The render objects go after the objects that hold them.
    std::unique_ptr<CPRenderObject> m_bandVisual;
    std::unique_ptr<CPRenderObject> m_textVisual;
    std::unique_ptr<CPGameObject> m_band;
    std::unique_ptr<CPGameObject> m_text;
};
