/*
 * Dialog that edits its own copy of a Fleet: lines, each with port, baud, format, framing, timeout
 * and gap, that hold devices with an address and a name, shown as a tree with lines at the top and
 * their devices beneath. Edits reach m_fleet three ways: in-place edits of a device's address or
 * name (onItemChanged), the line fields at the side (takeLineFields), and the add and remove
 * buttons, after which rebuild refills the whole tree from m_fleet and selects again. m_filling is
 * raised whenever the code itself sets tree texts or fields, so the change signals this causes are
 * not taken as the operator's edits. OK closes only when fault() finds that the fleet survives a
 * write to JSON and a read back.
 */
#include "FleetEditor.h"

#include "LineFormat.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QSpinBox>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The index of the device at `address` on `line` other than `except`, or -1.
int DeviceAt(const FleetLine& line, int address, int except = -1) {
    // A linear scan; `except` lets a device keep its own address when it is checked against the
    // others.
    for (int i = 0; i < int(line.devices.size()); ++i)
        if (i != except && line.devices[i].address == address)
            return i;
    return -1;
}

// The address a new device on `line` gets: the first free one above the highest in use, else the lowest
// free one; nothing when every address is taken.
std::optional<int> NextFreeAddress(const FleetLine& line) {
    // Starting at 0 makes an empty line search from 1. With devices at 3 and 7 the first loop
    // returns 8; when kFleetMaxAddress is in use the first loop finds nothing and the second
    // returns the lowest free address from kFleetMinAddress up.
    int highest = 0;
    for (const FleetDevice& device : line.devices)
        highest = std::max(highest, device.address);
    for (int address = highest + 1; address <= kFleetMaxAddress; ++address)
        if (DeviceAt(line, address) < 0)
            return address;
    for (int address = kFleetMinAddress; address <= highest; ++address)
        if (DeviceAt(line, address) < 0)
            return address;
    return std::nullopt;
}

// Which of the fleet's lines the row `row` (from 1) of WriteFleet's text belongs to, or -1 before the
// first. WriteFleet puts each line's id on a row of its own at a fixed indent, and every text it writes
// is quoted without a line break, so those rows cannot be mistaken.
int FleetLineOfRow(const QByteArray& json, int row) {
    // Rows are counted from 1, so the loop looks at every row up to and including the faulty one,
    // and each id row it meets starts another line's block; with id rows at 5 and 14, an error at
    // row 20 gives 1, the second line.
    int index = -1;
    const QList<QByteArray> rows = json.split('\n');
    for (int r = 0; r < std::min(row, int(rows.size())); ++r)
        if (rows[r].startsWith("      \"id\": "))
            ++index;
    return index;
}

} // namespace

