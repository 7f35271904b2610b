// The service against the device simulator and a real Mosquitto broker: what it publishes is what the
// devices served, commands are checked and recorded with who gave them, the broker's refusals are said,
// and the service outlives the broker's restart and says offline when it dies.
#include "DeviceMessages.h"
#include "HistoryStore.h"
#include "MqttBroker.h"
#include "MqttClient.h"
#include "SimulatorProcess.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QSignalSpy>
#include <QTest>

#include <csignal>
#include <sys/stat.h>

namespace {

// What normally comes within a second or two; a sanitized build on a loaded machine may take far longer.
constexpr int kWaitMs = 30000;

// Whether some reply the device at `address` served for `block` carries every quantity of that block
// that `state` holds, in units.
bool servedBlock(const QList<QByteArray>& served, int address, int block, const QJsonObject& state) {
    for (const QByteArray& r : served) {
        // Skips anything that is not a 25-byte reply from this address with function byte 3. Such
        // a reply is three header bytes, then ten 16-bit registers in 20 bytes, then two trailing
        // bytes.
        if (r.size() != 25 || quint8(r[0]) != address || r[1] != 3)
            continue;
        bool all = true;
        for (const QuantityInfo& q : kQuantities) {
            // Alarms is skipped because the state carries it as an array, not a number.
            if (q.block != block || q.quantity == Quantity::Alarms)
                continue;
            // A register's bytes start three bytes in, two bytes per register past the block's
            // start. For example, register 12 in block 10 starts at byte 3 + 4 = 7.
            const int at = 3 + 2 * (q.reg - block);
            // Big-endian: the high byte comes first. The result is unsigned, 0 to 65535, before
            // ScaledValue turns it into units.
            const qint32 raw = (quint8(r[at]) << 8) | quint8(r[at + 1]);
            // The comparison is exact, so the published value must be the scaled register value
            // and not a rounded one.
            all = all && state.value(QLatin1String(q.key)).toDouble() == ScaledValue(q.quantity, raw);
        }
        // One matching reply is enough, since the log also holds replies from earlier and later
        // polls.
        if (all)
            return true;
    }
    return false;
}

// Collects what the viewer receives. all keeps arrival order, receivedUtcMs runs parallel to it,
// and last keeps the newest payload per topic, so a retained message delivered again after a
// reconnect replaces the old one.
struct Messages : QObject {
    QList<std::pair<QString, QByteArray>> all;
    QList<qint64> receivedUtcMs; // of each in `all`
    QHash<QString, QByteArray> last;
    int Count(const QString& topic) const {
        return int(std::count_if(all.begin(), all.end(), [&](const auto& m) { return m.first == topic; }));
    }
    // Returns an empty object when the topic has not arrived or its payload is not a JSON object.
    QJsonObject Json(const QString& topic) const {
        return QJsonDocument::fromJson(last.value(topic)).object();
    }
};

} // namespace

// init and cleanup run around each test, so each test gets its own directory and broker and starts
// its own simulator and service.
class TestZ7d : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void publishesCommandsAndRecords();
    void commandsOffAreNotSubscribed();
    void hangUpReadsAgainAndTermStops();
    void refusedByTheBroker();

private:
    // Writes the fleet and the configuration; `extra` lines go into [mqtt].
    QString writeConfig(const QString& port, const QList<int>& addresses, const QByteArray& extra,
                        const QByteArray& password = "z7d-secret\n", const QByteArray& host = "127.0.0.1");
    bool startService(const QString& config);
    // Appends whatever the service has written since the last call and returns all of it. A check
    // that then reads m_output must call output() first, as the "||" in refusedByTheBroker does.
    QString output() { return m_output += QString::fromLocal8Bit(m_z7d->readAll()); }
    // A subscriber to everything under z7/ as the user "viewer".
    bool subscribe(Messages& into);
    // Publishes a command as the broker's user "viewer" with the MQTT 5 user property "user".
    void command(const QString& topic, const QByteArray& value, const QString& user);

    // Each of these is held in a unique_ptr so that cleanup can tear them down in a set order, and
    // refusedByTheBroker can rebuild them between its cases.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<TestBroker> m_broker;
    std::unique_ptr<QProcess> m_z7d;
    std::unique_ptr<MqttClient> m_viewer;
    QString m_output;
};

