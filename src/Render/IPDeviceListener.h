#pragma once
#include <list>

// Something holding device resources that must go before a device reset and come back after it.
// Listeners are told in the order they were made.
class IPDeviceListener {
public:
    IPDeviceListener();
    IPDeviceListener(const IPDeviceListener&) = delete;
    IPDeviceListener& operator=(const IPDeviceListener&) = delete;
    virtual void OnLostDevice() = 0;
    virtual void OnResetDevice() = 0;
    virtual ~IPDeviceListener();

private:
    std::list<IPDeviceListener*>::iterator m_position;
};

void NotifyDeviceLost();
void NotifyDeviceReset();
