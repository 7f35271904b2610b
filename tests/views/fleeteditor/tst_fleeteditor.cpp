// The fleet editor: its edits and their refusals, devices taken from a bus scan, and OK only for a fleet
// the fleet file takes back unchanged.

#include "FleetEditor.h"
#include "ModalBoxes.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTreeWidget>

namespace {

// Three lines: two devices; a default name and the top address; a single device.
Fleet ThreeLines() {
    // Only line b sets a rate and a format. Lines a and c keep FleetLine's defaults, which the
    // bus-scan rows rely on.
    Fleet fleet;
    FleetLine a;
    a.id = QStringLiteral("a");
    a.port = QStringLiteral("/dev/ttyUSB0");
    a.devices = {{1, QStringLiteral("Zone 1")}, {2, QStringLiteral("Zone 2")}};
    FleetLine b;
    b.id = QStringLiteral("b");
    b.port = QStringLiteral("tcp://192.0.2.10:4001");
    b.baud = 9600;
    b.format = QStringLiteral("8_E_1");
    // Device 5 keeps the default name so that a readdress can show the name following the address.
    // 247 is the top address the refusals allow, since 0 and 248 are refused with a message naming
    // 247.
    b.devices = {{5, DefaultDeviceName(5)}, {247, QStringLiteral("Top")}};
    FleetLine c;
    c.id = QStringLiteral("c");
    c.port = QStringLiteral("/dev/ttyUSB1");
    c.devices = {{9, QStringLiteral("Solo")}};
    fleet.lines = {a, b, c};
    return fleet;
}

// The fleet's lines and devices in one text, to compare a whole fleet in one line of a table.
QString Describe(const Fleet& fleet) {
    // Devices appear in the order the line holds them, not sorted by address. An appended address
    // 1 therefore shows after 247, as in "b[5:…,247:Top,1:…]".
    QStringList lines;
    for (const FleetLine& line : fleet.lines) {
        QStringList devices;
        for (const FleetDevice& device : line.devices)
            devices.append(QStringLiteral("%1:%2").arg(device.address).arg(device.name));
        lines.append(line.id + QLatin1Char('[') + devices.join(QLatin1Char(',')) + QLatin1Char(']'));
    }
    return lines.join(QLatin1Char(' '));
}

// What the tree shows, in Describe()'s form.
QString DescribeTree(const QTreeWidget* tree) {
    // Reads the IdOrAddress and PortOrName cells of each top-level row and its children in that
    // order. A test can then hold the tree and Result() to one expected string.
    QStringList lines;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* line = tree->topLevelItem(i);
        QStringList devices;
        for (int d = 0; d < line->childCount(); ++d)
            devices.append(line->child(d)->text(TFleetEditor::IdOrAddress) + QLatin1Char(':') +
                           line->child(d)->text(TFleetEditor::PortOrName));
        lines.append(line->text(TFleetEditor::IdOrAddress) + QLatin1Char('[') +
                     devices.join(QLatin1Char(',')) + QLatin1Char(']'));
    }
    return lines.join(QLatin1Char(' '));
}

// Equals Describe(ThreeLines()) and the tree of a fresh editor. Every refused edit must leave both
// the result and the tree at this text.
const QString kUnchanged = QStringLiteral("a[1:Zone 1,2:Zone 2] b[5:Z7 #5,247:Top] c[9:Solo]");

// Selects which action deviceEdits performs once the row's line and device are selected.
enum class Edit { AddDevice, RemoveDevice, Rename, Readdress };

// Types `text` into the device's cell through the tree's own in-place editor and presses Enter.
void TypeInPlace(QTreeWidget* tree, QTreeWidgetItem* item, int column, const QString& text) {
    // Makes the cell current, then opens the delegate's editor on it. findChild takes the first
    // QLineEdit under the viewport, so exactly one in-place editor is expected to be open.
    tree->setCurrentItem(item, column);
    tree->editItem(item, column);
    auto* editor = tree->viewport()->findChild<QLineEdit*>();
    QVERIFY(editor);
    editor->selectAll();
    editor->setText(text);
    // The QPointer goes null when the editor object is deleted, which is how the wait below knows
    // the editor has closed.
    const QPointer<QLineEdit> open(editor);
    QTest::keyClick(editor, Qt::Key_Return);
    // The delegate commits and closes its editor after the key's event.
    QTRY_VERIFY_WITH_TIMEOUT(open.isNull(), 10000);
}

} // namespace

