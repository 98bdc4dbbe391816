#pragma once
#include <array>
#include <list>
#include <memory>
#include <vector>

#include "Particles/PParticlesManager.h"
#include "Render/PRenderObject.h"

// One live particle; the type's list holds copies.
struct SPParticle {
    SPParticle() = default;
    // Builds the particle a request describes: a copy of its chain (without callbacks or owners),
    // its callback, a reference to its owner, and the carrier it rides on in this step.
    explicit SPParticle(const SPParticleSpawn& request);
    SPParticle(const SPParticle& other);
    SPParticle& operator=(const SPParticle& other);
    SPParticle(SPParticle&&) = default;
    SPParticle& operator=(SPParticle&&) = default;

    Vec3 position;
    Vec3 previousPosition; // where it was last drawn
    Vec3 movedFrom;        // where the last update's move started (the touch callback's segment)
    SPStepPlacement<Vec3> placed; // its position over the world's last two steps, for the pictures
    SPBornOn bornOn;               // what it rides on in the pictures of the step that bore it
    Vec3 velocity;         // flat quads: rotation angles about x, y and z
    Vec3 savedVelocity;    // last velocity with no zero component (streaks)
    Vec3 acceleration;
    float sizeGrowth = 0.0f;
    float size = 0.0f;
    float age = 0.0f;
    float lifetime = 0.0f;
    bool fade = false;
    float frameRate = 0.0f; // atlas frames per second of age
    bool stretch = false;
    std::unique_ptr<SPParticleSpawn> next;
    ParticleCallback callback = nullptr;
    CPSmartPointer<IPMMObject> owner;
};

// The colour and size of a keyframed type at x = age / lifetime.
struct SPKeyframeSample {
    uint32_t colour = 0;
    float size = 0.0f;
};
SPKeyframeSample EvaluateKeyframes(const std::vector<SPParticleKeyframe>& keyframes, float x);

// A billboard particle type: free particles drawn as camera-facing quads or as streaks.
class CPParticleRenderObject : public CPRenderObject {
public:
    CPParticleRenderObject();
    ~CPParticleRenderObject() override;
    int GetSize() const override { return sizeof(*this); }

    bool GetFlag() const override { return false; }
    void SetFlag(bool) override {}
    int GetVertexCount() override { return 4 * static_cast<int>(m_particles.size()); }
    int GetIndexCount() override { return 6 * static_cast<int>(m_particles.size()); }
    void Fill(SPVertex* vertices, uint16_t* indices, uint16_t baseVertex, const SPPicture& picture) override
    {
        FillBuffers(vertices, indices, baseVertex, picture);
    }
    void FillSecond(uint16_t*, int, int*, int*) override {}

    virtual void Update();
    virtual void AddParticle(const SPParticle& particle);
    virtual void ClearParticles();
    // Writes the quads as the picture shows the particles.
    virtual void FillBuffers(SPVertex* vertices, uint16_t* indices, uint16_t baseVertex, const SPPicture& picture);

    // Columns x rows frames, numbered row by row; 1 x 1 (or a count that is no grid) is no atlas.
    void SetAtlas(int32_t columns, int32_t rows);
    void AddKeyframe(const SPParticleKeyframe& keyframe);
    void SetExtra(int32_t value, bool flag) { m_extraValue = value; m_extraFlag = flag; }

    bool IsLive() const { return m_live; }
    bool HasAtlas() const { return m_atlas; }
    int32_t GetFrameCount() const { return m_frameCount; }
    const std::vector<float>& GetUStart() const { return m_uStart; }
    const std::vector<float>& GetVStart() const { return m_vStart; }
    float GetUStep() const { return m_uStep; }
    float GetVStep() const { return m_vStep; }
    bool IsKeyframed() const { return m_keyframed; }
    const std::vector<SPParticleKeyframe>& GetKeyframes() const { return m_keyframes; }
    const std::list<SPParticle>& GetParticles() const { return m_particles; }
    int32_t GetExtraValue() const { return m_extraValue; }
    bool GetExtraFlag() const { return m_extraFlag; }

protected:
    // The atlas frame shown at this age: its left and top edge (frame 0 for an age the frame
    // rate cannot place).
    void FrameAt(const SPParticle& particle, float& u, float& v) const;
    void StoreParticle(const SPParticle& particle);

    std::vector<SPParticleKeyframe> m_keyframes;
    bool m_live = false;
    std::list<SPParticle> m_particles;
    bool m_atlas = false;
    int32_t m_rows = 1;
    int32_t m_columns = 1;
    std::vector<float> m_uStart;
    std::vector<float> m_vStart;
    int32_t m_frameCount = 1;
    float m_uStep = 1.0f;
    float m_vStep = 1.0f;
    bool m_keyframed = false;
    int32_t m_extraValue = 0;
    bool m_extraFlag = false;
};

// A flat-quad particle type: marks fixed in the world, built once at spawn.
class CPParticleQuads : public CPParticleRenderObject {
public:
    ~CPParticleQuads() override;

    void Update() override;
    void AddParticle(const SPParticle& particle) override;
    void ClearParticles() override;
    void FillBuffers(SPVertex* vertices, uint16_t* indices, uint16_t baseVertex, const SPPicture& picture) override;


private:
    void SetBlockFrame(std::array<SPVertex, 4>& block, float u, float v) const;

    std::vector<std::array<SPVertex, 4>> m_blocks;
};