TFleetEditor::TFleetEditor(const Fleet& fleet, QWidget* parent) : QDialog(parent), m_fleet(fleet) {
    setObjectName(QStringLiteral("fleetEditor"));
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    layout->addLayout(top, 1);

    m_tree = new QTreeWidget(this);
    m_tree->setColumnCount(ColumnCount);
    m_tree->setSelectionMode(QAbstractItemView::SingleSelection);
    m_tree->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    m_tree->setAllColumnsShowFocus(true);
    m_tree->setMinimumWidth(560);
    top->addWidget(m_tree, 1);

    auto* side = new QVBoxLayout;
    top->addLayout(side);
    m_lineGroup = new QGroupBox(this);
    auto* form = new QFormLayout(m_lineGroup);
    m_id = new QLineEdit(m_lineGroup);
    m_id->setMaxLength(kFleetMaxIdLength);
    m_port = new QLineEdit(m_lineGroup);
    // Wide enough for a device server's address without scrolling.
    m_port->setMinimumWidth(m_port->fontMetrics().horizontalAdvance(QStringLiteral("tcp://[fe80::1]:40001")) +
                            16);
    m_baud = new QComboBox(m_lineGroup);
    for (quint32 rate : BaudRateChoices())
        m_baud->addItem(QString::number(rate), rate);
    m_format = new QComboBox(m_lineGroup);
    m_format->addItems(LineFormatChoices());
    m_framing = new QComboBox(m_lineGroup);
    m_timeout = new QSpinBox(m_lineGroup);
    m_timeout->setRange(kFleetMinTimeoutMs, kFleetMaxTimeoutMs);
    m_timeout->setSuffix(QStringLiteral(" ms"));
    m_gap = new QSpinBox(m_lineGroup);
    m_gap->setRange(kFleetMinGapMs, kFleetMaxGapMs);
    m_gap->setSuffix(QStringLiteral(" ms"));
    const QList<QWidget*> fields{m_id, m_port, m_baud, m_format, m_framing, m_timeout, m_gap};
    for (QWidget* field : fields) {
        auto* label = new QLabel(m_lineGroup);
        label->setBuddy(field);
        m_fieldLabels.append(label);
        form->addRow(label, field);
    }
    side->addWidget(m_lineGroup);

    auto* lineButtons = new QHBoxLayout;
    m_addLine = new QPushButton(this);
    m_removeLine = new QPushButton(this);
    lineButtons->addWidget(m_addLine);
    lineButtons->addWidget(m_removeLine);
    side->addLayout(lineButtons);
    auto* deviceButtons = new QHBoxLayout;
    m_addDevice = new QPushButton(this);
    m_removeDevice = new QPushButton(this);
    deviceButtons->addWidget(m_addDevice);
    deviceButtons->addWidget(m_removeDevice);
    side->addLayout(deviceButtons);
    side->addStretch(1);
    for (QPushButton* button : {m_addLine, m_removeLine, m_addDevice, m_removeDevice})
        button->setAutoDefault(false);

    m_hint = new QLabel(this);
    m_hint->setWordWrap(true);
    layout->addWidget(m_hint);
    auto* foundRow = new QHBoxLayout;
    m_foundLabel = new QLabel(this);
    m_foundBox = new QComboBox(this);
    m_foundBox->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_foundLabel->setBuddy(m_foundBox);
    m_addFound = new QPushButton(this);
    m_addFound->setAutoDefault(false);
    foundRow->addWidget(m_foundLabel);
    foundRow->addWidget(m_foundBox);
    foundRow->addWidget(m_addFound);
    foundRow->addStretch(1);
    layout->addLayout(foundRow);
    m_fast = new QCheckBox(this);
    m_fast->setChecked(m_fleet.asFastAsPossible);
    layout->addWidget(m_fast);
    m_buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(m_buttons);

    connect(m_buttons, &QDialogButtonBox::accepted, this, &TFleetEditor::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &TFleetEditor::reject);
    connect(m_addLine, &QPushButton::clicked, this, &TFleetEditor::addLine);
    connect(m_removeLine, &QPushButton::clicked, this, &TFleetEditor::removeLine);
    connect(m_addDevice, &QPushButton::clicked, this, &TFleetEditor::addDevice);
    connect(m_removeDevice, &QPushButton::clicked, this, &TFleetEditor::removeDevice);
    connect(m_addFound, &QPushButton::clicked, this, &TFleetEditor::addFound);
    // The checkbox writes straight into the fleet; it has no row in the tree, so nothing needs
    // rebuilding.
    connect(m_fast, &QCheckBox::toggled, this, [this](bool on) { m_fleet.asFastAsPossible = on; });
    connect(m_tree, &QTreeWidget::itemChanged, this, &TFleetEditor::onItemChanged);
    connect(m_tree, &QTreeWidget::currentItemChanged, this, [this] {
        showLine();
        updateControls();
    });
    // Any field change copies every field into the selected line; changes made while m_filling is
    // raised are ignored there.
    connect(m_id, &QLineEdit::textChanged, this, &TFleetEditor::takeLineFields);
    connect(m_port, &QLineEdit::textChanged, this, &TFleetEditor::takeLineFields);
    for (QComboBox* box : {m_baud, m_format, m_framing})
        connect(box, &QComboBox::currentIndexChanged, this, &TFleetEditor::takeLineFields);
    for (QSpinBox* box : {m_timeout, m_gap})
        connect(box, &QSpinBox::valueChanged, this, &TFleetEditor::takeLineFields);

    // All widgets exist by now, as retranslate sets their texts and fills the framing and found
    // boxes; with the tree still empty it only updates the buttons, and the rebuild below fills
    // the tree.
    retranslate();
    // Selects the first line, or nothing when the fleet has no lines.
    rebuild(m_fleet.lines.isEmpty() ? -1 : 0, -1);
    resize(980, 480);
}

