#pragma once
// The panel with a fleet: the fleet's pollers run the lines, and the form shows and commands the device
// chosen in the overview. The form's own port stays closed; its port, baud-rate, format and address
// boxes show the chosen device's line and address and are held still, since the fleet owns the lines,
// and its 通讯 box switches the fleet's polling.

#include "DeviceLink.h"
#include "FleetPoller.h"

#include <QObject>

class TForm1;

class TFleetPanel : public QObject, public TDeviceLink {
    Q_OBJECT
public:
    // Shows the fleet's first device on the form; `path` is the file it came from. Start polls it.
    TFleetPanel(const Fleet& fleet, const QString& path, TForm1* form, QObject* parent = nullptr);
    void Stop() { m_poller.Stop(); }
    // Stops the fleet, without telling anyone, and gives the form its own line back.
    ~TFleetPanel() override;

    void Start() { m_poller.Start(); }
    FleetPoller& Poller() { return m_poller; }
    QString Path() const { return m_path; }
    int Chosen() const { return m_chosen; }
    const DeviceState& ChosenDevice() const { return m_poller.Device(m_chosen); }
    void Choose(int device);

    qint32 Register(int reg) const override;
    bool CanCommand() const override;
    void Command(quint8 writeRegister, quint16 writeValue) override;

signals:
    void chosen(int device);

private:
    void showChosen();
    void holdBoxes(bool held);

    FleetPoller m_poller;
    QString m_path;
    TForm1* m_form;
    // The form's line boxes before the fleet, given back after it: port, baud rate, format, address.
    QStringList m_boxes;
    int m_chosen = 0;
};
