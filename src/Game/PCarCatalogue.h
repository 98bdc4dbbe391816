#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <string_view>

// When a computer-driven car of the campaign tells the scripts' action listener about its opponents.
enum class ECarAction {
    AtSpeed,    // every update at speed with no sharp bend ahead, opponents or not
    SeenAhead,  // an opponent crosses a ray straight ahead, actionRange long
    SeenBehind, // the same ray straight behind
    Near,       // an opponent is closer than actionRange
};

// Everything the game asks of one car model, in one place: the scripts, the AI, the level and the
// pick-ups all read it here instead of comparing model names.
struct SPCarEntry {
    const char* model;  // the name of its description (model.rdf) and of its game-data entries
    const char* label;  // the name the scripts and the standings panel use
    int side;           // 0 the first side, 1 the second
    const char* action; // the command sent to the action listener
    ECarAction trigger;
    float actionRange;
    std::array<const char*, 2> lamps;  // parts shown on the player's car (null when fewer)
    bool truck;              // weaker throws, stronger speed pick-ups
    bool collisionPickups;   // picks up by its collision box, not its visual bounds (a tall roof frame)
};

// The side's leader script, started against a car of the side when the side's timer runs past
// leaderDelay seconds and an opponent is within reach.
struct SPCarSide {
    const char* leader;
    float leaderDelay;
    int32_t faction;  // the vehicle type bit of the side's cars
};

// The six cars in the standings panel's order (it keeps this order among equal times).
std::span<const SPCarEntry> CarCatalogue();
// Null for a model or label not in the catalogue.
const SPCarEntry* FindCarEntry(std::string_view model);
const SPCarEntry* FindCarByLabel(std::string_view label);
const SPCarSide& CarSide(int side);  // side 0 or 1
// The vehicle type bit of a model's side; 0 for a model of neither side.
int32_t FactionOfModel(std::string_view model);
