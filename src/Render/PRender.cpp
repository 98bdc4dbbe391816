#include "Render/PRender.h"

CPRender* CPRender::s_instance = nullptr;

CPRender::~CPRender()
{
    if (s_instance == this)
        s_instance = nullptr;
}

CPRender* GetRender() { return CPRender::GetInstance(); }
