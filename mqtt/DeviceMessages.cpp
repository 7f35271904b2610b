#include "DeviceMessages.h"

#include "HistoryCsv.h"
#include "Traffic.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

namespace {

// A JSON string, quoted and escaped.
QByteArray JsonString(const QString& text) {
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

QByteArray Member(const char* key, const QByteArray& json) {
    return JsonString(QString::fromLatin1(key)) + ':' + json;
}

} // namespace

QString StatusTopic(const QString& prefix) {
    return prefix + QStringLiteral("/status");
}

QString DeviceTopic(const QString& prefix, const QString& lineId, int address, const QString& leaf) {
    return prefix + QLatin1Char('/') + lineId + QLatin1Char('/') + QString::number(address) +
           QLatin1Char('/') + leaf;
}

QByteArray StatePayload(const DeviceState& device, bool live) {
    QByteArrayList members;
    if (device.lastAcceptedUtcMs)
        members << Member("time", JsonString(IsoUtcMs(*device.lastAcceptedUtcMs)));
    members << Member("device", JsonString(device.Key())) << Member("name", JsonString(device.name))
            << Member("live", live ? "true" : "false");
    for (const QuantityInfo& q : kQuantities) {
        const std::optional<qint32> raw = device.Register(q.reg);
        if (!raw)
            continue;
        if (q.quantity == Quantity::Alarms) {
            QByteArrayList names;
            for (int bit = 0; bit < kAlarmCount; ++bit)
                if (*raw & (1 << bit))
                    names << JsonString(QString::fromLatin1(kAlarmNames[size_t(bit)]));
            members << Member(q.key, '[' + names.join(',') + ']');
        } else {
            members << Member(q.key, CsvValue(q.quantity, *raw));
        }
    }
    return '{' + members.join(',') + '}';
}

QByteArray EventPayload(const HistoryEvent& event) {
    return '{' + Member("time", JsonString(IsoUtcMs(event.utcMs))) + ',' +
           Member("kind", JsonString(QString::fromLatin1(EventKindKeyword(event.kind)))) + ',' +
           Member("detail", JsonString(event.detail)) + '}';
}

QByteArray CapabilitiesPayload(bool commands, const QList<Quantity>& allow) {
    QByteArrayList names;
    if (commands)
        for (Quantity q : allow)
            names << JsonString(QString::fromLatin1(Info(q).key));
    return '{' + Member("commands", commands ? "true" : "false") + ',' +
           Member("allow", '[' + names.join(',') + ']') + '}';
}

std::optional<SetTopic> ParseSetTopic(const QString& prefix, const QString& topic) {
    if (!topic.startsWith(prefix + QLatin1Char('/')))
        return std::nullopt;
    const QStringList levels = topic.mid(prefix.size() + 1).split(QLatin1Char('/'));
    if (levels.size() != 4 || levels[2] != u"set" || levels[0].isEmpty() || levels[3].isEmpty())
        return std::nullopt;
    static const QRegularExpression decimal(QStringLiteral("^[1-9][0-9]{0,2}$"));
    if (!decimal.match(levels[1]).hasMatch())
        return std::nullopt;
    return SetTopic{levels[0], levels[1].toInt(), levels[3]};
}

QString SetTopicFilter(const QString& prefix) {
    return prefix + QStringLiteral("/+/+/set/+");
}

std::optional<double> ParseCommandValue(const QByteArray& payload) {
    static const QRegularExpression plain(QStringLiteral("^-?[0-9]{1,9}(\\.[0-9]{1,9})?$"));
    if (payload.size() > 32)
        return std::nullopt;
    const QString text = QString::fromLatin1(payload);
    if (!plain.match(text).hasMatch())
        return std::nullopt;
    return text.toDouble();
}

QByteArray CommandOutcomePayload(const CommandOutcome& o) {
    QByteArrayList members;
    members << Member("time", JsonString(IsoUtcMs(o.utcMs))) << Member("quantity", JsonString(o.quantity));
    if (o.value)
        members << Member("value", QByteArray::number(*o.value, 'g', 12));
    members << Member("fate", JsonString(o.fate));
    if (!o.reason.isEmpty())
        members << Member("reason", JsonString(o.reason));
    members << Member("user", JsonString(o.user));
    return '{' + members.join(',') + '}';
}
