/*
 * Runs the work of one configuration: Start wires the fleet poller, the per-device watches, the
 * history and the traffic log to the MQTT client, and Stop unwinds them so that the last offline
 * messages still go out. The poller's and the client's signals arrive in the owner's thread.
 * Detected blocks and events go to the history and to event topics, device changes go to retained
 * availability and state topics, and command results go to command topics. Commands arrive as
 * messages on set topics and are checked against the allowed quantities and the register's range.
 * They then wait in m_pending under the poller's id until onCommandEnded reports their fate.
 */
#include "Service.h"

#include "SetPoint.h"
#include "Z7Version.h"

#include <QDateTime>
#include <QLocale>

#include <algorithm>
#include <cstdio>

namespace {

// Shared by every Service, since Log is static. Until SetLogSink sets it, lines go to stderr.
std::function<void(const QString&)> g_sink;

QString OnOff(bool on) {
    return on ? QStringLiteral("online") : QStringLiteral("offline");
}

// A name that came from afar, as the history and the log keep it: one printable word, not too long.
QString Word(const QString& text) {
    // Keeps at most 64 characters and turns each space or unprintable character into _, so the
    // user name "a b" is recorded as a_b.
    QString word = text.left(64);
    for (QChar& c : word)
        if (c.isSpace() || !c.isPrint())
            c = QLatin1Char('_');
    return word;
}

// Who gave a command from afar.
QString Identity(const QString& user) {
    // An empty user property gives plain mqtt, and the user alice gives mqtt:alice.
    const QString word = Word(user);
    return word.isEmpty() ? QStringLiteral("mqtt") : QStringLiteral("mqtt:") + word;
}

} // namespace

void Service::SetLogSink(std::function<void(const QString&)> sink) {
    g_sink = std::move(sink);
}

// With a sink set, nothing goes to stderr. The flush sends each line out at once rather than when
// a buffer fills.
void Service::Log(const QString& line) {
    if (g_sink) {
        g_sink(line);
        return;
    }
    std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
    std::fflush(stderr);
}

Service::Service(ServiceConfig config, QObject* parent) : QObject(parent), m_config(std::move(config)) {}

Service::~Service() {
    Stop(QStringLiteral("service ended"));
}

