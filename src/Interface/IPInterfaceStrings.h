#pragma once
#include <string>

// The texts the screens show, by key (Data\strings.txt). Declared here and answered by the game
// data, so the interface needs nothing from the layers above it.
class IPInterfaceStrings {
public:
    virtual ~IPInterfaceStrings() = default;
    // The text of a key; empty when the table has none.
    virtual std::string GetString(const std::string& key) const = 0;
};
