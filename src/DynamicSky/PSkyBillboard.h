#pragma once
#include <string>
#include <vector>

#include "DynamicSky/PVertexObject.h"

// A sprite such as the sun or a moon that orbits the sky's origin and faces it.
class CPSkyBillboard : public CPVertexObject {
public:
    CPSkyBillboard();
    ~CPSkyBillboard() override;

    virtual void Update(float);

    void SetEffectNames(const std::string& name0, const std::string& name1);
    void AddTexture(const std::string& name) { m_textureNames.push_back(name); }
    void BuildQuad(float halfSize);
    // Indices other than 0 and 1 keep the effect in use.
    void SelectEffect(int index);
    void NextTexture();
    void SetAlpha(int alpha);

    // Sets the orbit axis (normalised) and the rotation that turns the z axis onto it.
    void SetOrbitAxis(const Vec3& direction);
    void SetOrbit(float distance, float startAngle) { m_orbitDistance = distance, m_startAngle = startAngle; }
    void SetAngle(float angle) { m_angle = angle; }
    void SetScale(float scale) { m_scale = scale; }

    const Vec3& GetPosition() const { return m_position; }
    const Vec3& GetOrbitAxis() const { return m_orbitAxis; }
    int GetTextureIndex() const { return m_textureIndex; }
    int GetEffectIndex() const { return m_effectIndex; }
    size_t GetTextureCount() const { return m_textureNames.size(); }

private:
    Vec3 m_orbitAxis;
    Vec3 m_position;
    float m_orbitDistance = 0.0f;
    std::string m_effectNames[2];
    int m_effectIndex = 0;
    float m_startAngle = 0.0f;
    float m_angle = 0.0f;
    float m_scale = 0.0f;
    std::vector<std::string> m_textureNames;
    int m_textureIndex = 0;
    Mat4 m_axisRotation;
};

// The rotation that turns the unit vector from onto the unit vector to (about their cross
// product); parallel vectors give the identity, opposite ones a half turn.
Mat4 SkyRotationBetween(const Vec3& from, const Vec3& to);
