// Measures one line of the fleet and prints the figures as Markdown:
//
// - Line throughput: eight simulated Z7s (z7sim, paced at 19200 baud 8_N_2, 2 ms turnaround) on a
//   pseudo-terminal, polled as fast as they answer by a LinePoller, framing by length and framing by the
//   form's 100 ms of silence taking turns in the same run. Exchanges a second are the accepted replies the
//   poller's traffic records over a fixed window, against the limit the wire's own timing sets.
// - Delivery latency: the benchmark plays one Z7 on the master side of a pseudo-terminal, pacing the
//   25 bytes of each reply one character time apart, and stamps the moment its last byte is written;
//   the latency is the poller's delivery record minus that stamp (one steady clock). A bare thread that
//   applies the same length rule to the same pty, with no event loop in between, is the baseline; the two
//   take turns in batches.
#include "LinePoller.h"
#include "PtyPair.h"
#include "SimulatorProcess.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <poll.h>
#include <sys/prctl.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr int kBaud = 19200;
constexpr int kBitsPerChar = 11; // start, 8 data, 2 stop
constexpr double kCharUs = 1e6 * kBitsPerChar / kBaud;
constexpr int kTurnaroundMs = 2;
constexpr int kGapMs = 5; // the fleet file's default pause between a reply and the next request
constexpr int kRequestChars = 8;
constexpr int kReplyChars = kReadReplyLength;

double median(std::vector<double> v) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The value below which `q` of the sorted samples lie (nearest rank).
double quantile(std::vector<double> v, double q) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t rank = size_t(std::ceil(q * double(v.size())));
    return v[std::clamp<size_t>(rank, 1, v.size()) - 1];
}

