#pragma once
// Every line of a fleet, each with its own poller, and its devices numbered across the fleet in the
// order of the file: the first line's devices first. Windows and the form address a device by that
// number; the line poller is asked for whatever concerns one line.

#include "FleetFile.h"
#include "LinePoller.h"

#include <QObject>

#include <memory>
#include <vector>

class FleetPoller : public QObject {
    Q_OBJECT
public:
    explicit FleetPoller(const Fleet& fleet, QObject* parent = nullptr);
    ~FleetPoller() override;

    const Fleet& Definition() const { return m_fleet; }
    void Start();
    void Stop();
    // Polling of every line on or off (the 通讯 box).
    void SetPolling(bool on);
    bool Polling() const { return m_polling; }

    int DeviceCount() const { return int(m_places.size()); }
    const DeviceState& Device(int device) const;
    QList<DeviceState> Devices() const;
    int LineCount() const { return int(m_lines.size()); }
    LinePoller& Line(int line) { return *m_lines[size_t(line)]; }
    const LinePoller& Line(int line) const { return *m_lines[size_t(line)]; }
    // The line a device is on, and its index there.
    int LineOf(int device) const { return m_places[size_t(device)].line; }
    int IndexOnLine(int device) const { return m_places[size_t(device)].index; }

    // An operator's write to a device, as LinePoller::Write: its id, or nothing when not sent.
    std::optional<quint64> Write(int device, quint8 reg, quint16 value);

signals:
    // A record of a line; `device` is the device it concerns, -1 when it concerns none of them.
    void traffic(int line, int device, const TrafficRecord& record);
    void deviceChanged(int device);
    void commandEnded(quint64 commandId, int device, Verdict verdict);
    void lineChanged(int line, bool open, const QString& error);

private:
    struct Place {
        int line = 0;
        int index = 0;
    };
    Fleet m_fleet;
    std::vector<std::unique_ptr<LinePoller>> m_lines;
    std::vector<Place> m_places;
    std::vector<int> m_firstDevice; // of each line
    bool m_polling = true;
};
