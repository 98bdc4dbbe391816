#pragma once
#include <string>
#include <vector>

#include "Formats/MeshWriter.h"

// The guns the sample cars carry on the roof, one for every gun the shop sells: the car mesh's
// writer (the render tests) and the car models the data generator makes both take them from here.
struct SPSampleGun {
    const char* name;
    float width;   // half width and half height of its box
    float length;  // half length, along the car
    // The heavy machine gun's barrel, "stvol", spins while it fires.
    bool spinningBarrel = false;
};

inline const std::vector<SPSampleGun>& SampleCarGuns()
{
    static const std::vector<SPSampleGun> guns = {
        {"mgun", 0.1f, 0.6f},          {"lgun", 0.08f, 0.5f},   {"lgun2x", 0.14f, 0.5f},
        {"hmgun", 0.12f, 0.55f, true}, {"shotgun", 0.12f, 0.45f}, {"rlauncher", 0.18f, 0.6f},
        {"ssrlauncher", 0.2f, 0.5f},   {"plasma", 0.16f, 0.55f}, {"gauss", 0.09f, 0.8f},
        {"firethrower", 0.15f, 0.4f},
    };
    return guns;
}

// The names of a gun's four muzzle flares.
inline std::vector<std::string> SampleGunFlares(const SPSampleGun& gun)
{
    const std::string flare = std::string("flare_") + gun.name;
    return {flare, flare + "_01", flare + "_02", flare + "_03"};
}

// The guns' sections of a car's description: every gun starts hidden (mounting shows the one of
// the current slot), its flares and barrel in the gun's material.
inline void WriteSampleGunSections(RdfWriter& car, const std::string& texture)
{
    const std::string material = "effectfile = simple.fx\ntexturefile1 = " + texture + "\n";
    for (const SPSampleGun& gun : SampleCarGuns()) {
        car.Section(gun.name).Line(material + "visible = 0\n");
        for (const std::string& flare : SampleGunFlares(gun))
            car.Section(flare).Line(material);
        if (gun.spinningBarrel)
            car.Section("stvol").Line(material);
    }
}
