/*
 * Carries SIGTERM and SIGINT from the signal handler into the Qt event loop through a socket pair,
 * because very little beyond a write is allowed inside a handler. The pair and the end-at-once
 * flag are file globals, as a handler is given no object, so one TerminationSignal may live at a
 * time. Off Unix these classes do nothing.
 */
#include "shell/termination_signal.h"

#include <QSocketNotifier>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int g_pipe[2] = {-1, -1};
volatile sig_atomic_t g_endAtOnce = 0;

void OnSignal(int number) {
    // The signal is blocked while its handler runs, so the raised one takes its default action as
    // the handler returns.
    if (g_endAtOnce != 0) {
        ::signal(number, SIG_DFL);
        ::raise(number);
        return;
    }
    const char byte = 1;
    // Nothing to do when the pipe is full: one byte waiting is enough.
    [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &byte, 1);
}

}  // namespace

TerminationSignal::TerminationSignal(QObject* parent) : QObject(parent) {
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_pipe) != 0) {
        return;
    }
    ::fcntl(g_pipe[0], F_SETFD, FD_CLOEXEC);
    ::fcntl(g_pipe[1], F_SETFD, FD_CLOEXEC);
    ::fcntl(g_pipe[1], F_SETFL, O_NONBLOCK);
    notifier_ = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] {
        char bytes[16];
        [[maybe_unused]] const ssize_t n = ::read(g_pipe[0], bytes, sizeof bytes);
        emit Received();
    });
    // Handlers go in last, once the pair they write to exists.
    struct sigaction action = {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}

TerminationSignal::~TerminationSignal() {
    // No notifier means no handler was installed. Otherwise the default actions come back before
    // the descriptors close, so the handler cannot write to a closed one.
    if (notifier_ == nullptr) {
        return;
    }
    ::signal(SIGTERM, SIG_DFL);
    ::signal(SIGINT, SIG_DFL);
    ::close(g_pipe[0]);
    ::close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
}

EndAtOnceWhileReading::EndAtOnceWhileReading() {
    g_endAtOnce = 1;
}

EndAtOnceWhileReading::~EndAtOnceWhileReading() {
    g_endAtOnce = 0;
}

#else

TerminationSignal::TerminationSignal(QObject* parent) : QObject(parent) {}
TerminationSignal::~TerminationSignal() = default;
EndAtOnceWhileReading::EndAtOnceWhileReading() = default;
EndAtOnceWhileReading::~EndAtOnceWhileReading() = default;

#endif
