// What a fleet refresh costs the GUI thread on the overview of 32 devices: one device's output
// changing, its tile repainted on the shown window or grabbed into a picture, against tiles of plain
// labels showing the same texts, and an update that changes nothing the tile shows.
#include "OverviewSamples.h"
#include "OverviewTile.h"
#include "OverviewWindow.h"

#include <QApplication>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QPixmap>
#include <benchmark/benchmark.h>

namespace {

QList<DeviceState> Fleet() {
    QList<DeviceState> fleet;
    for (int line = 0; fleet.size() < 32; ++line)
        fleet << SampleLine(QString::number(line), 1 + 6 * line);
    return fleet.mid(0, 32);
}

struct ShownOverview {
    TOverviewWindow window;
    QList<DeviceState> fleet = Fleet();
    ShownOverview() {
        window.SetDevices(fleet);
        window.resize(1280, 1024);
        window.show();
        QApplication::processEvents();
    }
    // Device 7 (running) with its output one step up or down: the tile shows another number.
    void Change(int i) {
        DeviceState s = fleet[7];
        s.image[11] += i % 2;
        window.UpdateDevice(7, s);
    }
};

void BM_ChangedTileRepaint(benchmark::State& state) {
    ShownOverview o;
    TOverviewTile* tile = o.window.Tile(7);
    int i = 0;
    for (auto _ : state) {
        o.Change(++i);
        tile->repaint();
    }
}
BENCHMARK(BM_ChangedTileRepaint)->Unit(benchmark::kMicrosecond);

void BM_ChangedTileGrab(benchmark::State& state) {
    ShownOverview o;
    TOverviewTile* tile = o.window.Tile(7);
    int i = 0;
    for (auto _ : state) {
        o.Change(++i);
        QPixmap picture = tile->grab();
        benchmark::DoNotOptimize(picture.cacheKey());
    }
}
BENCHMARK(BM_ChangedTileGrab)->Unit(benchmark::kMicrosecond);

// The same change as the event loop delivers it: the posted update, painted and flushed.
void BM_ChangedTileEventLoop(benchmark::State& state) {
    ShownOverview o;
    int i = 0;
    for (auto _ : state) {
        o.Change(++i);
        QApplication::processEvents();
    }
}
BENCHMARK(BM_ChangedTileEventLoop)->Unit(benchmark::kMicrosecond);

// Baseline: 32 tiles of plain labels in a grid, the same texts, one label's text changed and the event
// loop run (the label's layout pass, its paint and the flush).
void BM_LabelTileBaseline(benchmark::State& state) {
    QWidget window;
    auto* grid = new QGridLayout(&window);
    QList<QLabel*> outputs;
    const QList<DeviceState> fleet = Fleet();
    for (int k = 0; k < fleet.size(); ++k) {
        auto* tile = new QFrame(&window);
        tile->setFrameShape(QFrame::Box);
        tile->setFixedSize(230, 104);
        auto* rows = new QGridLayout(tile);
        const QStringList texts{fleet[k].name,
                                QStringLiteral("在线"),
                                QStringLiteral("地址 %1").arg(k),
                                QStringLiteral("运行"),
                                QStringLiteral("输出量 45.3 %"),
                                QStringLiteral("温度 65 °C"),
                                QStringLiteral("无警报"),
                                QStringLiteral("最后应答 14:03:07")};
        for (int t = 0; t < texts.size(); ++t) {
            auto* label = new QLabel(texts[t], tile);
            rows->addWidget(label, t / 2, t % 2, t == 6 || t == 7 ? Qt::AlignLeft : Qt::Alignment());
            if (t == 4)
                outputs << label;
        }
        grid->addWidget(tile, k / 5, k % 5);
    }
    window.resize(1280, 1024);
    window.show();
    QApplication::processEvents();
    QLabel* output = outputs[7];
    int i = 0;
    for (auto _ : state) {
        output->setText(++i % 2 ? QStringLiteral("输出量 45.4 %") : QStringLiteral("输出量 45.3 %"));
        QApplication::processEvents();
    }
}
BENCHMARK(BM_LabelTileBaseline)->Unit(benchmark::kMicrosecond);

// The update most refreshes bring: nothing shown changed, so nothing is painted.
void BM_UnchangedUpdate(benchmark::State& state) {
    ShownOverview o;
    for (auto _ : state) {
        o.window.UpdateDevice(7, o.fleet[7]);
        QApplication::processEvents();
    }
}
BENCHMARK(BM_UnchangedUpdate)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
