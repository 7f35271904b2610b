#pragma once
// Which request goes on a fleet's line next, without a port or a clock of its own: operator writes
// first, in the order given; then the device whose poll is due longest, each device's blocks in turn,
// at most one block per device per pace period (or back to back when polling as fast as possible). A
// device that is offline is asked once per probe period until it answers, and never holds the others up.
// Polls that fell behind are not made up: a device is due one pace period after its last poll was sent.

#include "ModbusFrame.h"

#include <QList>
#include <QtGlobal>

#include <deque>
#include <optional>
#include <vector>

struct LineRequest {
    enum class Kind : quint8 { Poll, Write };
    Kind kind = Kind::Poll;
    int device = 0;        // index of the device on the line
    quint8 address = 0;    // its slave address
    quint8 register_ = 0;  // poll: the block's first register; write: the register written
    quint16 value = 0;     // write: the value
    quint64 commandId = 0; // write: the operator's command it carries

    ModbusRequest Frame() const;
    bool IsWrite() const { return kind == Kind::Write; }
    bool operator==(const LineRequest&) const = default;
};

class LineSchedule {
public:
    struct Timing {
        qint64 paceMs = 1000;   // one block per device per pace period
        qint64 probeMs = 10000; // an offline device is asked this often
    };

    LineSchedule(const QList<quint8>& addresses, bool asFastAsPossible, Timing timing);

    void SetTiming(const Timing& timing) { m_timing = timing; }

    // Polling on or off; writes go out either way. Switching it on makes every device due at once.
    void SetPolling(bool on, qint64 nowMs);
    bool Polling() const { return m_polling; }

    void QueueWrite(int device, quint8 reg, quint16 value, quint64 commandId);
    int QueuedWrites() const { return int(m_writes.size()); }
    // Drops queued writes, as when the line closes; the writes dropped.
    QList<LineRequest> DropWrites();

    // The request to send at `nowMs`, if one is due; it is taken off the queue or counted as polled.
    std::optional<LineRequest> Take(qint64 nowMs);
    // The earliest time a request will be due, if any (a write is due at once).
    std::optional<qint64> NextDueMs() const;

    // A poll's block was answered: the device's next poll asks for its next block.
    void Answered(int device);
    // Offline devices are only probed; a device that comes back is due at once.
    void SetOffline(int device, bool offline, qint64 nowMs);
    bool Offline(int device) const { return m_devices[size_t(device)].offline; }
    // The block (0, 1 or 2) a device's next poll asks for.
    int Block(int device) const { return m_devices[size_t(device)].block; }

private:
    struct Device {
        quint8 address = 0;
        int block = 0;
        bool offline = false;
        qint64 dueMs = 0;
        quint64 turn = 0; // when it was last polled, in polls: ties go to the longest waiting
    };
    std::vector<Device> m_devices;
    bool m_asFast = false;
    Timing m_timing;
    bool m_polling = false;
    quint64 m_turns = 0;
    std::deque<LineRequest> m_writes;
};
