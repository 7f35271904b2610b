#pragma once
// Watches every device of a fleet for the operator and the recording, one line watch a device: each is
// told its own device's traffic, its line's opening and closing, the fleet's polling and the commands
// given to it, so that each device has its own live readings, alarms, command fate and events.

#include "FleetPoller.h"
#include "LineWatch.h"

#include <QObject>

#include <vector>

class FleetWatch : public QObject {
    Q_OBJECT
public:
    explicit FleetWatch(FleetPoller* poller, QObject* parent = nullptr);

    int Count() const { return int(m_watches.size()); }
    LineWatch* Device(int device) const { return m_watches[size_t(device)]; }
    // The fleet's polling was switched (the fleet's 通讯 box).
    void SetPolling(bool polling);
    // The operator gave a device a command; `sent` is false when it was held back. `user`: who gave it,
    // when not the panel's own operator.
    void OnCommand(int device, quint8 writeRegister, quint16 writeValue, bool sent, const QString& user = {});

private:
    FleetPoller* m_poller;
    std::vector<LineWatch*> m_watches;
};
