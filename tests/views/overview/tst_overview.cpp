// The fleet overview: tiles grouped by line, what a tile shows for a device's state (nothing read, live,
// alarms, stale, offline), repainting only the tile whose shown texts or colours changed, choosing a
// device by mouse and keyboard, and the window in English.
#include "OverviewTile.h"
#include "OverviewWindow.h"

#include <QApplication>
#include <QDateTime>
#include <QLabel>
#include <QScreen>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>
#include <QTranslator>

#include <functional>
#include <map>

Q_DECLARE_METATYPE(DeviceState)

namespace {

// 14:03:07 on the computer's clock, whatever its zone.
const qint64 kReplyMs = QDateTime(QDate(2026, 12, 11), QTime(14, 3, 7)).toMSecsSinceEpoch();

struct Reg {
    int reg;
    qint32 raw;
};

// A device whose listed registers were read (and with them the rest of their blocks, as zeros).
DeviceState Device(const QString& line, int address, DeviceLink link, std::initializer_list<Reg> regs = {},
                   std::optional<qint64> lastReplyMs = std::nullopt) {
    DeviceState s;
    s.lineId = line;
    s.port = QStringLiteral("/dev/ttyUSB%1").arg(line == QLatin1String("A") ? 0 : 1);
    s.name = QStringLiteral("Zone %1").arg(address);
    s.address = quint8(address);
    s.link = link;
    s.lastAcceptedUtcMs = lastReplyMs;
    for (const Reg& r : regs) {
        s.blockRead[size_t(r.reg / kBlockLength)] = true;
        s.image[size_t(r.reg <= 15 ? r.reg : r.reg - 4)] = r.raw;
    }
    return s;
}

DeviceState LiveDevice(const QString& line, int address) {
    return Device(line, address, DeviceLink::Live, {{3, 1}, {11, 453}, {12, 65}, {13, 0}}, kReplyMs);
}

// Counts the paint events each watched widget receives.
class PaintCounter : public QObject {
public:
    std::map<QObject*, int> paints;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++paints[watched];
        return false;
    }
    int Total() const {
        int total = 0;
        for (const auto& [widget, count] : paints)
            total += count;
        return total;
    }
};

bool IsRed(const QColor& c) {
    return c.hsvSaturation() > 150 && (c.hsvHue() < 15 || c.hsvHue() > 340) && c.value() > 120;
}

// Whether any pixel of the image is clearly coloured rather than a grey.
bool HasColour(const QImage& image) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (QColor(image.pixel(x, y)).hsvSaturation() > 40)
                return true;
    return false;
}

bool HasRed(const QImage& image) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (IsRed(QColor(image.pixel(x, y))))
                return true;
    return false;
}

QStringList Captions(const TOverviewWindow& w) {
    QStringList texts;
    for (const QLabel* caption : w.findChildren<QLabel*>(QStringLiteral("lineCaption")))
        if (caption->isVisibleTo(&w))
            texts << caption->text();
    return texts;
}

} // namespace

class TestOverview : public QObject {
    Q_OBJECT
private slots:
    void titleAndGrouping();
    void thirtyTwoAtScreenSize();
    void shownTexts_data();
    void shownTexts();
    void colours();
    void repaintsOnlyWhatChanged();
    void screenAfterChange_data();
    void screenAfterChange();
    void choosing_data();
    void choosing();
    void tabFollowsTheLines();
    void replacedWhileChoosing();
    void english();
};

