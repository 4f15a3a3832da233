/*
 * Turns a column specification string into ColumnDef records by running one splitting helper
 * twice, at ';' for entries and then at ',' for the fields of each. The pieces are views into the
 * caller's text; headings are copied out, so the result does not depend on that text afterwards.
 */
#include "ui/column_def.h"

#include <cstdlib>

namespace {

// Splits at every separator and drops the empty pieces.
std::vector<std::string_view> SplitNonEmpty(std::string_view text, char separator) {
    std::vector<std::string_view> pieces;
    size_t start = 0;
    // For "a;;b" this keeps "a" and "b"; start then becomes 5, past the size of 4, which ends the
    // loop.
    while (start <= text.size()) {
        size_t end = text.find(separator, start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        if (end > start) {
            pieces.push_back(text.substr(start, end - start));
        }
        start = end + 1;
    }
    return pieces;
}

// atoi semantics (leading blanks, a sign, digits up to the first other character), without
// atoi's undefined behaviour on overflow.
int ReadDecimal(std::string_view field) {
    // strtol needs a terminating null, which a view into a longer text lacks.
    std::string copy(field);
    long value = std::strtol(copy.c_str(), nullptr, 10);
    // Where long has 64 bits, 3000000000 gets here intact and becomes 2147483647.
    if (value > 0x7FFFFFFFL) {
        return 0x7FFFFFFF;
    }
    if (value < -0x7FFFFFFFL - 1) {
        return -0x7FFFFFFF - 1;
    }
    return static_cast<int>(value);
}

}  // namespace

std::vector<ColumnDef> ParseColumnDefs(std::string_view text) {
    std::vector<ColumnDef> columns;
    for (std::string_view entry : SplitNonEmpty(text, ';')) {
        std::vector<std::string_view> fields = SplitNonEmpty(entry, ',');
        if (fields.empty()) {
            continue;
        }
        ColumnDef column;
        column.heading = std::string(fields[0]);
        if (fields.size() >= 2) {
            column.width = ReadDecimal(fields[1]);
        }
        if (fields.size() >= 3) {
            const int align = ReadDecimal(fields[2]);
            column.align = (align == ALIGN_CENTRE || align == ALIGN_RIGHT)
                               ? static_cast<ColumnAlign>(align)
                               : ALIGN_LEFT;
        }
        columns.push_back(std::move(column));
    }
    return columns;
}
