// A driver for the real PVTool binary, which takes no arguments of its own: loaded into it with
// LD_PRELOAD, it starts with the program's QApplication and works through the steps of
// PVDRIVE_STEPS (separated by ';') as a user would, through the widgets, and writes what it
// saw to PVDRIVE_OUT, one line each, line breaks in texts written as "\n":
//
//   windows N              wait until N chip windows are shown
//   reviews N              wait until N review windows are shown (PVTool --review); the
//                          verbs below take "review" for ADDR to mean the first of them
//   title ADDR             write the window's title as "title ADDR: text"
//   tab ADDR TITLE         select the tab of that title in the window of that chip ("0x2E")
//   click ADDR TEXT        click the button or check box of that text in that window
//   wait MS                let the program run
//   fault NAME VALUE       set an adapter fault of the simulated bench (pvsim_set_fault)
//   chipfault ADDR NAME V  set a chip fault (pvsim_chip_fault)
//   replug LAST            plug an unplugged adapter back in (pvsim_replug)
//   log ADDR               write the window's "Msg" lines as "log ADDR: text"
//   maximize ADDR, restore ADDR   maximise that window, or bring it back to its normal size
//   grab ADDR FILE         save the window's picture as a PNG, write "size ADDR: WxH, chart WxH"
//   health ADDR            write the scan loop's health line, the chart's sample count (once
//                          the plot is full) and the bench's counts so far: "health ADDR: text;
//                          samples N; writes N; looks N; sim_cpu_us X" (FT_Write and
//                          FT_GetQueueStatus calls, the processor time inside FT_Write)
//   close                  press "Cancel" in every chip window, and close every review window
//
// Every message box is written as "message: text" and answered with OK when it shows, also
// while start-up is still going on. A chip window is known by its first log line, "Found
// device %X, I2C 0x%02X". Nothing of this is part of the program.
//
// PVDRIVE_POLL_MS sets how often it looks at the windows (10 ms unless set).
//
// With PVDRIVE_CLOCK_SCALE=N the process's steady clock (CLOCK_MONOTONIC, which the link's
// millisecond counter and Qt's timers read) runs N times as fast from the first look at it, so
// the link's 5,000 ms time-outs pass in a fraction of the time.
#include <dlfcn.h>
#include <time.h>

#include <atomic>
#include <cstdint>

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPixmap>
#include <QScreen>
#include <QScrollBar>
#include <QTabBar>
#include <QTimer>
#include <QWidget>
#include <cstdlib>

namespace {

constexpr int kPollMs = 10;
constexpr int kWindowWaitMs = 20000;
constexpr const char* kAnswered = "pvdriveAnswered";

class Driver : public QObject {
public:
    Driver() {
        out_.setFileName(qEnvironmentVariable("PVDRIVE_OUT"));
        out_.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered);
        steps_ = qEnvironmentVariable("PVDRIVE_STEPS").split(';', Qt::SkipEmptyParts);
        Write("driver: started");
        connect(&timer_, &QTimer::timeout, this, &Driver::Poll);
        // A benchmark asks for fewer looks, so the driver's own share of the time stays small.
        const int pollMs = qEnvironmentVariableIntValue("PVDRIVE_POLL_MS");
        timer_.start(pollMs > 0 ? pollMs : kPollMs);
        clock_.start();
    }

private:
    void Write(const QString& line) {
        QString text = line;
        text.replace("\\", "\\\\").replace("\n", "\\n");
        out_.write((text + "\n").toLocal8Bit());
    }

