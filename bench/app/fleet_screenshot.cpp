// The fleet overview as an operator sees it: starts the device simulator with six Z7s on one
// pseudo-terminal (Zone 3 with an over-temperature alarm held, Zone 6 silent), opens the fleet, starts
// Zone 1 with the run/stop switch, lets the fleet poll for a while and saves the overview window and the
// panel showing Zone 1.
// Usage: fleet_screenshot Z7SIM OVERVIEW.png PANEL.png [SECONDS] [zh|en]
#include "CRC16.h"
#include "Controls.h"
#include "FleetFile.h"
#include "Fonts.h"
#include "Language.h"
#include "MainWindow.h"
#include "OverviewWindow.h"
#include "UiDriving.h"
#include "iSwitchLed.h"

#include <QApplication>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <cstdio>

namespace {

bool startSim(QProcess& sim, const QString& program, const QStringList& args, const QString& link) {
    sim.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    sim.start(program, QStringList{"--link", link} + args);
    for (int i = 0; i < 100 && !QFileInfo(link).isSymLink(); ++i)
        QThread::msleep(50);
    return QFileInfo(link).isSymLink();
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s Z7SIM OVERVIEW.png PANEL.png [SECONDS] [zh|en]\n", argv[0]);
        return 2;
    }
    LoadFontAliases();
    QApplication app(argc, argv);
    ApplyClassicLook(app);
    const int seconds = argc > 4 ? std::atoi(argv[4]) : 8;
    const Language language = argc > 5
                                  ? LanguageFromCode(QString::fromLatin1(argv[5])).value_or(Language::Chinese)
                                  : Language::Chinese;
    if (!ApplyLanguage(language, {QStringLiteral(Z7_BUILT_TRANSLATIONS)})) {
        std::fprintf(stderr, "the translation is not built\n");
        return 1;
    }
    // Two simulators on two lines: the furnace's six zones, and a second furnace whose one device has
    // an alarm. Zone 6 is silent.
    const QString link1 = QStringLiteral("/tmp/ttyZ7-fleet1");
    const QString link2 = QStringLiteral("/tmp/ttyZ7-fleet2");
    QProcess sim1, sim2;
    if (!startSim(sim1, QString::fromLocal8Bit(argv[1]), {"--address", "1-6", "--silent", "6"}, link1) ||
        !startSim(sim2, QString::fromLocal8Bit(argv[1]), {"--address", "7", "--alarm", "0x10"}, link2)) {
        std::fprintf(stderr, "the simulator did not start\n");
        return 1;
    }
    Fleet fleet;
    FleetLine furnace1;
    furnace1.id = QStringLiteral("furnace1");
    furnace1.port = link1;
    for (int a = 1; a <= 6; ++a)
        furnace1.devices.append({a, QStringLiteral("Zone %1").arg(a)});
    FleetLine furnace2;
    furnace2.id = QStringLiteral("furnace2");
    furnace2.port = link2;
    furnace2.devices.append({7, QStringLiteral("Furnace 2")});
    fleet.lines = {furnace1, furnace2};

    TMainWindow window;
    TForm1& form = *window.Form();
    window.show();
    window.OpenFleet(fleet, QStringLiteral("furnace.json"));
    window.OverviewAction->trigger();
    TOverviewWindow* overview = window.Overview();
    overview->resize(1010, 520);
    // Zone 1 starts stopped: once the display shows that, the switch reads "RUN" and a click on it
    // sends the run command to Zone 1.
    for (int i = 0; i < 100 && form.iSwitchLed1->Caption() != u"RUN"; ++i)
        Wait(50);
    Click(form.iSwitchLed1);
    Wait(seconds * 1000);
    const bool saved = overview->grab().save(QString::fromLocal8Bit(argv[2])) &&
                       window.grab().save(QString::fromLocal8Bit(argv[3]));
    for (QProcess* sim : {&sim1, &sim2}) {
        sim->terminate();
        sim->waitForFinished(3000);
    }
    std::printf("%s %s %s\n", saved ? "saved" : "could not save", argv[2], argv[3]);
    return saved ? 0 : 1;
}
