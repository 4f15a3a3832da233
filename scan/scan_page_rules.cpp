/*
 * Pure helpers for the scan page: they keep no state, so they can be called in any order. Colours
 * are packed with red in the low byte throughout, and the text colour for a filled cell follows
 * from the contrast calculation, which rests on the luminance of each colour. Typed or stored
 * input that fits no choice comes back as -1 or as index 0, not as an error.
 */
#include "scan/scan_page_rules.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

#include "link/format_text.h"

namespace {

// Swaps the red and blue bytes, so the table can be written in the usual red-first order: 0xFF8000
// becomes 0x0080FF.
constexpr int Rgb(int rgb) {
    return ((rgb >> 16) & 0xFF) | (rgb & 0x00FF00) | ((rgb & 0xFF) << 16);
}

// Only `a` is lowered, so `b` must be given in lower case.
bool EqualsIgnoringCase(const std::string& a, const char* b) {
    std::size_t i = 0;
    for (; i < a.size() && b[i] != '\0'; ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != b[i]) {
            return false;
        }
    }
    return i == a.size() && b[i] == '\0';
}

}  // namespace

const int kSeriesColors[kSeriesColorCount] = {
    Rgb(0x5A5AFF), Rgb(0xFF8000), Rgb(0xFF0000), Rgb(0x800000), Rgb(0x000000), Rgb(0x00FFFF),
    Rgb(0x0000FF), Rgb(0x000080), Rgb(0xFF00FF), Rgb(0x808000), Rgb(0x800080), Rgb(0x008080),
    Rgb(0xFF8080), Rgb(0x80FF80), Rgb(0x8080FF), Rgb(0x5A5A5A), Rgb(0x5AB400), Rgb(0x5A005A),
    Rgb(0x005A5A), Rgb(0xB4B400), Rgb(0x00B4B4),
};

// Dividing by -3 puts a quarter of the whole span below zero: 300 gives -100 to 300.
ChartRange RangeForMaxScale(int32_t maxScale) {
    return {maxScale / -3, maxScale};
}

int ParseLogPeriod(const std::string& text) {
    std::size_t i = 0;
    const auto skipBlanks = [&] {
        while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])) != 0) {
            ++i;
        }
    };
    skipBlanks();
    long long number = 0;
    const std::size_t digits = i;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) != 0) {
        number = number * 10 + (text[i] - '0');
        // Checked after each digit, so a long run of digits cannot overflow; at most 60000 * 60000
        // is multiplied below.
        if (number > kMaxLogPeriodMs) {
            return -1;
        }
        ++i;
    }
    // No digit was read: empty text, a bare unit or a sign such as "-5".
    if (i == digits) {
        return -1;
    }
    skipBlanks();
    std::size_t end = text.size();
    while (end > i && std::isspace(static_cast<unsigned char>(text[end - 1])) != 0) {
        --end;
    }
    // Whatever follows the number must be a unit as a whole, so "1.5 s" leaves ".5 s" and is
    // refused.
    const std::string unit = text.substr(i, end - i);
    long long scale = 0;
    if (unit.empty() || EqualsIgnoringCase(unit, "ms")) {
        scale = 1;
    } else if (EqualsIgnoringCase(unit, "s") || EqualsIgnoringCase(unit, "sec")) {
        scale = 1000;
    } else if (EqualsIgnoringCase(unit, "min")) {
        scale = 60000;
    } else {
        return -1;
    }
    // The limits apply after scaling: "2 sec" gives 2000, while "2 min" gives 120000 and so -1.
    const long long ms = number * scale;
    return ms >= kMinLogPeriodMs && ms <= kMaxLogPeriodMs ? static_cast<int>(ms) : -1;
}

int ChoiceOrFirst(int index, int count) {
    return index >= 0 && index < count ? index : 0;
}

std::string LogPeriodKey(uint32_t slaveAddress) {
    return FormatText("LogPeriod-0x%x", slaveAddress);
}

// Each channel must be at least 0x20, or the subtraction borrows from the next one; 0xF0F0F0 gives
// 0xD0D0D0.
int DisabledCellColor(int buttonFace) {
    return buttonFace - 0x202020;
}

namespace {

// Relative luminance of a 0x00BBGGRR colour (WCAG 2).
double Luminance(int color) {
    const auto channel = [](int value) {
        const double c = value / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(color & 0xFF) + 0.7152 * channel((color >> 8) & 0xFF) +
           0.0722 * channel((color >> 16) & 0xFF);
}

}  // namespace

// The order of the colours does not matter, and the 0.05 keeps the divisor above zero for black:
// black and white give 1.05 / 0.05 = 21.
double ContrastRatio(int a, int b) {
    const double la = Luminance(a);
    const double lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// A tie goes to black. Pure red has luminance 0.2126, so black gives about 5.3 and white 4.0:
// black is taken.
int TextColorOn(int background) {
    return ContrastRatio(background, kBlackText) >= ContrastRatio(background, kWhite) ? kBlackText
                                                                                      : kWhite;
}

std::string ReadsFailingLine(std::time_t since, int failedReads) {
    return "Scan reads failing since " + FormatLocalTime(since, "%H:%M:%S") +
           FormatText(", failed reads %d", failedReads);
}

std::string StoppedLine(const std::string& lastLine) {
    return lastLine.empty() ? std::string("Stopped") : "Stopped: " + lastLine;
}
