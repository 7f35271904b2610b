// The order of requests on a fleet's line, run on a clock of the test's: each exchange takes a fixed
// time, and the devices answer or not as each case says.
#include "LineSchedule.h"

#include <QTest>

#include <functional>
#include <map>

namespace {

struct Sent {
    qint64 atMs;
    LineRequest request;
};

// Runs the line from 0 to `untilMs`: whenever the line is free, the schedule is asked for a request;
// each exchange takes `exchangeMs`. `answers(device)` says whether a poll of it is answered; after
// each exchange `afterExchange` may change the schedule (queue writes, mark devices offline).
std::vector<Sent> run(LineSchedule& s, qint64 untilMs, qint64 exchangeMs,
                      const std::function<bool(int)>& answers,
                      const std::function<void(qint64, const LineRequest&)>& afterExchange = {}) {
    std::vector<Sent> sent;
    qint64 now = 0;
    while (now < untilMs) {
        const std::optional<LineRequest> r = s.Take(now);
        if (!r) {
            const std::optional<qint64> due = s.NextDueMs();
            if (!due)
                break;
            now = std::max(now + 1, *due);
            continue;
        }
        sent.push_back({now, *r});
        now += exchangeMs;
        if (!r->IsWrite() && answers(r->device))
            s.Answered(r->device);
        if (afterExchange)
            afterExchange(now, *r);
    }
    return sent;
}

std::map<int, int> pollsPerDevice(const std::vector<Sent>& sent, qint64 fromMs = 0) {
    std::map<int, int> n;
    for (const Sent& s : sent)
        if (!s.request.IsWrite() && s.atMs >= fromMs)
            ++n[s.request.device];
    return n;
}

const auto always = [](int) { return true; };

} // namespace

class TestLineSchedule : public QObject {
    Q_OBJECT

private slots:
    void pace_data();
    void pace();
    void blocksAdvanceOnlyWhenAnswered();
    void writesGoFirst();
    void offlineDeviceIsOnlyProbed();
    void pollingOffSendsOnlyWrites();
};

void TestLineSchedule::pace_data() {
    QTest::addColumn<int>("devices");
    QTest::addColumn<bool>("asFast");
    QTest::addColumn<qint64>("exchangeMs");
    QTest::addColumn<int>("pollsEach"); // in 10 s

    // The form's pace: one block per device per second, whatever the line could do.
    QTest::newRow("3 devices at the form's pace") << 3 << false << qint64(25) << 10;
    QTest::newRow("32 devices at the form's pace") << 32 << false << qint64(25) << 10;
    // A line too slow for the pace shares what it has evenly, with no burst to catch up.
    QTest::newRow("a line slower than the pace") << 8 << false << qint64(250) << 5;
    // As fast as the line allows: back to back, in turn.
    QTest::newRow("as fast as possible") << 4 << true << qint64(25) << 100;
}

void TestLineSchedule::pace() {
    QFETCH(int, devices);
    QFETCH(bool, asFast);
    QFETCH(qint64, exchangeMs);
    QFETCH(int, pollsEach);
    QList<quint8> addresses;
    for (int i = 1; i <= devices; ++i)
        addresses.append(quint8(i));
    LineSchedule s(addresses, asFast, {});
    s.SetPolling(true, 0);
    const std::vector<Sent> sent = run(s, 10000, exchangeMs, always);

    const std::map<int, int> n = pollsPerDevice(sent);
    QCOMPARE(int(n.size()), devices);
    for (const auto& [device, polls] : n)
        QVERIFY2(polls == pollsEach,
                 qPrintable(QStringLiteral("device %1: %2 polls").arg(device).arg(polls)));
    // No device is asked twice within a pace period unless polling as fast as possible, and then never
    // twice while another waits.
    std::map<int, qint64> last;
    for (size_t i = 0; i < sent.size(); ++i) {
        const int d = sent[i].request.device;
        if (!asFast && last.count(d))
            QVERIFY(sent[i].atMs - last[d] >= 1000);
        if (asFast && i >= size_t(devices))
            QCOMPARE(d, sent[i - size_t(devices)].request.device);
        last[d] = sent[i].atMs;
    }
}

