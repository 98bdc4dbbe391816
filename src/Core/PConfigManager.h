#pragma once
// Placeholder until the configuration store lands: the kernel only needs these two calls.
class CPConfigManager {
public:
    static CPConfigManager* GetInstance() { return nullptr; }
    void ReleaseAll() {}
};
