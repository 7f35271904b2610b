/*
 * Joins a fleet's poller to the form, standing in as the form's device. The constructor closes the
 * form's own port, saves the port, baud, format and address boxes, disables them, and ties the 通讯
 * box to polling, switching it on. The destructor undoes this, restoring the saved box texts.
 * Choosing a device refills the boxes from that device's line and address and sets the link lamp.
 * Register reads, command checks and writes all go through the poller to the chosen device.
 */
#include "FleetPanel.h"

#include "CRC16.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>

TFleetPanel::TFleetPanel(const Fleet& fleet, const QString& path, TForm1* form, QObject* parent)
    : QObject(parent), m_poller(fleet), m_path(path), m_form(form) {
    // Every record goes to the form's listeners (monitor, statistics, traffic log, status bar).
    connect(&m_poller, &FleetPoller::traffic, this,
            [this](int, int, const TrafficRecord& record) { m_form->ReportTraffic(record); });
    connect(&m_poller, &FleetPoller::deviceChanged, this, [this](int device) {
        // The lamp follows only the chosen device; other devices' changes leave it alone.
        if (device == m_chosen)
            m_form->ShowLinkLamp(ChosenDevice().link == DeviceLink::Live);
    });
    if (m_form->Comm1->IsOpen() || m_form->Comm1->IsOpening())
        m_form->BitBtn7->click(); // the form's own port closes: the fleet owns the lines
    // Saved before showChosen overwrites them; the destructor restores them in this order.
    m_boxes = {m_form->ComboBox4->currentText(), m_form->ComboBox5->currentText(),
               m_form->ComboBox6->currentText(), m_form->ComboBox1->currentText()};
    m_form->UseDevice(this);
    holdBoxes(true);
    m_form->CheckBox2->setChecked(true);
    connect(m_form->CheckBox2, &QCheckBox::toggled, &m_poller, &FleetPoller::SetPolling);
    m_poller.SetPolling(true);
    showChosen();
}

TFleetPanel::~TFleetPanel() {
    // Whoever listened is told of the stop by Stop() before this; nobody is told now.
    m_poller.disconnect();
    m_poller.Stop();
    m_form->UseDevice(nullptr);
    m_form->PresetPort(m_boxes[0]);
    m_form->ComboBox5->setEditText(m_boxes[1]);
    m_form->ComboBox6->setEditText(m_boxes[2]);
    m_form->ComboBox1->setEditText(m_boxes[3]);
    holdBoxes(false);
    m_form->ShowLinkLamp(false);
}

void TFleetPanel::holdBoxes(bool held) {
    for (QWidget* w : std::initializer_list<QWidget*>{m_form->ComboBox4, m_form->ComboBox5, m_form->ComboBox6,
                                                      m_form->ComboBox1, m_form->BitBtn7})
        w->setEnabled(!held);
}

void TFleetPanel::Choose(int device) {
    // With three devices, Choose(3) or re-choosing the current one does nothing and emits no
    // chosen signal.
    if (device < 0 || device >= m_poller.DeviceCount() || device == m_chosen)
        return;
    m_chosen = device;
    showChosen();
}

void TFleetPanel::showChosen() {
    const DeviceState& d = ChosenDevice();
    const FleetLine& line = m_poller.Definition().lines[m_poller.LineOf(m_chosen)];
    m_form->PresetPort(line.port);
    m_form->ComboBox5->setEditText(QString::number(line.baud));
    m_form->ComboBox6->setEditText(line.format);
    m_form->ComboBox1->setEditText(QString::number(d.address));
    m_form->ShowLinkLamp(d.link == DeviceLink::Live);
    emit chosen(m_chosen);
}

qint32 TFleetPanel::Register(int reg) const {
    // A register the device has not reported reads as 0.
    return ChosenDevice().Register(reg).value_or(0);
}

bool TFleetPanel::CanCommand() const {
    // Commands go through the chosen device's line, so they are allowed only while it is open.
    return m_poller.Line(m_poller.LineOf(m_chosen)).IsOpen();
}

void TFleetPanel::Command(quint8 writeRegister, quint16 writeValue) {
    m_poller.Write(m_chosen, writeRegister, writeValue);
}