bool Service::Start(QString* error) {
    const MqttSettings& mqtt = m_config.mqtt;
    MqttClient::Options options;
    options.host = mqtt.host;
    options.port = mqtt.port;
    options.tls = mqtt.tls;
    options.caFile = mqtt.caFile;
    options.certFile = mqtt.certFile;
    options.keyFile = mqtt.keyFile;
    options.username = mqtt.username;
    options.clientId = mqtt.clientId;
    // The broker publishes this retained offline status if the service vanishes. onConnected
    // overwrites it with online, and Stop publishes offline itself.
    options.willTopic = StatusTopic(mqtt.topicPrefix);
    options.willPayload = "offline";
    // Without a password file no password is sent. A file that cannot be used fails Start before
    // the history or any line is opened.
    if (!mqtt.passwordFile.isEmpty()) {
        const std::optional<QByteArray> password = ReadPasswordFile(mqtt.passwordFile, error);
        if (!password)
            return false;
        options.password = *password;
    }

    // When Open fails, the recorder is dropped so that m_history stays null, which is the test
    // every other use of the history makes.
    if (!m_config.historyPath.isEmpty()) {
        m_history = std::make_unique<HistoryRecorder>();
        if (!m_history->Open(m_config.historyPath, error)) {
            m_history.reset();
            return false;
        }
        // The writer thread's news, said from there: the log takes a line at a time.
        m_history->SetFailed(
            [](const QString& why) { Log(QStringLiteral("history: writing fails: %1").arg(why)); });
        m_history->SetRecovered([] { Log(QStringLiteral("history: writing works again")); });
    }
    if (!m_config.trafficLog.isEmpty() && !m_trafficLog.Open(m_config.trafficLog, error))
        return false;
    // Connected even when no traffic log is configured; the traffic handler below writes only
    // while the file is open.
    connect(&m_trafficLog, &TrafficLogFile::writeFailed, this,
            [](const QString& why) { Log(QStringLiteral("traffic log: writing fails: %1").arg(why)); });

    // The watch is built on the poller. The two per-device vectors are sized to its device count,
    // and every handler below indexes them by device number without a bounds check.
    m_poller = std::make_unique<FleetPoller>(m_config.fleet);
    m_watch = std::make_unique<FleetWatch>(m_poller.get());
    m_online.assign(size_t(m_poller->DeviceCount()), std::nullopt);
    m_fresh.assign(size_t(m_poller->DeviceCount()), false);
    for (int d = 0; d < m_poller->DeviceCount(); ++d) {
        LineWatch* watch = m_watch->Device(d);
        connect(watch, &LineWatch::detected, this,
                [this, d](const EventDetector::Output& out) { onDetected(d, out); });
        // Each device's history opens with a recording mark that names the program version; Stop
        // writes the matching end mark with its reason.
        if (m_history)
            m_history->Record(watch->Detector().OnRecording(true, watch->Device(),
                                                            QStringLiteral("z7d %1").arg(kZ7Version),
                                                            QDateTime::currentMSecsSinceEpoch()));
    }
    connect(m_poller.get(), &FleetPoller::deviceChanged, this, &Service::onDeviceChanged);
    connect(m_poller.get(), &FleetPoller::commandEnded, this, &Service::onCommandEnded);
    connect(m_poller.get(), &FleetPoller::traffic, this, [this](int, int, const TrafficRecord& record) {
        if (m_trafficLog.IsOpen())
            m_trafficLog.Write(record);
    });
    connect(m_poller.get(), &FleetPoller::lineChanged, this, [this](int line, bool open, const QString& why) {
        // line is an index into the configured fleet lines. A reason for closing is appended after
        // a colon only when there is one.
        const FleetLine& l = m_config.fleet.lines[line];
        Log(open ? QStringLiteral("line %1 (%2): open").arg(l.id, l.port)
                 : QStringLiteral("line %1 (%2): closed%3")
                       .arg(l.id, l.port, why.isEmpty() ? QString() : QStringLiteral(": ") + why));
    });

    connect(&m_mqtt, &MqttClient::connected, this, &Service::onConnected);
    connect(&m_mqtt, &MqttClient::disconnected, this, [this](const QString& why) {
        Log(QStringLiteral("broker %1:%2: %3").arg(m_config.mqtt.host).arg(m_config.mqtt.port).arg(why));
    });
    connect(&m_mqtt, &MqttClient::message, this, &Service::onMessage);
    connect(&m_mqtt, &MqttClient::publishRefused, this, [this](const QString& why) {
        Log(QStringLiteral(
                "broker %1:%2 refuses a message of z7d: %3 (does its ACL let this user write the topics?)")
                .arg(m_config.mqtt.host)
                .arg(m_config.mqtt.port)
                .arg(why));
    });
    // The filter is registered before Start, so the client subscribes to it on its first
    // connection and again after each reconnection.
    if (mqtt.commands)
        m_mqtt.Subscribe(SetTopicFilter(mqtt.topicPrefix), 1);
    // The poller starts only after the client accepted its options. On failure m_started stays
    // false, so a later Stop, including the destructor's, does nothing.
    if (!m_mqtt.Start(options, error))
        return false;

    m_poller->Start();
    m_started = true;
    Log(QStringLiteral("z7d %1: %2 devices on %3 lines, publishing to %4:%5 under %6, commands %7")
            .arg(kZ7Version)
            .arg(m_poller->DeviceCount())
            .arg(m_poller->LineCount())
            .arg(mqtt.host)
            .arg(mqtt.port)
            .arg(mqtt.topicPrefix, mqtt.commands ? QStringLiteral("on") : QStringLiteral("off")));
    return true;
}

