#pragma once
#include <string>
#include <vector>

// Turns a track description into the files of a playable level: the level file, its track spline,
// the meshes and descriptions of the road, its collision mesh, the ground, the tunnel and every
// model placed, the ground's effect and the pictures those descriptions name.
namespace LevelGen {

struct GeneratedFile {
    std::string path;  // under the data folder, '/' separators ("Data/Levels/level1.lvl")
    std::string bytes;
};

// Everything a description makes, in a fixed order; false with the reason when it cannot be built.
bool GenerateLevel(const std::string& descriptionText, std::vector<GeneratedFile>& files, std::string& error);

// Makes a description's files from its text (GenerateLevel and the sample-data generator).
using GenerateFunction = bool (*)(const std::string& descriptionText, std::vector<GeneratedFile>& files, std::string& error);

// Reads a description file and writes what generate makes of it under dataFolder (the folder
// holding "Data").
bool WriteGenerated(GenerateFunction generate, const std::string& descriptionPath, const std::string& dataFolder,
                    std::vector<std::string>& written, std::string& error);

// The command line both generators share: "<tool> <data folder> <description.txt>...".
int RunGenerator(const char* tool, GenerateFunction generate, int argc, char** argv);

// Reads a description file and writes what it makes under dataFolder (the folder holding "Data").
bool WriteLevel(const std::string& descriptionPath, const std::string& dataFolder, std::vector<std::string>& written,
                std::string& error);

}  // namespace LevelGen
