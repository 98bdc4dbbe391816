#include "Game/AI_Task.h"

AI_Task* AI_Task::s_instance = nullptr;

AI_Task::~AI_Task()
{
    if (s_instance == this)
        s_instance = nullptr;
}
