/*
 * Holds queued writes and per-device due times; every time is the caller's nowMs. Take hands out a
 * request and sets when that device is due next, Answered moves the device to its next block, and
 * SetOffline switches it between pace and probe periods.
 */
#include "LineSchedule.h"

#include "Quantities.h"

ModbusRequest LineRequest::Frame() const {
    return kind == Kind::Write ? BuildWriteRequest(address, register_, value)
                               : BuildReadRequest(address, register_, quint8(kBlockLength));
}

LineSchedule::LineSchedule(const QList<quint8>& addresses, bool asFastAsPossible, Timing timing)
    : m_asFast(asFastAsPossible), m_timing(timing) {
    m_devices.reserve(size_t(addresses.size()));
    for (quint8 a : addresses)
        m_devices.push_back(Device{a});
}

// Only a switch from off to on resets due times; setting the same value again changes nothing.
void LineSchedule::SetPolling(bool on, qint64 nowMs) {
    if (on && !m_polling)
        for (Device& d : m_devices)
            d.dueMs = nowMs;
    m_polling = on;
}

void LineSchedule::QueueWrite(int device, quint8 reg, quint16 value, quint64 commandId) {
    LineRequest r;
    r.kind = LineRequest::Kind::Write;
    r.device = device;
    r.address = m_devices[size_t(device)].address;
    r.register_ = reg;
    r.value = value;
    r.commandId = commandId;
    m_writes.push_back(r);
}

QList<LineRequest> LineSchedule::DropWrites() {
    const QList<LineRequest> dropped(m_writes.begin(), m_writes.end());
    m_writes.clear();
    return dropped;
}

std::optional<LineRequest> LineSchedule::Take(qint64 nowMs) {
    if (!m_writes.empty()) {
        LineRequest r = m_writes.front();
        m_writes.pop_front();
        return r;
    }
    if (!m_polling)
        return std::nullopt;
    Device* next = nullptr;
    for (Device& d : m_devices) {
        if (d.dueMs > nowMs)
            continue;
        // A tie on due time goes to the lower turn, the device polled longest ago; the strict
        // comparison keeps the first listed among devices never polled.
        if (!next || d.dueMs < next->dueMs || (d.dueMs == next->dueMs && d.turn < next->turn))
            next = &d;
    }
    if (!next)
        return std::nullopt;
    next->turn = ++m_turns;
    // Due is counted from now, not from the old due time: with pace 1000, a device due at 5000 and
    // taken at 5300 is next due at 6300.
    next->dueMs = nowMs + (next->offline ? m_timing.probeMs : m_asFast ? 0 : m_timing.paceMs);
    LineRequest r;
    r.device = int(next - m_devices.data());
    r.address = next->address;
    r.register_ = kBlockStarts[size_t(next->block)];
    return r;
}

std::optional<qint64> LineSchedule::NextDueMs() const {
    // A queued write reports 0, a time already past, which LinePoller clamps to an immediate
    // wake-up.
    if (!m_writes.empty())
        return qint64(0);
    if (!m_polling || m_devices.empty())
        return std::nullopt;
    qint64 earliest = m_devices.front().dueMs;
    for (const Device& d : m_devices)
        earliest = std::min(earliest, d.dueMs);
    return earliest;
}

void LineSchedule::Answered(int device) {
    Device& d = m_devices[size_t(device)];
    // Wraps back to 0 after the last block in kBlockStarts.
    d.block = (d.block + 1) % int(kBlockStarts.size());
}

void LineSchedule::SetOffline(int device, bool offline, qint64 nowMs) {
    Device& d = m_devices[size_t(device)];
    // A repeated call changes nothing, so it does not push a probe further out.
    if (d.offline == offline)
        return;
    d.offline = offline;
    // Going offline, the probe period runs from the poll that was missed last; coming back, at once.
    d.dueMs = offline ? nowMs + m_timing.probeMs : nowMs;
}