// Lines in the order their first device comes, each device in its line's box in its order, the
// device index kept whatever the box; a new fleet replaces the old one.
void TestOverview::titleAndGrouping() {
    TOverviewWindow w;
    QCOMPARE(w.windowTitle(), QStringLiteral("设备总览"));
    QCOMPARE(w.DeviceCount(), 0);
    QVERIFY(w.findChild<QLabel*>(QStringLiteral("noDevices"))->isVisibleTo(&w));

    w.SetDevices({LiveDevice("B", 1), LiveDevice("A", 2), LiveDevice("B", 3), LiveDevice("A", 4)});
    QVERIFY(!w.findChild<QLabel*>(QStringLiteral("noDevices"))->isVisibleTo(&w));
    QCOMPARE(w.DeviceCount(), 4);
    QCOMPARE(Captions(w), QStringList({"线路 B · /dev/ttyUSB1", "线路 A · /dev/ttyUSB0"}));
    const std::map<int, QString> lineOf{{0, "B"}, {1, "A"}, {2, "B"}, {3, "A"}};
    for (const auto& [index, line] : lineOf) {
        QCOMPARE(w.Tile(index)->parentWidget()->objectName(), QStringLiteral("line:") + line);
        QCOMPARE(w.Tile(index)->Shown().name, QStringLiteral("Zone %1").arg(index + 1));
    }
    QVERIFY(!w.Tile(4));
    QVERIFY(!w.Tile(-1));
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // B's devices side by side, A's below them.
    QCOMPARE(w.Tile(2)->y(), w.Tile(0)->y());
    QVERIFY(w.Tile(2)->x() > w.Tile(0)->x());
    QVERIFY(w.Tile(1)->mapTo(&w, QPoint()).y() > w.Tile(0)->mapTo(&w, QPoint()).y() + w.Tile(0)->height());

    w.SetDevices({LiveDevice("A", 7)});
    QCOMPARE(w.DeviceCount(), 1);
    QTRY_COMPARE(Captions(w), QStringList({"线路 A · /dev/ttyUSB0"}));
    QCOMPARE(w.Tile(0)->Shown().name, QStringLiteral("Zone 7"));
}

// 32 devices on four lines at 1280 × 1024: tiles at the normal font, as many a row as fit, none cut
// off at the right edge, so the window scrolls only up and down.
void TestOverview::thirtyTwoAtScreenSize() {
    QList<DeviceState> fleet;
    for (int i = 0; i < 32; ++i)
        fleet << LiveDevice(QString(QChar(u'A' + i / 8)), i % 8 + 1);
    TOverviewWindow w;
    w.SetDevices(fleet);
    w.resize(1280, 1024);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    const QWidget* viewport = w.findChild<QScrollArea*>()->viewport();
    QTRY_COMPARE(w.Columns(), (viewport->width() - 20 + 8) / (w.Tile(0)->width() + 8));
    QVERIFY(w.Columns() >= 5);
    QCOMPARE(Captions(w).size(), 4);
    for (int i = 0; i < 32; ++i) {
        const TOverviewTile* tile = w.Tile(i);
        QCOMPARE(tile->font().pointSizeF(), QApplication::font().pointSizeF());
        QVERIFY(tile->width() >= 230);
        QVERIFY(tile->mapTo(viewport, QPoint(tile->width(), 0)).x() <= viewport->width());
    }
    // Narrower, the rows hold fewer tiles.
    w.resize(600, 1024);
    QTRY_COMPARE(w.Columns(), 2);
    QTRY_COMPARE_WITH_TIMEOUT(w.Tile(2)->y(), w.Tile(0)->y() + w.Tile(0)->height() + 8, 10000);
}

