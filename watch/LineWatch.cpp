/*
 * Passes each fact about the line through the one detector: traffic records, port changes,
 * commands and acknowledgements. The detector's output then goes to listeners and to the command
 * fate through Detected. Freshness is updated alongside, and liveChanged fires only when a
 * freshness call returns true. Register contents come only from blocks the detector hands back.
 */
#include "LineWatch.h"

#include "Quantities.h"

#include <QDateTime>

#include <algorithm>

void LineWatch::SetDevice(const DeviceKey& device) {
    m_device = device;
    m_registers.SetDevice(device);
    // As in the other setters, liveChanged is emitted only when the freshness call returns true.
    if (m_freshness.SetAddress(device.address))
        emit liveChanged(m_freshness.Live());
}

void LineWatch::Detected(const EventDetector::Output& out, qint64 monotonicUs) {
    emit detected(out);
    // Listeners get the output before the command fate is updated from it.
    if (m_commands.Take(out, monotonicUs))
        emit commandFateChanged();
}

void LineWatch::OnPort(PortChange change) {
    EventDetector::Output out;
    // Port and command events are stamped in wall-clock UTC milliseconds, while the command fate
    // runs on the monotonic traffic clock.
    out.events.push_back(m_detector.OnPort(change, m_device, QDateTime::currentMSecsSinceEpoch()));
    Detected(out, TrafficMonotonicUs());
    if (m_freshness.SetLineOpen(change == PortChange::Opened))
        emit liveChanged(m_freshness.Live());
}

void LineWatch::SetPolling(bool polling) {
    if (m_freshness.SetPolling(polling))
        emit liveChanged(m_freshness.Live());
}

void LineWatch::Take(const TrafficRecord& record) {
    const EventDetector::Output out = m_detector.OnTraffic(record, m_device.port);
    if (out.block)
        m_registers.Take(*out.block, record.monotonicUs);
    Detected(out, record.monotonicUs);
    if (m_freshness.Take(record))
        emit liveChanged(m_freshness.Live());
}

void LineWatch::OnCommand(quint8 writeRegister, quint16 writeValue, bool sent, const QString& user) {
    EventDetector::Output out;
    out.events = m_detector.OnCommand(m_device, writeRegister, writeValue, sent,
                                      QDateTime::currentMSecsSinceEpoch(), user);
    Detected(out, TrafficMonotonicUs());
}

void LineWatch::OnCommandEnded() {
    // The signal fires only when GivenUp returns true.
    if (m_commands.GivenUp())
        emit commandFateChanged();
}

void LineWatch::OnAcknowledge(const std::vector<AlarmEntry>& acknowledged, const QString& user,
                              qint64 utcMs) {
    EventDetector::Output out;
    // Groups alarms by device in first-seen order, so entries for devices A, B, A give two events:
    // A with two names and B with one.
    std::vector<std::pair<DeviceKey, QStringList>> byDevice;
    for (const AlarmEntry& a : acknowledged) {
        auto it = std::find_if(byDevice.begin(), byDevice.end(),
                               [&a](const auto& d) { return d.first == a.device; });
        if (it == byDevice.end())
            it = byDevice.insert(byDevice.end(), {a.device, {}});
        // a.bit indexes kAlarmNames directly and must lie within that table.
        it->second << QString::fromLatin1(kAlarmNames[size_t(a.bit)]);
    }
    for (const auto& [device, names] : byDevice)
        out.events.push_back(HistoryEvent{utcMs, device, EventKind::AlarmAck, AlarmAckDetail(user, names)});
    // An empty acknowledgement list emits nothing.
    if (!out.events.empty())
        emit detected(out);
}
