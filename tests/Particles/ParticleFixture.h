#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Core/FrameGlobals.h"
#include "Fixtures/TempDir.h"
#include "Particles/PParticleRenderObject.h"
#include "Particles/PParticleSystem.h"
#include "Particles/PParticlesManager.h"
#include "Render/PPerspectiveCamera.h"
#include "Render/PRender.h"

// A particles manager started on four small tables in a temporary data folder, with the frame
// time and the camera put back afterwards.
class ParticleFixture : public ::testing::Test {
protected:
    void TearDown() override
    {
        manager.reset();
        g_DeltaTime = m_savedDelta;
        g_pPerspectiveCamera = m_savedCamera;
    }

    // Writes the tables (an empty text writes an empty table) and starts a manager on them.
    bool StartTables(const std::string& particles, const std::string& spots = "",
                     const std::string& systems = "", const std::string& flames = "")
    {
        folder.Write("Data/particles.dat", particles);
        folder.Write("Data/spots.dat", spots);
        folder.Write("Data/particlesystems.dat", systems);
        folder.Write("Data/flames.dat", flames);
        manager = std::make_unique<CPParticlesManager>();
        return manager->Start();
    }

    void UseCamera(const Vec3& eye, const Vec3& target)
    {
        camera.m_eye = eye;
        camera.m_target = target;
        g_pPerspectiveCamera = &camera;
    }

    static SPParticleSpawn Request(const std::string& type, const Vec3& position, float startSize,
                                   float sizeGrowth, float lifetime)
    {
        SPParticleSpawn request;
        request.name = type;
        request.position = position;
        request.params[0] = startSize;
        request.params[1] = sizeGrowth;
        request.params[2] = lifetime;
        return request;
    }

    // Runs frames of dt seconds through the manager's update.
    void Frames(int count, float dt)
    {
        g_DeltaTime = dt;
        for (int i = 0; i < count; ++i)
            manager->Update();
    }

    TempDataFolder folder;
    std::unique_ptr<CPParticlesManager> manager;
    CPPerspectiveCamera camera;

private:
    float m_savedDelta = g_DeltaTime;
    CPPerspectiveCamera* m_savedCamera = g_pPerspectiveCamera;
};
