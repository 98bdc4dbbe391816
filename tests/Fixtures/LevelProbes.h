#pragma once
#include <vector>

#include "Core/IPEnemy.h"
#include "Core/PGameObject.h"
#include "Game/PEnemy.h"
#include "Platform/Math.h"

// Stands on an object in place of its creature behaviour: records every blow or shot that reaches
// it, where it struck and how much it took.
class DamageRecorder : public IPEnemy {
public:
    void OnDamage(const Vec3& point, const Vec3&, float amount, bool, bool) override
    {
        points.push_back(point);
        damage.push_back(amount);
    }
    void OnAnimationStopped() override {}
    void OnAnimationReport() override {}
    void SetGibs(bool) override {}
    std::vector<Vec3> points;
    std::vector<float> damage;
};

// The body a creature stands on: an object's position, facing a fixed point.
class ObjectBody : public IPEnemyBody {
public:
    ObjectBody(CPGameObject& object, const Vec3& towards) : m_object(object), m_towards(towards) {}
    CPVector3 GetForward() const override { return CPVector3(Vec3Normalize(m_towards - m_object.GetPosition())); }
    CPVector3 GetPosition() const override { return CPVector3(m_object.GetPosition()); }

private:
    CPGameObject& m_object;
    Vec3 m_towards;
};
