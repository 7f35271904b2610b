/*
 * Turns SIGTERM, SIGINT and SIGHUP into Qt signals through a socket pair. The handler writes the
 * signal's number as one byte to one end. A notifier on the other end wakes the event loop, which
 * reads every waiting byte and emits stop or hangUp. The pair sits in a file-scope array, so only
 * one object can hold the signals at a time.
 */
#include "ServiceSignals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int g_fds[2] = {-1, -1}; // [0] read by the event loop, [1] written by the handler

void OnSignal(int signal) {
    // errno is restored because the interrupted code may still read it after its own failed call.
    const int saved = errno;
    const unsigned char number = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t n = ::write(g_fds[1], &number, 1);
    errno = saved;
}

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

} // namespace

ServiceSignals::ServiceSignals(QObject* parent) : QObject(parent) {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_fds) != 0)
        return;
    m_notifier = new QSocketNotifier(g_fds[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &ServiceSignals::readSignal);
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : kSignals)
        ::sigaction(signal, &action, nullptr);
}

ServiceSignals::~ServiceSignals() {
    if (!m_notifier)
        return;
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (int signal : kSignals)
        ::sigaction(signal, &action, nullptr);
    delete m_notifier;
    ::close(g_fds[0]);
    ::close(g_fds[1]);
    g_fds[0] = g_fds[1] = -1;
}

void ServiceSignals::readSignal() {
    unsigned char number = 0;
    // The read end is nonblocking, so the loop ends once every queued byte is read and never
    // waits.
    while (::read(g_fds[0], &number, 1) == 1) {
        if (number == SIGHUP)
            emit hangUp();
        else
            emit stop(number == SIGINT ? QStringLiteral("SIGINT") : QStringLiteral("SIGTERM"));
    }
}
