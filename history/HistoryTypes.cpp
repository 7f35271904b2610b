/*
 * Maps each event kind to the keyword the stored history holds, and builds and parses the detail
 * texts of acknowledgements and commands. The keyword table is indexed by the enum's value, and
 * the reverse lookup scans it in order. CommandDetail::Parse reads the register, value, reason and
 * user back from texts of the form Text writes. Any tail it cannot read is kept in `rest` so that
 * Text writes it out again.
 */
#include "HistoryTypes.h"

#include <QRegularExpression>

namespace {

// Indexed by the EventKind value, so the entries follow the enum's order. Renaming an entry makes
// EventKindFromKeyword return nullopt for stored records that hold the old word.
constexpr std::array<const char*, kEventKindCount> kKeywords = {"alarm-set",
                                                                "alarm-clear",
                                                                "run",
                                                                "stop",
                                                                "command",
                                                                "command-confirmed",
                                                                "command-refused",
                                                                "command-unanswered",
                                                                "command-unconfirmed",
                                                                "port-open",
                                                                "port-close",
                                                                "port-vanished",
                                                                "link-lost",
                                                                "link-restored",
                                                                "recording-started",
                                                                "recording-stopped",
                                                                "state-at-start",
                                                                "alarm-ack"};

} // namespace

// The enum's underlying value is the index: EventKind::Run (2) gives "run".
const char* EventKindKeyword(EventKind kind) {
    return kKeywords[size_t(kind)];
}

std::optional<EventKind> EventKindFromKeyword(QStringView keyword) {
    // The comparison is exact and case-sensitive, so "Run" or " run" gives nullopt.
    for (int i = 0; i < kEventKindCount; ++i)
        if (keyword == QLatin1String(kKeywords[size_t(i)]))
            return EventKind(i);
    return std::nullopt;
}

// An empty alarm list gives "user x: " with nothing after the colon, which ParseAlarmAckDetail
// reads back as no alarms.
QString AlarmAckDetail(const QString& user, const QStringList& alarms) {
    return QStringLiteral("user ") + user + QStringLiteral(": ") + alarms.join(QStringLiteral(", "));
}

std::optional<AckDetail> ParseAlarmAckDetail(QStringView detail) {
    // Alarm names hold no colon, so the last ": " ends the user's name whatever it holds.
    const qsizetype colon = detail.lastIndexOf(u": ");
    // lastIndexOf gives -1 when there is no ": ", which fails colon < 5. A separator found after
    // the "user " prefix always passes, so "user : A" is accepted with an empty user.
    if (!detail.startsWith(u"user ") || colon < 5)
        return std::nullopt;
    AckDetail ack;
    ack.user = detail.mid(5, colon - 5).toString();
    const QStringView names = detail.mid(colon + 2);
    // Without this check an empty tail would split into one empty alarm name.
    if (!names.isEmpty())
        ack.alarms = names.toString().split(QStringLiteral(", "));
    return ack;
}

QString CommandDetail::Text() const {
    // With reg 4, value 250, an Answer with Verdict::Exception and code 11, and user "mqtt:x",
    // this gives "register 4 value 250 reason " + VerdictKeyword(answer) + " 0B by mqtt:x". The
    // code is written as two upper-case hex digits.
    QString text = QStringLiteral("register %1 value %2").arg(reg).arg(value);
    switch (reason) {
    case Reason::None:
        break;
    case Reason::CommOff:
        text += QStringLiteral(" reason commoff");
        break;
    case Reason::Port:
        text += QStringLiteral(" reason port");
        break;
    case Reason::Answer:
        text += QStringLiteral(" reason ") + QLatin1String(VerdictKeyword(answer));
        if (answer == Verdict::Exception)
            text += QStringLiteral(" %1").arg(exceptionCode, 2, 16, QLatin1Char('0')).toUpper();
        break;
    case Reason::Read:
        text += QStringLiteral(" reason read held %1").arg(held);
        break;
    }
    if (!user.isEmpty())
        text += QStringLiteral(" by ") + user;
    // `rest` goes last, after the user.
    return text + rest;
}

std::optional<CommandDetail> CommandDetail::Parse(QStringView detail) {
    // Five digits admit numbers up to 99999, so values above 65535 are turned away below. For
    // example, "register 70000 value 1" gives nullopt.
    static const QRegularExpression command(QStringLiteral("^register (\\d{1,5}) value (\\d{1,5})(.*)$"),
                                            QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression reason(
        QStringLiteral("^ reason (commoff|port|read held (\\d{1,5})|exception ([0-9A-F]{2})|[a-z]+)$"));
    const QRegularExpressionMatch m = command.match(detail);
    if (!m.hasMatch() || m.capturedView(1).toUInt() > 0xFFFF || m.capturedView(2).toUInt() > 0xFFFF)
        return std::nullopt;
    CommandDetail d;
    d.reg = quint16(m.capturedView(1).toUInt());
    d.value = quint16(m.capturedView(2).toUInt());
    QStringView tail = m.capturedView(3);
    static const QRegularExpression by(QStringLiteral("^(.*) by (\\S+)$"),
                                       QRegularExpression::DotMatchesEverythingOption);
    // The greedy (.*) puts the split at the last " by ", so the user is the final run of non-space
    // characters. For " by mqtt:x" this gives user "mqtt:x" and an empty tail.
    if (const QRegularExpressionMatch b = by.match(tail); b.hasMatch()) {
        d.user = b.captured(2);
        tail = tail.first(b.capturedLength(1));
    }
    if (tail.isEmpty())
        return d;
    // When the reason pattern does not match, capturedView(1) is empty and every branch below
    // falls through to `rest`.
    const QRegularExpressionMatch r = reason.match(tail);
    const QStringView word = r.capturedView(1);
    if (word == u"commoff") {
        d.reason = Reason::CommOff;
    } else if (word == u"port") {
        d.reason = Reason::Port;
    } else if (r.hasCaptured(2) && r.capturedView(2).toUInt() <= 0xFFFF) {
        d.reason = Reason::Read;
        d.held = quint16(r.capturedView(2).toUInt());
    } else if (r.hasCaptured(3)) {
        d.reason = Reason::Answer;
        d.answer = Verdict::Exception;
        d.exceptionCode = quint8(r.capturedView(3).toUInt(nullptr, 16));
    } else if (const std::optional<Verdict> v = r.hasMatch() ? VerdictFromKeyword(word) : std::nullopt;
               v && *v != Verdict::Exception) {
        d.reason = Reason::Answer;
        d.answer = *v;
    } else {
        // Text appends this unread tail unchanged.
        d.rest = tail.toString();
    }
    return d;
}