// Registers Edit with the meta-type system so it can fill a QTest data column and be read back
// with QFETCH.
Q_DECLARE_METATYPE(Edit)

class TestFleetEditor : public QObject {
    Q_OBJECT
private slots:
    void shows();
    void deviceEdits_data();
    void deviceEdits();
    void lineEdits();
    void addFromBusScan_data();
    void addFromBusScan();
    void resultRoundTrips();
    void okRefusedForInvalidFleet_data();
    void okRefusedForInvalidFleet();
    void startsFromNothing();
    void closedWhileEditingInPlace();
};

// A fresh editor's tree must list ThreeLines() exactly, and line b's row must show its own rate
// and format. Its timeout and gap read "300 ms" and "5 ms" although ThreeLines() never sets them,
// so those texts come from FleetLine's defaults, shown with a unit.
void TestFleetEditor::shows() {
    TFleetEditor editor(ThreeLines());
    QCOMPARE(DescribeTree(editor.Tree()), kUnchanged);
    const QTreeWidgetItem* b = editor.Tree()->topLevelItem(1);
    const QStringList row{b->text(TFleetEditor::IdOrAddress), b->text(TFleetEditor::PortOrName),
                          b->text(TFleetEditor::Baud),        b->text(TFleetEditor::Format),
                          b->text(TFleetEditor::Timeout),     b->text(TFleetEditor::Gap)};
    QCOMPARE(row, (QStringList{"b", "tcp://192.0.2.10:4001", "9600", "8_E_1", "300 ms", "5 ms"}));
    // A device's row shows its line in the fields.
    editor.Select(1, 1);
    QCOMPARE(editor.PortField()->text(), QStringLiteral("tcp://192.0.2.10:4001"));
    QCOMPARE(editor.BaudBox()->currentText(), QStringLiteral("9600"));
    QCOMPARE(editor.FormatBox()->currentText(), QStringLiteral("8_E_1"));
    QVERIFY(editor.RemoveDeviceButton()->isEnabled());
    editor.Select(1);
    QVERIFY(!editor.RemoveDeviceButton()->isEnabled());
}