void TestOverview::shownTexts_data() {
    QTest::addColumn<DeviceState>("state");
    QTest::addColumn<QString>("run");
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("temperature");
    QTest::addColumn<QString>("alarms");
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("lastReply");
    QTest::addColumn<bool>("alarmed");

    QTest::newRow("nothing read yet") << Device("A", 3, DeviceLink::Waiting) << "—"
                                      << "输出量 —"
                                      << "温度 —"
                                      << "—"
                                      << "等待应答"
                                      << "最后应答 —" << false;
    // Zeros in a read block are readings: stopped, 0.0 %, 0 °C, no alarm.
    QTest::newRow("read zeros") << Device("A", 3, DeviceLink::Live, {{3, 0}, {11, 0}}, kReplyMs) << "停止"
                                << "输出量 0.0 %"
                                << "温度 0 °C"
                                << "无警报"
                                << "在线"
                                << "最后应答 14:03:07" << false;
    QTest::newRow("live, running") << LiveDevice("A", 3) << "运行"
                                   << "输出量 45.3 %"
                                   << "温度 65 °C"
                                   << "无警报"
                                   << "在线"
                                   << "最后应答 14:03:07" << false;
    QTest::newRow("only block 10 read")
        << Device("A", 3, DeviceLink::Live, {{11, 1000}, {12, 120}, {13, 0}}, kReplyMs) << "—"
        << "输出量 100.0 %"
        << "温度 120 °C"
        << "无警报"
        << "在线"
        << "最后应答 14:03:07" << false;
    QTest::newRow("even run register, two alarms")
        << Device("A", 3, DeviceLink::Live, {{3, 2}, {11, 453}, {12, 96}, {13, 0x0011}}, kReplyMs) << "停止"
        << "输出量 45.3 %"
        << "温度 96 °C"
        << "PWER, TEMP MAX"
        << "在线"
        << "最后应答 14:03:07" << true;
    QTest::newRow("bits beyond the nine alarms")
        << Device("A", 3, DeviceLink::Live, {{13, 0xFE00}}, kReplyMs) << "—"
        << "输出量 0.0 %"
        << "温度 0 °C"
        << "无警报"
        << "在线"
        << "最后应答 14:03:07" << false;
    QTest::newRow("every alarm") << Device("A", 3, DeviceLink::Live, {{13, 0x01FF}}, kReplyMs) << "—"
                                 << "输出量 0.0 %"
                                 << "温度 0 °C"
                                 << "PWER, R, S, T, TEMP MAX, TEMP LOA, CUUR MAX, CUUR PLO, CUUR SHO"
                                 << "在线"
                                 << "最后应答 14:03:07" << true;
    QTest::newRow("stale keeps the readings")
        << Device("A", 3, DeviceLink::Stale, {{3, 1}, {11, 5}}, kReplyMs) << "运行"
        << "输出量 0.5 %"
        << "温度 0 °C"
        << "无警报"
        << "未更新"
        << "最后应答 14:03:07" << false;
    QTest::newRow("offline keeps the readings")
        << Device("A", 3, DeviceLink::Offline, {{3, 1}, {11, 453}, {12, 65}, {13, 0x0010}}, kReplyMs)
        << "运行"
        << "输出量 45.3 %"
        << "温度 65 °C"
        << "TEMP MAX"
        << "离线"
        << "最后应答 14:03:07" << true;
    QTest::newRow("offline, never answered") << Device("A", 3, DeviceLink::Offline) << "—"
                                             << "输出量 —"
                                             << "温度 —"
                                             << "—"
                                             << "离线"
                                             << "最后应答 —" << false;
}

void TestOverview::shownTexts() {
    QFETCH(DeviceState, state);
    QFETCH(QString, run);
    QFETCH(QString, output);
    QFETCH(QString, temperature);
    QFETCH(QString, alarms);
    QFETCH(QString, link);
    QFETCH(QString, lastReply);
    QFETCH(bool, alarmed);
    TOverviewWindow w;
    // The window starts from a device in another state, so every text below comes from the update.
    w.SetDevices({LiveDevice("A", 9)});
    w.UpdateDevice(0, state);
    const TOverviewTile::Look& look = w.Tile(0)->Shown();
    QCOMPARE(look.name, QStringLiteral("Zone 3"));
    QCOMPARE(look.address, QStringLiteral("地址 3"));
    QCOMPARE(look.run, run);
    QCOMPARE(look.output, output);
    QCOMPARE(look.temperature, temperature);
    QCOMPARE(look.alarms, alarms);
    QCOMPARE(look.link, link);
    QCOMPARE(look.lastReply, lastReply);
    QCOMPARE(look.alarmed, alarmed);
    // The tip names each alarm in full, under the device's key.
    const QStringList tip = w.Tile(0)->toolTip().split(QLatin1Char('\n'));
    QCOMPARE(tip.first(), QStringLiteral("/dev/ttyUSB0#3"));
    QCOMPARE(tip.size() - 1, alarmed ? alarms.count(QLatin1Char(',')) + 1 : 0);
    if (alarms == QLatin1String("PWER, TEMP MAX"))
        QCOMPARE(tip.mid(1), QStringList({"PWER 电源故障", "TEMP MAX 温度过高"}));
}

