// The panel with a fleet of three Z7s on one simulated line, one of them silent: the form shows the
// chosen device, its commands reach that device only, its line boxes show the fleet's line and are held
// still, and the 通讯 box switches the fleet's polling. A faulty fleet file stops the program before any
// window.
#include "FleetPanel.h"
#include "HistoryHook.h"
#include "LineWatch.h"
#include "MainWindow.h"
#include "OverviewTile.h"
#include "OverviewWindow.h"
#include "SimulatorProcess.h"

#include <QCheckBox>
#include <QComboBox>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <set>
#include <sqlite3.h>

class TestFleetPanel : public QObject {
    Q_OBJECT
private slots:
    void formFollowsTheChosenDevice();
    void faultyFleetFileStopsTheStart_data();
    void faultyFleetFileStopsTheStart();
};

void TestFleetPanel::formFollowsTheChosenDevice() {
    TSimulatorProcess sim;
    QVERIFY(sim.Start(QStringLiteral(Z7_SIM), {"--link", sim.LinkPath(), "--address", "1-3", "--silent", "3"},
                      sim.LinkPath()));
    Fleet fleet;
    FleetLine line;
    line.id = QStringLiteral("furnace1");
    line.port = sim.LinkPath();
    for (int a : {1, 2, 3})
        line.devices.append({a, QStringLiteral("Zone %1").arg(a)});
    fleet.lines.append(line);

    QTemporaryDir dir;
    const QString historyPath = dir.filePath(QStringLiteral("fleet.sqlite"));
    TMainWindow window;
    TForm1* form = window.Form();
    THistoryHook history(form, window.Watch());
    QVERIFY(window.AttachHistory(&history, historyPath));
    window.show();
    window.OpenFleet(fleet, QStringLiteral("furnace.json"));
    TFleetPanel* panel = window.FleetPanel();
    QVERIFY(panel);
    FleetPoller& poller = panel->Poller();
    QCOMPARE(window.windowTitle(), QStringLiteral("QM_Modbus RTU — Zone 1"));
    QCOMPARE(form->ComboBox4->currentText(), sim.LinkPath());
    QCOMPARE(form->ComboBox1->currentText(), QStringLiteral("1"));
    for (QWidget* held : std::initializer_list<QWidget*>{form->ComboBox4, form->ComboBox5, form->ComboBox6,
                                                         form->ComboBox1, form->BitBtn7})
        QVERIFY(!held->isEnabled());
    QVERIFY(!form->Comm1->IsOpen());
    QVERIFY(form->CheckBox2->isChecked());

    // Every block of both live devices read, the silent one offline.
    QTRY_VERIFY_WITH_TIMEOUT(poller.Device(0).blockRead[2] && poller.Device(1).blockRead[2], 15000);
    QTRY_COMPARE_WITH_TIMEOUT(poller.Device(2).link, DeviceLink::Offline, 15000);
    // The form reads the chosen device's registers, and the watch over it sees live readings.
    for (int reg : {0, 4, 5, 11, 12, 13, 15, 20, 23})
        QCOMPARE(form->ShownRegister(reg), *poller.Device(0).Register(reg));
    QTRY_VERIFY_WITH_TIMEOUT(window.Watch()->Readings().Live(), 10000);

    // Zone 2 chosen in the overview: the form turns to it.
    window.OverviewAction->trigger();
    TOverviewWindow* overview = window.Overview();
    QVERIFY(overview && overview->isVisible());
    QCOMPARE(overview->windowTitle(), QStringLiteral("设备总览"));
    QCOMPARE(overview->DeviceCount(), 3);
    QCOMPARE(overview->Chosen(), 0);
    QTest::mouseClick(overview->Tile(1), Qt::LeftButton);
    QCOMPARE(panel->Chosen(), 1);
    QCOMPARE(overview->Chosen(), 1);
    QCOMPARE(window.windowTitle(), QStringLiteral("QM_Modbus RTU — Zone 2"));
    QCOMPARE(form->ComboBox1->currentText(), QStringLiteral("2"));
    QCOMPARE(window.Watch()->Device().address, quint8(2));
    QCOMPARE(form->ShownRegister(23), *poller.Device(1).Register(23));
    QTRY_VERIFY_WITH_TIMEOUT(window.Watch()->Readings().Live(), 10000);

    // A command through the form's own path (a knob's, or the set-point dialog's) goes to Zone 2 only,
    // and its fate is told as for the form's own line.
    form->Command(4, 800);
    QTRY_VERIFY_WITH_TIMEOUT(window.Watch()->Commands().Current() &&
                                 window.Watch()->Commands().Current()->state == CommandFate::State::Confirmed,
                             15000);
    QTRY_COMPARE_WITH_TIMEOUT(poller.Device(1).Register(4).value_or(0), 800, 15000);
    QVERIFY(*poller.Device(0).Register(4) != 800);

    // Zone 3 never answers: the form shows it stale.
    panel->Choose(2);
    QVERIFY(!window.Watch()->Readings().Live());

    // The 通讯 box stops the fleet's polling: the readings are kept and turn stale.
    panel->Choose(0);
    QTest::mouseClick(form->CheckBox2, Qt::LeftButton);
    QVERIFY(!poller.Polling());
    QCOMPARE(poller.Device(0).link, DeviceLink::Stale);
    // A command is then not sent, as on the form's own line.
    form->Command(4, 700);
    QCOMPARE(window.Watch()->Commands().Current()->state, CommandFate::State::NotSent);

    window.CloseFleet();
    QVERIFY(!window.FleetPanel());
    QVERIFY(!overview->isVisible() && !window.OverviewAction->isEnabled());
    QCOMPARE(window.windowTitle(), QStringLiteral("QM_Modbus RTU"));
    QVERIFY(form->ComboBox4->isEnabled() && form->BitBtn7->isEnabled());
    QVERIFY(!form->Device());

    // A smaller fleet after it, while the overview still had tiles of the closed one to bring up to
    // date: none of them is asked of the new fleet.
    Fleet one;
    FleetLine single;
    single.id = QStringLiteral("spare");
    single.port = dir.filePath(QStringLiteral("no-such-port"));
    single.devices.append({9, QStringLiteral("Z7 #9")});
    one.lines.append(single);
    window.OpenFleet(one, QStringLiteral("spare.json"));
    window.refreshStatus();
    QCOMPARE(window.FleetPanel()->Poller().DeviceCount(), 1);
    QCOMPARE(window.FleetPanel()->ChosenDevice().link, DeviceLink::Offline);
    window.CloseFleet();

    const QByteArray printed = sim.Stop();
    QCOMPARE(TSimulatorProcess::Count(printed, "writes"), 1);

    // The history holds every device under its own key: both live devices' readings, Zone 2's command
    // and its confirmation, Zone 3's lost link.
    history.Stop(QStringLiteral("test"));
    sqlite3* db = nullptr;
    QCOMPARE(sqlite3_open_v2(historyPath.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr),
             SQLITE_OK);
    std::set<std::pair<int, QString>> facts;
    const char* sql =
        "SELECT d.address, 'reading' FROM reading r JOIN device d ON d.id = r.device "
        "WHERE d.port = ?1 UNION "
        "SELECT d.address, e.kind FROM event e JOIN device d ON d.id = e.device WHERE d.port = ?1";
    sqlite3_stmt* st = nullptr;
    QCOMPARE(sqlite3_prepare_v2(db, sql, -1, &st, nullptr), SQLITE_OK);
    const QByteArray port = sim.LinkPath().toUtf8();
    sqlite3_bind_text(st, 1, port.constData(), int(port.size()), SQLITE_TRANSIENT);
    while (sqlite3_step(st) == SQLITE_ROW)
        facts.insert({sqlite3_column_int(st, 0),
                      QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)))});
    sqlite3_finalize(st);
    sqlite3_close(db);
    for (const std::pair<int, QString>& fact : {std::pair<int, QString>{1, "reading"},
                                                {2, "reading"},
                                                {2, "command"},
                                                {2, "command-confirmed"},
                                                {3, "link-lost"},
                                                {1, "port-open"},
                                                {3, "port-open"}})
        QVERIFY2(facts.count(fact), qPrintable(QStringLiteral("%1 %2").arg(fact.first).arg(fact.second)));
    QVERIFY(!facts.count({3, "reading"}));
    // Zone 1's command came while polling was off: recorded, never confirmed.
    QVERIFY(facts.count({1, "command"}) && !facts.count({1, "command-confirmed"}));
}

