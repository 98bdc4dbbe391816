#pragma once

// Holds the font manager's place in start-up and shutdown until fonts are built: no font is loaded.
class CPFontManager {
public:
    CPFontManager() { s_instance = this; }
    virtual ~CPFontManager();
    static CPFontManager* GetInstance() { return s_instance; }

    void LoadFonts() {}

private:
    static CPFontManager* s_instance;
};