// Alarms in red and only then; each link state its own colour; an offline tile grey through and
// through, alarms included, as it paints.
void TestOverview::colours() {
    const DeviceState alarmed = Device("A", 1, DeviceLink::Live, {{3, 1}, {13, 0x0011}}, kReplyMs);
    const DeviceState quiet = LiveDevice("A", 2);
    DeviceState offline = alarmed;
    offline.link = DeviceLink::Offline;
    TOverviewWindow w;
    w.SetDevices({alarmed, quiet, offline});
    QVERIFY(IsRed(w.Tile(0)->Shown().alarmColor));
    QVERIFY(!IsRed(w.Tile(1)->Shown().alarmColor));
    QVERIFY(HasRed(w.Tile(0)->grab().toImage()));
    QVERIFY(!HasRed(w.Tile(1)->grab().toImage()));
    QVERIFY(!HasColour(w.Tile(2)->grab().toImage()));
    QVERIFY(w.Tile(2)->Shown().background != w.Tile(1)->Shown().background);

    QList<QColor> linkColours;
    for (DeviceLink link : {DeviceLink::Waiting, DeviceLink::Live, DeviceLink::Stale, DeviceLink::Offline}) {
        DeviceState s = quiet;
        s.link = link;
        w.UpdateDevice(1, s);
        QVERIFY2(!linkColours.contains(w.Tile(1)->Shown().linkColor), qPrintable(w.Tile(1)->Shown().link));
        linkColours << w.Tile(1)->Shown().linkColor;
    }
}

// After a change only the changed tile paints, once; an update that changes nothing shown (a register
// the tile doesn't show, a reply later in the same second, an index beyond the fleet) paints nothing;
// choosing another device repaints the two tiles concerned.
void TestOverview::repaintsOnlyWhatChanged() {
    QList<DeviceState> fleet;
    for (int i = 0; i < 6; ++i)
        fleet << LiveDevice(i < 3 ? "A" : "B", i + 1);
    TOverviewWindow w;
    w.SetDevices(fleet);
    PaintCounter counter;
    for (int i = 0; i < 6; ++i)
        w.Tile(i)->installEventFilter(&counter);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    for (int i = 0; i < 6; ++i)
        QTRY_VERIFY_WITH_TIMEOUT(counter.paints[w.Tile(i)] > 0, 10000);
    QTest::qWait(100);
    counter.paints.clear();

    const auto settle = [] { QTest::qWait(150); };
    DeviceState changed = fleet[2];
    changed.image[11] = 454; // output 45.4 %
    w.UpdateDevice(2, changed);
    QTRY_COMPARE_WITH_TIMEOUT(counter.paints[w.Tile(2)], 1, 10000);
    settle();
    QCOMPARE(counter.Total(), 1);
    QCOMPARE(w.Tile(2)->Shown().output, QStringLiteral("输出量 45.4 %"));

    counter.paints.clear();
    DeviceState unseen = changed;
    unseen.blockRead[2] = true;
    unseen.image[16] = 123; // current R: not on the tile
    *unseen.lastAcceptedUtcMs += 400;
    w.UpdateDevice(2, unseen);
    w.UpdateDevice(5, fleet[5]);
    w.UpdateDevice(6, changed);
    w.UpdateDevice(-1, changed);
    settle();
    QCOMPARE(counter.Total(), 0);

    w.SetChosen(4);
    QTRY_COMPARE_WITH_TIMEOUT(counter.paints[w.Tile(4)], 1, 10000);
    w.SetChosen(1);
    QTRY_COMPARE_WITH_TIMEOUT(counter.paints[w.Tile(1)], 1, 10000);
    settle();
    QCOMPARE(counter.paints[w.Tile(4)], 2);
    QCOMPARE(counter.Total(), 3);
    QVERIFY(w.Tile(1)->Chosen());
    QVERIFY(!w.Tile(4)->Chosen());
    counter.paints.clear();
    w.SetChosen(1);
    settle();
    QCOMPARE(counter.Total(), 0);
}

