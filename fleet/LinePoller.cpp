/*
 * Runs the request and answer cycle of one line. sendNext takes a request from the schedule and
 * sends it; a reply, the port's no-reply or the m_deadline timer settles it in endExchange, and
 * armGap starts m_wake, whose timeout calls sendNext again. At most one request is outstanding, in
 * m_awaited, and m_inGap keeps sendNext idle until the gap ends. openLine and onOpened bring the
 * line up, closeLine takes it down and settles what was pending, and scheduleReopen retries with a
 * doubling delay while started.
 */
#include "LinePoller.h"

#include "CommPort.h"
#include "Quantities.h"

#include <algorithm>

namespace {

// The form's line: no flow control on the binary frames, RTS left off for the adapter to drive, and the
// form's 100 ms of silence ending a chunk when the line is framed by silence.
constexpr quint32 kSilenceMs = 100;
// A reply the port layer never settled (a port that stopped raising anything) counts as missing this
// long after its own time-out.
constexpr int kDeadlineSlackMs = 1000;
// How soon to look again at a line that is still receiving bytes nobody asked for.
constexpr int kBusyRetryMs = 2;

} // namespace

LinePoller::LinePoller(const FleetLine& line, bool asFastAsPossible, QObject* parent)
    : LinePoller(line, asFastAsPossible, nullptr, parent) {}

LinePoller::LinePoller(const FleetLine& line, bool asFastAsPossible, std::unique_ptr<TCommPort> port,
                       QObject* parent)
    : QObject(parent), m_line(line),
      m_comm(port ? std::make_unique<TComm>(std::move(port)) : std::make_unique<TComm>()),
      m_schedule(
          [&] {
              // Schedule index i and m_devices index i name the same device, because both are
              // built from line.devices in the same order.
              QList<quint8> addresses;
              for (const FleetDevice& d : line.devices)
                  addresses.append(quint8(d.address));
              return addresses;
          }(),
          asFastAsPossible, LineSchedule::Timing{}) {
    for (const FleetDevice& d : line.devices) {
        DeviceState s;
        s.lineId = line.id;
        s.port = line.port;
        s.name = d.name;
        s.address = quint8(d.address);
        s.link = DeviceLink::Offline; // until the line is open
        m_devices.append(s);
    }
    m_health.resize(size_t(m_devices.size()));
    // Switching polling on from the schedule's initial off makes every device due now; nothing is
    // sent until the line opens.
    m_schedule.SetPolling(true, nowMs());
    setUp();
}

LinePoller::~LinePoller() {
    m_comm->disconnect(this);
    m_comm->ClosePort();
}

void LinePoller::SetTiming(const Timing& timing) {
    m_timing = timing;
    m_schedule.SetTiming(LineSchedule::Timing{timing.paceMs, timing.probeMs});
}

void LinePoller::setUp() {
    TComm& c = *m_comm;
    c.SetCommName(m_line.port);
    c.SetBaudRate(m_line.baud);
    c.SetByteSize(TComm::_8);
    if (const std::optional<LineFormat> format = LineFormatFromText(m_line.format))
        ApplyLineFormat(c, *format);
    c.SetParityCheck(false);
    c.SetOutx_CtsFlow(false);
    c.SetOutx_DsrFlow(false);
    c.SetOutx_XonXoffFlow(false);
    c.SetInx_XonXoffFlow(false);
    c.SetDtrControl(TComm::DtrEnable);
    c.SetRtsControl(TComm::RtsDisable);
    c.SetReadIntervalTimeout(kSilenceMs);
    c.SetFraming(m_line.framing == FleetFraming::Length ? TFraming::Length : TFraming::Silence);
    c.SetReplyTimeout(quint32(m_line.timeoutMs));

    connect(&c, &TComm::OnReceiveData, this,
            [this](QObject*, const char* buffer, quint16 length) { onReceive(buffer, length); });
    connect(&c, &TComm::OnNoReply, this, [this](QObject*) { onNoReply(); });
    connect(&c, &TComm::OnRequestHangup, this, [this](QObject*) { lineLost(); });
    connect(&c, &TComm::OnOpenDone, this, [this](QObject*, const QString& error) { onOpened(error); });

    m_wake.setSingleShot(true);
    m_wake.setTimerType(Qt::PreciseTimer);
    // Clearing m_inGap first is what lets sendNext go once the gap has ended.
    connect(&m_wake, &QTimer::timeout, this, [this] {
        m_inGap = false;
        sendNext();
    });
    m_deadline.setSingleShot(true);
    m_deadline.setTimerType(Qt::PreciseTimer);
    // The deadline backs up the port's own no-reply: whichever comes first settles the exchange,
    // and endExchange stops the deadline.
    connect(&m_deadline, &QTimer::timeout, this, &LinePoller::missing);
    m_reopen.setSingleShot(true);
    connect(&m_reopen, &QTimer::timeout, this, &LinePoller::openLine);
}