// Each row gives an edit, the line and device to select, the text to type, the fleet expected
// afterwards in Describe()'s form and, for a refusal, a fragment the message box must contain.
void TestFleetEditor::deviceEdits_data() {
    QTest::addColumn<Edit>("edit");
    QTest::addColumn<int>("line");
    QTest::addColumn<int>("device");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("refusal"); // a part of the message; empty when the edit is taken

    // These are the boundary pair: exactly kFleetMaxNameLength characters is taken, and one more
    // is refused.
    const QString longest(kFleetMaxNameLength, QLatin1Char('x'));
    const QString tooLong(kFleetMaxNameLength + 1, QLatin1Char('x'));
    // clang-format off
    QTest::newRow("add after the highest")
        << Edit::AddDevice << 0 << -1 << QString()
        << "a[1:Zone 1,2:Zone 2,3:Z7 #3] b[5:Z7 #5,247:Top] c[9:Solo]" << QString();
    // Line a holds 1 and 2, so the previous row adds 3. Line b holds 5 and 247, and no address
    // above 247 is allowed, so the search wraps and takes the lowest free one, 1.
    QTest::newRow("add wraps to the lowest free")
        << Edit::AddDevice << 1 << 0 << QString()
        << "a[1:Zone 1,2:Zone 2] b[5:Z7 #5,247:Top,1:Z7 #1] c[9:Solo]" << QString();
    QTest::newRow("remove")
        << Edit::RemoveDevice << 0 << 0 << QString()
        << "a[2:Zone 2] b[5:Z7 #5,247:Top] c[9:Solo]" << QString();
    // Removing line c's only device is refused, and the message names the device, "Solo".
    QTest::newRow("remove the line's last")
        << Edit::RemoveDevice << 2 << 0 << QString() << kUnchanged << "Solo";
    QTest::newRow("rename")
        << Edit::Rename << 0 << 1 << "Furnace top"
        << "a[1:Zone 1,2:Furnace top] b[5:Z7 #5,247:Top] c[9:Solo]" << QString();
    QTest::newRow("rename in Chinese")
        << Edit::Rename << 2 << 0 << "一区"
        << "a[1:Zone 1,2:Zone 2] b[5:Z7 #5,247:Top] c[9:一区]" << QString();
    QTest::newRow("rename to the longest")
        << Edit::Rename << 0 << 0 << longest
        << "a[1:" + longest + ",2:Zone 2] b[5:Z7 #5,247:Top] c[9:Solo]" << QString();
    // Too long, empty and all-spaces names are each refused with a message naming the current
    // name, "Zone 1".
    QTest::newRow("rename too long")
        << Edit::Rename << 0 << 0 << tooLong << kUnchanged << "Zone 1";
    QTest::newRow("rename empty")
        << Edit::Rename << 0 << 0 << "" << kUnchanged << "Zone 1";
    QTest::newRow("rename to spaces")
        << Edit::Rename << 0 << 0 << "   " << kUnchanged << "Zone 1";
    QTest::newRow("readdress")
        << Edit::Readdress << 0 << 1 << "7"
        << "a[1:Zone 1,7:Zone 2] b[5:Z7 #5,247:Top] c[9:Solo]" << QString();
    // Addresses need only be unique within a line: 9 belongs to line c, yet line a may take it.
    QTest::newRow("readdress to another line's address")
        << Edit::Readdress << 0 << 1 << "9"
        << "a[1:Zone 1,9:Zone 2] b[5:Z7 #5,247:Top] c[9:Solo]" << QString();
    // Moving b's device from 5 to 6 renames it to the default name for 6, because its name was the
    // default for 5.
    QTest::newRow("readdress a default name follows")
        << Edit::Readdress << 1 << 0 << "6"
        << "a[1:Zone 1,2:Zone 2] b[6:Z7 #6,247:Top] c[9:Solo]" << QString();
    // Address 1 is held on line a by "Zone 1", and the refusal names that holder.
    QTest::newRow("readdress taken on the line")
        << Edit::Readdress << 0 << 1 << "1" << kUnchanged << "Zone 1";
    // 0, 248 and an empty text are all out of range, and each message gives 247 as the top.
    QTest::newRow("readdress 0")
        << Edit::Readdress << 0 << 1 << "0" << kUnchanged << "247";
    QTest::newRow("readdress 248")
        << Edit::Readdress << 0 << 1 << "248" << kUnchanged << "247";
    // Text that is not a number is quoted back in the message. The "%3" row checks that it appears
    // as typed, inside quotes.
    QTest::newRow("readdress not a number")
        << Edit::Readdress << 0 << 1 << "2a" << kUnchanged << "2a";
    QTest::newRow("readdress to what looks like a placeholder")
        << Edit::Readdress << 0 << 1 << "%3" << kUnchanged << "“%3”";
    QTest::newRow("readdress empty")
        << Edit::Readdress << 0 << 1 << "" << kUnchanged << "247";
    // clang-format on
}

// Each row starts from ThreeLines(), selects its line and device, and performs its edit. It then
// checks the message boxes, the result and the tree.
void TestFleetEditor::deviceEdits() {
    QFETCH(Edit, edit);
    QFETCH(int, line);
    QFETCH(int, device);
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QFETCH(QString, refusal);

    TFleetEditor editor(ThreeLines());
    // The window is shown and exposed first, so the in-place editor opens inside a visible view.
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    editor.Select(line, device);
    // boxes.texts gathers the message boxes raised from here on. A taken edit must leave it empty.
    BoxCloser boxes;
    // For the add row the device is -1 and QTreeWidgetItem::child returns null, but that edit
    // never uses item.
    QTreeWidgetItem* item = editor.Tree()->topLevelItem(line)->child(device);
    switch (edit) {
    case Edit::AddDevice:
        editor.AddDeviceButton()->click();
        break;
    case Edit::RemoveDevice:
        editor.RemoveDeviceButton()->click();
        break;
    case Edit::Rename:
        TypeInPlace(editor.Tree(), item, TFleetEditor::PortOrName, text);
        break;
    case Edit::Readdress:
        TypeInPlace(editor.Tree(), item, TFleetEditor::IdOrAddress, text);
        break;
    }
    // A taken edit waits 50 ms so that a late box would still be caught. A refusal waits up to 10
    // s for exactly one box containing the fragment.
    if (refusal.isEmpty()) {
        QTest::qWait(50);
        QVERIFY2(boxes.texts.isEmpty(), qPrintable(boxes.texts.join('|')));
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(boxes.texts.size(), 1, 10000);
        QVERIFY2(boxes.texts[0].contains(refusal), qPrintable(boxes.texts[0]));
    }
    // Both the model and the tree are compared, so a refused in-place text must be restored in the
    // cell as well.
    QCOMPARE(Describe(editor.Result()), expected);
    QCOMPARE(DescribeTree(editor.Tree()), expected); // a refused text is put back
}