void TestOverview::screenAfterChange_data() {
    QTest::addColumn<DeviceState>("after");
    const DeviceState before = LiveDevice("A", 2);
    const auto with = [&](std::function<void(DeviceState&)> change) {
        DeviceState s = before;
        change(s);
        return s;
    };
    QTest::newRow("output") << with([](DeviceState& s) { s.image[11] = 999; });
    QTest::newRow("temperature") << with([](DeviceState& s) { s.image[12] = 101; });
    QTest::newRow("run") << with([](DeviceState& s) { s.image[3] = 0; });
    QTest::newRow("alarm") << with([](DeviceState& s) { s.image[13] = 0x0100; });
    QTest::newRow("reply time") << with([](DeviceState& s) { *s.lastAcceptedUtcMs += 61000; });
    QTest::newRow("stale") << with([](DeviceState& s) { s.link = DeviceLink::Stale; });
    QTest::newRow("offline") << with([](DeviceState& s) { s.link = DeviceLink::Offline; });
    QTest::newRow("block 10 lost") << with([](DeviceState& s) { s.blockRead[1] = false; });
    QTest::newRow("several lines") << with([](DeviceState& s) {
        s.image[3] = 0;
        s.image[13] = 1;
        *s.lastAcceptedUtcMs += 1000;
    });
}

// A change repaints only the lines it touches, yet the tile on the screen then looks exactly as the
// tile drawn afresh: no line keeps an old text or colour.
void TestOverview::screenAfterChange() {
    QFETCH(DeviceState, after);
    TOverviewWindow w;
    w.SetDevices({LiveDevice("A", 1), LiveDevice("A", 2)});
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    TOverviewTile* tile = w.Tile(1);
    const auto onScreen = [&] {
        const QRect r(tile->mapTo(&w, QPoint()), tile->size());
        return w.screen()
            ->grabWindow(w.winId(), r.x(), r.y(), r.width(), r.height())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    };
    const auto drawn = [&] { return tile->grab().toImage().convertToFormat(QImage::Format_RGB32); };
    QTRY_COMPARE_WITH_TIMEOUT(onScreen(), drawn(), 10000);
    const QImage before = onScreen();
    w.UpdateDevice(1, after);
    QTRY_VERIFY_WITH_TIMEOUT(onScreen() != before, 10000);
    QTest::qWait(50);
    QCOMPARE(onScreen(), drawn());
}

void TestOverview::choosing_data() {
    QTest::addColumn<int>("key"); // 0: a click
    QTest::newRow("click") << 0;
    QTest::newRow("Return") << int(Qt::Key_Return);
    QTest::newRow("Enter") << int(Qt::Key_Enter);
    QTest::newRow("Space") << int(Qt::Key_Space);
}