void TestLineSchedule::blocksAdvanceOnlyWhenAnswered() {
    LineSchedule s({5}, true, {});
    s.SetPolling(true, 0);
    int polls = 0;
    // Answered, answered, refused, answered, answered: the refused block is asked again.
    const std::vector<bool> answers = {true, true, false, true, true};
    const std::vector<Sent> sent = run(s, 125, 25, [&](int) { return answers[size_t(polls++)]; });
    QList<int> registers;
    for (const Sent& x : sent) {
        registers.append(x.request.register_);
        QCOMPARE(x.request.address, quint8(5));
    }
    QCOMPARE(registers, (QList<int>{0, 10, 20, 20, 0}));
    QCOMPARE(sent.front().request.Frame(), BuildReadRequest(5, 0, 10));
}

void TestLineSchedule::writesGoFirst() {
    LineSchedule s({1, 2, 3}, false, {});
    s.SetPolling(true, 0);
    // Two commands come in while the first poll is on the line: they go next, in order, before the
    // polls that are due.
    const std::vector<Sent> sent = run(s, 200, 25, always, [&](qint64 now, const LineRequest&) {
        if (now == 25) {
            s.QueueWrite(2, 0, 1000, 7);
            s.QueueWrite(0, 3, 1, 8);
        }
    });
    QVERIFY(sent.size() >= 5);
    QCOMPARE(sent[1].request.kind, LineRequest::Kind::Write);
    QCOMPARE(sent[1].request.commandId, quint64(7));
    QCOMPARE(sent[1].request.Frame(), BuildWriteRequest(3, 0, 1000));
    QCOMPARE(sent[2].request.commandId, quint64(8));
    QCOMPARE(sent[2].request.Frame(), BuildWriteRequest(1, 3, 1));
    QCOMPARE(sent[3].request.device, 1);
    QCOMPARE(sent[4].request.device, 2);
    QCOMPARE(s.QueuedWrites(), 0);
}

void TestLineSchedule::offlineDeviceIsOnlyProbed() {
    LineSchedule s({1, 2, 3}, false, {});
    s.SetPolling(true, 0);
    int missed = 0;
    bool answersAgain = false;
    // Device 1 never answers until 40 s; after three misses it is offline and asked every 10 s, while
    // the others keep their pace.
    const std::vector<Sent> sent = run(
        s, 60000, 25, [&](int d) { return d != 1 || answersAgain; },
        [&](qint64 now, const LineRequest& r) {
            answersAgain = now >= 40000;
            if (r.device != 1)
                return;
            if (answersAgain) {
                s.SetOffline(1, false, now);
            } else if (++missed == 3) {
                s.SetOffline(1, true, now);
            }
        });
    QList<qint64> probes;
    for (const Sent& x : sent)
        if (x.request.device == 1 && x.atMs >= 3000 && x.atMs < 41000)
            probes.append(x.atMs / 1000);
    QCOMPARE(probes, (QList<qint64>{12, 22, 32}));
    const std::map<int, int> n = pollsPerDevice(sent);
    QCOMPARE(n.at(0), 60);
    QCOMPARE(n.at(2), 60);
    // Back online, it is polled at the pace again.
    QCOMPARE(pollsPerDevice(sent, 43000).at(1), 17);
}

void TestLineSchedule::pollingOffSendsOnlyWrites() {
    LineSchedule s({1, 2}, false, {});
    QVERIFY(!s.Take(0));
    QVERIFY(!s.NextDueMs());
    s.QueueWrite(1, 4, 800, 1);
    QCOMPARE(s.NextDueMs(), qint64(0));
    const std::optional<LineRequest> r = s.Take(0);
    QVERIFY(r && r->IsWrite());
    QVERIFY(!s.Take(0));
    s.QueueWrite(0, 4, 800, 2);
    const QList<LineRequest> dropped = s.DropWrites();
    QCOMPARE(dropped.size(), 1);
    QCOMPARE(dropped[0].commandId, quint64(2));
    QCOMPARE(dropped[0].device, 0);
    // Switched on, every device is due at once.
    s.SetPolling(true, 5000);
    QCOMPARE(s.Take(5000)->device, 0);
    QCOMPARE(s.Take(5000)->device, 1);
}

QTEST_APPLESS_MAIN(TestLineSchedule)
#include "tst_lineschedule.moc"
