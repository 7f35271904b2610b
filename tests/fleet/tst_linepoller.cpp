// The line poller on a scripted port: the devices on the line are the test's responder, which answers
// each request as the case says. What the poller reports (its traffic records, the devices' states, the
// fate of writes) is checked against what the devices did.
#include "LinePoller.h"
#include "ScriptedCommPort.h"

#include <QSignalSpy>
#include <QTest>

#include <map>
#include <mutex>

Q_DECLARE_METATYPE(TrafficRecord)

namespace {

QByteArray withCrc(QByteArray frame) {
    const quint16 crc = CalcCRC16(reinterpret_cast<const quint8*>(frame.constData()), qint32(frame.size()));
    frame.append(char(crc >> 8));
    frame.append(char(crc & 0xff));
    return frame;
}

// Register r of the device at address a holds a * 100 + r.
QByteArray readReply(quint8 address, quint8 first) {
    QByteArray f;
    f.append(char(address)).append(char(kReadHoldingRegisters)).append(char(kReadReplyByteCount));
    for (int i = 0; i < kBlockLength; ++i) {
        const int v = address * 100 + first + i;
        f.append(char(v >> 8)).append(char(v & 0xff));
    }
    return withCrc(f);
}

enum class Answer { Good, Silent, Exception, BadCrc, Short, NoiseFirst, OverLong, OtherEcho };

QByteArray answer(Answer how, const QByteArray& request) {
    const auto address = quint8(request[0]);
    const auto function = quint8(request[1]);
    const QByteArray good =
        function == kWriteSingleRegister ? request : readReply(address, quint8(request[3]));
    switch (how) {
    case Answer::Good:
        return good;
    case Answer::Silent:
        return {};
    case Answer::Exception:
        return withCrc(QByteArray().append(char(address)).append(char(function | 0x80)).append(char(2)));
    case Answer::BadCrc: {
        QByteArray b = good;
        b[b.size() - 1] = char(b[b.size() - 1] ^ 0x5a);
        return b;
    }
    case Answer::Short:
        return good.left(12);
    case Answer::NoiseFirst:
        return QByteArray("\xff\x00", 2) + good;
    case Answer::OverLong:
        return good + QByteArray("\x00\x11", 2);
    case Answer::OtherEcho: {
        QByteArray echo = request.left(6);
        echo[5] = char(echo[5] ^ 1);
        return withCrc(echo);
    }
    }
    return {};
}

FleetLine line(const QList<int>& addresses, FleetFraming framing = FleetFraming::Length) {
    FleetLine l;
    l.id = QStringLiteral("line1");
    l.port = QStringLiteral("/dev/ttyFLEET");
    l.framing = framing;
    l.timeoutMs = 40;
    l.gapMs = 1;
    for (int a : addresses)
        l.devices.append({a, DefaultDeviceName(a)});
    return l;
}

// A line of devices: each address answers as its entry says (Silent when it has none), changeable
// while the poller runs.
struct Devices {
    std::mutex mutex;
    std::map<int, Answer> how;
    int requests = 0;
    bool onlyFirst = false; // every request after the first goes unanswered

    void Set(int address, Answer a) {
        std::lock_guard lock(mutex);
        how[address] = a;
    }
    TScriptedCommPort::Responder Responder() {
        return [this](const QByteArray& written, const TCommState&) {
            std::lock_guard lock(mutex);
            const auto it = how.find(quint8(written[0]));
            const bool silent = it == how.end() || (onlyFirst && requests > 0);
            ++requests;
            return answer(silent ? Answer::Silent : it->second, written);
        };
    }
};

struct Poller {
    Devices devices;
    TScriptedCommPort* port = nullptr;
    std::unique_ptr<LinePoller> poller;
    std::vector<TrafficRecord> records;

    Poller(const QList<int>& addresses, FleetFraming framing = FleetFraming::Length, bool asFast = false) {
        auto p = std::make_unique<TScriptedCommPort>();
        port = p.get();
        port->SetResponder(devices.Responder());
        poller = std::make_unique<LinePoller>(line(addresses, framing), asFast, std::move(p));
        poller->SetTiming({100, 400, 50, 200});
        QObject::connect(poller.get(), &LinePoller::traffic,
                         [this](const TrafficRecord& r) { records.push_back(r); });
    }
    // The verdicts of the records about requests to `address` (or about none: 0), in order, polls and
    // writes alike.
    QList<Verdict> Verdicts(quint8 address, TrafficDirection direction) const {
        QList<Verdict> v;
        for (const TrafficRecord& r : records)
            if ((r.address == address || r.address == 0) && r.direction == direction)
                v.append(r.verdict);
        return v;
    }
    // Never a request while an answer is due: after every request taken, a delivery judged (not noise
    // before the reply) or a missing answer comes before the next request.
    bool OneAtATime() const {
        bool due = false;
        for (const TrafficRecord& r : records) {
            if (r.direction == TrafficDirection::Tx) {
                if (due)
                    return false;
                due = r.verdict == Verdict::Sent;
            } else if (r.direction == TrafficDirection::Missing || r.verdict != Verdict::Noise) {
                due = false;
            }
        }
        return true;
    }
};

} // namespace

