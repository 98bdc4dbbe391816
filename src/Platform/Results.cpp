/*
 * Maps platform result codes to a short name and a one-line description for error reports. A
 * private table pairs each code with its two texts, and Find searches it linearly. Both public
 * lookups share that search and fall back to fixed texts when a code is not listed. Every text
 * returned is a string literal, so callers never free it.
 */
#include "Platform/Results.h"

namespace Platform {

namespace {
struct ResultText {
    int32_t code;
    const char* name;
    const char* description;
};

// Find returns the first match, so if a code were listed twice only its first texts would ever be
// shown.
constexpr ResultText kResults[] = {
    {kResultOk, "Ok", "The call succeeded."},
    {kResultFalse, "False", "The call succeeded but had nothing to do."},
    {kResultNotImplemented, "NotImplemented", "The call is not implemented."},
    {kResultFail, "Fail", "The call failed for an unspecified reason."},
    {kResultFileNotFound, "FileNotFound", "The file could not be found."},
    {kResultOutOfMemory, "OutOfMemory", "Not enough memory to complete the call."},
    {kResultInvalidArgument, "InvalidArgument", "One or more arguments are not valid."},
    {kResultInvalidCall, "InvalidCall", "The call is not valid in the current state."},
    {kResultNoDevice, "NoDevice", "No suitable device is available."},
    {kResultDeviceLost, "DeviceLost", "The device was lost and cannot be used until it is reset."},
    {kResultDeviceNotReset, "DeviceNotReset", "The device was lost and can be reset now."},
    {kResultUnsupportedFormat, "UnsupportedFormat", "The device does not support the requested format."},
    {kResultOutOfVideoMemory, "OutOfVideoMemory", "Not enough video memory to complete the call."},
    {kResultInputLost, "InputLost", "The input device was lost and must be acquired again."},
    {kResultNotAcquired, "NotAcquired", "The input device is not acquired."},
    {kResultBufferLost, "BufferLost", "The sound buffer was lost and must be restored."},
    {kResultBadData, "BadData", "The data is damaged or in an unknown format."},
};

const ResultText* Find(int32_t code)
{
    for (const ResultText& entry : kResults)
        if (entry.code == code)
            return &entry;
    // A null result marks an unlisted code; for example, code 2 is neither Ok (0) nor False (1),
    // so it gives "Unknown".
    return nullptr;
}
} // namespace

const char* ResultName(int32_t code)
{
    const ResultText* entry = Find(code);
    return entry ? entry->name : "Unknown";
}

const char* ResultDescription(int32_t code)
{
    const ResultText* entry = Find(code);
    return entry ? entry->description : "The result code is not one the platform layer knows.";
}

} // namespace Platform