// The broker is only constructed here. Each test starts it itself, with or without the argument
// true.
void TestZ7d::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    m_broker = std::make_unique<TestBroker>();
    m_output.clear();
}

void TestZ7d::cleanup() {
    // The viewer goes first, then the service, which gets SIGTERM and up to 10 s to exit, and the
    // broker last, so the service still has a broker while it shuts down.
    m_viewer.reset();
    if (m_z7d) {
        m_z7d->terminate();
        m_z7d->waitForFinished(10000);
        m_z7d.reset();
    }
    m_broker.reset();
}

QString TestZ7d::writeConfig(const QString& port, const QList<int>& addresses, const QByteArray& extra,
                             const QByteArray& password, const QByteArray& host) {
    QByteArray devices;
    // For addresses {1, 2} this yields {"address":1,"name":"Zone 1"},{"address":2,"name":"Zone
    // 2"}; the names are checked against the published state.
    for (int a : addresses)
        devices += (devices.isEmpty() ? "" : ",") + QByteArray(R"({"address":)") + QByteArray::number(a) +
                   R"(,"name":"Zone )" + QByteArray::number(a) + "\"}";
    QFile fleet(m_dir->filePath(QStringLiteral("fleet.json")));
    fleet.open(QIODevice::WriteOnly);
    fleet.write(R"({"lines":[{"id":"line1","port":")" + port.toUtf8() + R"(","devices":[)" + devices +
                "]}]}");
    fleet.close();
    // ReadPasswordFile refuses a file that others may read or write, so mode 0600 is set after the
    // write.
    QFile pw(m_dir->filePath(QStringLiteral("password")));
    pw.open(QIODevice::WriteOnly);
    pw.write(password);
    pw.close();
    ::chmod(QFile::encodeName(pw.fileName()).constData(), 0600);
    const QString path = m_dir->filePath(QStringLiteral("z7d.conf"));
    QFile conf(path);
    conf.open(QIODevice::WriteOnly);
    // fleet.json, history.sqlite and password resolve against m_dir. [mqtt] is the last section,
    // so extra keys, and anything appended to the file later, land in it.
    conf.write("[fleet]\nfile=fleet.json\n[history]\npath=history.sqlite\n[mqtt]\nhost=" + host +
               "\nport=" + QByteArray::number(m_broker->Port()) +
               "\nusername=z7d\npassword_file=password\ntopic_prefix=z7\nclient_id=z7d-test\n" + extra);
    return path;
}

bool TestZ7d::startService(const QString& config) {
    m_z7d = std::make_unique<QProcess>();
    // Merging the channels lets output() see the service's stderr too.
    m_z7d->setProcessChannelMode(QProcess::MergedChannels);
    m_z7d->start(QStringLiteral(Z7D), {"--config", config});
    return m_z7d->waitForStarted(5000);
}

bool TestZ7d::subscribe(Messages& into) {
    m_viewer = std::make_unique<MqttClient>();
    // Connected before Start so that no message arriving during the connection is lost.
    connect(m_viewer.get(), &MqttClient::message, &into,
            [&into](const QString& t, const QByteArray& p, const QString&) {
                into.all.append({t, p});
                into.receivedUtcMs.append(QDateTime::currentMSecsSinceEpoch());
                into.last[t] = p;
            });
    MqttClient::Options o;
    o.host = QStringLiteral("127.0.0.1");
    o.port = m_broker->Port();
    o.username = QStringLiteral("viewer");
    o.password = "viewer-secret";
    o.clientId = QStringLiteral("test-viewer");
    // Both subscriptions are made before Start.
    m_viewer->Subscribe(QStringLiteral("z7/#"));
    m_viewer->Subscribe(QStringLiteral("homeassistant/#"));
    return m_viewer->Start(o, nullptr);
}