TFleetEditor::~TFleetEditor() {
    // An in-place editor still open commits its text while QDialog hides the window, after this
    // dialog's fleet is gone.
    disconnect(m_tree, nullptr, this, nullptr);
}

void TFleetEditor::SetFound(const QList<BusScan::Probe>& found) {
    m_found = found;
    retranslate();
}

int TFleetEditor::SelectedLine() const {
    const QTreeWidgetItem* item = m_tree->currentItem();
    if (!item)
        return -1;
    // A device item stands for its parent line, a line item for itself.
    return m_tree->indexOfTopLevelItem(item->parent() ? item->parent() : const_cast<QTreeWidgetItem*>(item));
}

int TFleetEditor::SelectedDevice() const {
    const QTreeWidgetItem* item = m_tree->currentItem();
    // Only a child item is a device; a line row or no selection gives -1.
    return item && item->parent() ? item->parent()->indexOfChild(const_cast<QTreeWidgetItem*>(item)) : -1;
}

// An index out of range yields no item and leaves the selection as it was; with a negative device
// the line's own row is selected.
void TFleetEditor::Select(int line, int device) {
    QTreeWidgetItem* item = m_tree->topLevelItem(line);
    if (item && device >= 0)
        item = item->child(device);
    if (item)
        m_tree->setCurrentItem(item, 0);
}

std::optional<QString> TFleetEditor::Fault() const {
    return fault(nullptr);
}

// `at` starts at -1, so a caller sees no line when the fault concerns the whole fleet or there is
// none.
std::optional<QString> TFleetEditor::fault(int* at) const {
    if (at)
        *at = -1;
    // An empty fleet is refused before any writing.
    if (m_fleet.lines.isEmpty())
        return tr("设备组至少要有一条线路。");
    const QByteArray json = WriteFleet(m_fleet);
    FleetError error;
    const std::optional<Fleet> read = ReadFleet(json, &error);
    if (!read) {
        // The place in a text the operator never sees means nothing to him; the line it is in does.
        const int line = FleetLineOfRow(json, error.line);
        // An error before the first line's id row, or past the last line, is shown without a line
        // to point at.
        if (line < 0 || line >= int(m_fleet.lines.size()))
            return error.what;
        if (at)
            *at = line;
        return tr("线路 %1（“%2”）：%3").arg(line + 1).arg(m_fleet.lines[line].id, error.what);
    }
    // A text the file cannot hold as it is (such as a broken character) would come back changed.
    if (*read != m_fleet)
        return tr("设备组写入文件后读回的内容与编辑的不同：请检查名称和端口中的特殊字符。");
    return std::nullopt;
}

void TFleetEditor::accept() {
    int line = -1;
    if (const std::optional<QString> why = fault(&line)) {
        // The line at fault is selected, its fields at hand.
        if (line >= 0)
            Select(line);
        refuse(tr("设备组还不能保存。\n%1").arg(*why));
        return;
    }
    QDialog::accept();
}

void TFleetEditor::addLine() {
    int n = int(m_fleet.lines.size()) + 1;
    auto taken = [this](const QString& id) {
        return std::any_of(m_fleet.lines.cbegin(), m_fleet.lines.cend(),
                           [&](const FleetLine& line) { return line.id == id; });
    };
    while (taken(QStringLiteral("line %1").arg(n)))
        ++n;
    FleetLine line;
    line.id = QStringLiteral("line %1").arg(n);
    // A new line starts with one device at the lowest address, because a line without a device is
    // refused; its port is empty, hence the focus on it.
    line.devices.append({kFleetMinAddress, DefaultDeviceName(kFleetMinAddress)});
    m_fleet.lines.append(line);
    rebuild(int(m_fleet.lines.size()) - 1, -1);
    m_port->setFocus();
}

void TFleetEditor::removeLine() {
    const int line = SelectedLine();
    if (line < 0)
        return;
    // Matches fault's rule that a fleet keeps at least one line.
    if (m_fleet.lines.size() <= 1) {
        refuse(tr("设备组至少要有一条线路。"));
        return;
    }
    m_fleet.lines.removeAt(line);
    // Keeps the same position selected, or the new last line when the last one went.
    rebuild(std::min(line, int(m_fleet.lines.size()) - 1), -1);
}