qint64 LinePoller::nowMs() const {
    return TrafficMonotonicUs() / 1000;
}

std::optional<int> LinePoller::DeviceAt(quint8 address) const {
    for (int i = 0; i < m_devices.size(); ++i)
        if (m_devices[i].address == address)
            return i;
    return std::nullopt;
}

void LinePoller::Start() {
    // A repeated Start does nothing; resetting the delay makes a first failure wait reopenFirstMs.
    if (m_started)
        return;
    m_started = true;
    m_reopenDelayMs = 0;
    openLine();
}

void LinePoller::Stop() {
    if (!m_started)
        return;
    m_started = false;
    // The pending retry is stopped first, and m_started false also turns scheduleReopen into a
    // no-op, so a stopped line stays closed.
    m_reopen.stop();
    closeLine(QString());
}

void LinePoller::openLine() {
    if (!m_started || m_comm->IsOpen() || m_comm->IsOpening())
        return;
    try {
        // A true result is taken as opened at once; otherwise the outcome arrives later through
        // OnOpenDone.
        if (m_comm->BeginOpenPort())
            onOpened(QString());
    } catch (const ECommsError& e) {
        const QString why = m_comm->LastPortError();
        onOpened(why.isEmpty() ? e.Message() : e.Message() + QStringLiteral(": ") + why);
    }
}

void LinePoller::onOpened(const QString& error) {
    if (!error.isEmpty()) {
        m_lineError = error;
        emit lineChanged(false, error);
        scheduleReopen();
        return;
    }
    m_lineError.clear();
    m_reopenDelayMs = 0;
    // Fresh health and a cleared offline flag make every device due at once, shown as Waiting, or
    // Live if it has an accepted reading from before and polling is on.
    for (PollHealth& h : m_health)
        h.Reset();
    for (int i = 0; i < m_devices.size(); ++i) {
        m_schedule.SetOffline(i, false, nowMs());
        if (updateLink(i))
            emit deviceChanged(i);
    }
    m_schedule.SetPolling(m_schedule.Polling(), nowMs());
    emit lineChanged(true, QString());
    sendNext();
}

void LinePoller::lineLost() {
    closeLine(QStringLiteral("The line vanished"));
    scheduleReopen();
}

void LinePoller::closeLine(const QString& why) {
    // Taken before ClosePort, so lineChanged(false) is emitted only when the line was open or
    // opening: Stop on a line that never opened stays silent.
    const bool wasOpen = m_comm->IsOpen() || m_comm->IsOpening();
    m_comm->ClosePort();
    m_wake.stop();
    m_inGap = false;
    m_deadline.stop();
    // The answer that was due never comes now; queued writes never go out.
    if (m_awaited) {
        TrafficRecord record;
        record.direction = TrafficDirection::Missing;
        record.verdict = Verdict::NoReply;
        report(record);
        if (m_awaited->IsWrite())
            emit commandEnded(m_awaited->commandId, m_awaited->device, Verdict::NoReply);
    }
    m_awaited.reset();
    for (const LineRequest& dropped : m_schedule.DropWrites())
        emit commandEnded(dropped.commandId, dropped.device, Verdict::Refused);
    for (int i = 0; i < m_devices.size(); ++i)
        if (updateLink(i))
            emit deviceChanged(i);
    m_lineError = why;
    if (wasOpen)
        emit lineChanged(false, why);
}

void LinePoller::scheduleReopen() {
    if (!m_started)
        return;
    // With the default timing the pauses run 1000, 2000, 4000, 8000, 16000, then 30000 ms each; a
    // successful open or Start resets the delay to 0.
    m_reopenDelayMs =
        m_reopenDelayMs == 0 ? m_timing.reopenFirstMs : std::min(2 * m_reopenDelayMs, m_timing.reopenMaxMs);
    m_reopen.start(m_reopenDelayMs);
}

