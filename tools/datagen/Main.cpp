// datagen: builds the shared sample files (pictures, sounds, music, small meshes) from their
// descriptions.
//   datagen <data folder> <description.txt>...
// writes every file a description makes under the data folder (the one holding "Data").
#include <cstdio>
#include <string>
#include <vector>

#include "SampleData.h"

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <data folder> <description.txt>...\n", argv[0]);
        return 2;
    }
    for (int i = 2; i < argc; ++i) {
        std::vector<std::string> written;
        std::string error;
        if (!DataGen::WriteSampleData(argv[i], argv[1], written, error)) {
            std::fprintf(stderr, "datagen: %s\n", error.c_str());
            return 1;
        }
        std::printf("%s: %zu files\n", argv[i], written.size());
    }
    return 0;
}
