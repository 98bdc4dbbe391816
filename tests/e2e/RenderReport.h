#pragma once
#include <cstdio>
#include <sstream>
#include <string>

// The renderer's once-a-second reports in the game's log (DM_LOG=1): "render: D frames drawn, U not
// drawn in M ms; ...; pictures: X differ from the one before, B at a new blend, A of them alike",
// summed over the lines of a stretch of the log. The end-to-end test of the unpaced race and the
// benchmark that times it read them alike.
struct DrawnPictures {
    long frames = 0;
    long milliseconds = 0;
    long differing = 0;
    long newBlend = 0;
    long alike = 0;
};

inline DrawnPictures SumRenderReports(const std::string& log)
{
    DrawnPictures drawn;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);) {
        long frames = 0, undrawn = 0, ms = 0;
        if (std::sscanf(line.c_str(), "render: %ld frames drawn, %ld not drawn in %ld ms", &frames, &undrawn, &ms) != 3)
            continue;
        drawn.frames += frames;
        drawn.milliseconds += ms;
        const size_t pictures = line.find("; pictures: ");
        long differing = 0, newBlend = 0, alike = 0;
        if (pictures != std::string::npos &&
            std::sscanf(line.c_str() + pictures, "; pictures: %ld differ from the one before, %ld at a new blend, %ld",
                        &differing, &newBlend, &alike) == 3) {
            drawn.differing += differing;
            drawn.newBlend += newBlend;
            drawn.alike += alike;
        }
    }
    return drawn;
}

// The stretch of a driven race's log (RaceDriver.h) from the race's first second to the last one
// it said; empty when the race said none.
inline std::string RaceStretch(const std::string& log)
{
    const size_t first = log.find("drive: race time 1\n");
    const size_t last = log.rfind("drive: race time ");
    if (first == std::string::npos || last == std::string::npos || last <= first)
        return {};
    return log.substr(first, last - first);
}