// Adds lines, removes them, and checks how the new ids are picked and that the last line survives.
void TestFleetEditor::lineEdits() {
    TFleetEditor editor(ThreeLines());
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    BoxCloser boxes;

    // A new line has a free id, no port yet and one device, and is selected for its port.
    editor.AddLineButton()->click();
    editor.AddLineButton()->click();
    const Fleet added = editor.Result();
    QCOMPARE(added.lines.size(), 5);
    QCOMPARE(added.lines[3].id, QStringLiteral("line 4"));
    QCOMPARE(added.lines[4].id, QStringLiteral("line 5"));
    QCOMPARE(added.lines[4].port, QString());
    QCOMPARE(added.lines[4].devices, (QList<FleetDevice>{{1, QStringLiteral("Z7 #1")}}));
    QCOMPARE(editor.SelectedLine(), 4);

    // With "line 4" removed, the next line is not given the id "line 5" still in use.
    editor.Select(3);
    editor.RemoveLineButton()->click();
    QCOMPARE(editor.SelectedLine(), 3);
    editor.AddLineButton()->click();
    QCOMPARE(editor.Result().lines[3].id, QStringLiteral("line 5"));
    QCOMPARE(editor.Result().lines[4].id, QStringLiteral("line 6"));

    // Down to one line, which stays.
    while (editor.Result().lines.size() > 1) {
        editor.Select(0);
        editor.RemoveLineButton()->click();
    }
    QCOMPARE(boxes.texts, QStringList());
    editor.Select(0);
    editor.RemoveLineButton()->click();
    QTRY_COMPARE_WITH_TIMEOUT(boxes.texts.size(), 1, 10000);
    QCOMPARE(editor.Result().lines.size(), 1);
    QCOMPARE(editor.Tree()->topLevelItemCount(), 1);
}

// found indexes the list given to SetFound: 0 is address 3 at 19200 with 8_N_2, 1 is address 1
// with the same settings, and 2 is address 4 at 9600 with 8_E_1. The rows accept 0 on line a and
// refuse 2 with "9600", so lines a and c must default to 19200 and 8_N_2.
void TestFleetEditor::addFromBusScan_data() {
    QTest::addColumn<int>("line");
    QTest::addColumn<int>("found");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("refusal");
    // clang-format off
    QTest::newRow("free address")
        << 0 << 0 << "a[1:Zone 1,2:Zone 2,3:Z7 #3] b[5:Z7 #5,247:Top] c[9:Solo]" << QString();
    QTest::newRow("free on this line, taken on another")
        << 2 << 1 << "a[1:Zone 1,2:Zone 2] b[5:Z7 #5,247:Top] c[9:Solo,1:Z7 #1]" << QString();
    QTest::newRow("found at the line's rate and format")
        << 1 << 2 << "a[1:Zone 1,2:Zone 2] b[5:Z7 #5,247:Top,4:Z7 #4] c[9:Solo]" << QString();
    QTest::newRow("address taken")
        << 0 << 1 << kUnchanged << "Zone 1";
    QTest::newRow("another rate and format")
        << 0 << 2 << kUnchanged << "9600";
    // clang-format on
}

