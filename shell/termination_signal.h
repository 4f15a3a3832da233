#pragma once

#include <QObject>

class QSocketNotifier;

// SIGTERM and SIGINT delivered as a signal on the GUI thread, so the program can close its
// windows as the desktop asks instead of dying with positions unsaved. The handler only writes
// a byte to a pipe; the notifier picks it up in the event loop.
class TerminationSignal : public QObject {
    Q_OBJECT

public:
    explicit TerminationSignal(QObject* parent = nullptr);
    ~TerminationSignal() override;

signals:
    void Received();

private:
    QSocketNotifier* notifier_ = nullptr;
};

// While one lives, SIGTERM and SIGINT end the program at once, as without a handler: the
// start-up's reads of PVTool.ini before any window exists (seconds on a file of millions of
// lines) leave nothing to save and would otherwise hold the request until they end.
class EndAtOnceWhileReading {
public:
    EndAtOnceWhileReading();
    ~EndAtOnceWhileReading();
    EndAtOnceWhileReading(const EndAtOnceWhileReading&) = delete;
    EndAtOnceWhileReading& operator=(const EndAtOnceWhileReading&) = delete;
};
