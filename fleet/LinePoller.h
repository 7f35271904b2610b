#pragma once
// Polls the Z7s of one line of the fleet, without a window. It owns the line's port and puts one request
// on it at a time, never one while an answer is due: a reply ends by its length (or 3.5 characters of
// silence), or by the form's 100 ms of silence when the line asks for it, or it is missing at the line's
// time-out; the next request follows after the line's gap. Which request goes next is the schedule's
// (LineSchedule); whether a device answers is PollHealth's, the same count that the form's line uses.
//
// Every request, delivery and missing answer is handed on as a traffic record with the address, judged
// by the same checks as the form's replies, so the monitor, the traffic log, the statistics and the
// history read a fleet's line as they read the form's.

#include "DeviceState.h"
#include "FleetFile.h"
#include "LineFormat.h"
#include "LineSchedule.h"
#include "PollHealth.h"
#include "SerialComm.h"
#include "Traffic.h"

#include <QList>
#include <QObject>
#include <QTimer>

#include <memory>
#include <optional>

class TCommPort;

class LinePoller : public QObject {
    Q_OBJECT
public:
    struct Timing {
        int paceMs = 1000;        // one block per device per second, the form's pace
        int probeMs = 10000;      // an offline device is asked this often
        int reopenFirstMs = 1000; // a line that vanished is opened again after this, doubling up to
        int reopenMaxMs = 30000;  // this
    };

    // The port layer follows the line's port name (a device, or tcp://HOST:PORT); tests pass a layer.
    LinePoller(const FleetLine& line, bool asFastAsPossible, QObject* parent = nullptr);
    LinePoller(const FleetLine& line, bool asFastAsPossible, std::unique_ptr<TCommPort> port,
               QObject* parent = nullptr);
    ~LinePoller() override;

    void SetTiming(const Timing& timing);

    // Opens the line and polls while polling is on; a line that cannot be opened, or vanishes, is tried
    // again with growing pauses until Stop.
    void Start();
    // Closes the line; its devices go offline and queued commands are dropped (commandEnded: Refused, or
    // NoReply for the one whose answer was due).
    void Stop();
    bool Started() const { return m_started; }
    bool IsOpen() const { return m_comm->IsOpen(); }
    // Why the line is not open, in the port layer's words; empty while it is.
    QString LineError() const { return m_lineError; }

    // Polling on or off (the 通讯 box; on unless switched off); readings are kept and turn stale while
    // it is off.
    void SetPolling(bool on);
    bool Polling() const { return m_schedule.Polling(); }

    // An operator's write of one register of a device (by its index on the line), sent before any poll.
    // Its id, or nothing when the line is not open or polling is off: then nothing is sent.
    std::optional<quint64> Write(int device, quint8 reg, quint16 value);

    const FleetLine& Line() const { return m_line; }
    const QList<DeviceState>& Devices() const { return m_devices; }
    // The index of the device at a slave address, if the line has one.
    std::optional<int> DeviceAt(quint8 address) const;
    // The poll health of a device, for tests and the overview's details.
    const PollHealth& Health(int device) const { return m_health[size_t(device)]; }
    // Whether an answer is due on the line now.
    bool AnswerDue() const { return m_awaited.has_value(); }
    TComm& Comm() { return *m_comm; }

signals:
    // Every request, delivery and missing answer, in the order they happened on the line.
    void traffic(const TrafficRecord& record);
    // What the fleet knows of a device changed: a block read, its link, the line.
    void deviceChanged(int device);
    // A write ended: Confirmed, or the verdict that refused it (NoReply when nothing came back, Refused
    // when the port did not take it or the line closed first).
    void commandEnded(quint64 commandId, int device, Verdict verdict);
    // The line opened or closed (also when it vanished); `error` says why an opening failed.
    void lineChanged(bool open, const QString& error);

private:
    void setUp();
    void openLine();
    void onOpened(const QString& error);
    void lineLost();
    void closeLine(const QString& why);
    void scheduleReopen();
    void sendNext();
    void onReceive(const char* buffer, quint16 length);
    void onNoReply();
    void missing();
    void endExchange(const TrafficRecord& record);
    // The pause after an exchange: the next request at its end, or when the next poll is due if later.
    void armGap();
    void sendSoon();
    // Stamps the record, fills in the request it concerns, and hands it on.
    void report(TrafficRecord& record);
    // Decides the device's link from the line, its health and polling; true when it changed.
    bool updateLink(int device);
    qint64 nowMs() const;

    FleetLine m_line;
    std::unique_ptr<TComm> m_comm;
    LineSchedule m_schedule;
    Timing m_timing;
    QList<DeviceState> m_devices;
    std::vector<PollHealth> m_health;
    bool m_started = false;
    QString m_lineError;
    // The request whose answer is due, and when the port took it.
    std::optional<LineRequest> m_awaited;
    qint64 m_sentUs = 0;
    quint64 m_commandIds = 0;
    QTimer m_wake; // the next request: after the gap, or when the next poll is due
    bool m_inGap = false;
    qint64 m_gapEndMs = 0;
    QTimer m_deadline; // a reply the port layer never settled counts as missing after this
    QTimer m_reopen;
    int m_reopenDelayMs = 0;
};
