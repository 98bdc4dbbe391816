// The particle tables (particles, spots, systems and flames: the input's four parts), then a
// request of every type and a few frames.
#include "Core/FrameGlobals.h"
#include "Core/PTextReader.h"
#include "Core/PTokenizer.h"
#include "FuzzTarget.h"
#include "Particles/PParticlesManager.h"

const FuzzLimits kFuzzLimits{};

namespace {
std::vector<std::string> FirstTokens(const std::string& table)
{
    std::vector<std::string> names;
    CPTextReader reader(table.data(), static_cast<int>(table.size()));
    for (std::string line; reader.ReadLine(line);) {
        CPTokenizer tokens(line, " ", true);
        std::string name;
        tokens.GetNextToken(name);
        names.push_back(name);
    }
    return names;
}
} // namespace

void FuzzSetUp() {}

void FuzzOne(const uint8_t* data, size_t size)
{
    const std::vector<std::string> parts = Fuzz::Parts(data, size, 4);
    Fuzz::WriteFile("Data/particles.dat", parts[0]);
    Fuzz::WriteFile("Data/spots.dat", parts[1]);
    Fuzz::WriteFile("Data/particlesystems.dat", parts[2]);
    Fuzz::WriteFile("Data/flames.dat", parts[3]);
    CPParticlesManager particles;
    if (!particles.Start())
        return;
    for (const std::string& table : {parts[0], parts[1]}) {
        for (const std::string& name : FirstTokens(table)) {
            SPParticleSpawn request;
            request.name = name;
            request.params[0] = 1.0f;
            request.params[1] = 0.5f;
            request.params[2] = 2.0f;
            particles.AddParticleSystem(request);
        }
    }
    // A clone belongs to the node it burns on; here nothing takes it. Raw: no counted holder may
    // outlive what it counts.
    for (int i = 0; i < particles.GetFlameCount(); ++i) {
        IPParticleSystem* clone = particles.CloneFlame(i).Get();
        delete clone;
    }
    g_DeltaTime = 0.1f;
    for (int frame = 0; frame < 5; ++frame)
        particles.Update();
    g_DeltaTime = 0.0f;
}
