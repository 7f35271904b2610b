#include "DeviceMessages.h"

#include "HistoryCsv.h"
#include "Traffic.h"

#include <QJsonArray>
#include <QJsonDocument>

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
