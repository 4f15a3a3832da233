#pragma once

#include <string>

// Marks a failure in the log.
inline constexpr const char* kErrorMark = "*** ";

// Where the pages of a chip window send their log lines: that window's "Msg" page. A chip
// window hands itself to the pages it creates, so a page logs to its own window without knowing
// what kind of window that is, and pages are tested with a route of their own.
class LogRoute {
public:
    // Appends one time-stamped line; does nothing while the window has no log yet.
    virtual void AddLine(const std::string& text) = 0;
    // A line that a periodic job may log again and again (a refresh that keeps failing): the
    // log may fold a repeat of the line it added last into a count. Here, a plain line.
    virtual void AddRepeatableLine(const std::string& text) { AddLine(text); }
    // A failure of the chip or its adapter was logged (a reconnect may help); nothing by
    // default.
    virtual void DeviceFailed() {}

protected:
    ~LogRoute() = default;
};

// A line on the log the route leads to; nothing is logged through a null route.
void LogToMainWindow(LogRoute* route, const std::string& text);
// The same with "*** " in front of the text; deviceFailure: the chip or its adapter failed (the
// kind the link gave the failure says so, never its text), then DeviceFailed follows. Other
// failures (a file, a refused map) leave the window's offers as they were.
void LogErrorToMainWindow(LogRoute* route, const std::string& text, bool deviceFailure = false);
// An error line of a periodic job: the same failure one tick after another is logged once,
// then counted, while nothing else was logged between (AddRepeatableLine); deviceFailure as
// above.
void LogRepeatableErrorToMainWindow(LogRoute* route, const std::string& text,
                                    bool deviceFailure = false);