void TFleetEditor::addDevice() {
    const int line = SelectedLine();
    if (line < 0)
        return;
    FleetLine& target = m_fleet.lines[line];
    // No free address means the refusal; the count shown is kFleetMaxAddress.
    const std::optional<int> address = NextFreeAddress(target);
    if (!address) {
        refuse(tr("线路“%1”上的 %2 个地址都已使用。").arg(target.id, QString::number(kFleetMaxAddress)));
        return;
    }
    target.devices.append({*address, DefaultDeviceName(*address)});
    rebuild(line, int(target.devices.size()) - 1);
}

void TFleetEditor::removeDevice() {
    const int line = SelectedLine();
    const int device = SelectedDevice();
    if (line < 0 || device < 0)
        return;
    FleetLine& target = m_fleet.lines[line];
    // A line keeps at least one device; the operator is pointed to removing the line instead.
    if (target.devices.size() <= 1) {
        refuse(tr("“%1”是线路“%2”上唯一的设备：一条线路至少要有一台设备。要去掉整条线路，请用“删除线路”。")
                   .arg(target.devices[device].name, target.id));
        return;
    }
    target.devices.removeAt(device);
    // Selects the device now at the same position, or the last one when the last was removed.
    rebuild(line, std::min(device, int(target.devices.size()) - 1));
}

void TFleetEditor::addFound() {
    const int line = SelectedLine();
    const int chosen = m_foundBox->currentIndex();
    // The box is empty, or shows nothing, when the scan found nothing; such a click does nothing.
    if (chosen < 0 || chosen >= int(m_found.size()))
        return;
    if (line < 0) {
        refuse(tr("请先选择要添加到的线路。"));
        return;
    }
    const BusScan::Probe& found = m_found[chosen];
    FleetLine& target = m_fleet.lines[line];
    // The address must be free on the target line before the line's settings are compared.
    if (const int other = DeviceAt(target, found.address); other >= 0) {
        refuse(tr("地址 %1 在线路“%2”上已被“%3”使用。")
                   .arg(QString::number(found.address), target.id, target.devices[other].name));
        return;
    }
    // A device added to a line it cannot hear would only ever be offline.
    if (found.baudRate != target.baud || found.format != target.format) {
        refuse(tr("找到的设备在 %1 波特、%2 上应答，而线路“%3”设为 %4 "
                  "波特、%5：请先把线路设为相同的波特率和格式。")
                   .arg(QString::number(found.baudRate), found.format, target.id,
                        QString::number(target.baud), target.format));
        return;
    }
    target.devices.append({found.address, DefaultDeviceName(found.address)});
    rebuild(line, int(target.devices.size()) - 1);
}

void TFleetEditor::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QDialog::changeEvent(event);
}

// The whole tree is cleared and refilled from m_fleet while m_filling is raised, so the
// itemChanged signals from setText are ignored; line rows can be selected but not edited, device
// rows can be edited in place. Selection, line fields and buttons follow once filling is over.
void TFleetEditor::rebuild(int line, int device) {
    {
        const QScopedValueRollback filling(m_filling, true);
        m_tree->clear();
        for (const FleetLine& fleetLine : std::as_const(m_fleet.lines)) {
            auto* lineItem = new QTreeWidgetItem(m_tree);
            lineItem->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            fillLineRow(lineItem, fleetLine);
            for (const FleetDevice& fleetDevice : fleetLine.devices) {
                auto* deviceItem = new QTreeWidgetItem(lineItem);
                deviceItem->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable);
                fillDeviceRow(deviceItem, fleetDevice);
            }
        }
        m_tree->expandAll();
        for (int column = 0; column < ColumnCount; ++column)
            m_tree->resizeColumnToContents(column);
    }
    // Selecting also fires currentItemChanged, whose handler runs showLine and updateControls too;
    // calling them here covers a selection that did not change.
    Select(line, device);
    showLine();
    updateControls();
}

