#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <vector>

// What a cell's text reads as, for sorting rows by a column. Each text is classified once, so a
// sort parses every cell once rather than once per comparison.
struct CellSortKey {
    bool isHex = false;  // non-empty, read completely as an unsigned base-16 number
    uint32_t hex = 0;
    bool isNumber = false;  // non-empty, a decimal number, optionally followed by one '%'
    double number = 0;
    bool isMoment = false;  // a date and/or time in the user's locale
    qint64 moment = 0;      // milliseconds since the epoch, local time
    QByteArray bytes;       // the text as UTF-8, for the byte-wise fallback

    static CellSortKey FromText(const QString& text);
};

// Compares by the first rule that applies to both: hexadecimal, then decimal, then date/time,
// then the bytes of the text. Negative, 0 or positive.
int CompareCellKeys(const CellSortKey& a, const CellSortKey& b);

// The standard unsigned base-16 conversion (leading white space, a sign, an optional 0x
// prefix) over the whole text, with the 32-bit result of that conversion: a magnitude above
// 0xFFFFFFFF gives 0xFFFFFFFF, a minus sign negates modulo 2^32. False unless every character
// is consumed and at least one digit is read.
bool ParseWholeHex32(const QByteArray& text, uint32_t* value);

// The order of rows when sorted by the given texts (one per row): result[i] is the row that
// goes to position i. An in-place quicksort with the middle element as pivot; not stable.
std::vector<int> SortRowOrder(const std::vector<QString>& texts, bool ascending);
