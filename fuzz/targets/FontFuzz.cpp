// Fonts: the font list and a metrics file (the input's two parts), then a text laid out in the
// font.
#include "Core/PGameObject.h"
#include "FuzzTarget.h"
#include "Interface/PFontManager.h"
#include "Render/PRenderObject.h"

const FuzzLimits kFuzzLimits{};

void FuzzSetUp() {}

void FuzzOne(const uint8_t* data, size_t size)
{
    const std::vector<std::string> parts = Fuzz::Parts(data, size, 2);
    Fuzz::WriteFile("Data/Fonts/fonts.dat", parts[0]);
    Fuzz::WriteFile("Data/Fonts/fuzz.fnt", parts[1]);
    CPFontManager fonts;
    fonts.LoadFonts();
    CPGameObject text("text");
    CPRenderObject* render = new CPRenderObject(&text);
    text.SetVisual(CPSmartPointer<IPMMObject>(render));
    text.SetVisualType(CPGameObject::kVisualMesh);
    fonts.BuildText(CPSmartPointer<CPGameObject>(&text), 10.0f, 20.0f, "fuzz", "Hello ^World \xe9!");
    text.SetVisual(nullptr);
    delete render;
}
