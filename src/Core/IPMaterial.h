#pragma once
#include "Core/IPMMObject.h"

// A render material. Core only holds materials (shadow and fire) and hands them to visuals.
class IPMaterial : public IPMMObject {
};