// A click or a key on a tile names its device, by its index in the fleet rather than its place on the
// screen, and marks it chosen; other keys, and a press let go off the tile, choose nothing.
void TestOverview::choosing() {
    QFETCH(int, key);
    TOverviewWindow w;
    w.SetDevices({LiveDevice("B", 1), LiveDevice("A", 2), LiveDevice("B", 3)});
    w.SetChosen(0);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QSignalSpy spy(&w, &TOverviewWindow::deviceChosen);
    TOverviewTile* tile = w.Tile(2);

    QTest::keyClick(tile, Qt::Key_A);
    QTest::mousePress(tile, Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseRelease(tile, Qt::LeftButton, {}, QPoint(tile->width() + 20, 10));
    QCOMPARE(spy.size(), 0);

    if (key == 0) {
        QTest::mouseClick(tile, Qt::LeftButton, {}, QPoint(tile->width() / 2, tile->height() / 2));
    } else {
        tile->setFocus();
        QTest::keyClick(tile, Qt::Key(key));
    }
    QCOMPARE(spy.size(), 1);
    QCOMPARE(spy.at(0).at(0).toInt(), 2);
    QCOMPARE(w.Chosen(), 2);
    QVERIFY(tile->Chosen());
    QVERIFY(!w.Tile(0)->Chosen());
}

// Tab goes from tile to tile as the lines show them, not in the fleet's order.
void TestOverview::tabFollowsTheLines() {
    TOverviewWindow w;
    w.SetDevices({LiveDevice("B", 1), LiveDevice("A", 2), LiveDevice("B", 3), LiveDevice("A", 4)});
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    w.Tile(0)->setFocus();
    QStringList order;
    for (int step = 0; step < 4; ++step) {
        QWidget* focus = QApplication::focusWidget();
        QVERIFY(qobject_cast<TOverviewTile*>(focus));
        order << focus->objectName();
        QTest::keyClick(focus, Qt::Key_Tab);
    }
    QCOMPARE(order, QStringList({"tile0", "tile2", "tile1", "tile3"}));
}

// A slot that gives the window a new fleet when a device is chosen takes the tile that was clicked
// away under it: the old tiles go once the click is over.
void TestOverview::replacedWhileChoosing() {
    TOverviewWindow w;
    w.SetDevices({LiveDevice("A", 1), LiveDevice("A", 2)});
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    connect(&w, &TOverviewWindow::deviceChosen, &w,
            [&w](int index) { w.SetDevices({LiveDevice("B", 10 + index)}); });
    QTest::mouseClick(w.Tile(1), Qt::LeftButton, {}, QPoint(20, 20));
    QCOMPARE(w.DeviceCount(), 1);
    QCOMPARE(w.Tile(0)->Shown().name, QStringLiteral("Zone 11"));
    QTRY_COMPARE_WITH_TIMEOUT(w.findChildren<TOverviewTile*>().size(), 1, 10000);
}

// Switching to English while the window is open: title, line captions and every tile text follow,
// from the panel's translation; switching back restores the Chinese.
void TestOverview::english() {
    QTranslator english;
    QVERIFY(english.load(QStringLiteral("z7panel_en"), qEnvironmentVariable("Z7_BINARY_DIR") +
                                                           QStringLiteral("/share/z7panel/translations")));
    TOverviewWindow w;
    w.SetDevices({LiveDevice("A", 3), Device("A", 4, DeviceLink::Offline, {{13, 0x0001}}),
                  Device("A", 5, DeviceLink::Waiting), Device("A", 6, DeviceLink::Stale, {{3, 0}})});
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCoreApplication::installTranslator(&english);
    QTRY_COMPARE_WITH_TIMEOUT(w.windowTitle(), QStringLiteral("Fleet overview"), 10000);
    QCOMPARE(Captions(w), QStringList({"Line A · /dev/ttyUSB0"}));
    const TOverviewTile::Look& live = w.Tile(0)->Shown();
    QCOMPARE(live.address, QStringLiteral("Address 3"));
    QCOMPARE(live.output, QStringLiteral("Output 45.3 %"));
    QCOMPARE(live.temperature, QStringLiteral("Temperature 65 °C"));
    QCOMPARE(live.lastReply, QStringLiteral("Last reply 14:03:07"));
    for (int i = 0; i < 4; ++i) {
        const TOverviewTile::Look& look = w.Tile(i)->Shown();
        for (const QString& text : {look.address, look.run, look.output, look.temperature, look.alarms,
                                    look.link, look.lastReply, w.Tile(i)->toolTip()})
            for (const QChar c : text)
                QVERIFY2(c.unicode() < 0x2E80, qPrintable(text)); // no Chinese left untranslated
    }
    QCoreApplication::removeTranslator(&english);
    QTRY_COMPARE_WITH_TIMEOUT(w.windowTitle(), QStringLiteral("设备总览"), 10000);
    QCOMPARE(w.Tile(1)->Shown().link, QStringLiteral("离线"));
}

QTEST_MAIN(TestOverview)
#include "tst_overview.moc"
