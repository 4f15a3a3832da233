#include "ui/log_route.h"

void LogToMainWindow(LogRoute* route, const std::string& text) {
    if (route != nullptr) {
        route->AddLine(text);
    }
}

void LogErrorToMainWindow(LogRoute* route, const std::string& text) {
    LogToMainWindow(route, kErrorMark + text);
}

void LogRepeatableErrorToMainWindow(LogRoute* route, const std::string& text) {
    if (route != nullptr) {
        route->AddRepeatableLine(kErrorMark + text);
    }
}
