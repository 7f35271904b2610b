#pragma once
// The service's configuration file (INI, /etc/z7d/z7d.conf): which fleet it polls, where it records,
// and how it publishes to the MQTT broker. Read strictly: an unknown section or key, a repeated key, a
// value of the wrong kind or a fleet file that cannot be used refuses the whole file with the line of
// every fault, so the service never runs with a setting the operator did not mean.
//
//   [fleet]
//   file=/etc/z7d/fleet.json
//   [history]
//   path=/var/lib/z7d/history.sqlite      ; empty: no history
//   [log]
//   traffic=                              ; a traffic log file, empty: none
//   [mqtt]
//   host=localhost
//   port=1883
//   tls=false                             ; true: verify the broker's certificate against ca_file
//   ca_file=
//   cert_file=                            ; client certificate and key, optional
//   key_file=
//   username=
//   password_file=                        ; never the password itself
//   topic_prefix=z7/site1
//   client_id=z7d-site1
//   commands=off                          ; off | on
//   command_allow=input_setting_pct,run,max_output_pct,min_output_pct
//   homeassistant=off                     ; on: Home Assistant discovery

#include "FleetFile.h"
#include "Quantities.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>
#include <vector>

struct MqttSettings {
    QString host = QStringLiteral("localhost");
    int port = 1883;
    bool tls = false;
    QString caFile;   // with tls: the CA the broker's certificate must chain to; empty: the system's store
    QString certFile; // a client certificate and its key, both or neither
    QString keyFile;
    QString username;
    QString passwordFile; // empty: no password
    QString topicPrefix = QStringLiteral("z7");
    QString clientId = QStringLiteral("z7d");
    bool commands = false;
    // The quantities a command may set, of the four an operator may set (SettableQuantities()).
    std::vector<Quantity> commandAllow;
    bool homeAssistant = false;
    bool operator==(const MqttSettings&) const = default;
};

struct ServiceConfig {
    QString fleetFile = QStringLiteral("/etc/z7d/fleet.json");
    Fleet fleet; // the fleet file's content, read with the configuration
    QString historyPath = QStringLiteral("/var/lib/z7d/history.sqlite"); // empty: no history
    QString trafficLog;                                                  // empty: none
    MqttSettings mqtt;
};

// One fault of a configuration file: its line (from 1; 0 when it concerns the file as a whole, such as
// a file that cannot be read or a key that is missing) and what is wrong, in English (the journal's).
struct ConfigProblem {
    int line = 0;
    QString what;
    // "z7d.conf:12: port must be a whole number from 1 to 65535", or "z7d.conf: ..." without a line.
    QString Text(const QString& fileName) const;
};

// The quantities an operator may set, in the order of kQuantities: input_setting_pct, run,
// max_output_pct, min_output_pct.
const std::vector<Quantity>& SettableQuantities();

// Reads a configuration text; `baseDir` resolves relative paths (the fleet file's among them), the
// fleet file is read and checked too. Every fault found is listed in `problems`; nothing when any.
std::optional<ServiceConfig> ReadServiceConfig(const QByteArray& text, const QString& baseDir,
                                               QList<ConfigProblem>* problems);
std::optional<ServiceConfig> ReadServiceConfigFile(const QString& path, QList<ConfigProblem>* problems);

// The password in `path`: its first line without the line end. Refused (nothing, with the reason) when
// the file cannot be read, is not a regular file, or can be read or written by others than its owner and
// group (mode bits o+rwx), as a password file must not be.
std::optional<QByteArray> ReadPasswordFile(const QString& path, QString* error);