    static QList<QWidget*> ChipWindows() {
        QList<QWidget*> windows;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget->isVisible() && widget->inherits("MainWindow")) {
                windows << widget;
            }
        }
        return windows;
    }

    static QListWidget* LogList(QWidget* window) {
        for (QListWidget* list : window->findChildren<QListWidget*>()) {
            if (list->parentWidget() != nullptr && list->parentWidget()->inherits("LogPage")) {
                return list;
            }
        }
        return nullptr;
    }

    static QList<QWidget*> ReviewWindows() {
        QList<QWidget*> windows;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget->isVisible() && widget->inherits("ReviewWindow")) {
                windows << widget;
            }
        }
        return windows;
    }

    static QWidget* WindowOf(const QString& address) {
        if (address == "review") {
            const QList<QWidget*> reviews = ReviewWindows();
            return reviews.isEmpty() ? nullptr : reviews.first();
        }
        for (QWidget* window : ChipWindows()) {
            QListWidget* log = LogList(window);
            if (log != nullptr && log->count() > 0 &&
                log->item(0)->text().endsWith("I2C " + address, Qt::CaseInsensitive)) {
                return window;
            }
        }
        return nullptr;
    }

    // A function of the simulated bench the program has loaded.
    template <typename Fn>
    static Fn Bench(const char* name) {
        void* library = dlopen("libftd2xx.so", RTLD_NOW | RTLD_NOLOAD);
        return library != nullptr ? reinterpret_cast<Fn>(dlsym(library, name)) : nullptr;
    }

    void AnswerMessageBoxes() {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(widget);
            if (box != nullptr && box->isVisible() && !box->property(kAnswered).toBool()) {
                box->setProperty(kAnswered, true);
                Write("message: " + box->text());
                box->accept();
            }
        }
    }

    void Poll() {
        AnswerMessageBoxes();
        if (busyUntil_ > clock_.elapsed()) {
            return;
        }
        while (next_ < steps_.size()) {
            const QStringList words = steps_[next_].trimmed().split(' ', Qt::SkipEmptyParts);
            if (words.isEmpty()) {
                ++next_;
                continue;
            }
            if (!Step(words)) {
                return;  // waits; tried again at the next poll
            }
            Write("done: " + steps_[next_].trimmed());
            ++next_;
            if (busyUntil_ > clock_.elapsed()) {
                return;
            }
        }
    }

    // False while the step waits for something.
    bool Step(const QStringList& words) {
        const QString& verb = words[0];
        if (verb == "windows") {
            if (ChipWindows().size() >= words.value(1).toInt()) {
                return true;
            }
            if (clock_.elapsed() > kWindowWaitMs) {
                Write("error: the chip windows did not come");
                QCoreApplication::exit(3);
            }
            return false;
        }
        if (verb == "reviews") {
            if (ReviewWindows().size() >= words.value(1).toInt()) {
                return true;
            }
            if (clock_.elapsed() > kWindowWaitMs) {
                Write("error: the review windows did not come");
                QCoreApplication::exit(3);
            }
            return false;
        }
        if (verb == "wait") {
            busyUntil_ = clock_.elapsed() + words.value(1).toInt();
            return true;
        }
        if (verb == "fault") {
            using SetFault = int (*)(const char*, long);
            auto set = Bench<SetFault>("pvsim_set_fault");
            const QByteArray name = words.value(1).toLatin1();
            Check(set != nullptr && set(name.constData(), words.value(2).toLong()) == 1, words);
            return true;
        }
        if (verb == "chipfault") {
            using ChipFault = int (*)(int, const char*, long);
            auto set = Bench<ChipFault>("pvsim_chip_fault");
            const QByteArray name = words.value(2).toLatin1();
            Check(set != nullptr && set(words.value(1).toInt(nullptr, 16), name.constData(),
                                        words.value(3).toLong()) == 1,
                  words);
            return true;
        }
        if (verb == "replug") {
            using Replug = int (*)(int);
            auto replug = Bench<Replug>("pvsim_replug");
            Check(replug != nullptr && replug(words.value(1).toInt()) > 0, words);
            return true;
        }
        if (verb == "close") {
            for (QWidget* window : ChipWindows() + ReviewWindows()) {
                window->close();
            }
            return true;
        }
        QWidget* window = WindowOf(words.value(1));
        Check(window != nullptr, words);
        if (window == nullptr) {
            return true;
        }
        const QString rest = words.mid(2).join(' ');
        if (verb == "tab") {
            bool found = false;
            for (QTabBar* bar : window->findChildren<QTabBar*>()) {
                for (int i = 0; i < bar->count() && !found; ++i) {
                    if (bar->tabText(i) == rest) {
                        bar->setCurrentIndex(i);
                        found = true;
                    }
                }
            }
            Check(found, words);
        } else if (verb == "click") {
            bool found = false;
            for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
                if (!found && button->text() == rest) {
                    button->click();
                    found = true;
                }
            }
            Check(found, words);
        } else if (verb == "maximize") {
            normal_[window] = window->geometry();
            window->showMaximized();
            // Without a window manager (a bare X server) nobody else gives it the room.
            if (window->screen() != nullptr) {
                window->setGeometry(window->screen()->availableGeometry());
            }
        } else if (verb == "restore") {
            window->showNormal();
            if (normal_.contains(window)) {
                window->setGeometry(normal_[window]);
            }
        } else if (verb == "grab") {
            // The window as the screen shows it, frame excluded.
            Check(window->grab().save(rest), words);
            QString line = "size " + words.value(1) + ": " + QString::number(window->width()) +
                           "x" + QString::number(window->height());
            for (const QWidget* child : window->findChildren<QWidget*>()) {
                if (qstrcmp(child->metaObject()->className(), "ScanChart") == 0) {
                    line += ", chart " + QString::number(child->width()) + "x" +
                            QString::number(child->height());
                }
            }
            Write(line);
        } else if (verb == "health") {
            QString line;
            for (const QLabel* label : window->findChildren<QLabel*>()) {
                if (label->text().startsWith("Scan rate")) {
                    line = label->text();
                }
            }
            // The chart's scroll bar spans the samples less the page of those in view.
            int samples = 0;
            for (const QWidget* child : window->findChildren<QWidget*>()) {
                if (qstrcmp(child->metaObject()->className(), "ScanChart") == 0) {
                    for (const QScrollBar* bar : child->findChildren<QScrollBar*>()) {
                        samples = bar->maximum() > 0 ? bar->maximum() + bar->pageStep() : 0;
                    }
                }
            }
            using Calls = long (*)(const char*);
            using CpuUs = double (*)();
            auto calls = Bench<Calls>("pvsim_calls");
            auto simCpuUs = Bench<CpuUs>("pvsim_write_cpu_us");
            Write("health " + words.value(1) + ": " + line + "; samples " +
                  QString::number(samples) + "; writes " +
                  QString::number(calls != nullptr ? calls("FT_Write") : -1) + "; looks " +
                  QString::number(calls != nullptr ? calls("FT_GetQueueStatus") : -1) +
                  "; sim_cpu_us " + QString::number(simCpuUs != nullptr ? simCpuUs() : -1, 'f', 0));
        } else if (verb == "title") {
            Write("title " + words.value(1) + ": " + window->windowTitle());
        } else if (verb == "log") {
            QListWidget* log = LogList(window);
            for (int i = 0; log != nullptr && i < log->count(); ++i) {
                const QString line = log->item(i)->text();
                Write("log " + words.value(1) + ": " + line.mid(line.indexOf('\t') + 1));
            }
        } else {
            Check(false, words);
        }
        return true;
    }

    void Check(bool ok, const QStringList& words) {
        if (!ok) {
            Write("error: cannot " + words.join(' '));
        }
    }

    QFile out_;
    QStringList steps_;
    qsizetype next_ = 0;
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 busyUntil_ = 0;
    QHash<QWidget*, QRect> normal_;  // where a maximised window was before
};

void StartDriver() {
    if (qEnvironmentVariableIsSet("PVDRIVE_OUT")) {
        new Driver;  // lives as long as the program
    }
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(StartDriver)

extern "C" int clock_gettime(clockid_t id, struct timespec* ts) {
    using Real = int (*)(clockid_t, struct timespec*);
    static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "clock_gettime"));
    static const long scale = [] {
        const char* text = std::getenv("PVDRIVE_CLOCK_SCALE");
        const long n = text != nullptr ? std::strtol(text, nullptr, 10) : 1;
        return n > 1 ? n : 1;
    }();
    const int result = real(id, ts);
    if (result != 0 || scale == 1 || id != CLOCK_MONOTONIC) {
        return result;
    }
    static std::atomic<int64_t> start{-1};
    const int64_t now = static_cast<int64_t>(ts->tv_sec) * 1000000000 + ts->tv_nsec;
    int64_t expected = -1;
    start.compare_exchange_strong(expected, now);
    const int64_t base = start.load();
    const int64_t scaled = base + (now - base) * scale;
    ts->tv_sec = static_cast<time_t>(scaled / 1000000000);
    ts->tv_nsec = static_cast<long>(scaled % 1000000000);
    return 0;
}
