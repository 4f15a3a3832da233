// The list's column specification string parser over arbitrary text.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "ui/column_def.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (const ColumnDef& column : ParseColumnDefs(text)) {
        // Headings are pieces of the text and never empty; alignment is one of three.
        if (column.heading.empty() || column.heading.size() > size ||
            (column.align != ALIGN_LEFT && column.align != ALIGN_CENTRE &&
             column.align != ALIGN_RIGHT)) {
            std::abort();
        }
    }
    return 0;
}
