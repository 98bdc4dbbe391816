#include "Interface/PFontManager.h"

CPFontManager* CPFontManager::s_instance = nullptr;

CPFontManager::~CPFontManager()
{
    if (s_instance == this)
        s_instance = nullptr;
}