void Service::Stop(const QString& reason) {
    // Runs only once: the destructor calls it again after an explicit Stop.
    if (!m_started)
        return;
    m_started = false;
    // The lines first: their devices go offline, and what is on its way is settled.
    m_poller->Stop();
    // The per-device offline messages are queued before m_mqtt.Stop, which publishes the service's
    // offline status last and waits for the queue to drain before it disconnects.
    for (int d = 0; d < m_poller->DeviceCount(); ++d) {
        m_mqtt.Publish(Topic(d, QStringLiteral("availability")), "offline", 1, true);
        if (m_history)
            m_history->Record(m_watch->Device(d)->Detector().OnRecording(
                false, m_watch->Device(d)->Device(), reason, QDateTime::currentMSecsSinceEpoch()));
    }
    m_mqtt.Stop(StatusTopic(m_config.mqtt.topicPrefix), "offline");
    // The history is closed only after the end marks of every device have been recorded.
    if (m_history)
        m_history->Close();
    Log(QStringLiteral("z7d stopped: %1").arg(reason));
}

void Service::ReopenLogs() {
    if (m_trafficLog.IsOpen())
        m_trafficLog.Reopen();
}

// Topics are built from the device's line id and address, so DeviceAt can map a parsed set topic
// back to the same device index.
QString Service::Topic(int device, const QString& leaf) const {
    const DeviceState& d = m_poller->Device(device);
    return DeviceTopic(m_config.mqtt.topicPrefix, d.lineId, d.address, leaf);
}

// A linear search that returns the first device with this line id and address.
std::optional<int> Service::DeviceAt(const QString& lineId, int address) const {
    for (int d = 0; d < m_poller->DeviceCount(); ++d)
        if (m_poller->Device(d).lineId == lineId && m_poller->Device(d).address == address)
            return d;
    return std::nullopt;
}

void Service::onConnected() {
    Log(QStringLiteral("broker %1:%2: connected").arg(m_config.mqtt.host).arg(m_config.mqtt.port));
    // Everything retained is said again: the broker may have lost it, or another client replaced it.
    m_mqtt.Publish(StatusTopic(m_config.mqtt.topicPrefix), "online", 1, true);
    // Capabilities and, when enabled, the Home Assistant discovery messages are retained, so
    // clients that subscribe later still receive them.
    for (int d = 0; d < m_poller->DeviceCount(); ++d) {
        m_mqtt.Publish(Topic(d, QStringLiteral("capabilities")),
                       CapabilitiesPayload(m_config.mqtt.commands, m_config.mqtt.commandAllow), 1, true);
        if (m_config.mqtt.homeAssistant)
            for (const Discovery& message : HomeAssistantDiscovery(
                     m_config.mqtt.topicPrefix, m_config.mqtt.clientId, m_poller->Device(d),
                     m_config.mqtt.commands, m_config.mqtt.commandAllow))
                m_mqtt.Publish(message.topic, message.payload, 1, true);
        // Forgetting what availability last said makes publishDevice publish it again, online or
        // offline, because the broker's retained copy may be gone.
        m_online[size_t(d)].reset();
        publishDevice(d);
    }
}

void Service::publishDevice(int device) {
    const DeviceState& d = m_poller->Device(device);
    // A device counts as online only while its link is Live; every other link state is published
    // as offline.
    const bool online = d.link == DeviceLink::Live;
    // Availability goes out only when it differs from what was last said. An empty optional
    // differs from both true and false, so the first call always publishes.
    if (m_online[size_t(device)] != online) {
        m_online[size_t(device)] = online;
        m_mqtt.Publish(Topic(device, QStringLiteral("availability")), OnOff(online).toLatin1(), 1, true);
    }
    // State is published only after the device's first accepted reply; before that there is
    // nothing to report.
    if (d.lastAcceptedUtcMs)
        m_mqtt.Publish(Topic(device, QStringLiteral("state")), StatePayload(d, online), 1, true);
}

