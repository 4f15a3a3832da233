#include "cli/stream_log.h"

void StreamLog::AddLine(const std::string& text) {
    // Some of the editor's lines carry a line feed of their own.
    size_t end = text.size();
    while (end > 0 && (text[end - 1] == '\n' || text[end - 1] == '\r')) {
        --end;
    }
    out_.write(text.data(), static_cast<std::streamsize>(end));
    out_ << '\n' << std::flush;
}
