#pragma once
// The service's work for one configuration: the fleet's line pollers, the history, the traffic log
// and the MQTT publication, until it is stopped (or replaced by a re-read configuration). What it
// does is said on stderr, one line per event, for the journal.

#include "DeviceMessages.h"
#include "FleetPoller.h"
#include "FleetWatch.h"
#include "HistoryRecorder.h"
#include "MqttClient.h"
#include "ServiceConfig.h"
#include "TrafficLogFile.h"

#include <QHash>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class Service : public QObject {
    Q_OBJECT
public:
    explicit Service(ServiceConfig config, QObject* parent = nullptr);
    ~Service() override;

    // Opens the history and the traffic log, starts the MQTT client and the line pollers. False with
    // the reason when the history or the log cannot be used or the MQTT settings are unusable (a
    // broker that is away is no error: it is tried again).
    bool Start(QString* error);
    // A clean end: the history records the stop with `reason`, every device and the service are
    // published offline, the lines are closed.
    void Stop(const QString& reason);
    // Reopens the traffic log (after log rotation).
    void ReopenLogs();

    const ServiceConfig& Config() const { return m_config; }
    FleetPoller& Poller() { return *m_poller; }

    // Where the lines of the service go; stderr unless set (tests).
    static void SetLogSink(std::function<void(const QString&)> sink);
    static void Log(const QString& line);

private:
    void onConnected();
    void onDetected(int device, const EventDetector::Output& out);
    void onDeviceChanged(int device);
    void onMessage(const QString& topic, const QByteArray& payload, const QString& user);
    void onCommandEnded(quint64 id, int device, Verdict verdict);
    void publishDevice(int device);
    void publishOutcome(int device, const CommandOutcome& outcome);
    QString Topic(int device, const QString& leaf) const;
    std::optional<int> DeviceAt(const QString& lineId, int address) const;

    ServiceConfig m_config;
    std::unique_ptr<FleetPoller> m_poller;
    std::unique_ptr<FleetWatch> m_watch;
    std::unique_ptr<HistoryRecorder> m_history;
    TrafficLogFile m_trafficLog;
    MqttClient m_mqtt;
    std::vector<std::optional<bool>> m_online; // what availability last said of each device
    std::vector<bool> m_fresh;                 // an accepted block not yet published, by device
    struct Pending {
        int device = 0;
        CommandOutcome outcome;
    };
    QHash<quint64, Pending> m_pending; // commands on the wire, by the poller's id
    bool m_started = false;
};
