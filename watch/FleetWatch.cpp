/*
 * Builds one LineWatch per poller device at construction and routes the poller's signals to them
 * by device index. Traffic and command endings go to the reporting device's watch, and line
 * changes go to every watch whose device is on that line. The vector is filled only here, so
 * indices must stay below Count().
 */
#include "FleetWatch.h"

FleetWatch::FleetWatch(FleetPoller* poller, QObject* parent) : QObject(parent), m_poller(poller) {
    for (int d = 0; d < poller->DeviceCount(); ++d) {
        auto* watch = new LineWatch(this);
        const DeviceState& state = poller->Device(d);
        watch->SetDevice(DeviceKey{state.port, state.address});
        watch->SetPolling(poller->Polling());
        m_watches.push_back(watch);
    }
    connect(poller, &FleetPoller::traffic, this, [this](int, int device, const TrafficRecord& record) {
        // Records with a negative device belong to no device and are skipped.
        if (device >= 0)
            m_watches[size_t(device)]->Take(record);
    });
    connect(poller, &FleetPoller::lineChanged, this, [this](int line, bool open, const QString& error) {
        // A line closed without a reason was stopped; one with a reason vanished or failed.
        const PortChange change = open              ? PortChange::Opened
                                  : error.isEmpty() ? PortChange::Closed
                                                    : PortChange::Vanished;
        // Several devices may share one line, so every watch whose device is on it gets the same
        // change.
        for (int d = 0; d < Count(); ++d)
            if (m_poller->LineOf(d) == line)
                m_watches[size_t(d)]->OnPort(change);
    });
    connect(poller, &FleetPoller::commandEnded, this, [this](quint64, int device, Verdict) {
        if (device >= 0)
            m_watches[size_t(device)]->OnCommandEnded();
    });
}

void FleetWatch::SetPolling(bool polling) {
    for (LineWatch* w : m_watches)
        w->SetPolling(polling);
}

void FleetWatch::OnCommand(int device, quint8 writeRegister, quint16 writeValue, bool sent,
                           const QString& user) {
    // There is no bounds check, so the caller must pass an index below Count().
    m_watches[size_t(device)]->OnCommand(writeRegister, writeValue, sent, user);
}
