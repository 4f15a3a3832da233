/*
 * Forwards log lines to a route that may be null, marking errors and reporting a device failure
 * only after its line is added.
 */
#include "ui/log_route.h"

void LogToMainWindow(LogRoute* route, const std::string& text) {
    if (route != nullptr) {
        route->AddLine(text);
    }
}

void LogErrorToMainWindow(LogRoute* route, const std::string& text, bool deviceFailure) {
    LogToMainWindow(route, kErrorMark + text);
    // LogToMainWindow's null check doesn't cover this direct call.
    if (route != nullptr && deviceFailure) {
        route->DeviceFailed();
    }
}

void LogRepeatableErrorToMainWindow(LogRoute* route, const std::string& text, bool deviceFailure) {
    if (route != nullptr) {
        route->AddRepeatableLine(kErrorMark + text);
        if (deviceFailure) {
            route->DeviceFailed();
        }
    }
}