void LinePoller::SetPolling(bool on) {
    // Turning polling on makes every device due now; devices with a reading flip between Live and
    // Stale.
    if (on == m_schedule.Polling())
        return;
    m_schedule.SetPolling(on, nowMs());
    for (int i = 0; i < m_devices.size(); ++i)
        if (updateLink(i))
            emit deviceChanged(i);
    sendSoon();
}

std::optional<quint64> LinePoller::Write(int device, quint8 reg, quint16 value) {
    if (device < 0 || device >= m_devices.size() || !m_comm->IsOpen() || !m_schedule.Polling())
        return std::nullopt;
    // Ids start at 1 and count only writes that were queued; `device` is the index on this line.
    const quint64 id = ++m_commandIds;
    m_schedule.QueueWrite(device, reg, value, id);
    sendSoon();
    return id;
}

void LinePoller::sendNext() {
    if (!m_comm->IsOpen() || m_awaited || m_inGap)
        return;
    m_wake.stop();
    if (m_comm->Receiving()) {
        // Bytes nobody asked for are still coming in: a request now would meet them on the line.
        m_wake.start(kBusyRetryMs);
        return;
    }
    const qint64 now = nowMs();
    const std::optional<LineRequest> next = m_schedule.Take(now);
    if (!next) {
        // Nothing is due now, so wake when the next poll falls due, clamped to 0..60 s; with
        // nothing due at all, only sendSoon or a new opening starts sending again.
        if (const std::optional<qint64> due = m_schedule.NextDueMs())
            m_wake.start(int(std::clamp<qint64>(*due - now, 0, 60000)));
        return;
    }
    const ModbusRequest frame = next->Frame();
    const QByteArray bytes = WireBytes(frame);
    // With length framing the port is told the reply's shape, so it can end the chunk by its
    // length.
    if (m_comm->Framing() == TFraming::Length)
        m_comm->ExpectReply(
            next->IsWrite() ? TReplyShape::WriteEcho(next->address, kWriteSingleRegister)
                            : TReplyShape::Read(next->address, kReadHoldingRegisters, quint16(kBlockLength)));
    const bool taken = m_comm->SendData(bytes.constData(), quint16(bytes.size()));

    TrafficRecord record;
    record.direction = TrafficDirection::Tx;
    record.verdict = taken ? Verdict::Sent : Verdict::Refused;
    record.bytes = bytes;
    // m_awaited is set before report so the Tx record carries the request; its stamp becomes
    // m_sentUs, the requestUs of every later record of this exchange.
    m_awaited = next;
    report(record);
    m_sentUs = record.monotonicUs;
    if (!taken) {
        // A refused send is settled at once, so a write gets commandEnded(Refused) and the gap
        // still follows.
        endExchange(record);
        return;
    }
    // For example, a 500 ms time-out gives a 1500 ms deadline under length framing and 600 ms
    // under silence framing.
    m_deadline.start(m_comm->Framing() == TFraming::Length ? m_line.timeoutMs + kDeadlineSlackMs
                                                           : m_line.timeoutMs + int(kSilenceMs));
}

void LinePoller::report(TrafficRecord& record) {
    StampNow(record);
    record.source = TrafficSource::PollCycle;
    if (m_awaited) {
        // Frame bytes 0 and 1 are the address and function, 2–3 the first register and 4–5 the
        // count or written value, both big-endian; with nothing awaited, these fields stay as the
        // record had them.
        const ModbusRequest frame = m_awaited->Frame();
        record.address = frame[0];
        record.function = frame[1];
        record.firstRegister = quint16(frame[2] << 8 | frame[3]);
        record.countOrValue = quint16(frame[4] << 8 | frame[5]);
        record.requestUs = record.direction == TrafficDirection::Tx ? record.monotonicUs : m_sentUs;
    }
    emit traffic(record);
}

