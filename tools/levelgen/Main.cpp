// levelgen: builds the sample levels from their descriptions.
//   levelgen <data folder> <description.txt>...
// writes every file a description makes under the data folder (the one holding "Data").
#include "LevelGenerator.h"

int main(int argc, char** argv)
{
    return LevelGen::RunGenerator("levelgen", LevelGen::GenerateLevel, argc, argv);
}
