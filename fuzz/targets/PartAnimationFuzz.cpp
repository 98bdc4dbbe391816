// Part-animation files, and playing every part they hold: reading and the key advance.
#include "Core/FrameGlobals.h"
#include "Core/PGameObject.h"
#include "FuzzTarget.h"
#include "Render/PPartAnimation.h"

const FuzzLimits kFuzzLimits{};

void FuzzSetUp() {}

void FuzzOne(const uint8_t* data, size_t size)
{
    std::vector<SPPartAnimationRecord> parts;
    std::string error;
    if (!ReadPartAnimationFile(data, size, parts, error))
        return;
    CPGameObject part("part");
    for (const SPPartAnimationRecord& record : parts) {
        CPPartAnimation animation;
        animation.SetKeys(record.keys, record.durations);
        animation.SetLoop(true);
        animation.SetPart(&part);
        // An ordinary frame, a long pause, and frames shorter than any key.
        for (float delta : {0.016f, 1e9f, 1e-7f, 0.5f}) {
            g_DeltaTime = delta;
            animation.Update();
        }
    }
    g_DeltaTime = 0.0f;
}
