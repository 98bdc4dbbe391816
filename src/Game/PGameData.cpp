#include "Game/PGameData.h"

CPGameData* CPGameData::s_instance = nullptr;

CPGameData::~CPGameData()
{
    if (s_instance == this)
        s_instance = nullptr;
}
