#pragma once
#include <cstdint>

#include "Core/IPVisual.h"
#include "Core/PSmartPointer.h"
#include "Core/StepPlacement.h"
#include "Platform/Math.h"
#include "Render/PMaterialManager.h"
#include "Render/SPVertex.h"

struct SPMeshBuffers;

// A visual the batching asks for vertices and indices every frame. A renderable's Fill writes
// exactly the counts its last GetVertexCount and GetIndexCount reported: the batch reserves
// that much and no more.
class IPRenderable : public IPVisual {
public:
    // One freed while the render block still holds it (the draw requests stand from one step of
    // the world to the next, across the pictures between) leaves the block first.
    ~IPRenderable() override;
    IPRenderable* AsRenderable() override { return this; }
    // Own-buffers flag: drawn from its cached mesh buffers instead of being copied into the batch.
    virtual bool GetFlag() const = 0;
    virtual void SetFlag(bool ownBuffers) = 0;
    // Not const: a sprite decides its visibility while it is counted.
    virtual int GetVertexCount() = 0;
    virtual int GetIndexCount() = 0;
    // Writes the vertices as the picture shows them (see SPPicture), and the indices offset by
    // baseVertex (16-bit wrap-around).
    virtual void Fill(SPVertex* vertices, uint16_t* indices, uint16_t baseVertex, const SPPicture& picture) = 0;
    // The same for a static render block baking it once, in world space as it stands.
    virtual void FillBaked(SPVertex* vertices, uint16_t* indices, uint16_t baseVertex)
    {
        Fill(vertices, indices, baseVertex, SPPicture{});
    }
    // A hint that Fill comes soon: the batch gives it one renderable ahead, so what Fill reads is
    // on its way into the cache while the one before is written. Doing nothing is correct.
    virtual void Prefetch(const SPPicture& /*picture*/) const {}
    // Writes the indices unchanged and reports the first and the last one.
    virtual void FillSecond(uint16_t* indices, int unused, int* first, int* last) = 0;
    virtual CPSmartPointer<CPMaterial> GetMaterial() const = 0;

    // What an own-buffers renderable is drawn with: its owner's world matrix, and that matrix as
    // the picture shows it (CPGameObject::GetDrawnMatrix).
    virtual const Mat4& GetWorldMatrix() const;
    virtual const Mat4& GetDrawnWorldMatrix(const SPPicture& /*picture*/) const { return GetWorldMatrix(); }
    // A step of the world hands it to a render block. What runs on the world's time runs here,
    // once a step at the step's time, never at a picture's: the pictures between two steps come
    // at the display's pace, and the world's rules must not (an animation's loops and the events
    // they send to scripts and creatures).
    virtual void OnHandedToDraw() {}
    virtual SPMeshBuffers* GetMeshBuffers() const { return nullptr; }

    // Baked into the renderer's static render blocks, which draw it every frame: handed to a
    // render block it is passed over.
    bool IsBaked() const { return m_baked; }
    void SetBaked(bool baked) { m_baked = baked; }

    // How many times render blocks hold it this step (CPIVBlock counts its adds and releases).
    int m_drawRequests = 0;

private:
    bool m_baked = false;
};
