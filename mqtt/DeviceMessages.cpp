/*
 * Builds the MQTT messages the service publishes about devices, and Home Assistant's discovery
 * configs. State, event, capability and outcome payloads are put together by hand from pre-encoded
 * "key":value members, so the keys appear in the order written. Every string goes through
 * QJsonDocument for quoting and escaping. Discovery configs are built as QJsonObject. Their state,
 * availability and command topics all hang off the same base that DeviceTopic gives for the
 * device.
 */
#include "DeviceMessages.h"

#include "HistoryCsv.h"
#include "SetPoint.h"
#include "Traffic.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace {

// A JSON string, quoted and escaped.
QByteArray JsonString(const QString& text) {
    // A one-element array is serialised and its first and last bytes ('[' and ']') are dropped,
    // leaving the quoted, escaped string. For example, a"b becomes "a\"b".
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

// Only the key is escaped here. `json` goes in as it is, so the caller must pass valid JSON.
QByteArray Member(const char* key, const QByteArray& json) {
    return JsonString(QString::fromLatin1(key)) + ':' + json;
}

} // namespace

// Keys follow kQuantities' order. "time" appears only once a block has been accepted, and a
// quantity whose register reads nullopt is left out.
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
            // Only the lowest kAlarmCount bits are named. A raw value of 0b101 lists the names of
            // bits 0 and 2.
            for (int bit = 0; bit < kAlarmCount; ++bit)
                if (*raw & (1 << bit))
                    names << JsonString(QString::fromLatin1(kAlarmNames[size_t(bit)]));
            members << Member(q.key, '[' + names.join(',') + ']');
        } else {
            // CsvValue's text goes into the JSON unquoted, the same text the CSV files hold.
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

QByteArray CapabilitiesPayload(bool commands, const std::vector<Quantity>& allow) {
    // With commands off, "allow" is written as [] whatever `allow` holds.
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
    // 'g' with 12 significant digits: 12.5 gives 12.5. "value" and "reason" are left out when
    // absent or empty, while "user" is always written.
    if (o.value)
        members << Member("value", QByteArray::number(*o.value, 'g', 12));
    members << Member("fate", JsonString(o.fate));
    if (!o.reason.isEmpty())
        members << Member("reason", JsonString(o.reason));
    members << Member("user", JsonString(o.user));
    return '{' + members.join(',') + '}';
}

namespace {

// Home Assistant's ids: letters, digits, '_' and '-' only.
QString HaId(const QString& text) {
    // Every character that is not an ASCII letter or digit becomes '_', '-' included. For example,
    // "/dev/ttyUSB0" gives "_dev_ttyusb0".
    QString id;
    for (const QChar c : text)
        id += c.isLetterOrNumber() && c.unicode() < 128 ? c.toLower() : QLatin1Char('_');
    return id;
}

} // namespace

QList<Discovery> HomeAssistantDiscovery(const QString& prefix, const QString& node, const DeviceState& device,
                                        bool commands, const std::vector<Quantity>& allow) {
    // An empty leaf gives the device's base topic. "state", "availability" and "set/..." are
    // appended to it directly.
    const QString base = DeviceTopic(prefix, device.lineId, device.address, {});
    // The node is part of the id, so services with different nodes on one broker give the same
    // device different ids. Node "hall", line "L1" and address 3 give "hall_l1_3".
    const QString object = HaId(node + u'_' + device.lineId + u'_' + QString::number(device.address));
    const QJsonObject dev{{"identifiers", QJsonArray{object}},
                          {"name", device.name},
                          {"manufacturer", "Z7"},
                          {"model", "Z7 three-phase power controller"}};
    QList<Discovery> out;
    // unique_id and object_id are both the device id plus the entry's key. The config goes to
    // homeassistant/<component>/<device id>/<key>/config, which is fixed and not under the prefix.
    const auto add = [&](const char* component, const QString& key, QJsonObject config) {
        config.insert("unique_id", object + u'_' + HaId(key));
        config.insert("object_id", object + u'_' + HaId(key));
        config.insert("state_topic", base + QStringLiteral("state"));
        config.insert("availability_topic", base + QStringLiteral("availability"));
        config.insert("device", dev);
        out.append(
            {QStringLiteral("homeassistant/%1/%2/%3/config").arg(QLatin1String(component), object, HaId(key)),
             QJsonDocument(config).toJson(QJsonDocument::Compact)});
    };
    for (const QuantityInfo& q : kQuantities) {
        const QString key = QLatin1String(q.key);
        const QString value = QStringLiteral("{{ value_json.%1 }}").arg(key);
        // Alarms become one binary sensor per bit in the loop after this one.
        if (q.quantity == Quantity::Alarms)
            continue;
        if (q.quantity == Quantity::Run) {
            add("binary_sensor", key,
                {{"name", "Run"},
                 {"device_class", "running"},
                 {"value_template", "{{ 'ON' if value_json.run == 1 else 'OFF' }}"}});
            // The switch gets key "run_switch", so its id differs from the run sensor's.
            if (commands && std::ranges::find(allow, q.quantity) != allow.end())
                add("switch", key + QStringLiteral("_switch"),
                    {{"name", "Run switch"},
                     {"command_topic", base + QStringLiteral("set/run")},
                     {"payload_on", "1"},
                     {"payload_off", "0"},
                     {"value_template", "{{ value_json.run }}"},
                     {"state_on", "1"},
                     {"state_off", "0"}});
            continue;
        }
        QJsonObject sensor{{"name", key}, {"value_template", value}, {"state_class", "measurement"}};
        // An empty unit string (first char zero) adds no unit.
        if (*q.unit)
            sensor.insert("unit_of_measurement", QString::fromUtf8(q.unit));
        if (q.quantity == Quantity::Temperature)
            sensor.insert("device_class", "temperature");
        else if (q.unit == QByteArrayView("A"))
            sensor.insert("device_class", "current");
        else if (q.unit == QByteArrayView("V"))
            sensor.insert("device_class", "voltage");
        add("sensor", key, sensor);
        if (commands && std::ranges::find(allow, q.quantity) != allow.end()) {
            // The number's bounds come from KnobRange. Its step is one raw count in the quantity's
            // unit, so a divisor of 100 gives a step of 0.01.
            const SetPointRange range = KnobRange(q.quantity);
            add("number", key + QStringLiteral("_set"),
                {{"name", key + QStringLiteral(" set")},
                 {"command_topic", base + QStringLiteral("set/") + key},
                 {"value_template", value},
                 {"min", range.min},
                 {"max", range.max},
                 {"step", 1.0 / q.divisor},
                 {"mode", "box"},
                 {"unit_of_measurement", QString::fromUtf8(q.unit)}});
        }
    }
    // Each sensor is ON when its name appears in the state payload's "alarms" array.
    for (int bit = 0; bit < kAlarmCount; ++bit) {
        const QString name = QString::fromLatin1(kAlarmNames[size_t(bit)]);
        add("binary_sensor", QStringLiteral("alarm_") + name,
            {{"name", QStringLiteral("Alarm ") + name},
             {"device_class", "problem"},
             {"value_template",
              QStringLiteral("{{ 'ON' if '%1' in value_json.alarms else 'OFF' }}").arg(name)}});
    }
    return out;
}
