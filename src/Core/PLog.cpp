#include "Core/PLog.h"

#include <cstdarg>
#include <cstdio>

CPLog& CPLog::Instance()
{
    static CPLog log;
    return log;
}

void DebugOutput(CPLog& log, int /*level*/, const char* format, ...)
{
    if (!log.IsEnabled() || !format)
        return;
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
}

int32_t ReportResult(int32_t code, const char* file, int line)
{
    if (code < 0)
        DebugOutput(CPLog::Instance(), 0, "DXError if %s on line %d\n%s\n%s\n", file, line,
                    Platform::ResultName(code), Platform::ResultDescription(code));
    return code;
}

void ReportScriptError(const char* message)
{
    DebugOutput(CPLog::Instance(), 0, "\nScript Error!\n%s\n", message ? message : "");
}

void ReportDisplayModes(const std::vector<SPDisplayModeEntry>& modes)
{
    CPLog& log = CPLog::Instance();
    DebugOutput(log, 0, "Display modes:\n");
    for (const SPDisplayModeEntry& mode : modes)
        DebugOutput(log, 0, "%dx%dx%d\n", mode.width, mode.height, mode.bitsPerPixel);
}
