// datagen: builds the shared sample files (pictures, sounds, music, small meshes) from their
// descriptions.
//   datagen <data folder> <description.txt>...
// writes every file a description makes under the data folder (the one holding "Data").
#include "SampleData.h"

int main(int argc, char** argv)
{
    return LevelGen::RunGenerator("datagen", DataGen::GenerateSampleData, argc, argv);
}
