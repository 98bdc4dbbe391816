#pragma once
#include <string>

#include "Core/IPTask.h"

// A task that calls one member function of one object each frame. The target is not owned: whoever
// owns the target stops the updater before the target goes.
template <class Target>
class CPObjUpdater : public IPTask {
public:
    using Function = void (Target::*)();

    CPObjUpdater(int kind, Target* target, Function function) : m_kind(kind), m_target(target), m_function(function) {}

    void Update() override { (m_target->*m_function)(); }
    int GetType() const override { return m_kind; }
    int GetSize() const override { return static_cast<int>(sizeof(*this)); }
    std::string GetClassName() const override { return "CPObjUpdater"; }

private:
    int m_kind;
    Target* m_target;
    Function m_function;
};