void TFleetEditor::fillLineRow(QTreeWidgetItem* item, const FleetLine& line) const {
    item->setText(IdOrAddress, line.id);
    // A line without a port shows a placeholder phrase in the palette's placeholder colour instead
    // of blank.
    item->setText(PortOrName, line.port.isEmpty() ? tr("（未填端口）") : line.port);
    item->setForeground(PortOrName, line.port.isEmpty() ? palette().brush(QPalette::PlaceholderText)
                                                        : palette().brush(QPalette::Text));
    item->setText(Baud, QString::number(line.baud));
    item->setText(Format, line.format);
    item->setText(Framing, line.framing == FleetFraming::Silence ? tr("按静默") : tr("按长度"));
    item->setText(Timeout, QStringLiteral("%1 ms").arg(line.timeoutMs));
    item->setText(Gap, QStringLiteral("%1 ms").arg(line.gapMs));
    QFont bold = item->font(IdOrAddress);
    bold.setBold(true);
    item->setFont(IdOrAddress, bold);
}

void TFleetEditor::fillDeviceRow(QTreeWidgetItem* item, const FleetDevice& device) const {
    item->setText(IdOrAddress, QString::number(device.address));
    item->setText(PortOrName, device.name);
}

// Line rows and the code's own fills are ignored. Every path ends in putBack, which writes the row
// again from m_fleet, so a refused edit reverts and an accepted one shows in its stored form, e.g.
// " 5 " becomes "5".
void TFleetEditor::onItemChanged(QTreeWidgetItem* item, int column) {
    if (m_filling || !item->parent())
        return;
    const int line = m_tree->indexOfTopLevelItem(item->parent());
    const int index = item->parent()->indexOfChild(item);
    if (line < 0 || index < 0)
        return;
    FleetLine& target = m_fleet.lines[line];
    FleetDevice& device = target.devices[index];
    const QString typed = item->text(column);
    auto putBack = [&] {
        const QScopedValueRollback filling(m_filling, true);
        fillDeviceRow(item, device);
    };
    if (column == IdOrAddress) {
        bool number = false;
        const int address = typed.trimmed().toInt(&number);
        if (!number || address < kFleetMinAddress || address > kFleetMaxAddress) {
            putBack();
            // The refusal is posted with later set, so the warning opens through a zero timer
            // after the tree has finished with the edit.
            refuse(tr("“%1”不是有效的地址：地址应为 %2 到 %3 的整数。")
                       .arg(typed, QString::number(kFleetMinAddress), QString::number(kFleetMaxAddress)),
                   true);
            return;
        }
        // Passing `index` as the exception lets a device keep its own address when that is typed
        // again.
        if (const int other = DeviceAt(target, address, index); other >= 0) {
            putBack();
            refuse(tr("地址 %1 在线路“%2”上已被“%3”使用。")
                       .arg(address)
                       .arg(target.id, target.devices[other].name),
                   true);
            return;
        }
        // A name that only said the old address would now name the wrong one.
        if (device.name == DefaultDeviceName(device.address))
            device.name = DefaultDeviceName(address);
        device.address = address;
    } else if (column == PortOrName) {
        // A name must be 1 to kFleetMaxNameLength characters and not only spaces; it is stored
        // untrimmed, as typed.
        if (typed.trimmed().isEmpty() || typed.size() > kFleetMaxNameLength) {
            putBack();
            refuse(tr("名称应为 1 到 %1 个字符，且不能只有空格；仍为“%2”。")
                       .arg(kFleetMaxNameLength)
                       .arg(device.name),
                   true);
            return;
        }
        device.name = typed;
    }
    putBack();
}

// With no line selected the group is disabled and only id and port are cleared; the boxes keep
// what they showed. m_filling keeps the values set here from being written back.
void TFleetEditor::showLine() {
    const int line = SelectedLine();
    m_lineGroup->setEnabled(line >= 0);
    const QScopedValueRollback filling(m_filling, true);
    if (line < 0) {
        m_id->clear();
        m_port->clear();
    } else {
        const FleetLine& shown = m_fleet.lines[line];
        m_id->setText(shown.id);
        m_port->setText(shown.port);
        // A rate, format or framing the box does not offer gives index -1, a blank box, which
        // takeLineFields then leaves alone.
        m_baud->setCurrentIndex(m_baud->findData(shown.baud));
        m_format->setCurrentIndex(m_format->findText(shown.format));
        m_framing->setCurrentIndex(m_framing->findData(int(shown.framing)));
        m_timeout->setValue(shown.timeoutMs);
        m_gap->setValue(shown.gapMs);
    }
}

