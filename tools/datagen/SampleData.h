#pragma once
#include <string>
#include <vector>

#include "LevelGenerator.h"

// The shared sample files made from readable descriptions (data-src/pictures.txt, sounds.txt, font.txt,
// music.txt, meshes.txt, screens.txt, creatures.txt): one command a line, "//" starts a comment. The
// commands are described at the top of each of those files.
namespace DataGen {

using LevelGen::GeneratedFile;

// Everything a description makes, in the order written; false with the line and reason when a
// line cannot be used.
bool GenerateSampleData(const std::string& descriptionText, std::vector<GeneratedFile>& files, std::string& error);

// Reads a description file and writes what it makes under dataFolder (the folder holding "Data").
bool WriteSampleData(const std::string& descriptionPath, const std::string& dataFolder,
                     std::vector<std::string>& written, std::string& error);

}  // namespace DataGen
