#pragma once
#include "Core/IPMMObject.h"
#include "Core/PSmartPointer.h"

// A unit of per-frame work run by the task kernel in ascending priority.
class IPTask : public IPMMObject {
public:
    // A task that ends leaves the kernel's lists, so no entry outlives it.
    ~IPTask() override;

    virtual bool Start();
    virtual void OnSuspend() {}
    virtual void Update() = 0;
    virtual void OnResume() {}
    virtual void Stop();
    // 1 level, 2 interface, 3 system; nothing in the engine consults it.
    virtual int GetType() const = 0;
    virtual void Clone(CPSmartPointer<IPTask>& out) const { out = nullptr; }

    bool IsStarted() const { return m_started; }
    bool IsKillRequested() const { return m_kill; }
    void SetKill(bool kill) { m_kill = kill; }
    int GetPriority() const { return m_priority; }
    void SetPriority(int priority) { m_priority = priority; }

protected:
    bool m_started = false;
    bool m_kill = false;
    int m_priority = 5000;
};