void LinePoller::onReceive(const char* buffer, quint16 length) {
    const TChunkEnd end = m_comm->LastChunkEnd();
    TrafficRecord record;
    record.direction = TrafficDirection::Rx;
    record.bytes = QByteArray(buffer, length);
    // Only a chunk the line's silence or the reply's own length ended has a response time.
    record.endedBySilence = end == TChunkEnd::Silence || end == TChunkEnd::Length;
    if (!m_awaited) {
        record.verdict = Verdict::Unexpected;
        report(record);
        return;
    }
    const auto* bytes = reinterpret_cast<const quint8*>(buffer);
    if (end == TChunkEnd::Noise) {
        // Bytes before the reply's start: shown, and the reply is still awaited.
        record.verdict = Verdict::Noise;
        report(record);
        return;
    }
    const ReplyCheck check = m_awaited->IsWrite() ? CheckWriteReply(bytes, length, m_awaited->Frame())
                                                  : CheckReadReply(bytes, length, m_awaited->address);
    record.verdict = check.verdict;
    record.exceptionCode = check.exceptionCode;
    report(record);
    if (check.verdict == Verdict::Accepted) {
        // Only an accepted reply updates the image. The block is read from the schedule before
        // Answered advances it, so it is the block this request asked for; registers the state
        // does not keep are skipped.
        DeviceState& d = m_devices[m_awaited->device];
        const int block = m_schedule.Block(m_awaited->device);
        for (int i = 0; i < kBlockLength; ++i) {
            const int reg = kBlockStarts[size_t(block)] + i;
            if (DeviceState::IsKeptRegister(reg))
                d.image[DeviceState::ImageIndex(reg)] = ReadReplyRegister(bytes, i);
        }
        d.blockRead[size_t(block)] = true;
        d.lastAcceptedUtcMs = record.utcMs;
        m_schedule.Answered(m_awaited->device);
    }
    endExchange(record);
}

void LinePoller::onNoReply() {
    if (m_awaited)
        missing();
}

void LinePoller::missing() {
    if (!m_awaited)
        return;
    TrafficRecord record;
    record.direction = TrafficDirection::Missing;
    record.verdict = Verdict::NoReply;
    report(record);
    endExchange(record);
}

void LinePoller::endExchange(const TrafficRecord& record) {
    m_deadline.stop();
    const LineRequest request = *m_awaited;
    m_awaited.reset();
    // Only polls feed PollHealth, so a failing write never takes a device offline; when Take
    // reports a change, the schedule learns the new state: an offline device is probed, and one
    // that returns is due at once.
    if (request.IsWrite()) {
        emit commandEnded(request.commandId, request.device, record.verdict);
    } else {
        PollHealth& health = m_health[size_t(request.device)];
        if (health.Take(record))
            m_schedule.SetOffline(request.device, health.Failing(), nowMs());
    }
    updateLink(request.device);
    // A poll changes what is known of the device even when its link stays: new registers, their time.
    emit deviceChanged(request.device);
    armGap();
}

void LinePoller::armGap() {
    m_inGap = true;
    const qint64 now = nowMs();
    m_gapEndMs = now + m_line.gapMs;
    // When the next poll is due after the gap anyway, one wake-up serves both.
    qint64 wakeMs = m_gapEndMs;
    // Example: gapMs 50 at 1000 ms with the next poll due at 1800 wakes at 1800; with a write
    // queued (due 0) it wakes at 1050. Past 60 s the wake-up only finds nothing and rearms.
    if (const std::optional<qint64> due = m_schedule.NextDueMs(); due && *due > wakeMs)
        wakeMs = *due;
    m_wake.start(int(std::clamp<qint64>(wakeMs - now, 0, 60000)));
}

// During the gap the wake-up is moved to the gap's end, replacing any later one; otherwise
// sendNext runs now, and does nothing while an answer is due.
void LinePoller::sendSoon() {
    // Something became due now (a write, polling switched on): at the gap's end, or at once.
    if (m_inGap)
        m_wake.start(int(std::max<qint64>(0, m_gapEndMs - nowMs())));
    else
        sendNext();
}

bool LinePoller::updateLink(int device) {
    DeviceState& d = m_devices[device];
    DeviceLink link;
    // Offline when the port is closed or health is failing, Waiting until a first accepted reply,
    // then Live while polling and Stale when not. The return value lets callers emit deviceChanged
    // only on a change.
    if (!m_comm->IsOpen() || m_health[size_t(device)].Failing())
        link = DeviceLink::Offline;
    else if (!d.lastAcceptedUtcMs)
        link = DeviceLink::Waiting;
    else
        link = m_schedule.Polling() ? DeviceLink::Live : DeviceLink::Stale;
    if (link == d.link)
        return false;
    d.link = link;
    return true;
}
