#pragma once
// The one place where the form meets a device: its display tick reads the device's registers here, and
// its knobs and switch hand their commands here. Without a link set, the form uses its own poll cycle and
// port as it always did; with a fleet, the link is the device chosen in the overview.

#include <QtGlobal>

class TDeviceLink {
public:
    virtual ~TDeviceLink() = default;
    // A register's content, 0 to 65535; 0 for one not read yet or not kept, as in the form's own image.
    virtual qint32 Register(int reg) const = 0;
    // Whether a command can go out now (its line is open).
    virtual bool CanCommand() const = 0;
    // A command for the device, given while polling is on and CanCommand; its fate follows as the
    // line's traffic.
    virtual void Command(quint8 writeRegister, quint16 writeValue) = 0;
};
