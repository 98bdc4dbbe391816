#include "Input/NInput.h"

CNInput* CNInput::s_instance = nullptr;

CNInput::~CNInput()
{
    if (s_instance == this)
        s_instance = nullptr;
}
