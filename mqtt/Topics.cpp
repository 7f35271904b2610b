// The topics' names and the readers of what arrives from the broker, apart from the payloads the
// service writes, so that the fuzz target builds them alone.
#include "DeviceMessages.h"

#include <QRegularExpression>

QString StatusTopic(const QString& prefix) {
    return prefix + QStringLiteral("/status");
}

QString DeviceTopic(const QString& prefix, const QString& lineId, int address, const QString& leaf) {
    return prefix + QLatin1Char('/') + lineId + QLatin1Char('/') + QString::number(address) +
           QLatin1Char('/') + leaf;
}

// Accepts only prefix/line/address/set/quantity: with prefix z7/site1, the topic
// z7/site1/L1/12/set/run gives {L1, 12, run}. A topic with a fifth level, an empty line level or
// an empty quantity level gives nothing.
std::optional<SetTopic> ParseSetTopic(const QString& prefix, const QString& topic) {
    if (!topic.startsWith(prefix + QLatin1Char('/')))
        return std::nullopt;
    const QStringList levels = topic.mid(prefix.size() + 1).split(QLatin1Char('/'));
    if (levels.size() != 4 || levels[2] != u"set" || levels[0].isEmpty() || levels[3].isEmpty())
        return std::nullopt;
    // The address level must be 1 to 999 with no leading zero, so 012, 0 and 1000 are refused, and
    // the toInt below cannot fail.
    static const QRegularExpression decimal(QStringLiteral("^[1-9][0-9]{0,2}$"));
    if (!decimal.match(levels[1]).hasMatch())
        return std::nullopt;
    return SetTopic{levels[0], levels[1].toInt(), levels[3]};
}

QString SetTopicFilter(const QString& prefix) {
    return prefix + QStringLiteral("/+/+/set/+");
}

std::optional<double> ParseCommandValue(const QByteArray& payload) {
    // Only plain decimals such as -12.5 pass: no plus sign, exponent, comma or spaces, and at most
    // nine digits on each side of the point.
    static const QRegularExpression plain(QStringLiteral("^-?[0-9]{1,9}(\\.[0-9]{1,9})?$"));
    if (payload.size() > 32)
        return std::nullopt;
    const QString text = QString::fromLatin1(payload);
    if (!plain.match(text).hasMatch())
        return std::nullopt;
    return text.toDouble();
}
