#include "Core/PLog.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>

#include "Core/StringUtil.h"
#include "Platform/FileSystem.h"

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

namespace {

// Line breaks and tabs become spaces; another control byte (a NUL among them, which would end the
// line early) is written as its code, "\x00", and so can neither cut the line nor steer the
// terminal. Bytes from 0x80 up are left as they are: they spell names in UTF-8.
std::string OneLine(const std::string& text)
{
    std::string line;
    line.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\n' || c == '\r' || c == '\t')
            line += ' ';
        else if (byte < 0x20 || byte == 0x7f)
            line += ByteCode(byte);
        else
            line += c;
    }
    return line;
}

} // namespace

std::string ByteCode(unsigned char byte)
{
    static constexpr char kHex[] = "0123456789abcdef";
    return {'\\', 'x', kHex[byte >> 4], kHex[byte & 15]};
}

void CPLog::KeepFailure(const std::string& text)
{
    m_failures.push_back(OneLine(text));
    if (m_failures.size() > kKeptFailures)
        m_failures.pop_front();
    ++m_failureCount;
}

void ReportFailure(const std::string& text)
{
    const std::string line = "Dravenmoor: " + OneLine(text) + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    CPLog::Instance().KeepFailure(text);
}

std::string ShownPath(const std::string& gamePath)
{
    std::string given = gamePath;
    std::replace(given.begin(), given.end(), '\\', '/');
    std::string key = given;
    StrToLower(key);
    // The real spelling only where it names the path given: not where "." or ".." parts fold away
    // or the path leaves the game's folder.
    const auto same = [&key](std::string real) {
        StrToLower(real);
        return real == key;
    };
    // Spelled without dropping the folder's cached listing: a failure is often one of many in the
    // same folder.
    if (std::string spelled = Platform::SpelledPath(gamePath); same(spelled))
        return spelled;
    return given;
}

std::string FileDoesNotLoad(const std::string& path)
{
    return ShownPath(path) + " does not load: " + WhyFileDoesNotLoad(path);
}

std::string WhyFileDoesNotLoad(const std::string& path)
{
    const std::optional<std::string> host = Platform::FindFile(path);
    if (!host)
        return "not found";
    errno = 0;
    const std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(host->c_str(), "rb"), &std::fclose);
    if (file) {
        char byte = 0;
        if (std::fread(&byte, 1, 1, file.get()) == 1 || errno == 0)
            return "it cannot be read whole";
    }
    return std::strerror(errno);
}

void ReportScriptError(const char* message)
{
    CPLog& log = CPLog::Instance();
    if (!log.IsEnabled()) {
        ReportFailure(message ? message : "");
        return;
    }
    DebugOutput(log, 0, "\nScript Error!\n%s\n", message ? message : "");
    log.KeepFailure(message ? message : "");
}

void ReportDisplayModes(const std::vector<SPDisplayModeEntry>& modes)
{
    CPLog& log = CPLog::Instance();
    DebugOutput(log, 0, "Display modes:\n");
    for (const SPDisplayModeEntry& mode : modes)
        DebugOutput(log, 0, "%dx%dx%d\n", mode.width, mode.height, mode.bitsPerPixel);
}