void TestFleetPanel::faultyFleetFileStopsTheStart_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("more");
    QTest::addColumn<QByteArray>("said");
    QTest::newRow("unknown key") << QByteArray("{\"lines\":[{\"id\":\"a\",\"port\":\"/dev/ttyS9\",\n"
                                               " \"devices\":[{\"adress\":1}]}]}")
                                 << QStringList{} << QByteArray("line 2, column 14: unknown key \"adress\"");
    QTest::newRow("address out of range")
        << QByteArray("{\"lines\":[{\"id\":\"a\",\"port\":\"/dev/ttyS9\",\"devices\":[{\"address\":248}]}]}")
        << QStringList{} << QByteArray("line 1, column 63: the address must be a whole number from 1 to 247");
    QTest::newRow("with --port") << QByteArray("{}") << QStringList{"--port", "/dev/ttyS0"}
                                 << QByteArray("--fleet brings its own lines");
}

void TestFleetPanel::faultyFleetFileStopsTheStart() {
    QFETCH(QByteArray, file);
    QFETCH(QStringList, more);
    QFETCH(QByteArray, said);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("fleet.json"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(file);
    f.close();
    QProcess program;
    program.start(QStringLiteral(Z7PANEL_PATH), QStringList{"--lang", "en", "--fleet", path} + more);
    QVERIFY(program.waitForFinished(30000));
    QCOMPARE(program.exitCode(), 2);
    const QByteArray err = program.readAllStandardError();
    QVERIFY2(err.contains(said), err.constData());
}

QTEST_MAIN(TestFleetPanel)
#include "tst_fleet_panel.moc"
