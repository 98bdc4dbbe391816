#pragma once
#include <cstddef>

// A file of the sample data taken into the program when it is built.
struct SPEmbeddedFile {
    const unsigned char* data;
    size_t size;
};

// The sample font as the build found it in data/ (datagen makes it from data-src/font.txt): its
// picture (Textures/sans.tga), its metrics (Fonts/sans.fnt) and the font list that gives its
// margin (Fonts/fonts.dat). The engine writes its own notices in it, whatever the game's folder holds.
extern const SPEmbeddedFile kBuiltInFontPicture;
extern const SPEmbeddedFile kBuiltInFontMetrics;
extern const SPEmbeddedFile kBuiltInFontList;
