// The line poller against the device simulator on a pseudo-terminal, three Z7s on one line, replies at
// the pace of 19200 baud: the registers the devices served arrive, the silent one goes offline while
// the others keep their pace, and a command reaches its device only.
#include "LinePoller.h"
#include "SimulatorProcess.h"

#include <QSet>
#include <QSignalSpy>
#include <QTest>

#include <map>

class TestFleetSim : public QObject {
    Q_OBJECT
private slots:
    void threeDevicesOneSilent();
    void behindADeviceServer();
};

void TestFleetSim::threeDevicesOneSilent() {
    QTemporaryDir dir;
    const QString log = dir.filePath(QStringLiteral("line.log"));
    TSimulatorProcess sim;
    QVERIFY(sim.Start(
        QStringLiteral(Z7_SIM),
        {"--link", sim.LinkPath(), "--address", "1,2,3", "--silent", "3", "--pace", "--line-log", log},
        sim.LinkPath()));
    FleetLine line;
    line.id = QStringLiteral("furnace1");
    line.port = sim.LinkPath();
    for (int a : {1, 2, 3})
        line.devices.append({a, QStringLiteral("Zone %1").arg(a)});
    LinePoller poller(line, false);
    // A quicker pace than the form's, so that the silent device's three misses come sooner.
    poller.SetTiming({250, 2000, 1000, 30000});
    std::vector<TrafficRecord> records;
    connect(&poller, &LinePoller::traffic, this, [&](const TrafficRecord& r) { records.push_back(r); });
    QSignalSpy ended(&poller, &LinePoller::commandEnded);
    poller.Start();
    QVERIFY2(poller.IsOpen(), qPrintable(poller.LineError()));

    QTRY_COMPARE_WITH_TIMEOUT(poller.Devices()[2].link, DeviceLink::Offline, 15000);
    QTRY_VERIFY_WITH_TIMEOUT(poller.Devices()[0].blockRead[2] && poller.Devices()[1].blockRead[2], 15000);
    // A command to Zone 2 only: its maximum output to 80.0 %.
    const std::optional<quint64> id = poller.Write(1, 4, 800);
    QVERIFY(id);
    QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, 15000);
    QCOMPARE(ended[0][2].value<Verdict>(), Verdict::Confirmed);
    const size_t from = records.size();
    QTest::qWait(3000);
    poller.Stop();
    const QByteArray printed = sim.Stop();

    // Every accepted reply is one the simulator served, byte for byte, and each live device shows the
    // last one of each block.
    const QList<QByteArray> servedList = TSimulatorProcess::ServedReplies(log);
    const QSet<QByteArray> served(servedList.begin(), servedList.end());
    std::map<std::pair<int, int>, QByteArray> last;
    for (const TrafficRecord& r : records)
        if (r.verdict == Verdict::Accepted) {
            QVERIFY(served.contains(r.bytes));
            last[{r.address, r.firstRegister}] = r.bytes;
        }
    for (int i = 0; i < 2; ++i) {
        const DeviceState& d = poller.Devices()[i];
        for (int start : {0, 10, 20}) {
            const auto* reply = reinterpret_cast<const quint8*>(last.at({d.address, start}).constData());
            for (int r = start; r < start + kBlockLength; ++r)
                if (DeviceState::IsKeptRegister(r))
                    QCOMPARE(*d.Register(r), qint32(ReadReplyRegister(reply, r - start)));
        }
    }
    QCOMPARE(*poller.Devices()[1].Register(4), 800);
    QVERIFY(*poller.Devices()[0].Register(4) != 800);
    QCOMPARE(TSimulatorProcess::Count(printed, "writes"), 1);

    // Over the last 3 s: the live ones at their pace (12 polls each at 250 ms), the silent one probed
    // once or twice, one request at a time.
    std::map<int, int> polls, accepted;
    bool due = false;
    for (size_t i = from; i < records.size(); ++i) {
        const TrafficRecord& r = records[i];
        if (r.direction == TrafficDirection::Tx) {
            QVERIFY(!due);
            due = true;
            ++polls[r.address];
        } else {
            due = false;
            accepted[r.address] += r.verdict == Verdict::Accepted;
        }
    }
    QVERIFY2(polls[1] >= 10 && polls[1] <= 13, qPrintable(QString::number(polls[1])));
    QVERIFY2(polls[2] >= 10 && polls[2] <= 13, qPrintable(QString::number(polls[2])));
    QVERIFY2(polls[3] >= 1 && polls[3] <= 2, qPrintable(QString::number(polls[3])));
    // A loaded machine can hold the simulator's paced bytes up for longer than 3.5 characters, and the
    // line then rightly refuses the reply cut there as short; most polls are accepted all the same.
    QVERIFY(accepted[1] >= polls[1] / 2 && accepted[2] >= polls[2] / 2);
    QCOMPARE(accepted[3], 0);
}

void TestFleetSim::behindADeviceServer() {
    // Two Z7s behind a serial device server: the line is opened over TCP without holding the window
    // up, both devices are read, and a server that goes away takes them offline.
    TSimulatorProcess sim;
    const QString url = sim.StartTcp(QStringLiteral(Z7_SIM), {"--address", "4,5"});
    QVERIFY(!url.isEmpty());
    FleetLine line;
    line.id = QStringLiteral("furnace2");
    line.port = url;
    line.devices = {{4, QStringLiteral("Top")}, {5, QStringLiteral("Bottom")}};
    LinePoller poller(line, true);
    poller.SetTiming({250, 2000, 200, 1000});
    poller.Start();
    QTRY_VERIFY_WITH_TIMEOUT(
        poller.Devices()[0].link == DeviceLink::Live && poller.Devices()[1].link == DeviceLink::Live, 15000);
    QTRY_VERIFY_WITH_TIMEOUT(poller.Devices()[1].blockRead[2], 15000);
    sim.Stop();
    QTRY_COMPARE_WITH_TIMEOUT(poller.Devices()[0].link, DeviceLink::Offline, 15000);
    QCOMPARE(poller.Devices()[1].link, DeviceLink::Offline);
    poller.Stop();
}

QTEST_MAIN(TestFleetSim)
#include "tst_fleet_sim.moc"
