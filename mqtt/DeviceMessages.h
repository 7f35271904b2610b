#pragma once
// What the service publishes about each device and what it takes as a command, in one place for the
// service that writes these messages and the viewer that reads them. Topics under the prefix P:
//
//   P/status                 online / offline (retained; offline is the last will)
//   P/LINE/ADDR/state        the readings after every accepted block (retained JSON)
//   P/LINE/ADDR/availability online / offline (retained)
//   P/LINE/ADDR/capabilities whether the service takes commands for the device, and which (retained)
//   P/LINE/ADDR/event        every recorded event (JSON)
//   P/LINE/ADDR/set/QUANTITY a command: the value in the quantity's unit as a plain number
//   P/LINE/ADDR/command      what became of a command (JSON)

#include "DeviceState.h"
#include "HistoryTypes.h"
#include "Quantities.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>
#include <vector>

QString StatusTopic(const QString& prefix);
QString DeviceTopic(const QString& prefix, const QString& lineId, int address, const QString& leaf);

// {"time":"2026-12-11T08:15:02.123Z","device":"/dev/ttyUSB0#1","name":"Zone 1","live":true,
//  "input_setting_pct":12.34,...,"alarms":["TEMP MAX"],...}: the quantities by their CSV names in their
// units, exactly as shown; a quantity whose block was not read yet is left out.
QByteArray StatePayload(const DeviceState& device, bool live);
// {"time":...,"kind":"alarm-set","detail":"TEMP MAX"}
QByteArray EventPayload(const HistoryEvent& event);
// {"commands":true,"allow":["input_setting_pct","run"]}
QByteArray CapabilitiesPayload(bool commands, const std::vector<Quantity>& allow);

// The device and quantity a set topic names, when `topic` is P/LINE/ADDR/set/QUANTITY with an address
// written as a plain decimal number; the quantity is any name, checked by the caller.
struct SetTopic {
    QString lineId;
    int address = 0;
    QString quantity;
};
std::optional<SetTopic> ParseSetTopic(const QString& prefix, const QString& topic);
// The filter that subscribes every set topic under the prefix.
QString SetTopicFilter(const QString& prefix);

// A command's value: a plain decimal number ("12.5", "-1", "80"), nothing else: no sign "+", no
// exponent, no spaces, no JSON. Empty when the payload is not one.
std::optional<double> ParseCommandValue(const QByteArray& payload);

// Home Assistant's discovery messages for a device (retained, under homeassistant/): its quantities as
// sensors, the run bit and every alarm as binary sensors, and with commands on, the allowed set-points as
// numbers and the run bit as a switch. `node` names the service among others on the same broker.
struct Discovery {
    QString topic;
    QByteArray payload;
};
QList<Discovery> HomeAssistantDiscovery(const QString& prefix, const QString& node, const DeviceState& device,
                                        bool commands, const std::vector<Quantity>& allow);

// What became of a command, for P/LINE/ADDR/command.
struct CommandOutcome {
    QString quantity;            // the name as the topic gave it
    std::optional<double> value; // when the payload was a number
    QString fate;                // "confirmed", "refused", "unanswered", "unconfirmed", "not-sent"
    QString reason;              // why it was refused or not sent; empty otherwise
    QString user;                // who gave it
    qint64 utcMs = 0;
};
QByteArray CommandOutcomePayload(const CommandOutcome& outcome);