void TestFleetEditor::addFromBusScan() {
    QFETCH(int, line);
    QFETCH(int, found);
    QFETCH(QString, expected);
    QFETCH(QString, refusal);

    TFleetEditor editor(ThreeLines());
    editor.Select(line);
    // The add-found button stays disabled until SetFound supplies entries, and an empty list
    // disables it again below.
    QVERIFY(!editor.AddFoundButton()->isEnabled());
    editor.SetFound({{3, 19200, QStringLiteral("8_N_2")},
                     {1, 19200, QStringLiteral("8_N_2")},
                     {4, 9600, QStringLiteral("8_E_1")}});
    QVERIFY(editor.AddFoundButton()->isEnabled());
    QCOMPARE(editor.FoundBox()->count(), 3);
    editor.FoundBox()->setCurrentIndex(found);
    BoxCloser boxes;
    editor.AddFoundButton()->click();
    if (refusal.isEmpty()) {
        QCOMPARE(boxes.texts, QStringList());
        // A taken device is appended and selected, so the selected device is the last index on its
        // line.
        QCOMPARE(editor.SelectedLine(), line);
        QCOMPARE(editor.SelectedDevice(), editor.Result().lines[line].devices.size() - 1);
    } else {
        // No wait is used here: the refusal box must already have appeared when click() returns.
        QCOMPARE(boxes.texts.size(), 1);
        QVERIFY2(boxes.texts[0].contains(refusal), qPrintable(boxes.texts[0]));
    }
    QCOMPARE(Describe(editor.Result()), expected);
    QCOMPARE(DescribeTree(editor.Tree()), expected);

    editor.SetFound({});
    QVERIFY(!editor.AddFoundButton()->isEnabled());
}

// Fills every field of a new line through its widget and gives a name containing quotes and a
// backslash. It then requires WriteFleet followed by ReadFleet to give back an equal fleet, with
// no fault, and OK to accept.
void TestFleetEditor::resultRoundTrips() {
    TFleetEditor editor(ThreeLines());
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    editor.AddLineButton()->click();
    editor.IdField()->setText(QStringLiteral("炉 2"));
    editor.PortField()->setText(QStringLiteral("tcp://[fe80::1]:4001"));
    editor.BaudBox()->setCurrentText(QStringLiteral("38400"));
    editor.FormatBox()->setCurrentText(QStringLiteral("8_O_1"));
    // Index 1 of the framing box is expected to yield FleetFraming::Silence.
    editor.FramingBox()->setCurrentIndex(1);
    editor.TimeoutBox()->setValue(1500);
    editor.GapBox()->setValue(0);
    editor.FastBox()->setChecked(true);
    editor.Select(0, 0);
    TypeInPlace(editor.Tree(), editor.Tree()->topLevelItem(0)->child(0), TFleetEditor::PortOrName,
                QStringLiteral("Zone \"1\" \\ top"));

    const Fleet result = editor.Result();
    const FleetLine& line = result.lines.last();
    QCOMPARE(line.id, QStringLiteral("炉 2"));
    QCOMPARE(line.port, QStringLiteral("tcp://[fe80::1]:4001"));
    // The baud rate is compared as unsigned, hence 38400u.
    QCOMPARE(line.baud, 38400u);
    QCOMPARE(line.format, QStringLiteral("8_O_1"));
    QCOMPARE(line.framing, FleetFraming::Silence);
    QCOMPARE(line.timeoutMs, 1500);
    QCOMPARE(line.gapMs, 0);
    QVERIFY(result.asFastAsPossible);
    QCOMPARE(result.lines[0].devices[0].name, QStringLiteral("Zone \"1\" \\ top"));
    // The tree's row follows the fields.
    QCOMPARE(editor.Tree()->topLevelItem(3)->text(TFleetEditor::IdOrAddress), QStringLiteral("炉 2"));
    // The new line's row is index 3, after a, b and c, and it shows the id and rate typed into the
    // fields.
    QCOMPARE(editor.Tree()->topLevelItem(3)->text(TFleetEditor::Baud), QStringLiteral("38400"));

    FleetError error;
    const std::optional<Fleet> read = ReadFleet(WriteFleet(result), &error);
    QVERIFY2(read, qPrintable(error.Text()));
    QCOMPARE(*read, result);
    QCOMPARE(editor.Fault(), std::nullopt);
    editor.Buttons()->button(QDialogButtonBox::Ok)->click();
    QCOMPARE(editor.result(), int(QDialog::Accepted));

    // A fleet the dialog was handed comes back as it was when nothing is edited.
    TFleetEditor untouched(ThreeLines());
    // With no edits, Result() must equal the fleet the editor was given, field for field.
    QCOMPARE(untouched.Result(), ThreeLines());
}

