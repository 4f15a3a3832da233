#include "scan/page_timer.h"

#include <QTimer>

namespace {

class QtPageTimer : public PageTimer {
public:
    // The timer is a member, not a child of the owner: the owner holds this object.
    QtPageTimer(QObject* owner, Qt::TimerType type, std::function<void()> tick) {
        timer_.setTimerType(type);
        QObject::connect(&timer_, &QTimer::timeout, owner, std::move(tick));
    }
    void Start(int periodMs) override { timer_.start(periodMs); }
    void Stop() override { timer_.stop(); }
    bool IsActive() const override { return timer_.isActive(); }
    int PeriodMs() const override { return timer_.interval(); }

private:
    QTimer timer_;
};

}  // namespace

std::unique_ptr<PageTimer> MakeQtPageTimer(QObject* owner, Qt::TimerType type,
                                           std::function<void()> tick) {
    return std::make_unique<QtPageTimer>(owner, type, std::move(tick));
}
