// The game-data store's files: strings, the player's set-up, the difficulty coefficients, a
// mission file and the shop catalogue (the input's five parts).
#include "Core/PConfigManager.h"
#include "FuzzTarget.h"
#include "Game/PGameData.h"

const FuzzLimits kFuzzLimits{};

void FuzzSetUp() { Config::cam_speed = 0; }

void FuzzOne(const uint8_t* data, size_t size)
{
    const std::vector<std::string> parts = Fuzz::Parts(data, size, 5);
    Fuzz::WriteFile("Data/strings.txt", parts[0]);
    Fuzz::WriteFile("Data/player.dat", parts[1]);
    Fuzz::WriteFile("Data/coeff.dat", parts[2]);
    Fuzz::WriteFile("Data/Levels/fuzz.txt", parts[3]);
    Fuzz::WriteFile("Data/shop.txt", parts[4]);
    CPGameData game;
    game.LoadStrings();
    game.LoadShop();
    game.InitPlayer();
    game.SetDifficult();
    const SPSourcePoints points{{"gate", Vec3(1.0f, 2.0f, 3.0f)}, {"", Vec3()}};
    game.LoadMissionInfo("fuzz.txt", &points);
    game.GetSetupValue(game.m_currentSetup);
    for (const SPCarSetup& preset : game.m_setupPresets)
        game.GetSetupValue(preset);
}
