#pragma once
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "Platform/Results.h"

// The process-wide log stream. It is never opened on a file: by default every report is
// dropped unformatted. Enabling it (a debugging aid) sends the formatted text to stderr.
// Failures a player or modder must hear of do not wait for it: see ReportFailure.
class CPLog {
public:
    // Created on the first call, destroyed at process exit.
    static CPLog& Instance();

    void SetEnabled(bool enabled) { m_enabled = enabled; }
    bool IsEnabled() const { return m_enabled; }

    // The failures reported so far (ReportFailure and the script errors, the log on or off), for
    // whatever shows them to the player: the newest kKeptFailures texts, oldest first, each on one
    // line without the program's name; and how many were ever reported, by which a reader tells
    // the new ones from those it has.
    static constexpr size_t kKeptFailures = 8;
    void KeepFailure(const std::string& text);
    const std::deque<std::string>& GetKeptFailures() const { return m_failures; }
    uint64_t GetFailureCount() const { return m_failureCount; }

    CPLog(const CPLog&) = delete;
    CPLog& operator=(const CPLog&) = delete;

private:
    CPLog() = default;

    bool m_enabled = false;
    std::deque<std::string> m_failures;
    uint64_t m_failureCount = 0;
};

// The one output routine every report goes through. Callers pass level 0.
void DebugOutput(CPLog& log, int level, const char* format, ...) __attribute__((format(printf, 3, 4)));

// Reports a failed platform call (a negative result) with the caller's file and line; a result of
// 0 or above reports nothing. Returns the code so a call site can test it in the same expression.
int32_t ReportResult(int32_t code, const char* file, int line);
#define REPORT_RESULT(code) ReportResult((code), __FILE__, __LINE__)

// A failure a player or modder must hear of with the log off (a script that stops, a mesh that
// does not load, a file the game cannot read): one line on stderr, "Dravenmoor: " and the text,
// which names the file and the reason. Line breaks and tabs in the text become spaces and other
// control bytes their codes ("\x00"), so each failure is one whole line. The log keeps it, so
// written, for the screen (CPLog::KeepFailure).
void ReportFailure(const std::string& text);

// How a failure writes a byte it cannot show as it is (a control byte; on the screen, a byte the
// font has no glyph for): its code, "\x1b".
std::string ByteCode(unsigned char byte);

// A game path as the player finds it in the game's folder, for a failure report: '/' between the
// components, each existing folder and file in its real letter case ("DATA\Saves\save4.sav" names
// "Data/saves/save4.sav"); what does not exist keeps the spelling given, and so does a path with
// "." or ".." parts or one that leaves the game's folder.
std::string ShownPath(const std::string& gamePath);

// Why a game file does not load, for a failure report: "not found" when no loose file answers the
// path (nor, as the caller found, the archives), else the system's reason for the loose file.
std::string WhyFileDoesNotLoad(const std::string& path);
// "<the path as shown> does not load: <why>", the start of most reports of a game file that does
// not load.
std::string FileDoesNotLoad(const std::string& path);

// The report of an error caught by the script host: the log's text while the log is on, else one
// failure line; kept for the screen either way.
void ReportScriptError(const char* message);

// The report of the display modes found at start: a heading, then one "%dx%dx%d" line a mode.
struct SPDisplayModeEntry {
    int32_t width = 0;
    int32_t height = 0;
    int32_t bitsPerPixel = 0;
};
void ReportDisplayModes(const std::vector<SPDisplayModeEntry>& modes);