// A QVERIFY that fails here returns from this helper only. The test goes on and waits for a fate
// that never comes.
void TestZ7d::command(const QString& topic, const QByteArray& value, const QString& user) {
    QProcess pub;
    pub.setProcessChannelMode(QProcess::MergedChannels);
    QStringList args{"-h", "127.0.0.1", "-p", QString::number(m_broker->Port()),
                     "-u", "viewer",    "-P", "viewer-secret",
                     "-V", "5",         "-q", "1",
                     "-t", topic,       "-m", QString::fromLatin1(value)};
    // Without a user, no property is sent, and the fate's user is just "mqtt".
    if (!user.isEmpty())
        args << "-D"
             << "publish"
             << "user-property"
             << "user" << user;
    pub.start(QStringLiteral("mosquitto_pub"), args);
    QVERIFY(pub.waitForFinished(10000));
    QVERIFY2(pub.exitCode() == 0, pub.readAll().constData());
}

void TestZ7d::publishesCommandsAndRecords() {
    QVERIFY2(m_broker->Start(), qPrintable(m_broker->Error()));
    const QString log = m_dir->filePath(QStringLiteral("line.log"));
    TSimulatorProcess sim;
    // The simulator serves addresses 1 and 2 on its link. --line-log records the replies it
    // serves, which servedBlock reads back.
    QVERIFY(sim.Start(QStringLiteral(Z7_SIM),
                      {"--link", sim.LinkPath(), "--address", "1,2", "--pace", "--line-log", log},
                      sim.LinkPath()));
    Messages got;
    QVERIFY(subscribe(got));
    // Zone 3 is on the line in the file only: it never answers.
    QVERIFY(startService(writeConfig(sim.LinkPath(), {1, 2, 3},
                                     "commands=on\ncommand_allow=max_output_pct,run\nhomeassistant=on\n")));
    // The service announces itself online before the device checks begin.
    QTRY_COMPARE_WITH_TIMEOUT(got.last.value(QStringLiteral("z7/status")), QByteArray("online"), kWaitMs);

    // Every quantity of the two live zones, in units, as they served it.
    for (int a : {1, 2}) {
        const QString state = DeviceTopic("z7", "line1", a, "state");
        // Waits until a state holding all three of these keys has arrived.
        QTRY_VERIFY2_WITH_TIMEOUT(got.Json(state).contains(QStringLiteral("voltage_v")) &&
                                      got.Json(state).contains(QStringLiteral("run")) &&
                                      got.Json(state).contains(QStringLiteral("temperature_c")),
                                  qPrintable(output()), kWaitMs);
        QCOMPARE(got.last.value(DeviceTopic("z7", "line1", a, "availability")), QByteArray("online"));
        const QJsonObject s = got.Json(state);
        QCOMPARE(s.value(QStringLiteral("name")).toString(), QStringLiteral("Zone %1").arg(a));
        // The device is identified by the link path, "#" and the address. This is the same pair
        // that store.DeviceId looks up later.
        QCOMPARE(s.value(QStringLiteral("device")).toString(), sim.LinkPath() + QStringLiteral("#%1").arg(a));
        QVERIFY(s.value(QStringLiteral("live")).toBool());
        QVERIFY(s.value(QStringLiteral("alarms")).isArray());
        // The log is read after the state arrived, so it holds the reply that state came from.
        const QList<QByteArray> served = TSimulatorProcess::ServedReplies(log);
        for (int block : {0, 10, 20})
            QVERIFY2(servedBlock(served, a, block, s),
                     qPrintable(QStringLiteral("zone %1 block %2").arg(a).arg(block)));
    }
    // Each state carries the reply that made it, not the one before: its time is later than the arrival of
    // the device's previous state (one poll late, it would always be earlier).
    int pairs = 0, inOrder = 0;
    for (int a : {1, 2}) {
        qint64 previousArrival = 0;
        for (int i = 0; i < got.all.size(); ++i) {
            if (got.all[i].first != DeviceTopic("z7", "line1", a, "state"))
                continue;
            const qint64 time =
                QDateTime::fromString(QJsonDocument::fromJson(got.all[i].second)["time"].toString(),
                                      Qt::ISODateWithMs)
                    .toMSecsSinceEpoch();
            // previousArrival is 0 only before a device's first state. For example, 5 pairs pass
            // with 3 or more in order, since 3 * 2 > 5.
            if (previousArrival) {
                ++pairs;
                inOrder += time > previousArrival;
            }
            previousArrival = got.receivedUtcMs[i];
        }
    }
    QVERIFY2(pairs >= 2 && inOrder * 2 > pairs,
             qPrintable(QStringLiteral("%1 of %2").arg(inOrder).arg(pairs)));

    // Zone 3 never answers, so it turns offline and never gets a state.
    QTRY_COMPARE_WITH_TIMEOUT(got.last.value(DeviceTopic("z7", "line1", 3, "availability")),
                              QByteArray("offline"), kWaitMs);
    QVERIFY(!got.last.contains(DeviceTopic("z7", "line1", 3, "state")));
    // Configured as "max_output_pct,run", the allow list is published as run first.
    QCOMPARE(got.Json(DeviceTopic("z7", "line1", 2, "capabilities")),
             QJsonDocument::fromJson(R"({"commands":true,"allow":["run","max_output_pct"]})").object());

    // Home Assistant finds every quantity and alarm, and a number for each set-point it may set.
    const QString ha = QStringLiteral("homeassistant/%1/z7d_test_line1_2/%2/config");
    QTRY_VERIFY2_WITH_TIMEOUT(got.last.contains(ha.arg("number", "max_output_pct_set")),
                              m_broker->Log().right(2000).constData(), kWaitMs);
    const QJsonObject number = got.Json(ha.arg("number", "max_output_pct_set"));
    // The topic has the form prefix/line/address/set/quantity, the same form DeviceTopic builds
    // for state and command.
    QCOMPARE(number.value("command_topic").toString(), QStringLiteral("z7/line1/2/set/max_output_pct"));
    QCOMPARE(number.value("max").toDouble(), 100.0);
    // The step is 0.1: 80 is written as register value 800, as the history shows below, and 80.05
    // is refused as finer than the step.
    QCOMPARE(number.value("step").toDouble(), 0.1);
    // min_output_pct is not in command_allow, so Home Assistant gets no number for it.
    QVERIFY(!got.last.contains(ha.arg("number", "min_output_pct_set")));
    QVERIFY(got.last.contains(ha.arg("switch", "run_switch")));
    QCOMPARE(got.Json(ha.arg("sensor", "temperature_c")).value("unit_of_measurement").toString(),
             QStringLiteral("°C"));
    QCOMPARE(got.Json(ha.arg("binary_sensor", "alarm_temp_max")).value("state_topic").toString(),
             QStringLiteral("z7/line1/2/state"));

    // Commands: allowed and in range, confirmed; anything else refused and never sent.
    const QString fates = DeviceTopic("z7", "line1", 2, "command");
    command(DeviceTopic("z7", "line1", 2, "set/max_output_pct"), "80", QStringLiteral("alice"));
    // Each command yields exactly one message on the command topic, so the count tells when its
    // fate has arrived.
    QTRY_VERIFY_WITH_TIMEOUT(got.Count(fates) == 1, kWaitMs);
    QCOMPARE(got.Json(fates).value(QStringLiteral("fate")).toString(), QStringLiteral("confirmed"));
    QCOMPARE(got.Json(fates).value(QStringLiteral("user")).toString(), QStringLiteral("mqtt:alice"));
    QTRY_COMPARE_WITH_TIMEOUT(
        got.Json(DeviceTopic("z7", "line1", 2, "state")).value("max_output_pct").toDouble(), 80.0, kWaitMs);
    const struct {
        const char* quantity;
        QByteArray value;
        const char* reason;
    } refused[] = {{"min_output_pct", "10", "not allowed"},
                   {"max_output_pct", "150", "out of range"},
                   {"max_output_pct", "8e1", "not a plain number"},
                   {"max_output_pct", "80.05", "finer than"},
                   {"voltage_v", "1", "no such quantity"}};
    // Counts fates so far, including alice's. Each refused command is awaited before the next one
    // is sent.
    int expected = 1;
    for (const auto& r : refused) {
        command(DeviceTopic("z7", "line1", 2, QStringLiteral("set/") + QLatin1String(r.quantity)), r.value,
                {});
        ++expected;
        QTRY_VERIFY_WITH_TIMEOUT(got.Count(fates) == expected, kWaitMs);
        const QJsonObject fate = got.Json(fates);
        QCOMPARE(fate.value(QStringLiteral("fate")).toString(), QStringLiteral("refused"));
        QVERIFY2(fate.value(QStringLiteral("reason")).toString().contains(QLatin1String(r.reason)),
                 got.last.value(fates).constData());
        QCOMPARE(fate.value(QStringLiteral("user")).toString(), QStringLiteral("mqtt"));
    }

    // The broker goes away for a while and comes back: everything retained is said again, and the
    // history went on meanwhile.
    const QString caps = DeviceTopic("z7", "line1", 1, "capabilities");
    // Counted before the broker stops. A count above this after the restart shows that
    // capabilities were published again.
    const int capsBefore = got.Count(caps);
    m_broker->Stop(true);
    const qint64 downFrom = QDateTime::currentMSecsSinceEpoch();
    QTest::qWait(3000);
    // The history is later checked for blocks stored between these two instants, while the broker
    // was away.
    const qint64 downTo = QDateTime::currentMSecsSinceEpoch();
    QVERIFY2(m_broker->Restart(), qPrintable(m_broker->Error()));
    QTRY_VERIFY_WITH_TIMEOUT(got.Count(caps) > capsBefore, 30000);
    QTRY_COMPARE_WITH_TIMEOUT(got.last.value(QStringLiteral("z7/status")), QByteArray("online"), kWaitMs);

    // The line is pulled: its devices go offline. Then the service dies without a word: the broker says
    // it is offline for it.
    sim.Stop();
    // With the link gone, both live zones must turn offline.
    for (int a : {1, 2})
        QTRY_COMPARE_WITH_TIMEOUT(got.last.value(DeviceTopic("z7", "line1", a, "availability")),
                                  QByteArray("offline"), kWaitMs);
    // SIGKILL leaves the service no chance to publish offline, so z7/status can only turn offline
    // from the broker's side.
    m_z7d->kill();
    m_z7d->waitForFinished(5000);
    QTRY_COMPARE_WITH_TIMEOUT(got.last.value(QStringLiteral("z7/status")), QByteArray("offline"), kWaitMs);

    // Opened read-only after the service is dead, so its last writes are in the file.
    HistoryStore store;
    QString error;
    QVERIFY2(
        store.Open(m_dir->filePath(QStringLiteral("history.sqlite")), HistoryStore::Access::ReadOnly, &error),
        qPrintable(error));
    const std::optional<int> zone2 = store.DeviceId({sim.LinkPath(), 2});
    QVERIFY(zone2);
    QStringList commands, refusals;
    // The range 0 to max covers every event the device has.
    store.ForEachEvent(*zone2, 0, std::numeric_limits<qint64>::max(), [&](const StoredEvent& e) {
        if (e.event.kind == EventKind::Command)
            commands << e.event.detail;
        if (e.event.kind == EventKind::CommandRefused)
            refusals << e.event.detail;
    });
    // The value 80 was written as register 4 value 800, and the user property was kept as
    // mqtt:alice.
    QCOMPARE(commands, QStringList{QStringLiteral("register 4 value 800 by mqtt:alice")});
    // The refusals are in the order the commands were sent. "8e1" is recorded as "?".
    QCOMPARE(refusals, (QStringList{"min_output_pct=10 by mqtt: not allowed by the service",
                                    "max_output_pct=150 by mqtt: out of range 0 to 100",
                                    "max_output_pct=? by mqtt: the value is not a plain number",
                                    "max_output_pct=80.05 by mqtt: finer than the register's step",
                                    "voltage_v=1 by mqtt: no such quantity to set"}));
    int whileAway = 0;
    store.ForEachBlock(*zone2, downFrom, downTo, [&](const StoredBlock&) {
        ++whileAway;
        return true;
    });
    // One block a second, the form's pace.
    QVERIFY2(whileAway >= 2, qPrintable(QString::number(whileAway)));
}

