#include "Render/IPDeviceListener.h"

#include <vector>

namespace {

std::list<IPDeviceListener*>& Listeners()
{
    static std::list<IPDeviceListener*> listeners;
    return listeners;
}

// A listener may make or drop others while it is told; walk a copy taken before.
template <class F>
void TellAll(F tell)
{
    const std::vector<IPDeviceListener*> snapshot(Listeners().begin(), Listeners().end());
    for (IPDeviceListener* l : snapshot)
        tell(l);
}

} // namespace

IPDeviceListener::IPDeviceListener()
{
    m_position = Listeners().insert(Listeners().end(), this);
}

IPDeviceListener::~IPDeviceListener()
{
    Listeners().erase(m_position);
}

void NotifyDeviceLost()
{
    TellAll([](IPDeviceListener* l) { l->OnLostDevice(); });
}

void NotifyDeviceReset()
{
    TellAll([](IPDeviceListener* l) { l->OnResetDevice(); });
}
