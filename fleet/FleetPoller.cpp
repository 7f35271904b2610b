/*
 * Gives each line of a fleet its own LinePoller and numbers the devices across the fleet, lines in
 * file order. Each line's signals are relayed with their device indices shifted by the line's
 * first fleet number, and Device and Write map a fleet number back to a line and an index through
 * m_places.
 */
#include "FleetPoller.h"

FleetPoller::FleetPoller(const Fleet& fleet, QObject* parent) : QObject(parent), m_fleet(fleet) {
    for (int l = 0; l < fleet.lines.size(); ++l) {
        const FleetLine& line = fleet.lines[l];
        m_firstDevice.push_back(int(m_places.size()));
        for (int i = 0; i < line.devices.size(); ++i)
            m_places.push_back({l, i});
        auto poller = std::make_unique<LinePoller>(line, fleet.asFastAsPossible);
        LinePoller* p = poller.get();
        const int first = m_firstDevice.back();
        connect(p, &LinePoller::traffic, this, [this, l, p, first](const TrafficRecord& r) {
            // A record whose function is 0 is taken as tied to no request, so it gets -1 even when
            // its address matches a device.
            const std::optional<int> at = r.function != 0 ? p->DeviceAt(r.address) : std::nullopt;
            emit traffic(l, at ? first + *at : -1, r);
        });
        connect(p, &LinePoller::deviceChanged, this, [this, first](int d) { emit deviceChanged(first + d); });
        connect(p, &LinePoller::commandEnded, this, [this, first](quint64 id, int d, Verdict v) {
            emit commandEnded(id, d < 0 ? -1 : first + d, v);
        });
        connect(p, &LinePoller::lineChanged, this,
                [this, l](bool open, const QString& error) { emit lineChanged(l, open, error); });
        m_lines.push_back(std::move(poller));
    }
}

FleetPoller::~FleetPoller() = default;

void FleetPoller::Start() {
    // Each line takes the fleet's polling setting before it opens.
    for (auto& line : m_lines) {
        line->SetPolling(m_polling);
        line->Start();
    }
}

void FleetPoller::Stop() {
    for (auto& line : m_lines)
        line->Stop();
}

void FleetPoller::SetPolling(bool on) {
    m_polling = on;
    for (auto& line : m_lines)
        line->SetPolling(on);
}

// `device` must lie in 0..DeviceCount()-1; the same holds for Write.
const DeviceState& FleetPoller::Device(int device) const {
    const Place& p = m_places[size_t(device)];
    return m_lines[size_t(p.line)]->Devices()[p.index];
}

QList<DeviceState> FleetPoller::Devices() const {
    QList<DeviceState> all;
    for (const auto& line : m_lines)
        all += line->Devices();
    return all;
}

std::optional<quint64> FleetPoller::Write(int device, quint8 reg, quint16 value) {
    const Place& p = m_places[size_t(device)];
    return m_lines[size_t(p.line)]->Write(p.index, reg, value);
}
