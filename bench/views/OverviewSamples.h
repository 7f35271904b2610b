/*
 * Builds DeviceState values for the overview's benchmark and screenshot. SampleDevice fills in one
 * device's names, address, link state and given registers, and SampleLine makes six devices on
 * consecutive addresses of one line, one for each state the overview meets.
 */
#pragma once
// Devices in the states an overview meets, for the overview's benchmark and its picture.

#include "DeviceState.h"

#include <QDateTime>

#include <initializer_list>
#include <utility>

inline DeviceState SampleDevice(const QString& line, int address, DeviceLink link,
                                std::initializer_list<std::pair<int, qint32>> registers) {
    DeviceState s;
    s.lineId = line;
    s.port = QStringLiteral("/dev/ttyUSB%1").arg(line);
    s.name = QStringLiteral("Zone %1").arg(address);
    s.address = quint8(address);
    s.link = link;
    // An empty register list leaves lastAcceptedUtcMs unset, as for a device that has not answered
    // yet; otherwise address 3 was last accepted 3000 ms before now.
    if (registers.size() != 0)
        s.lastAcceptedUtcMs = QDateTime::currentMSecsSinceEpoch() - 1000 * address;
    for (const auto& [reg, raw] : registers) {
        // Marking the block lets Register() return the value: register 11 marks block 1 and lands
        // at image[11], while register 22 would land at image[18].
        s.blockRead[size_t(reg / kBlockLength)] = true;
        s.image[size_t(reg <= 15 ? reg : reg - 4)] = raw;
    }
    return s;
}

// Zone 1 to 6 on one line: running, alarmed, stopped, stale, offline and not yet answered.
inline QList<DeviceState> SampleLine(const QString& line, int firstAddress = 1) {
    const int a = firstAddress;
    return {
        SampleDevice(line, a, DeviceLink::Live, {{3, 1}, {11, 453}, {12, 65}, {13, 0}}),
        SampleDevice(line, a + 1, DeviceLink::Live, {{3, 1}, {11, 1000}, {12, 131}, {13, 0x0011}}),
        SampleDevice(line, a + 2, DeviceLink::Live, {{3, 0}, {11, 0}, {12, 24}, {13, 0}}),
        SampleDevice(line, a + 3, DeviceLink::Stale, {{3, 1}, {11, 287}, {12, 58}, {13, 0}}),
        SampleDevice(line, a + 4, DeviceLink::Offline, {{3, 1}, {11, 612}, {12, 71}, {13, 0x0040}}),
        SampleDevice(line, a + 5, DeviceLink::Waiting, {}),
    };
}
