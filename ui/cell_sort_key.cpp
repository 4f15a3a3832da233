#include "ui/cell_sort_key.h"

#include <QDateTime>
#include <QLocale>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>
#include <utility>

#include "ui/unsigned_conversion.h"

namespace {

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// A decimal number in the C library's notation (leading white space, sign, digits with an
// optional point, optional exponent), optionally followed by exactly one '%'. Only the decimal
// notation counts: "inf", "nan" and hexadecimal floating point do not.
bool ParseWholeDecimal(const QByteArray& text, double* value) {
    const char* p = text.constData();
    const char* end = p + text.size();
    while (p < end && IsSpace(*p)) {
        ++p;
    }
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
    // from_chars takes "inf", "nan" and a second '-' as well: a digit or a point must lead.
    if (p == end || !(IsDigit(*p) || *p == '.')) {
        return false;
    }
    // from_chars ignores the locale, as the C conversion in the "C" locale does.
    double magnitude = 0;
    auto [last, ec] = std::from_chars(p, end, magnitude, std::chars_format::general);
    if (ec == std::errc::invalid_argument) {
        return false;  // "." alone
    }
    if (ec == std::errc::result_out_of_range) {
        // from_chars leaves the value alone; the C conversion gives 0 for an underflow (negative
        // exponent) and HUGE_VAL for an overflow.
        const char* e = std::find_if(p, last, [](char c) { return c == 'e' || c == 'E'; });
        magnitude = (e + 1 < last && e[1] == '-') ? 0.0 : HUGE_VAL;
    }
    if (last < end && *last == '%') {
        ++last;
    }
    if (last != end) {
        return false;
    }
    *value = negative ? -magnitude : magnitude;
    return true;
}

// A date and/or time in the user's locale; a time alone counts on a fixed early day.
bool ParseMoment(const QString& text, qint64* moment) {
    if (text.trimmed().isEmpty()) {
        return false;
    }
    const QLocale locale = QLocale::system();
    for (QLocale::FormatType format : {QLocale::ShortFormat, QLocale::LongFormat}) {
        QDateTime dt = locale.toDateTime(text, format);
        if (dt.isValid()) {
            *moment = dt.toMSecsSinceEpoch();
            return true;
        }
    }
    for (QLocale::FormatType format : {QLocale::ShortFormat, QLocale::LongFormat}) {
        QDate date = locale.toDate(text, format);
        if (date.isValid()) {
            *moment = QDateTime(date, QTime(0, 0)).toMSecsSinceEpoch();
            return true;
        }
    }
    for (QLocale::FormatType format : {QLocale::ShortFormat, QLocale::LongFormat}) {
        QTime time = locale.toTime(text, format);
        if (time.isValid()) {
            *moment = QDateTime(QDate(1899, 12, 30), time).toMSecsSinceEpoch();
            return true;
        }
    }
    return false;
}

template <typename T>
int Order(const T& a, const T& b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

void QuickSort(std::vector<int>& rows, int low, int high,
               const std::function<bool(int, int)>& less) {
    while (low < high) {
        const int pivot = rows[low + (high - low) / 2];
        int i = low;
        int j = high;
        while (i <= j) {
            while (less(rows[i], pivot)) {
                ++i;
            }
            while (less(pivot, rows[j])) {
                --j;
            }
            if (i <= j) {
                std::swap(rows[i], rows[j]);
                ++i;
                --j;
            }
        }
        // Recurse into the smaller part, loop on the larger: the stack stays logarithmic.
        if (j - low < high - i) {
            QuickSort(rows, low, j, less);
            low = i;
        } else {
            QuickSort(rows, i, high, less);
            high = j;
        }
    }
}

}  // namespace

bool ParseWholeHex32(const QByteArray& text, uint32_t* value) {
    // constData() is NUL-terminated; a NUL inside the text stops the number short of the end.
    const char* end = nullptr;
    const uint32_t converted = ConvertUnsigned32(text.constData(), 16, &end);
    if (end == text.constData() || end != text.constData() + text.size()) {
        return false;
    }
    *value = converted;
    return true;
}

namespace {

CellSortKey Classify(const QString& text, bool withMoment) {
    CellSortKey key;
    key.bytes = text.toUtf8();
    if (!key.bytes.isEmpty()) {
        key.isHex = ParseWholeHex32(key.bytes, &key.hex);
        key.isNumber = ParseWholeDecimal(key.bytes, &key.number);
    }
    if (withMoment) {
        key.isMoment = ParseMoment(text, &key.moment);
    }
    return key;
}

}  // namespace

CellSortKey CellSortKey::FromText(const QString& text) {
    return Classify(text, true);
}

int CompareCellKeys(const CellSortKey& a, const CellSortKey& b) {
    if (a.isHex && b.isHex) {
        return Order(a.hex, b.hex);
    }
    if (a.isNumber && b.isNumber) {
        return Order(a.number, b.number);
    }
    if (a.isMoment && b.isMoment) {
        return Order(a.moment, b.moment);
    }
    int c = a.bytes.compare(b.bytes);  // byte-wise, so UTF-8 sorts by code point
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

std::vector<int> SortRowOrder(const std::vector<QString>& texts, bool ascending) {
    std::vector<CellSortKey> keys;
    keys.reserve(texts.size());
    bool allHex = true;
    bool allNumbers = true;
    for (const QString& text : texts) {
        keys.push_back(Classify(text, false));
        allHex = allHex && keys.back().isHex;
        allNumbers = allNumbers && keys.back().isNumber;
    }
    // The locale's date parser is slow; a column of numbers never gets to that rule.
    if (!allHex && !allNumbers) {
        for (size_t i = 0; i < keys.size(); ++i) {
            keys[i].isMoment = ParseMoment(texts[i], &keys[i].moment);
        }
    }
    std::vector<int> rows(texts.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        rows[i] = static_cast<int>(i);
    }
    auto less = [&](int x, int y) {
        int c = CompareCellKeys(keys[x], keys[y]);
        return ascending ? c < 0 : c > 0;
    };
    if (rows.size() >= 2) {
        QuickSort(rows, 0, static_cast<int>(rows.size()) - 1, less);
    }
    return rows;
}