// No commands key is given, so commands stay off.
void TestZ7d::commandsOffAreNotSubscribed() {
    QVERIFY2(m_broker->Start(), qPrintable(m_broker->Error()));
    TSimulatorProcess sim;
    QVERIFY(sim.Start(QStringLiteral(Z7_SIM), {"--link", sim.LinkPath(), "--address", "1"}, sim.LinkPath()));
    Messages got;
    QVERIFY(subscribe(got));
    QVERIFY(startService(writeConfig(sim.LinkPath(), {1}, "homeassistant=on\n")));
    const QString state = DeviceTopic("z7", "line1", 1, "state");
    QTRY_VERIFY_WITH_TIMEOUT(got.last.contains(state), kWaitMs);
    // Home Assistant is offered nothing to set.
    QVERIFY(got.last.contains(QStringLiteral("homeassistant/sensor/z7d_test_line1_1/output_pct/config")));
    for (auto it = got.last.cbegin(); it != got.last.cend(); ++it)
        QVERIFY2(!it.key().startsWith(u"homeassistant/number") &&
                     !it.key().startsWith(u"homeassistant/switch"),
                 qPrintable(it.key()));
    QCOMPARE(got.Json(DeviceTopic("z7", "line1", 1, "capabilities")).value("commands").toBool(), false);
    command(DeviceTopic("z7", "line1", 1, "set/max_output_pct"), "50", QStringLiteral("mallory"));
    // A fixed wait is used because the test expects nothing to arrive.
    QTest::qWait(2000);
    QCOMPARE(got.Count(DeviceTopic("z7", "line1", 1, "command")), 0);
    // The broker's log shows no subscription to set topics, and the simulator saw no write.
    QVERIFY(!m_broker->Log().contains("set/+"));
    QCOMPARE(TSimulatorProcess::Count(sim.Stop(), "writes"), 0);
}

