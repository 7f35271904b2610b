#pragma once
// What the fleet knows of one device: its place in the fleet, whether its readings are live, and the
// registers its last accepted replies carried. The line poller keeps it; the overview, the form and the
// history only read it.

#include "ModbusFrame.h"
#include "Quantities.h"

#include <QString>
#include <QtGlobal>

#include <array>
#include <optional>

// Whether a device's readings can be trusted now.
enum class DeviceLink : quint8 {
    Waiting, // no accepted reply yet since the line opened
    Live,    // the last poll was answered, or too few were missed to call it offline
    Stale,   // readings are kept, but polling is switched off
    Offline, // three polls in a row went unanswered or were refused, or the line is closed
};

struct DeviceState {
    static constexpr int kImageSize = 21; // registers 0 to 15 and 20 to 24, as the form keeps them

    QString lineId;
    QString port;
    QString name;
    quint8 address = 1;
    DeviceLink link = DeviceLink::Waiting;
    // The wall-clock time (ms since 1970, UTC) of the last accepted read reply.
    std::optional<qint64> lastAcceptedUtcMs;
    std::array<qint32, kImageSize> image{};
    // Which of the three blocks (registers 0, 10 and 20 on) an accepted reply has filled.
    std::array<bool, 3> blockRead{};

    // "/dev/ttyUSB0#1": the history's and the traffic log's key of the device.
    QString Key() const { return port + QLatin1Char('#') + QString::number(address); }

    static bool IsKeptRegister(int reg) { return (reg >= 0 && reg <= 15) || (reg >= 20 && reg <= 24); }
    // Where a kept register stands in the image.
    static size_t ImageIndex(int reg) { return size_t(reg <= 15 ? reg : reg - 4); }
    // A register's content, 0 to 65535, once the block that carries it has been read.
    std::optional<qint32> Register(int reg) const {
        if (!IsKeptRegister(reg) || !blockRead[size_t(reg / kBlockLength)])
            return std::nullopt;
        return image[ImageIndex(reg)];
    }
    // A quantity as the form shows it (Quantities.h), once its block has been read.
    std::optional<double> Value(Quantity q) const {
        const std::optional<qint32> raw = Register(Info(q).reg);
        if (!raw)
            return std::nullopt;
        return ScaledValue(q, *raw);
    }
    // The alarm bits of register 13 (kAlarmNames), once read.
    std::optional<quint16> Alarms() const {
        const std::optional<qint32> raw = Register(Info(Quantity::Alarms).reg);
        if (!raw)
            return std::nullopt;
        return quint16(*raw) & kAlarmMask;
    }

    bool operator==(const DeviceState&) const = default;
};
