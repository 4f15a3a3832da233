// A long run of the whole program on the timed simulated bench: both chips of the default bench
// scanning at 50 Hz with logging (slot 0 every 20 ms, slot 1 every 100 ms), slot 0's Reg/Mem
// page on display and refreshing every second, slot 1's SNR page on display. It samples, at the
// start and every --sample-seconds, the resident memory, the size of the error text, each
// window's scan ticks against the wall clock and its CSV lines against the log period, and
// checks at the end that nothing piled up and no line was lost.
//
//   pvtool_soak [--minutes M] [--sample-seconds S] [--reply-wait busy|rest] [--keep]
//
// Everything runs on the GUI thread with the program's own timers; the bench answers after
// the streams' bus time and a USB latency, as an adapter does.
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTabBar>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "link/error_text.h"
#include "regedit/reg_mem_page.h"
#include "scan/scan_chart.h"
#include "scan/scan_page.h"
#include "scan/scan_page_rules.h"
#include "shell/log_page.h"
#include "shell/main_window.h"
#include "shell/tool_app.h"
#include "sim/pvsim.h"
#include "ui/tab_page_host.h"

namespace {

namespace fs = std::filesystem;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

constexpr int kRegMemTab = 1;
constexpr int kSnrTab = 2;
// Log period entries used: "20 ms" for slot 0, "100 ms" for slot 1.
constexpr int kLogPeriodIndex[2] = {0, 1};

struct Options {
    double minutes = 60;
    int sampleSeconds = 60;
    std::string replyWait = "busy";  // PVTool.ini's reply_wait
    bool keep = false;
};

bool ParseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--minutes" && i + 1 < argc) {
            options.minutes = std::atof(argv[++i]);
        } else if (arg == "--sample-seconds" && i + 1 < argc) {
            options.sampleSeconds = std::atoi(argv[++i]);
        } else if (arg == "--reply-wait" && i + 1 < argc) {
            options.replyWait = argv[++i];
            if (options.replyWait != "busy" && options.replyWait != "rest") {
                return false;
            }
        } else if (arg == "--keep") {
            options.keep = true;
        } else {
            return false;
        }
    }
    return options.minutes > 0 && options.sampleSeconds > 0;
}

long ResidentKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::atol(line.c_str() + 6);
        }
    }
    return -1;
}

// One chip window's scan page as the soak follows it.
struct Watched {
    MainWindow* window = nullptr;
    ScanPage* page = nullptr;
    int periodMs = 0;
    QElapsedTimer sinceStart;
    long ticks = 0;  // scan ticks, from the chart's sample count (trims added back)
    int lastCount = 0;
    std::string csvPath;
    std::streamoff csvRead = 0;  // bytes of the file counted so far
    long csvLines = 0;           // complete lines (CR LF), header included
    long csvHeaders = 0;
    long csvBadLines = 0;  // data lines whose field count is not the header's
    long headerFields = -1;
    std::string partial;
    long ticksAtSample = 0;
    qint64 msAtSample = 0;

    void CountTicks() {
        const int count = page->chart()->SampleCount();
        int added = count - lastCount;
        if (added < 0) {
            added += kChartTrimBy;  // trimmed since the last look
        }
        ticks += added;
        lastCount = count;
    }

    // Reads what the file gained since the last look and checks each complete line.
    void CountCsv() {
        std::ifstream file(csvPath, std::ios::binary);
        if (!file) {
            return;
        }
        file.seekg(csvRead);
        std::string chunk((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        csvRead += static_cast<std::streamoff>(chunk.size());
        partial += chunk;
        size_t at = 0;
        for (size_t end; (end = partial.find("\r\n", at)) != std::string::npos; at = end + 2) {
            const std::string line = partial.substr(at, end - at);
            const long fields = static_cast<long>(std::count(line.begin(), line.end(), ',')) + 1;
            ++csvLines;
            if (line.rfind("  Time ,", 0) == 0) {
                ++csvHeaders;
                headerFields = fields;
            } else if (fields != headerFields) {
                ++csvBadLines;
            }
        }
        partial.erase(0, at);
    }

    long DataLines() const { return csvLines - csvHeaders; }
};

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        std::fprintf(stderr,
                     "usage: %s [--minutes M] [--sample-seconds S] [--reply-wait busy|rest] "
                     "[--keep]\n",
                     argv[0]);
        return 2;
    }
    // A bench folder and a settings store of the soak's own.
    const fs::path dir = fs::temp_directory_path() / ("pvtool_soak_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "config");
    fs::current_path(dir);
    std::ofstream("PVTool.ini") << "[Common]\ni2c_adr0=0x2C\ni2c_adr1=0x2E\nreply_wait="
                                << options.replyWait << "\n";
    setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    if (getenv("QT_QPA_PLATFORM") == nullptr) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);