// Runs the event loop for `ms` milliseconds.
void spin(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

// Runs the event loop until `done` holds (looked at every millisecond) or `limitMs` passed.
template <typename F> bool spinUntil(F done, int limitMs) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < limitMs) {
        QEventLoop loop;
        QTimer::singleShot(1, Qt::PreciseTimer, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return done();
}

FleetLine lineOn(const QString& port, FleetFraming framing, int devices) {
    FleetLine line;
    line.id = QStringLiteral("bench");
    line.port = port;
    line.baud = kBaud;
    line.format = QStringLiteral("8_N_2");
    line.framing = framing;
    line.gapMs = kGapMs;
    for (int a = 1; a <= devices; ++a)
        line.devices.append({a, DefaultDeviceName(a)});
    return line;
}

bool startPoller(LinePoller& poller) {
    poller.Start();
    if (!spinUntil([&] { return poller.IsOpen(); }, 5000)) {
        std::fprintf(stderr, "bench_fleet: the line did not open: %s\n", qPrintable(poller.LineError()));
        return false;
    }
    return true;
}

// ---- Line throughput --------------------------------------------------------------------------------

struct LineRun {
    double exchangesPerS = 0;
    int accepted = 0;
    int failed = 0;                 // deliveries refused and missing answers in the window
    int requests = 0;               // requests handed to the port in the window
    std::vector<double> responseMs; // request handed to the port to its reply delivered
    std::vector<double> idleMs;     // reply delivered to the next request handed to the port
    int simReplies = -1;            // replies the simulator put on the line over the whole run
    int runAccepted = 0;            // replies the poller accepted over the whole run
};

LineRun runLine(const QString& sim, FleetFraming framing, int warmupMs, int windowMs) {
    LineRun run;
    TSimulatorProcess device;
    const QString link = device.LinkPath();
    if (!device.Start(sim,
                      {"--link", link, "--address", "1-8", "--pace", "--turnaround-ms",
                       QString::number(kTurnaroundMs), "--baud", QString::number(kBaud), "--format", "8_N_2"},
                      link)) {
        std::fprintf(stderr, "bench_fleet: z7sim did not start (%s)\n", qPrintable(sim));
        std::exit(1);
    }
    LinePoller poller(lineOn(link, framing, 8), true);
    qint64 from = 0, to = 0;
    qint64 lastRx = 0;
    QObject::connect(&poller, &LinePoller::traffic, [&](const TrafficRecord& r) {
        if (r.direction == TrafficDirection::Rx && r.verdict == Verdict::Accepted)
            ++run.runAccepted;
        if (r.monotonicUs < from || r.monotonicUs >= to)
            return;
        if (r.direction == TrafficDirection::Tx) {
            ++run.requests;
            if (lastRx)
                run.idleMs.push_back(double(r.monotonicUs - lastRx) / 1000);
            return;
        }
        lastRx = r.monotonicUs;
        if (r.verdict == Verdict::Accepted) {
            ++run.accepted;
            run.responseMs.push_back(double(r.monotonicUs - r.requestUs) / 1000);
        } else {
            ++run.failed;
            if (qEnvironmentVariableIsSet("BENCH_FLEET_DEBUG"))
                std::fprintf(stderr, "failed: %s %s after %.2f ms: %s\n", DirectionKeyword(r.direction),
                             VerdictKeyword(r.verdict), double(r.monotonicUs - r.requestUs) / 1000,
                             qPrintable(HexPairs(r.bytes)));
        }
    });
    if (!startPoller(poller))
        std::exit(1);
    from = TrafficMonotonicUs() + qint64(warmupMs) * 1000;
    to = from + qint64(windowMs) * 1000;
    spin(warmupMs + windowMs + 50);
    poller.Stop();
    run.simReplies = TSimulatorProcess::Count(device.Stop(), "replies");
    run.exchangesPerS = run.accepted * 1000.0 / windowMs;
    return run;
}

// ---- Delivery latency -------------------------------------------------------------------------------

qint64 nowNs() {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

void sleepUntilNs(qint64 ns) {
    const timespec ts{time_t(ns / 1000000000), long(ns % 1000000000)};
    while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
    }
}

// A read reply of address 1 whose first two registers carry `seq`, so that a delivery names its stamp.
QByteArray replyFor(quint32 seq, quint8 start) {
    QByteArray r(kReadReplyLength, '\0');
    auto* b = reinterpret_cast<quint8*>(r.data());
    b[0] = 1;
    b[1] = kReadHoldingRegisters;
    b[2] = kReadReplyByteCount;
    const quint16 regs[kBlockLength] = {
        quint16(seq & 0xFFFF), quint16(seq >> 16), start, 0, 0, 0, 0, 0, 0, 0};
    for (int i = 0; i < kBlockLength; ++i) {
        b[3 + 2 * i] = quint8(regs[i] >> 8);
        b[4 + 2 * i] = quint8(regs[i]);
    }
    const quint16 crc = CalcCRC16(b, kReadReplyLength - 2);
    b[kReadReplyLength - 2] = quint8(crc >> 8);
    b[kReadReplyLength - 1] = quint8(crc);
    return r;
}

quint32 seqOf(const QByteArray& reply) {
    const auto* b = reinterpret_cast<const quint8*>(reply.constData());
    return quint32(ReadReplyRegister(b, 0)) | quint32(ReadReplyRegister(b, 1)) << 16;
}

// One Z7 on the master side of the pty: each 8-byte request is answered after the turnaround with a
// reply written one character at a time, each byte when its last bit would have arrived at 19200 baud.
class DevicePlayer {
public:
    explicit DevicePlayer(int master) : m_master(master) {}
    ~DevicePlayer() { stop(); }

    void start(quint32 firstSeq, int replies) {
        m_seq = firstSeq;
        m_left = replies;
        m_stop = false;
        m_thread = std::thread([this] { run(); });
    }
    void stop() {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    bool done() const { return m_left.load() <= 0; }
    // Stamp (TrafficMonotonicUs) of each reply's last write, by sequence number; read after stop().
    const std::map<quint32, qint64>& stamps() const { return m_stamps; }
    // How late the last byte's write returned against its due time, microseconds.
    const std::vector<double>& lateUs() const { return m_lateUs; }

private:
    void run() {
        // A character lasts 573 us: the default 50 us of timer slack would blur the pace.
        ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
        QByteArray in;
        const qint64 charNs = qint64(kCharUs * 1000);
        while (!m_stop && m_left > 0) {
            pollfd p{m_master, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0 || !(p.revents & POLLIN))
                continue;
            char buf[64];
            const ssize_t n = ::read(m_master, buf, sizeof buf);
            if (n <= 0)
                continue;
            in.append(buf, n);
            const qint64 requestEnd = nowNs();
            while (in.size() >= kRequestChars) {
                const quint8 start = quint8(in[3]);
                in.remove(0, kRequestChars);
                const QByteArray reply = replyFor(m_seq, start);
                // A request that came while the last reply was still going out is answered after it,
                // paced as well, not in one burst to catch up.
                const qint64 due = std::max(requestEnd + qint64(kTurnaroundMs) * 1000000, nowNs());
                for (int i = 0; i < reply.size(); ++i) {
                    sleepUntilNs(due + (i + 1) * charNs);
                    while (::write(m_master, reply.constData() + i, 1) != 1) {
                    }
                }
                const qint64 stamp = TrafficMonotonicUs();
                m_lateUs.push_back(double(nowNs() - (due + reply.size() * charNs)) / 1000);
                m_stamps[m_seq++] = stamp;
                --m_left;
            }
        }
    }

    int m_master;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_left{0};
    quint32 m_seq = 0;
    std::map<quint32, qint64> m_stamps;
    std::vector<double> m_lateUs;
};

struct LatencyBatch {
    std::vector<double> latencyMs;
    // Replies the player wrote that did not arrive whole: cut by a stall of more than 3.5 characters.
    int cut = 0;
};

// The poller on the slave, polling one device as fast as it answers, for `replies` replies.
void pollerBatch(PtyPair& pty, DevicePlayer& player, quint32 firstSeq, int replies, LatencyBatch& out) {
    std::vector<TrafficRecord> rx;
    LinePoller poller(lineOn(pty.name, FleetFraming::Length, 1), true);
    QObject::connect(&poller, &LinePoller::traffic, [&](const TrafficRecord& r) {
        if (r.direction != TrafficDirection::Tx)
            rx.push_back(r);
    });
    player.start(firstSeq, replies);
    if (!startPoller(poller))
        std::exit(1);
    spinUntil([&] { return player.done(); }, replies * 100 + 5000);
    spin(20); // the last delivery
    poller.Stop();
    player.stop();
    for (const TrafficRecord& r : rx) {
        if (r.direction != TrafficDirection::Rx || r.verdict != Verdict::Accepted) {
            if (qEnvironmentVariableIsSet("BENCH_FLEET_DEBUG"))
                std::fprintf(stderr, "refused: %s %s after %.2f ms: %s\n", DirectionKeyword(r.direction),
                             VerdictKeyword(r.verdict), double(r.monotonicUs - r.requestUs) / 1000,
                             qPrintable(HexPairs(r.bytes)));
            continue;
        }
        const auto it = player.stamps().find(seqOf(r.bytes));
        if (it != player.stamps().end())
            out.latencyMs.push_back(double(r.monotonicUs - it->second) / 1000);
    }
    out.cut = int(player.stamps().size() - out.latencyMs.size());
}

// The baseline: a bare thread on the raw slave sends the same request, reads until the reply's 25 bytes
// are in (the same length rule), stamps, and waits the line's gap.
void bareBatch(PtyPair& pty, DevicePlayer& player, quint32 firstSeq, int replies, LatencyBatch& out) {
    termios t{};
    ::tcgetattr(pty.slave, &t);
    ::cfmakeraw(&t);
    ::tcsetattr(pty.slave, TCSANOW, &t);
    player.start(firstSeq, replies);
    std::vector<std::pair<QByteArray, qint64>> got;
    std::thread reader([&] {
        ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
        const QByteArray request = WireBytes(BuildReadRequest(1, 0, quint8(kBlockLength)));
        const qint64 silenceNs = qint64(std::max(3.5 * kCharUs, 1750.0) * 1000);
        for (int k = 0; k < replies; ++k) {
            if (::write(pty.slave, request.constData(), size_t(request.size())) != request.size())
                std::exit(1);
            // The same rule as the port's: once the reply has begun, more than 3.5 characters of silence
            // cut it; a cut reply is counted and its rest read away.
            QByteArray reply;
            bool cut = false;
            while (reply.size() < kReadReplyLength) {
                pollfd p{pty.slave, POLLIN, 0};
                const timespec wait{0, long(reply.isEmpty() || cut ? 300000000 : silenceNs)};
                if (::ppoll(&p, 1, &wait, nullptr) <= 0) {
                    if (reply.isEmpty() || cut)
                        break;
                    cut = true;
                    continue;
                }
                char buf[64];
                const ssize_t n = ::read(pty.slave, buf, size_t(kReadReplyLength - reply.size()));
                if (n > 0)
                    reply.append(buf, n);
            }
            const qint64 at = TrafficMonotonicUs();
            if (reply.size() == kReadReplyLength && !cut)
                got.emplace_back(reply, at);
            sleepUntilNs(nowNs() + qint64(kGapMs) * 1000000);
        }
    });
    reader.join();
    player.stop();
    for (const auto& [bytes, at] : got) {
        const auto it = player.stamps().find(seqOf(bytes));
        if (it != player.stamps().end())
            out.latencyMs.push_back(double(at - it->second) / 1000);
    }
    out.cut = int(player.stamps().size() - out.latencyMs.size());
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments();
    auto option = [&](const char* name, int fallback) {
        const int i = int(args.indexOf(QString::fromLatin1(name)));
        return i >= 0 && i + 1 < args.size() ? args[i + 1].toInt() : fallback;
    };
    const int rounds = option("--rounds", 5);
    const int seconds = option("--seconds", 5);
    const int batches = option("--batches", 5);
    const int perBatch = option("--per-batch", 450);
    const bool skipLine = args.contains(QStringLiteral("--latency-only"));
    const bool skipLatency = args.contains(QStringLiteral("--throughput-only"));

    // The wire's limit for one exchange: request, 3.5 characters, turnaround, reply, 3.5 characters, gap.
    const double limitMs =
        (kRequestChars + 3.5 + kReplyChars + 3.5) * kCharUs / 1000 + kTurnaroundMs + kGapMs;
    // What this pty asks of an exchange: it carries the request at once and the simulator frames it by
    // its length, so only the turnaround, the paced reply and the gap remain.
    const double ptyFloorMs = kReplyChars * kCharUs / 1000 + kTurnaroundMs + kGapMs;

    if (!skipLine) {
        std::vector<double> length, silence;
        std::vector<double> lengthResp, lengthIdle, silenceResp, silenceIdle;
        int failedLength = 0, failedSilence = 0;
        std::printf("## Line throughput\n\n");
        std::printf(
            "z7sim `--address 1-8 --pace --turnaround-ms %d` (19200 baud, 8_N_2) on a pty, LinePoller as "
            "fast as possible over 8 devices, gap %d ms, time-out 300 ms; %d rounds of %d s each "
            "framing (after 1 s of warm-up), the two framings taking turns. Exchanges/s counts accepted "
            "replies; "
            "failed counts the other deliveries and missing answers (a reply cut by more than 3.5 "
            "characters of silence gives two: its short head and its unexpected rest).\n\n",
            kTurnaroundMs, kGapMs, rounds, seconds);
        std::printf(
            "| round | framing | exchanges/s | requests | accepted | failed | response median (ms) | "
            "reply to next request median (ms) | simulator replies / poller accepted (whole run) |\n");
        std::printf("|---|---|---|---|---|---|---|---|---|\n");
        for (int r = 0; r < rounds; ++r) {
            // Which framing goes first alternates, so that a drift in the machine's load hits both.
            for (int k = 0; k < 2; ++k) {
                const bool byLength = (k == 0) == (r % 2 == 0);
                const LineRun run =
                    runLine(QStringLiteral(Z7_SIM), byLength ? FleetFraming::Length : FleetFraming::Silence,
                            1000, seconds * 1000);
                (byLength ? length : silence).push_back(run.exchangesPerS);
                auto& resp = byLength ? lengthResp : silenceResp;
                auto& idle = byLength ? lengthIdle : silenceIdle;
                resp.insert(resp.end(), run.responseMs.begin(), run.responseMs.end());
                idle.insert(idle.end(), run.idleMs.begin(), run.idleMs.end());
                (byLength ? failedLength : failedSilence) += run.failed;
                std::printf("| %d | %s | %.1f | %d | %d | %d | %.2f | %.2f | %d / %d |\n", r + 1,
                            byLength ? "length" : "silence", run.exchangesPerS, run.requests, run.accepted,
                            run.failed, median(run.responseMs), median(run.idleMs), run.simReplies,
                            run.runAccepted);
                std::fflush(stdout);
            }
        }
        const double l = median(length), s = median(silence);
        const double limit = 1000 / limitMs;
        std::printf("\n| measure | figure |\n|---|---|\n");
        std::printf("| framing by length, median exchanges/s | %.1f (failed in all windows: %d) |\n", l,
                    failedLength);
        std::printf("| framing by silence, median exchanges/s | %.1f (failed in all windows: %d) |\n", s,
                    failedSilence);
        std::printf(
            "| wire limit: (8 + 3.5 + 25 + 3.5) chars of %.1f us + %d ms turnaround + %d ms gap = %.2f ms "
            "| %.1f exchanges/s |\n",
            kCharUs, kTurnaroundMs, kGapMs, limitMs, limit);
        std::printf("| length / wire limit | %.2f |\n", l / limit);
        std::printf("| length / silence | %.2f |\n", s > 0 ? l / s : 0.0);
        std::printf("| this pty's floor: 25 chars + %d ms + %d ms = %.2f ms (request carried at once) | %.1f "
                    "exchanges/s; length / floor %.2f |\n",
                    kTurnaroundMs, kGapMs, ptyFloorMs, 1000 / ptyFloorMs, l / (1000 / ptyFloorMs));
        std::printf("| length: request to delivery, median over all rounds | %.2f ms |\n",
                    median(lengthResp));
        std::printf("| length: delivery to next request, median over all rounds | %.2f ms |\n",
                    median(lengthIdle));
        std::printf("| silence: request to delivery, median over all rounds | %.2f ms |\n",
                    median(silenceResp));
        std::printf("| silence: delivery to next request, median over all rounds | %.2f ms |\n\n",
                    median(silenceIdle));
        std::fflush(stdout);
    }

    if (!skipLatency) {
        std::printf("## Delivery latency\n\n");
        std::printf(
            "One Z7 played by the benchmark on a pty master: each reply 2 ms after its request, its 25 "
            "bytes written one at a time %.1f us apart; the stamp is taken when the last write "
            "returns. Poller: framing by length, one device, as fast as possible, gap %d ms. Baseline: "
            "a bare thread reading the raw slave until 25 bytes are in, cutting a reply at more than 3.5 "
            "characters of silence as the port does. %d batches of %d replies "
            "each, the two taking turns.\n\n",
            kCharUs, kGapMs, batches, perBatch);
        LatencyBatch poller, bare;
        std::vector<double> pollerP99, bareP99;
        std::vector<double> late;
        quint32 seq = 1;
        std::printf("| batch | receiver | samples | cut | median (ms) | p99 (ms) | max (ms) |\n");
        std::printf("|---|---|---|---|---|---|---|\n");
        for (int b = 0; b < batches; ++b) {
            for (int k = 0; k < 2; ++k) {
                const bool byPoller = (k == 0) == (b % 2 == 0);
                PtyPair pty;
                DevicePlayer player(pty.master);
                LatencyBatch batch;
                if (byPoller)
                    pollerBatch(pty, player, seq, perBatch, batch);
                else
                    bareBatch(pty, player, seq, perBatch, batch);
                seq += quint32(perBatch) + 16;
                late.insert(late.end(), player.lateUs().begin(), player.lateUs().end());
                LatencyBatch& all = byPoller ? poller : bare;
                all.latencyMs.insert(all.latencyMs.end(), batch.latencyMs.begin(), batch.latencyMs.end());
                all.cut += batch.cut;
                (byPoller ? pollerP99 : bareP99).push_back(quantile(batch.latencyMs, 0.99));
                std::printf("| %d | %s | %zu | %d | %.3f | %.3f | %.3f |\n", b + 1,
                            byPoller ? "LinePoller" : "bare", batch.latencyMs.size(), batch.cut,
                            median(batch.latencyMs), quantile(batch.latencyMs, 0.99),
                            batch.latencyMs.empty()
                                ? 0.0
                                : *std::max_element(batch.latencyMs.begin(), batch.latencyMs.end()));
                std::fflush(stdout);
            }
        }
        auto row = [](const char* who, const LatencyBatch& b) {
            std::printf("| %s | %zu | %d | %.3f | %.3f | %.3f |\n", who, b.latencyMs.size(), b.cut,
                        median(b.latencyMs), quantile(b.latencyMs, 0.99),
                        b.latencyMs.empty() ? 0.0
                                            : *std::max_element(b.latencyMs.begin(), b.latencyMs.end()));
        };
        std::printf("\n| receiver | samples | cut | median (ms) | p99 (ms) | max (ms) |\n");
        std::printf("|---|---|---|---|---|---|\n");
        row("LinePoller, all batches", poller);
        row("bare thread, all batches", bare);
        std::printf(
            "\nGoal: p99 <= 3.5 characters + 2 ms = %.2f ms. Median of the batches' p99: LinePoller %.3f ms, "
            "bare %.3f ms. The player's last byte went out a median %.1f us after its due time (p99 "
            "%.1f us).\n",
            3.5 * kCharUs / 1000 + 2, median(pollerP99), median(bareP99), median(late), quantile(late, 0.99));
    }
    return 0;
}
