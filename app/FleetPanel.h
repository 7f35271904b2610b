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
    // Starts polling the fleet and shows its first device on the form; `path` is the file it came from.
    TFleetPanel(const Fleet& fleet, const QString& path, TForm1* form, QObject* parent = nullptr);
    // Stops the fleet and gives the form its own line back.
    ~TFleetPanel() override;

    FleetPoller& Poller() { return m_poller; }
    QString Path() const { return m_path; }
    int Chosen() const { return m_chosen; }
    const DeviceState& ChosenDevice() const { return m_poller.Device(m_chosen); }
    void Choose(int device);
    // While a record of the fleet is handed to the form's listeners: whether it concerns the chosen
    // device (the watch over the form follows that device only).
    bool RecordForChosen() const { return m_routing == m_chosen; }

    qint32 Register(int reg) const override;
    bool CanCommand() const override;
    void Command(quint8 writeRegister, quint16 writeValue) override;

signals:
    void chosen(int device);
    // A command of the chosen device's ended (the form's watch settles its fate).
    void chosenCommandEnded();

private:
    void showChosen();
    void holdBoxes(bool held);

    FleetPoller m_poller;
    QString m_path;
    TForm1* m_form;
    int m_chosen = 0;
    int m_routing = -1;
};