void TFleetEditor::takeLineFields() {
    const int line = SelectedLine();
    if (m_filling || line < 0)
        return;
    FleetLine& target = m_fleet.lines[line];
    target.id = m_id->text();
    target.port = m_port->text();
    // A box showing nothing (a rate or format from elsewhere that it does not offer) leaves the line's.
    if (m_baud->currentIndex() >= 0)
        target.baud = m_baud->currentData().toUInt();
    if (m_format->currentIndex() >= 0)
        target.format = m_format->currentText();
    if (m_framing->currentIndex() >= 0)
        target.framing = FleetFraming(m_framing->currentData().toInt());
    target.timeoutMs = m_timeout->value();
    target.gapMs = m_gap->value();
    const QScopedValueRollback filling(m_filling, true);
    // Only the line's own row is refreshed, not the whole tree, so the current selection and focus
    // stay put while the operator types.
    fillLineRow(m_tree->topLevelItem(line), target);
}

void TFleetEditor::updateControls() {
    const int line = SelectedLine();
    m_removeLine->setEnabled(line >= 0);
    m_addDevice->setEnabled(line >= 0);
    m_removeDevice->setEnabled(SelectedDevice() >= 0);
    m_foundBox->setEnabled(!m_found.isEmpty());
    m_addFound->setEnabled(!m_found.isEmpty() && line >= 0);
}

// Texts set here, and by fillLineRow through rebuild, must all be set again when the language
// changes.
void TFleetEditor::retranslate() {
    setWindowTitle(tr("编辑设备组"));
    m_tree->setHeaderLabels({tr("线路 / 地址"), tr("端口 / 名称"), tr("波特率"), tr("格式"), tr("帧结束"),
                             tr("超时"), tr("间隔")});
    m_lineGroup->setTitle(tr("线路"));
    const QStringList labels{tr("标识(&I)："), tr("端口(&P)："), tr("波特率："), tr("格式："),
                             tr("帧结束："),   tr("超时："),     tr("间隔：")};
    for (int i = 0; i < int(m_fieldLabels.size()); ++i)
        m_fieldLabels[i]->setText(labels[i]);
    m_port->setPlaceholderText(tr("/dev/ttyUSB0 或 tcp://主机:端口"));
    {
        const QScopedValueRollback filling(m_filling, true);
        // The framing box is refilled in the new language at the index it had, under m_filling, so
        // the line's framing does not change.
        const int framing = m_framing->currentIndex();
        m_framing->clear();
        m_framing->addItem(tr("按长度"), int(FleetFraming::Length));
        m_framing->addItem(tr("按静默（100 ms）"), int(FleetFraming::Silence));
        m_framing->setCurrentIndex(framing);
        const int found = m_foundBox->currentIndex();
        m_foundBox->clear();
        for (const BusScan::Probe& probe : std::as_const(m_found))
            m_foundBox->addItem(
                tr("地址 %1 · %2 波特 · %3").arg(probe.address).arg(probe.baudRate).arg(probe.format));
        // The found box keeps its choice when that is still in range, else falls back to the first
        // entry.
        m_foundBox->setCurrentIndex(found >= 0 && found < m_foundBox->count() ? found : 0);
    }
    m_addLine->setText(tr("添加线路"));
    m_removeLine->setText(tr("删除线路"));
    m_addDevice->setText(tr("添加设备"));
    m_removeDevice->setText(tr("删除设备"));
    m_foundLabel->setText(tr("总线扫描找到："));
    m_addFound->setText(tr("从总线扫描添加"));
    m_fast->setText(tr("尽快轮询：每条线路按其应答的速度轮询，而不是每台设备每秒一块寄存器"));
    m_hint->setText(tr("双击设备的地址或名称即可修改。线路的设置在右侧修改。"));
    // A tree with rows is rebuilt so that its headers' rows and the framing and placeholder words
    // are translated, keeping the selection.
    if (m_tree->topLevelItemCount() > 0)
        rebuild(SelectedLine(), SelectedDevice());
    else
        updateControls();
}

// Without `later` the warning opens at once; with it the message is captured by value and shown
// from a zero-delay timer.
void TFleetEditor::refuse(const QString& why, bool later) {
    if (!later) {
        QMessageBox::warning(this, windowTitle(), why);
        return;
    }
    QTimer::singleShot(0, this, [this, why] { QMessageBox::warning(this, windowTitle(), why); });
}
