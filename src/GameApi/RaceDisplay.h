#pragma once

class CPGameData;
class CPInterface;
class CPPlayer;

// The heads-up display's fills for a given car. UpdateGameInterface and UpdateTime pass the
// running level's player; a race test can pass a car of its own.
namespace GameApi {

// Weapons, super charges, life, mines, the ammunition bar and the crosshair, then the buffers.
void ShowRaceStatus(CPInterface& screen, const CPGameData& data, const CPPlayer& player);
// The race clock, the overheat gauge (dark without a car) and the kills, then the buffers.
void ShowRaceClock(CPInterface& screen, const CPGameData& data, const CPPlayer* player);

} // namespace GameApi
