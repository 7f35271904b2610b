// The fleet overview with six sample devices on one line, for a look at it; with "32", 32 devices on six
// lines on the whole 1280 × 1024 screen:
// ../shared/tools/screenshot.sh OUT.png 3 build/bench/views/overview_screenshot [32]
#include "OverviewSamples.h"
#include "OverviewWindow.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    TOverviewWindow window;
    if (argc > 1 && QByteArray(argv[1]) == "32") {
        QList<DeviceState> fleet;
        for (int line = 1; fleet.size() < 32; ++line)
            fleet << SampleLine(QString::number(line), 1 + 6 * (line - 1));
        window.SetDevices(fleet.mid(0, 32));
        window.setGeometry(0, 0, 1280, 1024);
    } else {
        window.SetDevices(SampleLine(QStringLiteral("1")));
    }
    window.SetChosen(0);
    window.show();
    return app.exec();
}
