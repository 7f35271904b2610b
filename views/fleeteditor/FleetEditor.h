#pragma once
// 编辑设备组: the fleet's lines and the Z7s on each, edited in memory. A device's address and name are
// edited in place in the tree, a line's settings in the fields beside it. Devices the bus scan found may
// be added to a line. OK closes the dialog only for a fleet the fleet file would take back as it is
// (WriteFleet then ReadFleet decides, as when the file is read); the caller saves Result().

#include "BusScan.h"
#include "FleetFile.h"

#include <QDialog>
#include <QList>

#include <optional>

class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTreeWidget;
class QTreeWidgetItem;

class TFleetEditor : public QDialog {
    Q_OBJECT
public:
    // The tree's columns: a line's row shows every column, a device's row its address and name.
    enum Column { IdOrAddress, PortOrName, Baud, Format, Framing, Timeout, Gap, ColumnCount };

    explicit TFleetEditor(const Fleet& fleet, QWidget* parent = nullptr);
    ~TFleetEditor() override;

    // The devices a bus scan found, offered to "add from bus scan"; an empty list disables it.
    void SetFound(const QList<BusScan::Probe>& found);
    // The fleet as edited.
    Fleet Result() const { return m_fleet; }
    // Why the fleet file would refuse the edited fleet, or nothing when it takes it.
    std::optional<QString> Fault() const;

    // Selects a line's row (device < 0) or a device's row.
    void Select(int line, int device = -1);
    // The selected line and device (-1 for none; a line's row selects its line and no device).
    int SelectedLine() const;
    int SelectedDevice() const;

    QTreeWidget* Tree() const { return m_tree; }
    QPushButton* AddLineButton() const { return m_addLine; }
    QPushButton* RemoveLineButton() const { return m_removeLine; }
    QPushButton* AddDeviceButton() const { return m_addDevice; }
    QPushButton* RemoveDeviceButton() const { return m_removeDevice; }
    QComboBox* FoundBox() const { return m_foundBox; }
    QPushButton* AddFoundButton() const { return m_addFound; }
    QLineEdit* IdField() const { return m_id; }
    QLineEdit* PortField() const { return m_port; }
    QComboBox* BaudBox() const { return m_baud; }
    QComboBox* FormatBox() const { return m_format; }
    QComboBox* FramingBox() const { return m_framing; }
    QSpinBox* TimeoutBox() const { return m_timeout; }
    QSpinBox* GapBox() const { return m_gap; }
    QCheckBox* FastBox() const { return m_fast; }
    QDialogButtonBox* Buttons() const { return m_buttons; }

public slots:
    void accept() override;
    void addLine();
    void removeLine();
    void addDevice();
    void removeDevice();
    // Adds the found device chosen in FoundBox() to the selected line.
    void addFound();

protected:
    void changeEvent(QEvent* event) override;

private:
    // Fault(), with the index of the line at fault put in `line` when given (-1 for the fleet as a whole).
    std::optional<QString> fault(int* line) const;
    // Refills the tree from the fleet and selects the given row.
    void rebuild(int line, int device);
    void fillLineRow(QTreeWidgetItem* item, const FleetLine& line) const;
    void fillDeviceRow(QTreeWidgetItem* item, const FleetDevice& device) const;
    // An address or name typed in place: taken, or refused with the old text put back.
    void onItemChanged(QTreeWidgetItem* item, int column);
    // The line fields show the selected line.
    void showLine();
    // A line field was changed: the selected line takes its value.
    void takeLineFields();
    void updateControls();
    void retranslate();
    // Tells the operator why an edit was refused. `later`: after the current event, so that a box does
    // not open while the tree's in-place editor is still closing.
    void refuse(const QString& why, bool later = false);

    Fleet m_fleet;
    QList<BusScan::Probe> m_found;
    bool m_filling = false; // the tree or the fields are being set from the fleet, not by the operator

    QTreeWidget* m_tree = nullptr;
    QPushButton* m_addLine = nullptr;
    QPushButton* m_removeLine = nullptr;
    QPushButton* m_addDevice = nullptr;
    QPushButton* m_removeDevice = nullptr;
    QLabel* m_foundLabel = nullptr;
    QComboBox* m_foundBox = nullptr;
    QPushButton* m_addFound = nullptr;
    QGroupBox* m_lineGroup = nullptr;
    QList<QLabel*> m_fieldLabels; // id, port, baud, format, framing, timeout, gap
    QLineEdit* m_id = nullptr;
    QLineEdit* m_port = nullptr;
    QComboBox* m_baud = nullptr;
    QComboBox* m_format = nullptr;
    QComboBox* m_framing = nullptr;
    QSpinBox* m_timeout = nullptr;
    QSpinBox* m_gap = nullptr;
    QCheckBox* m_fast = nullptr;
    QLabel* m_hint = nullptr;
    QDialogButtonBox* m_buttons = nullptr;
};