void TestZ7d::hangUpReadsAgainAndTermStops() {
    QVERIFY2(m_broker->Start(), qPrintable(m_broker->Error()));
    TSimulatorProcess sim;
    QVERIFY(sim.Start(QStringLiteral(Z7_SIM), {"--link", sim.LinkPath(), "--address", "1"}, sim.LinkPath()));
    Messages got;
    QVERIFY(subscribe(got));
    const QString config = writeConfig(sim.LinkPath(), {1}, "");
    QVERIFY(startService(config));
    const QString caps = DeviceTopic("z7", "line1", 1, "capabilities");
    QTRY_VERIFY_WITH_TIMEOUT(got.last.contains(caps), kWaitMs);
    QCOMPARE(got.Json(caps).value("commands").toBool(), false);

    // A faulty configuration is said and the service goes on as it was; a sound one takes over.
    QFile conf(config);
    QVERIFY(conf.open(QIODevice::Append));
    conf.write("commands=maybe\n");
    conf.close();
    ::kill(pid_t(m_z7d->processId()), SIGHUP);
    QTRY_VERIFY2_WITH_TIMEOUT(output().contains(QStringLiteral("stays as it was")), qPrintable(m_output),
                              kWaitMs);
    // Rewrites every file, now with commands on. The capabilities published after the second
    // SIGHUP show the new settings.
    writeConfig(sim.LinkPath(), {1}, "commands=on\ncommand_allow=run\n");
    ::kill(pid_t(m_z7d->processId()), SIGHUP);
    QTRY_VERIFY2_WITH_TIMEOUT(got.Json(caps).value("commands").toBool(), qPrintable(output()), kWaitMs);
    QCOMPARE(got.Json(caps).value("allow").toArray(), QJsonArray{"run"});

    // SIGTERM: offline said, the history closed with the reason, a clean exit.
    m_z7d->terminate();
    QVERIFY(m_z7d->waitForFinished(kWaitMs));
    QCOMPARE(m_z7d->exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_z7d->exitCode(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(got.last.value(QStringLiteral("z7/status")), QByteArray("offline"), kWaitMs);
    QCOMPARE(got.last.value(DeviceTopic("z7", "line1", 1, "availability")), QByteArray("offline"));
    HistoryStore store;
    QString error;
    QVERIFY2(
        store.Open(m_dir->filePath(QStringLiteral("history.sqlite")), HistoryStore::Access::ReadOnly, &error),
        qPrintable(error));
    const std::optional<int> zone1 = store.DeviceId({sim.LinkPath(), 1});
    QVERIFY(zone1);
    QStringList stops;
    store.ForEachEvent(*zone1, 0, std::numeric_limits<qint64>::max(), [&](const StoredEvent& e) {
        if (e.event.kind == EventKind::RecordingStopped)
            stops << e.event.detail;
    });
    // Recording stopped once for the sound reload and once for SIGTERM. The refused reload stopped
    // nothing.
    QCOMPARE(stops, (QStringList{"configuration read again", "SIGTERM"}));
}

void TestZ7d::refusedByTheBroker() {
    // A wrong password: the service says why and keeps trying.
    QVERIFY2(m_broker->Start(true), qPrintable(m_broker->Error()));
    // The port does not exist, so no device answers. The broker connection is all that is tested
    // here.
    QVERIFY(startService(writeConfig(QStringLiteral("/dev/z7-no-such-port"), {1},
                                     "tls=true\nca_file=" + m_broker->Path("ca.pem").toUtf8() + "\n",
                                     "wrong\n")));
    // Two or more refusals show that the service kept retrying. Either wording of the broker's
    // reason counts.
    QTRY_VERIFY2_WITH_TIMEOUT(output().count(QStringLiteral("Bad user name or password")) +
                                      m_output.count(QStringLiteral("Not authorized")) >=
                                  2,
                              qPrintable(m_output), 20000);
    // Stops everything and starts fresh, with a new directory and a broker not yet started, for
    // the next case.
    cleanup();
    init();

    // A broker whose certificate does not chain to the CA the service trusts is refused.
    QVERIFY2(m_broker->Start(true), qPrintable(m_broker->Error()));
    const QString other = m_dir->filePath(QStringLiteral("other-ca.pem"));
    QVERIFY(m_broker->MakeOtherCa(other));
    QVERIFY(startService(writeConfig(QStringLiteral("/dev/z7-no-such-port"), {1},
                                     "tls=true\nca_file=" + other.toUtf8() + "\n")));
    QTRY_VERIFY2_WITH_TIMEOUT(output().contains(QStringLiteral("TLS")) ||
                                  m_output.contains(QStringLiteral("certificate")),
                              qPrintable(m_output), 20000);
    // The output never reported a connection.
    QVERIFY(!m_output.contains(QStringLiteral("connected")));
    cleanup();
    init();

    // The right CA: connected, and an anonymous client is still turned away.
    QVERIFY2(m_broker->Start(true), qPrintable(m_broker->Error()));
    Messages got;
    QVERIFY(startService(writeConfig(QStringLiteral("/dev/z7-no-such-port"), {1},
                                     "tls=true\nca_file=" + m_broker->Path("ca.pem").toUtf8() + "\n",
                                     "z7d-secret\n", "localhost")));
    QTRY_VERIFY2_WITH_TIMEOUT(output().contains(QStringLiteral(": connected")), qPrintable(m_output), 20000);
    MqttClient anonymous;
    QSignalSpy refused(&anonymous, &MqttClient::disconnected);
    MqttClient::Options o;
    o.host = QStringLiteral("localhost");
    o.port = m_broker->Port();
    o.tls = true;
    o.caFile = m_broker->Path("ca.pem");
    o.clientId = QStringLiteral("anonymous");
    // Start succeeding does not mean the client is connected. The refusal shows up as a later
    // disconnected signal.
    QVERIFY(anonymous.Start(o, nullptr));
    QTRY_VERIFY_WITH_TIMEOUT(refused.count() >= 1, kWaitMs);
    QVERIFY(!anonymous.IsConnected());
}

QTEST_GUILESS_MAIN(TestZ7d)
#include "tst_z7d.moc"
