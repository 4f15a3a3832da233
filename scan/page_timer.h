#pragma once

#include <QObject>
#include <functional>
#include <memory>

// A periodic timer of a page. The page makes its timers through a factory, so tests put timers
// of their own in place and call the tick themselves instead of waiting for it.
class PageTimer {
public:
    virtual ~PageTimer() = default;
    virtual void Start(int periodMs) = 0;
    virtual void Stop() = 0;
    virtual bool IsActive() const = 0;
    virtual int PeriodMs() const = 0;
};

// Makes a timer owned by `owner` that calls `tick` on every period; precise or coarse.
using PageTimerFactory = std::function<std::unique_ptr<PageTimer>(
    QObject* owner, Qt::TimerType type, std::function<void()> tick)>;

// The default: a QTimer of the given type.
std::unique_ptr<PageTimer> MakeQtPageTimer(QObject* owner, Qt::TimerType type,
                                           std::function<void()> tick);
