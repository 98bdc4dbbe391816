#pragma once
#include <cstdint>

namespace Platform {

// Result codes of the platform layer's calls: 0 and above is success, negative is failure,
// like the 32-bit results the game code was written against. The generic codes keep their
// classic values so a file-load failure reads the same everywhere; the device codes are our own.
constexpr int32_t kResultOk = 0;
constexpr int32_t kResultFalse = 1;  // succeeded, with nothing to do
constexpr int32_t kResultNotImplemented = static_cast<int32_t>(0x80004001u);
constexpr int32_t kResultFail = static_cast<int32_t>(0x80004005u);
constexpr int32_t kResultFileNotFound = static_cast<int32_t>(0x80070002u);
constexpr int32_t kResultOutOfMemory = static_cast<int32_t>(0x8007000Eu);
constexpr int32_t kResultInvalidArgument = static_cast<int32_t>(0x80070057u);

// Own device failures (facility 0xD4D).
constexpr int32_t kResultInvalidCall = static_cast<int32_t>(0x8D4D0001u);
constexpr int32_t kResultNoDevice = static_cast<int32_t>(0x8D4D0002u);
constexpr int32_t kResultDeviceLost = static_cast<int32_t>(0x8D4D0003u);
constexpr int32_t kResultDeviceNotReset = static_cast<int32_t>(0x8D4D0004u);
constexpr int32_t kResultUnsupportedFormat = static_cast<int32_t>(0x8D4D0005u);
constexpr int32_t kResultOutOfVideoMemory = static_cast<int32_t>(0x8D4D0006u);
constexpr int32_t kResultInputLost = static_cast<int32_t>(0x8D4D0007u);
constexpr int32_t kResultNotAcquired = static_cast<int32_t>(0x8D4D0008u);
constexpr int32_t kResultBufferLost = static_cast<int32_t>(0x8D4D0009u);
constexpr int32_t kResultBadData = static_cast<int32_t>(0x8D4D000Au);

// The short name and the one-line description of a code, for error reports. Both are static
// texts; a code not in the table gives "Unknown" and a description that says so.
const char* ResultName(int32_t code);
const char* ResultDescription(int32_t code);

} // namespace Platform