void TestFleetEditor::okRefusedForInvalidFleet_data() {
    // spoil damages a fresh editor's fleet. line is where the refusal must leave the selection,
    // and reason is a fragment expected in both Fault() and the OK box.
    QTest::addColumn<std::function<void(TFleetEditor&)>>("spoil");
    QTest::addColumn<int>("line"); // the line at fault, selected by the refusal
    QTest::addColumn<QString>("reason");

    QTest::newRow("new line without a port") << std::function<void(TFleetEditor&)>([](TFleetEditor& e) {
        e.AddLineButton()->click();
        e.Select(0);
    }) << 3 << QStringLiteral("线路 4（“line 4”）：\"port\"");
    QTest::newRow("port used twice") << std::function<void(TFleetEditor&)>([](TFleetEditor& e) {
        e.Select(2);
        e.PortField()->setText(QStringLiteral("/dev/ttyUSB0"));
    }) << 2 << QStringLiteral("/dev/ttyUSB0 已被线路 \"a\" 使用");
    QTest::newRow("id used twice") << std::function<void(TFleetEditor&)>([](TFleetEditor& e) {
        e.Select(1);
        e.IdField()->setText(QStringLiteral("a"));
    }) << 1 << QStringLiteral("线路标识 \"a\" 已被另一条线路使用");
    // Device row 0 of line c is selected, yet IdField still edits line c's id. The trailing space
    // makes the fault name "id".
    QTest::newRow("id with a space at the end") << std::function<void(TFleetEditor&)>([](TFleetEditor& e) {
        e.Select(2, 0);
        e.IdField()->setText(QStringLiteral("c "));
    }) << 2 << QStringLiteral("\"id\"");
}

void TestFleetEditor::okRefusedForInvalidFleet() {
    QFETCH(std::function<void(TFleetEditor&)>, spoil);
    QFETCH(int, line);
    QFETCH(QString, reason);

    TFleetEditor editor(ThreeLines());
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    spoil(editor);
    // spoilt is kept so the refusal can be shown to leave the fleet exactly as it was.
    const Fleet spoilt = editor.Result();
    QVERIFY(editor.Fault());
    QVERIFY2(editor.Fault()->contains(reason), qPrintable(*editor.Fault()));

    BoxCloser boxes;
    // OK with a fault raises exactly one box, synchronously. The dialog stays open, its result
    // stays Rejected and the faulty line is selected.
    editor.Buttons()->button(QDialogButtonBox::Ok)->click();
    QCOMPARE(boxes.texts.size(), 1);
    QVERIFY2(boxes.texts[0].contains(reason), qPrintable(boxes.texts[0]));
    QVERIFY(editor.isVisible());
    QCOMPARE(editor.result(), int(QDialog::Rejected));
    QCOMPARE(editor.SelectedLine(), line);
    QCOMPARE(editor.Result(), spoilt); // nothing mended behind the operator's back
}

void TestFleetEditor::startsFromNothing() {
    TFleetEditor editor{Fleet{}};
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    QVERIFY(!editor.AddDeviceButton()->isEnabled());
    BoxCloser boxes;
    editor.Buttons()->button(QDialogButtonBox::Ok)->click();
    QCOMPARE(boxes.texts.size(), 1);
    QVERIFY(editor.isVisible());

    editor.AddLineButton()->click();
    editor.PortField()->setText(QStringLiteral("/dev/ttyUSB0"));
    editor.Buttons()->button(QDialogButtonBox::Ok)->click();
    QCOMPARE(boxes.texts.size(), 1);
    QCOMPARE(editor.result(), int(QDialog::Accepted));
    FleetLine line;
    line.id = QStringLiteral("line 1");
    line.port = QStringLiteral("/dev/ttyUSB0");
    line.devices = {{1, QStringLiteral("Z7 #1")}};
    QCOMPARE(editor.Result(), (Fleet{{line}, false}));
}

void TestFleetEditor::closedWhileEditingInPlace() {
    // The open editor commits its text as the window goes; the dialog must not take it then.
    auto* editor = new TFleetEditor(ThreeLines());
    editor->show();
    QVERIFY(QTest::qWaitForWindowExposed(editor));
    QTreeWidgetItem* item = editor->Tree()->topLevelItem(0)->child(0);
    editor->Tree()->editItem(item, TFleetEditor::PortOrName);
    auto* field = editor->Tree()->viewport()->findChild<QLineEdit*>();
    QVERIFY(field);
    field->setText(QStringLiteral("half typed"));
    delete editor;
}

// QTEST_MAIN creates the application and runs the private slots in declaration order. The moc
// include is needed because this Q_OBJECT class lives in the .cpp.
QTEST_MAIN(TestFleetEditor)
#include "tst_fleeteditor.moc"