void Service::onDeviceChanged(int device) {
    const DeviceState& d = m_poller->Device(device);
    const bool online = d.link == DeviceLink::Live;
    // The poller tells of a reply before it keeps the reply's registers, and of the device after: a
    // block the watch accepted is published here, with the registers it carried.
    const bool fresh = m_fresh[size_t(device)];
    m_fresh[size_t(device)] = false;
    std::optional<bool>& said = m_online[size_t(device)];
    // A change means a difference from what was said, except for a device still Waiting that has
    // never been reported. At start, such a device is not published offline just because it has
    // not answered yet. Empty and Waiting gives no change; empty and Live gives a change.
    const bool linkChanged = said != online && !(d.link == DeviceLink::Waiting && !said.has_value());
    // Logged when something was said before, or when the first word is offline. A device's first
    // online is published but not logged.
    if (linkChanged && (said.has_value() || !online))
        Log(QStringLiteral("device %1 (%2): %3").arg(d.name, d.Key(), OnOff(online)));
    if (fresh || linkChanged)
        publishDevice(device);
}

void Service::onDetected(int device, const EventDetector::Output& out) {
    // The block is recorded before its events. Only the events are published here; the block waits
    // for the device change that follows, through m_fresh.
    if (m_history) {
        if (out.block)
            m_history->Record(*out.block);
        for (const HistoryEvent& e : out.events)
            m_history->Record(e);
    }
    for (const HistoryEvent& e : out.events)
        m_mqtt.Publish(Topic(device, QStringLiteral("event")), EventPayload(e), 1, false);
    if (out.block)
        m_fresh[size_t(device)] = true;
}

void Service::onMessage(const QString& topic, const QByteArray& payload, const QString& user) {
    // With commands off, every message is dropped without a log line.
    if (!m_config.mqtt.commands)
        return;
    const std::optional<SetTopic> set = ParseSetTopic(m_config.mqtt.topicPrefix, topic);
    // A malformed topic and a topic that names no configured device share one log line and get no
    // outcome, since there is no device to publish it under.
    const std::optional<int> found = set ? DeviceAt(set->lineId, set->address) : std::nullopt;
    const QString who = Identity(user);
    if (!found) {
        Log(QStringLiteral("command on %1 from %2 ignored: no such device").arg(topic, who));
        return;
    }
    const int device = *found;
    CommandOutcome outcome;
    outcome.quantity = set->quantity;
    outcome.user = who;
    outcome.utcMs = QDateTime::currentMSecsSinceEpoch();
    // The value is parsed before the checks so that every refusal can name it; a payload that is
    // not a number shows as ?.
    outcome.value = ParseCommandValue(payload);
    // Every refusal is published as a command outcome (which publishOutcome also logs), recorded
    // in the history and published as an event. The lambda captures by reference and is used only
    // within this call.
    const auto refuse = [&](const QString& reason) {
        outcome.fate = QStringLiteral("refused");
        outcome.reason = reason;
        publishOutcome(device, outcome);
        // Never sent, so no detector hears of it: recorded here, with who asked for what.
        const DeviceState& d = m_poller->Device(device);
        const HistoryEvent refused{
            outcome.utcMs, DeviceKey{d.port, d.address}, EventKind::CommandRefused,
            QStringLiteral("%1=%2 by %3: %4")
                .arg(Word(set->quantity),
                     outcome.value ? QString::number(*outcome.value) : QStringLiteral("?"), who, reason)};
        if (m_history)
            m_history->Record(refused);
        m_mqtt.Publish(Topic(device, QStringLiteral("event")), EventPayload(refused), 1, false);
    };
    std::optional<Quantity> quantity;
    // The topic's quantity must equal the key of a settable quantity exactly, including case.
    for (Quantity q : SettableQuantities())
        if (set->quantity == QLatin1String(Info(q).key))
            quantity = q;
    if (!quantity)
        return refuse(QStringLiteral("no such quantity to set"));
    // The checks run in a fixed order: known quantity, allowed by the configuration, plain number,
    // then register step and range. Each refusal names only the first check that failed.
    if (std::ranges::find(m_config.mqtt.commandAllow, *quantity) == m_config.mqtt.commandAllow.end())
        return refuse(QStringLiteral("not allowed by the service"));
    if (!outcome.value)
        return refuse(QStringLiteral("the value is not a plain number"));
    const SetPointRange range = KnobRange(*quantity);
    // The C locale reads the payload with a dot as the decimal point, whatever the system's
    // locale.
    const ParsedSetPoint parsed = ParseSetPoint(range, QString::fromLatin1(payload), QLocale::c());
    if (parsed.error == ParsedSetPoint::Error::TooManyDecimals)
        return refuse(QStringLiteral("finer than the register's step"));
    // Every other parse error is reported as out of range and quotes the range's bounds.
    if (parsed.error != ParsedSetPoint::Error::None)
        return refuse(QStringLiteral("out of range %1 to %2").arg(range.min).arg(range.max));
    const quint8 reg = Info(*quantity).reg;
    // The watch hears of the command whether or not it was sent, so its detector can record it. A
    // missing id means the line was not open.
    const std::optional<quint64> id = m_poller->Write(device, reg, parsed.raw);
    m_watch->OnCommand(device, reg, parsed.raw, id.has_value(), who);
    if (!id) {
        outcome.fate = QStringLiteral("not-sent");
        outcome.reason = QStringLiteral("the line is not open");
        publishOutcome(device, outcome);
        return;
    }
    // The outcome waits under the poller's id until onCommandEnded fills in its fate.
    m_pending.insert(*id, {device, outcome});
}

