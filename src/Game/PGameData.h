#pragma once

// Holds the game-data store's place in start-up and shutdown until the game data is built: no
// strings are loaded.
class CPGameData {
public:
    CPGameData() { s_instance = this; }
    virtual ~CPGameData();
    static CPGameData* GetInstance() { return s_instance; }

    void LoadStrings() {}

private:
    static CPGameData* s_instance;
};