class TestLinePoller : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { qRegisterMetaType<TrafficRecord>(); }
    void firstReply_data();
    void firstReply();
    void devicesShareTheLine();
    void writesGoToTheirDeviceFirst();
    void vanishedLineIsOpenedAgain();
    void stopEndsEveryCommand();
};

void TestLinePoller::firstReply_data() {
    QTest::addColumn<FleetFraming>("framing");
    QTest::addColumn<Answer>("how");
    QTest::addColumn<QList<Verdict>>("deliveries");
    QTest::addColumn<bool>("read");

    const auto L = FleetFraming::Length;
    QTest::newRow("complete") << L << Answer::Good << QList<Verdict>{Verdict::Accepted} << true;
    QTest::newRow("exception") << L << Answer::Exception << QList<Verdict>{Verdict::Exception} << false;
    QTest::newRow("bad crc") << L << Answer::BadCrc << QList<Verdict>{Verdict::Crc} << false;
    QTest::newRow("short, then silence") << L << Answer::Short << QList<Verdict>{Verdict::Short} << false;
    QTest::newRow("garbage before the reply")
        << L << Answer::NoiseFirst << QList<Verdict>{Verdict::Noise, Verdict::Accepted} << true;
    // The reply is handed on at its length; what follows it is nobody's answer.
    QTest::newRow("over-long") << L << Answer::OverLong
                               << QList<Verdict>{Verdict::Accepted, Verdict::Unexpected} << true;
    QTest::newRow("nothing") << L << Answer::Silent << QList<Verdict>{} << false;
    const auto S = FleetFraming::Silence;
    QTest::newRow("silence: complete") << S << Answer::Good << QList<Verdict>{Verdict::Accepted} << true;
    QTest::newRow("silence: over-long") << S << Answer::OverLong << QList<Verdict>{Verdict::Accepted} << true;
    QTest::newRow("silence: nothing") << S << Answer::Silent << QList<Verdict>{} << false;
}

void TestLinePoller::firstReply() {
    QFETCH(FleetFraming, framing);
    QFETCH(Answer, how);
    QFETCH(QList<Verdict>, deliveries);
    QFETCH(bool, read);

    Poller p({1}, framing);
    p.devices.Set(1, how);
    p.devices.onlyFirst = true;
    QSignalSpy changed(p.poller.get(), &LinePoller::deviceChanged);
    p.poller->Start();
    QVERIFY(p.poller->IsOpen());
    // The first exchange ends with a delivery or a missing answer.
    QTRY_VERIFY_WITH_TIMEOUT(!p.Verdicts(1, TrafficDirection::Rx).isEmpty() ||
                                 !p.Verdicts(1, TrafficDirection::Missing).isEmpty(),
                             10000);
    QTest::qWait(framing == FleetFraming::Silence ? 250 : 60);
    p.poller->Stop();

    QCOMPARE(p.records.front().bytes, WireBytes(BuildReadRequest(1, 0, 10)));
    const QList<Verdict> rx = p.Verdicts(1, TrafficDirection::Rx);
    QCOMPARE(rx.mid(0, deliveries.size()), deliveries);
    if (deliveries.isEmpty())
        QCOMPARE(p.Verdicts(1, TrafficDirection::Missing).value(0), Verdict::NoReply);
    QVERIFY(p.OneAtATime());
    const DeviceState& d = p.poller->Devices()[0];
    QCOMPARE(d.Register(3).has_value(), read);
    if (read) {
        QCOMPARE(*d.Register(3), 103);
        QCOMPARE(*d.Value(Quantity::InputSetting), 1.0);
        QVERIFY(d.lastAcceptedUtcMs.has_value());
    }
    QVERIFY(!d.Register(12)); // block 10 not read yet
    QVERIFY(changed.count() >= 1);
}

void TestLinePoller::devicesShareTheLine() {
    // Addresses 1 and 2 answer, 3 never does: it goes offline after three misses and is then asked
    // every probe period (400 ms here) while the others keep their pace (100 ms here).
    Poller p({1, 2, 3});
    p.devices.Set(1, Answer::Good);
    p.devices.Set(2, Answer::Good);
    p.poller->Start();
    QTRY_COMPARE_WITH_TIMEOUT(p.poller->Devices()[2].link, DeviceLink::Offline, 10000);
    const size_t offlineAt = p.records.size();
    QTest::qWait(1300);
    p.poller->Stop();

    for (int i = 0; i < 2; ++i) {
        const DeviceState& d = p.poller->Devices()[i];
        QCOMPARE(d.blockRead, (std::array<bool, 3>{true, true, true}));
        QCOMPARE(*d.Register(23), (i + 1) * 100 + 23);
        QCOMPARE(*d.Register(15), (i + 1) * 100 + 15);
    }
    QVERIFY(p.OneAtATime());
    std::map<int, int> polls;
    for (size_t i = offlineAt; i < p.records.size(); ++i)
        if (p.records[i].direction == TrafficDirection::Tx)
            ++polls[p.records[i].address];
    // 1.3 s: about 13 polls each for the live ones, 3 probes for the silent one; a loaded machine may
    // lose a few, never add.
    QVERIFY2(polls[1] >= 8 && polls[1] <= 14, qPrintable(QString::number(polls[1])));
    QVERIFY2(polls[2] >= 8 && polls[2] <= 14, qPrintable(QString::number(polls[2])));
    QVERIFY2(polls[3] >= 2 && polls[3] <= 4, qPrintable(QString::number(polls[3])));
    QCOMPARE(p.poller->Devices()[0].link, DeviceLink::Offline); // the line is closed now
}