void Service::onCommandEnded(quint64 id, int device, Verdict verdict) {
    const auto it = m_pending.find(id);
    // An id this service never queued, or one whose command already ended, is ignored.
    if (it == m_pending.end())
        return;
    CommandOutcome outcome = it->outcome;
    m_pending.erase(it);
    // The published time is that of the verdict, not that of the request.
    outcome.utcMs = QDateTime::currentMSecsSinceEpoch();
    switch (verdict) {
    case Verdict::Confirmed:
        outcome.fate = QStringLiteral("confirmed");
        break;
    case Verdict::NoReply:
        outcome.fate = QStringLiteral("unanswered");
        break;
    case Verdict::Refused:
        outcome.fate = QStringLiteral("not-sent");
        outcome.reason = QStringLiteral("the line closed first");
        break;
    case Verdict::Exception:
        outcome.fate = QStringLiteral("refused");
        outcome.reason = QStringLiteral("the device answered with an exception");
        break;
    default:
        // A garbled echo: the device may have done it; the next read of the register settles it.
        outcome.fate = QStringLiteral("unconfirmed");
        // The verdict's keyword is passed on as the reason.
        outcome.reason = QString::fromLatin1(VerdictKeyword(verdict));
        break;
    }
    publishOutcome(device, outcome);
}

void Service::publishOutcome(int device, const CommandOutcome& outcome) {
    const DeviceState& d = m_poller->Device(device);
    Log(QStringLiteral("command %1=%2 for %3 (%4) from %5: %6%7")
            .arg(outcome.quantity, outcome.value ? QString::number(*outcome.value) : QStringLiteral("?"),
                 d.name, d.Key(), outcome.user, outcome.fate,
                 outcome.reason.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(outcome.reason)));
    // Published with QoS 1 and not retained, so each outcome reaches only the clients subscribed
    // at that moment.
    m_mqtt.Publish(Topic(device, QStringLiteral("command")), CommandOutcomePayload(outcome), 1, false);
}
