#pragma once

#include <ostream>
#include <string>

#include "ui/log_route.h"

// The log of the command line: each line the editor's rules log goes to a stream as it comes,
// without a time stamp, ending in exactly one line feed.
class StreamLog : public LogRoute {
public:
    explicit StreamLog(std::ostream& out) : out_(out) {}

    void AddLine(const std::string& text) override;

private:
    std::ostream& out_;
};
