#pragma once
#include "Core/IPVisual.h"
#include "Platform/Gfx.h"

class CPGameObject;

// A light node's visual: one device light record placed at its owner's world position.
class CPLight : public IPVisual {
public:
    CPLight();
    int GetSize() const override { return 116; }
    std::string GetClassName() const override { return "CPLight"; }
    IPVisual* CreateCopy(CPGameObject* owner) const override;

    void SetOwner(CPGameObject* owner) { m_owner = owner; }
    CPGameObject* GetOwner() const { return m_owner; }
    // The record with its position refreshed from the owner's world matrix.
    virtual const Platform::GfxLight& GetLight();
    Platform::GfxLight& Record() { return m_light; }

private:
    Platform::GfxLight m_light;
    CPGameObject* m_owner = nullptr;
};