void TestLinePoller::writesGoToTheirDeviceFirst() {
    Poller p({1, 2});
    p.devices.Set(1, Answer::Good);
    p.devices.Set(2, Answer::Good);
    QSignalSpy ended(p.poller.get(), &LinePoller::commandEnded);
    // Not open, or not polling: nothing is sent.
    QVERIFY(!p.poller->Write(1, 0, 1000));
    p.poller->Start();
    p.poller->SetPolling(false);
    QVERIFY(!p.poller->Write(1, 0, 1000));
    p.poller->SetPolling(true);
    QTRY_VERIFY_WITH_TIMEOUT(p.poller->Devices()[1].link == DeviceLink::Live, 10000);

    const std::optional<quint64> id = p.poller->Write(1, 0, 1000);
    QVERIFY(id);
    QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, 10000);
    QCOMPARE(ended[0][0].value<quint64>(), *id);
    QCOMPARE(ended[0][1].toInt(), 1);
    QCOMPARE(ended[0][2].value<Verdict>(), Verdict::Confirmed);
    // A changed echo is refused with its verdict.
    p.devices.Set(2, Answer::OtherEcho);
    QVERIFY(p.poller->Write(1, 4, 800));
    QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 2, 10000);
    QCOMPARE(ended[1][2].value<Verdict>(), Verdict::Echo);
    p.poller->Stop();

    const QByteArray write = WireBytes(BuildWriteRequest(2, 0, 1000));
    int writes = 0;
    for (const TrafficRecord& r : p.records)
        if (r.direction == TrafficDirection::Tx && r.function == kWriteSingleRegister) {
            ++writes;
            QCOMPARE(r.address, quint8(2));
        }
    QCOMPARE(writes, 2);
    QVERIFY(p.port->Written().contains(write));
    QVERIFY(p.OneAtATime());
}

void TestLinePoller::vanishedLineIsOpenedAgain() {
    Poller p({1});
    p.devices.Set(1, Answer::Good);
    QSignalSpy lineChanged(p.poller.get(), &LinePoller::lineChanged);
    p.poller->Start();
    QTRY_COMPARE_WITH_TIMEOUT(p.poller->Devices()[0].link, DeviceLink::Live, 10000);
    p.port->FailRead(TPortStatus::Failed);
    QTRY_VERIFY_WITH_TIMEOUT(!p.poller->IsOpen(), 10000);
    QCOMPARE(p.poller->Devices()[0].link, DeviceLink::Offline);
    QVERIFY(!p.poller->LineError().isEmpty());
    // Opened again after the first pause, and read again.
    QTRY_VERIFY_WITH_TIMEOUT(p.poller->IsOpen(), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(p.poller->Devices()[0].link, DeviceLink::Live, 10000);
    QCOMPARE(lineChanged.count(), 3); // opened, vanished, opened
    p.poller->Stop();
}

void TestLinePoller::stopEndsEveryCommand() {
    // Stopped while the first poll's answer is due and two writes wait behind it: the answer is told
    // missing, and each write ends, refused, with its device, so nobody waits for their fate.
    Poller p({1, 2});
    p.devices.Set(1, Answer::Good);
    QSignalSpy ended(p.poller.get(), &LinePoller::commandEnded);
    p.poller->Start();
    QVERIFY(p.poller->AnswerDue());
    const std::optional<quint64> first = p.poller->Write(1, 0, 100);
    const std::optional<quint64> second = p.poller->Write(0, 4, 900);
    QVERIFY(first && second);
    p.poller->Stop();
    QCOMPARE(ended.count(), 2);
    QCOMPARE(ended[0][0].value<quint64>(), *first);
    QCOMPARE(ended[0][1].toInt(), 1);
    QCOMPARE(ended[1][0].value<quint64>(), *second);
    QCOMPARE(ended[1][1].toInt(), 0);
    for (const QList<QVariant>& e : ended)
        QCOMPARE(e[2].value<Verdict>(), Verdict::Refused);
    QCOMPARE(p.records.back().direction, TrafficDirection::Missing);
    QCOMPARE(p.records.back().address, quint8(1));
    QVERIFY(!p.poller->AnswerDue());
}

QTEST_MAIN(TestLinePoller)
#include "tst_linepoller.moc"