    pvsim_reply_timing(1);
    pvsim_reset();

    std::vector<std::string> messages;
    ToolApp tool([&messages](const std::string& text) {
        messages.push_back(text);
        std::fprintf(stderr, "message: %s\n", text.c_str());
    });
    if (!tool.InitInstance()) {
        std::fprintf(stderr, "soak: the program did not start\n");
        return 1;
    }
    Watched watched[2];
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* window = qobject_cast<MainWindow*>(widget);
        if (window != nullptr && window->HasWindow()) {
            watched[window->slot()].window = window;
            watched[window->slot()].page = window->scanPage();
        }
    }
    for (const Watched& w : watched) {
        if (w.window == nullptr) {
            std::fprintf(stderr, "soak: a chip window is missing\n");
            return 1;
        }
    }
    watched[0].window->tabHost()->tabBar()->setCurrentIndex(kRegMemTab);
    // The Reg/Mem page's timer, counted where it refreshes (only while the page is shown).
    long refreshes = 0;
    RegMemPage* regMem = watched[0].window->regMemPage();
    QObject::connect(&regMem->refreshTimer(), &QTimer::timeout,
                     [&] { refreshes += regMem->isVisible() ? 1 : 0; });
    watched[1].window->tabHost()->tabBar()->setCurrentIndex(kSnrTab);

    // Log to File names its file by the second: slot 1 ticks it a second after slot 0, so
    // each window has a file of its own.
    auto startWindow = [&](int slot) {
        Watched& w = watched[slot];
        ScanPage* page = w.page;
        page->selectEnabledBox()->click();
        page->logPeriodBox()->setCurrentIndex(kLogPeriodIndex[slot]);
        w.periodMs = kLogPeriodChoices[kLogPeriodIndex[slot]].periodMs;
        page->logToFileBox()->click();
        w.csvPath = (dir / page->fileNameField()->text().toStdString()).string();
        page->startButton()->click();
        w.sinceStart.start();
        w.lastCount = page->chart()->SampleCount();
    };
    startWindow(0);
    QElapsedTimer wall;
    wall.start();
    while (wall.elapsed() < 1100) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    startWindow(1);

    std::printf("soak: %.1f minutes, a sample every %d s; bench folder %s\n", options.minutes,
                options.sampleSeconds, dir.c_str());
    std::printf("%6s %9s %8s %6s | %-38s | %-38s\n", "min", "RSS kB", "err B", "reg/s",
                "slot 0: ticks  Hz  | CSV lines / expected",
                "slot 1: ticks  Hz  | CSV lines / expected");

    bool failed = false;
    long maxErrorText = 0;
    std::vector<long> rss;
    long lastRefreshes = 0;
    qint64 lastWallMs = wall.elapsed();
    auto sample = [&](double minute) {
        const long kb = ResidentKb();
        const long errorBytes = static_cast<long>(ErrorTextSize());
        maxErrorText = std::max(maxErrorText, errorBytes);
        rss.push_back(kb);
        const qint64 wallMs = wall.elapsed();
        std::printf("%6.1f %9ld %8ld %6.2f", minute, kb, errorBytes,
                    wallMs > lastWallMs
                        ? (refreshes - lastRefreshes) * 1000.0 / (wallMs - lastWallMs)
                        : 0.0);
        lastRefreshes = refreshes;
        lastWallMs = wallMs;
        for (Watched& w : watched) {
            w.CountTicks();
            w.CountCsv();
            const qint64 ms = w.sinceStart.elapsed();
            const double windowSeconds = (ms - w.msAtSample) / 1000.0;
            const double hz = windowSeconds > 0 ? (w.ticks - w.ticksAtSample) / windowSeconds : 0;
            std::printf(" | %7ld %5.1f | %8ld / %8ld", w.ticks, hz, w.DataLines(),
                        static_cast<long>(ms / w.periodMs));
            w.ticksAtSample = w.ticks;
            w.msAtSample = ms;
        }
        std::printf("\n");
        std::fflush(stdout);
    };
    sample(0);

    QTimer ticks;
    QObject::connect(&ticks, &QTimer::timeout, [&] {
        for (Watched& w : watched) {
            w.CountTicks();
        }
    });
    ticks.start(1000);
    QTimer samples;
    int sampleCount = 0;
    QObject::connect(&samples, &QTimer::timeout, [&] {
        ++sampleCount;
        sample(sampleCount * options.sampleSeconds / 60.0);
    });
    samples.start(options.sampleSeconds * 1000);
    // A loop of its own: the application's quit would close the chip windows.
    QEventLoop run;
    QTimer::singleShot(static_cast<int>(options.minutes * 60000), &run, &QEventLoop::quit);
    run.exec();
    samples.stop();
    ticks.stop();

    // Stopped and the files closed, as the user would, then the last count.
    for (Watched& w : watched) {
        w.page->startButton()->click();
        w.CountTicks();
        w.page->logToFileBox()->click();
    }
    std::printf("end:\n");
    for (int slot = 0; slot < 2; ++slot) {
        Watched& w = watched[slot];
        w.CountCsv();
        const qint64 ms = w.sinceStart.elapsed();
        const double expectedTicks = ms / double(kScanPeriodMs);
        const double expectedLines = ms / double(w.periodMs);
        const double tickShare = w.ticks / expectedTicks;
        const double lineShare = w.DataLines() / expectedLines;
        int errorLines = 0;
        for (const QString& line : w.window->logPage()->Lines()) {
            errorLines += line.contains("\t*** ") ? 1 : 0;
        }
        std::printf(
            "slot %d: %ld scan ticks in %.1f s = %.2f Hz (%.1f %% of 50 Hz); %ld CSV data lines "
            "at %d ms = %.1f %% of %.0f; %ld header(s), %ld malformed, %ld bytes unfinished; "
            "%d error line(s) in its log\n",
            slot, w.ticks, ms / 1000.0, w.ticks * 1000.0 / ms, 100 * tickShare, w.DataLines(),
            w.periodMs, 100 * lineShare, expectedLines, w.csvHeaders, w.csvBadLines,
            static_cast<long>(w.partial.size()), errorLines);
        // A line is never lost or cut; the rates only have to be plausible on a busy machine.
        if (w.csvHeaders != 1 || w.csvBadLines != 0 || !w.partial.empty() || errorLines != 0 ||
            w.DataLines() > expectedLines + 2 || lineShare < 0.5 || tickShare < 0.5) {
            failed = true;
        }
    }
    // Memory: the chart's history is reserved at once, so it is flat from the first minute on.
    const long growth = rss.size() > 2 ? rss.back() - rss[1] : 0;
    std::printf("Reg/Mem page refreshes: %ld\n", refreshes);
    if (refreshes < options.minutes * 60 / 2) {
        failed = true;
    }
    std::printf(
        "RSS %ld kB at the start, %ld kB after the first sample, %ld kB at the end "
        "(%+ld kB%s); error text at most %ld bytes; %zu message(s)\n",
        rss.front(), rss.size() > 1 ? rss[1] : rss.front(), rss.back(), growth,
        kSanitized ? ", not judged under AddressSanitizer" : "", maxErrorText, messages.size());
    // AddressSanitizer holds freed memory back in its quarantine (up to 256 MB), so there the
    // resident size grows by design and says nothing about the program.
    if ((!kSanitized && growth > 8 * 1024) || maxErrorText > 4096 || !messages.empty()) {
        failed = true;
    }
    std::printf("soak: %s\n", failed ? "FAILED" : "passed");
    std::fflush(stdout);

    tool.CloseAllWindows();
    QCoreApplication::processEvents();
    fs::current_path(fs::temp_directory_path());
    if (!options.keep) {
        fs::remove_all(dir);
    }
    return failed ? 1 : 0;
}
