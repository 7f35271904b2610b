#include "MainWindow.h"

#include "AlarmStrip.h"
#include "BusScanWindow.h"
#include "CommandFateText.h"
#include "Connections.h"
#include "Controls.h"
#include "DisplayRefresh.h"
#include "FleetEditor.h"
#include "FleetFile.h"
#include "FleetPanel.h"
#include "FleetWatch.h"
#include "HistoryHook.h"
#include "HistoryText.h"
#include "Language.h"
#include "LineStatus.h"
#include "OverviewWindow.h"
#include "RegisterWindow.h"
#include "SetPointDialog.h"
#include "StaleVeil.h"
#include "TrafficMonitor.h"
#include "iKnob.h"
#include "iSwitchLed.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QIcon>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QSaveFile>
#include <QSettings>
#include <QStatusBar>
#include <QTextEdit>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>

#include <cstdio>
#include <memory>

namespace {

constexpr int kStatusDelayMs = 250;
// How long "not sent" stands by the control that was used.
constexpr int kBalloonMs = 3000;

// The instrument panels below the communication bar, in the form's coordinates: what the stale veil
// covers. The port settings and the communication bar stay clear, as the operator needs them.
QRegion InstrumentRegion(const TForm1* form) {
    QRegion region;
    const QWidget* covered[] = {form->Panel1,  form->Panel4,  form->Panel6, form->Panel7, form->Panel8,
                                form->Panel10, form->Panel11, form->Memo12, form->Memo13};
    for (const QWidget* panel : covered)
        region += QRect(panel->mapTo(form, QPoint(0, 0)), panel->size());
    return region & form->rect();
}
const QString kAlarmSoundKey = QStringLiteral("alarmSound");

} // namespace

TMainWindow::TMainWindow(std::unique_ptr<TCommPort> port, QWidget* parent) : QMainWindow(parent) {
    // The program's icon on every window it opens, the tool windows and message boxes included.
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icon/z7panel.png")));
    m_form = new TForm1(std::move(port), this);
    setWindowTitle(m_form->windowTitle());

    m_line = new TPanelLine(m_form, this);
    watchLine();
    showAlarms();
    createMenus();
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("lineStatus"));
    // Its text is fitted to the room it has (refreshStatus) and never widens the window.
    m_status->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    statusBar()->addWidget(m_status, 1);
    m_statusTimer = new QTimer(this);
    m_statusTimer->setSingleShot(true);
    m_statusTimer->setInterval(kStatusDelayMs);
    connect(m_statusTimer, &QTimer::timeout, this, &TMainWindow::refreshStatus);
    tellOperator();

    connect(m_form, &TForm1::trafficRecorded, this, &TMainWindow::scheduleStatus);
    connect(m_line, &TPanelLine::statsReset, this, &TMainWindow::refreshStatus);
    connect(m_form, &TForm1::portEvent, this, &TMainWindow::refreshStatus);
    for (QComboBox* box : {static_cast<QComboBox*>(m_form->ComboBox4), m_form->ComboBox5, m_form->ComboBox6,
                           m_form->ComboBox1})
        connect(box, &QComboBox::currentTextChanged, this, &TMainWindow::scheduleStatus);
    refreshStatus();

    // The instrument area keeps its laid-out size; the bars come on top of it.
    m_form->setMinimumSize(m_form->sizeHint());
    resize(sizeHint());
    move(352, 105);
}

TMainWindow::~TMainWindow() {
    // The fleet uses the form, which goes first among the children.
    CloseFleet();
}

void TMainWindow::watchLine() {
    m_watch = new LineWatch(this);
    // The device as the form names it at each fact: the port box's port and the address box's address.
    const auto device = [this] {
        m_watch->SetDevice(DeviceKey{m_form->Comm1->CommName(), m_form->Address()});
    };
    device();
    m_watch->SetPolling(m_form->CheckBox2->isChecked());
    connect(m_form, &TForm1::trafficRecorded, m_watch, [this, device](const TrafficRecord& record) {
        // A fleet's records go to its devices' own watches.
        if (m_fleet)
            return;
        device();
        m_watch->Take(record);
    });
    connect(m_form, &TForm1::portEvent, m_watch, [this, device](PortEvent event) {
        if (event == PortEvent::OpenFailed || event == PortEvent::Opening)
            return;
        device();
        m_watch->OnPort(event == PortEvent::Opened   ? PortChange::Opened
                        : event == PortEvent::Closed ? PortChange::Closed
                                                     : PortChange::Vanished);
    });
    connect(m_form, &TForm1::operatorCommand, m_watch, [this, device](quint8 reg, quint16 value, bool sent) {
        if (m_fleet) {
            m_fleetWatch->OnCommand(m_fleet->Chosen(), reg, value, sent);
            return;
        }
        device();
        m_watch->OnCommand(reg, value, sent);
    });
    connect(m_form->CheckBox2, &QCheckBox::toggled, m_watch, &LineWatch::SetPolling);
    connect(m_form->ComboBox1, &QComboBox::currentTextChanged, m_watch, device);
}

void TMainWindow::tellOperator() {
    m_command = new QLabel(this);
    m_command->setObjectName(QStringLiteral("commandFate"));
    statusBar()->addPermanentWidget(m_command);
    connect(m_watch, &LineWatch::commandFateChanged, this, &TMainWindow::showCommandFate);
    // After the form's display tick, which gives up a command nobody answered.
    connect(m_form->Timer2, &QTimer::timeout, m_watch, [this] {
        if (!m_form->Device() && m_form->Poll().WritePending() == 0)
            m_watch->OnCommandEnded();
    });

    m_veil = new TStaleVeil(InstrumentRegion(m_form), m_form);
    connect(m_watch, &LineWatch::liveChanged, this, &TMainWindow::showLiveness);
    m_followed = m_watch;
    showLiveness();

    // While a knob is dragged, the value it will write on release, in its unit.
    const std::pair<TiKnob*, Quantity> knobs[] = {{m_form->iKnob1, Quantity::InputSetting},
                                                  {m_form->iKnob2, Quantity::MaxOutput},
                                                  {m_form->iKnob3, Quantity::MinOutput}};
    for (const auto& [knob, quantity] : knobs) {
        connect(knob, &TiKnob::OnPositionChangeUser, this, [knob, quantity] {
            if (!knob->Dragging())
                return;
            const double value = ScaledValue(quantity, KnobWriteValue(knob->Position()));
            QToolTip::showText(knob->mapToGlobal(QPoint(knob->width(), 0)),
                               QuantityValueText(quantity, value), knob);
        });
        connect(knob, &TiKnob::OnMouseUp, this, [] { QToolTip::hideText(); });
    }
}

void TMainWindow::showLiveness() {
    if (Watch()->Readings().Live())
        m_veil->ShowLive();
    else
        m_veil->ShowStale(Watch()->Readings().LastUpdateUtcMs());
}

void TMainWindow::showCommandFate() {
    const std::optional<CommandFate::Fate>& fate = Watch()->Commands().Current();
    if (!fate)
        return;
    m_command->setText(CommandFateText(*fate));
    m_command->setToolTip(CommandWithFateText(*fate));
    if (m_setPoint)
        m_setPoint->ShowFate(fate);
    if (fate->state != CommandFate::State::NotSent)
        return;
    // Said by the control the operator used, not only down in the status bar.
    QWidget* used = fate->reg == Info(Quantity::Run).reg         ? static_cast<QWidget*>(m_form->iSwitchLed1)
                    : fate->reg == Info(Quantity::MaxOutput).reg ? m_form->iKnob2
                    : fate->reg == Info(Quantity::MinOutput).reg ? m_form->iKnob3
                                                                 : m_form->iKnob1;
    QToolTip::showText(used->mapToGlobal(QPoint(used->width() / 2, used->height() / 2)),
                       CommandFateText(*fate), used, QRect(), kBalloonMs);
}

void TMainWindow::showSetPoint(Quantity quantity) {
    if (!m_setPoint) {
        TSetPointDialog::Access access;
        access.current = [this](quint8 reg) -> std::optional<quint16> {
            if (!Watch()->Readings().LastUpdateUtcMs())
                return std::nullopt;
            return quint16(m_form->ShownRegister(reg));
        };
        access.polling = [this] { return m_form->CheckBox2->isChecked(); };
        access.send = [this](quint8 reg, quint16 value) {
            if (reg == Info(Quantity::Run).reg)
                m_form->RunCommand(value);
            else
                m_form->Command(reg, value);
        };
        m_setPoint = new TSetPointDialog({KnobRange(Quantity::InputSetting), KnobRange(Quantity::MaxOutput),
                                          KnobRange(Quantity::MinOutput)},
                                         std::move(access), this);
        connect(Watch(), &LineWatch::detected, m_setPoint, [this](const EventDetector::Output& out) {
            if (out.block && m_setPoint->isVisible())
                m_setPoint->Refresh();
        });
        connect(m_form->CheckBox2, &QCheckBox::toggled, m_setPoint, &TSetPointDialog::Refresh);
        m_setPoint->ShowFate(Watch()->Commands().Current());
    }
    m_setPoint->ShowFor(quantity);
}

void TMainWindow::showAlarms() {
    // The strip above the form, outside it: the form keeps its size and every control its place.
    auto* centre = new QWidget(this);
    auto* column = new QVBoxLayout(centre);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_alarmStrip = new TAlarmStrip(m_watch, centre);
    column->addWidget(m_alarmStrip);
    column->addWidget(m_form);
    setCentralWidget(centre);
    // The window grows and shrinks with the strip's lines, so that the form keeps its laid-out height.
    connect(m_alarmStrip, &TAlarmStrip::linesChanged, this, [this] {
        if (!isVisible() || isMaximized() || isFullScreen())
            return;
        // Laid out now, not when the layouts' requests come round: the window's least height follows
        // the strip at once (else it would hold a shrinking window up), and the form's height is known.
        m_alarmStrip->layout()->activate();
        centralWidget()->layout()->activate();
        layout()->activate();
        const int spare = m_form->height() - m_form->minimumHeight();
        if (spare != 0)
            resize(width(), height() - spare);
    });
}

void TMainWindow::createMenus() {
    m_fileMenu = menuBar()->addMenu(QString());
    SaveTrafficAction = m_fileMenu->addAction(QString());
    m_connections = new TConnectionMenu(m_form, m_fileMenu, SaveTrafficAction, this);
    OpenFleetAction = new QAction(this);
    CloseFleetAction = new QAction(this);
    CloseFleetAction->setEnabled(false);
    EditFleetAction = new QAction(this);
    m_fileMenu->insertAction(SaveTrafficAction, OpenFleetAction);
    m_fileMenu->insertAction(SaveTrafficAction, EditFleetAction);
    m_fileMenu->insertAction(SaveTrafficAction, CloseFleetAction);
    m_fileMenu->insertSeparator(SaveTrafficAction);
    connect(OpenFleetAction, &QAction::triggered, this, &TMainWindow::openFleetFile);
    connect(CloseFleetAction, &QAction::triggered, this, &TMainWindow::CloseFleet);
    connect(EditFleetAction, &QAction::triggered, this, &TMainWindow::editFleet);
    m_fileMenu->addSeparator();
    QuitAction = m_fileMenu->addAction(QString());
    QuitAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    QuitAction->setMenuRole(QAction::QuitRole);
    connect(QuitAction, &QAction::triggered, this, &QWidget::close);

    m_viewMenu = menuBar()->addMenu(QString());
    MonitorAction = m_viewMenu->addAction(QString());
    MonitorAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_M));
    ScanAction = m_viewMenu->addAction(QString());
    ScanAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_B));
    TrendAction = m_viewMenu->addAction(QString());
    TrendAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_T));
    TrendAction->setEnabled(false);
    EventsAction = m_viewMenu->addAction(QString());
    EventsAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    EventsAction->setEnabled(false);
    OverviewAction = m_viewMenu->addAction(QString());
    OverviewAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    OverviewAction->setShortcutContext(Qt::ApplicationShortcut);
    OverviewAction->setEnabled(false);
    connect(OverviewAction, &QAction::triggered, this, &TMainWindow::showOverview);
    RegistersAction = m_viewMenu->addAction(QString());
    RegistersAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    // From the tool windows too, which have no menu of their own.
    RegistersAction->setShortcutContext(Qt::ApplicationShortcut);
    m_viewMenu->addSeparator();
    AcknowledgeAction = m_viewMenu->addAction(QString());
    AcknowledgeAction->setShortcut(QKeySequence(Qt::Key_F4));
    // Also from the tool windows, wherever the operator is when the alarm comes.
    AcknowledgeAction->setShortcutContext(Qt::ApplicationShortcut);
    AcknowledgeAction->setEnabled(false);
    connect(AcknowledgeAction, &QAction::triggered, m_alarmStrip, &TAlarmStrip::acknowledge);
    connect(m_alarmStrip, &TAlarmStrip::acknowledgeable, AcknowledgeAction, &QAction::setEnabled);
    AlarmSoundAction = m_viewMenu->addAction(QString());
    AlarmSoundAction->setCheckable(true);
    AlarmSoundAction->setChecked(PanelSettings().value(kAlarmSoundKey, false).toBool());
    m_alarmStrip->SetSound(AlarmSoundAction->isChecked());
    connect(AlarmSoundAction, &QAction::toggled, this, [this](bool on) {
        m_alarmStrip->SetSound(on);
        PanelSettings().setValue(kAlarmSoundKey, on);
    });
    m_viewMenu->addSeparator();
    m_languageMenu = m_viewMenu->addMenu(QString());
    auto* languages = new QActionGroup(this);
    for (Language language : {Language::Chinese, Language::English}) {
        // Each language is named in itself, so that anyone finds theirs.
        QAction* action = m_languageMenu->addAction(LanguageName(language));
        action->setCheckable(true);
        action->setData(LanguageCode(language));
        languages->addAction(action);
        LanguageActions << action;
    }
    connect(languages, &QActionGroup::triggered, this, &TMainWindow::chooseLanguage);
    connect(MonitorAction, &QAction::triggered, this, &TMainWindow::showMonitor);
    connect(SaveTrafficAction, &QAction::triggered, this, &TMainWindow::saveTraffic);
    connect(ScanAction, &QAction::triggered, this, &TMainWindow::showBusScan);
    connect(RegistersAction, &QAction::triggered, this, &TMainWindow::showRegisters);

    m_deviceMenu = menuBar()->addMenu(QString());
    SetPointAction = m_deviceMenu->addAction(QString());
    SetPointAction->setShortcut(QKeySequence(Qt::Key_F2));
    // From the tool windows too.
    SetPointAction->setShortcutContext(Qt::ApplicationShortcut);
    connect(SetPointAction, &QAction::triggered, this, [this] { showSetPoint(); });

    m_helpMenu = menuBar()->addMenu(QString());
    AboutAction = m_helpMenu->addAction(QString());
    AboutAction->setMenuRole(QAction::AboutRole);
    connect(AboutAction, &QAction::triggered, this, &TMainWindow::showAbout);
    retranslateUi();
}

void TMainWindow::retranslateUi() {
    m_fileMenu->setTitle(tr("文件"));
    SaveTrafficAction->setText(tr("保存通讯记录…"));
    QuitAction->setText(tr("退出"));
    m_viewMenu->setTitle(tr("查看"));
    MonitorAction->setText(tr("通讯监视"));
    ScanAction->setText(tr("总线扫描"));
    TrendAction->setText(tr("趋势"));
    EventsAction->setText(tr("事件记录"));
    RegistersAction->setText(tr("寄存器"));
    OverviewAction->setText(tr("设备总览"));
    m_connections->Retranslate();
    OpenFleetAction->setText(tr("打开设备组…"));
    CloseFleetAction->setText(tr("关闭设备组"));
    EditFleetAction->setText(tr("编辑设备组…"));
    AcknowledgeAction->setText(tr("确认报警"));
    AlarmSoundAction->setText(tr("报警声音"));
    m_languageMenu->setTitle(tr("语言"));
    m_deviceMenu->setTitle(tr("设备"));
    SetPointAction->setText(tr("设定值…"));
    m_helpMenu->setTitle(tr("帮助"));
    AboutAction->setText(tr("关于"));
    const QString current = LanguageCode(CurrentLanguage());
    for (QAction* action : LanguageActions)
        action->setChecked(action->data().toString() == current);
}

void TMainWindow::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    // The status bar's room changed with the window's width.
    if (m_statusTimer)
        scheduleStatus();
}

void TMainWindow::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        retranslateUi();
        refreshStatus();
        showCommandFate();
    }
    QMainWindow::changeEvent(event);
}

void TMainWindow::chooseLanguage(QAction* action) {
    const std::optional<Language> language = LanguageFromCode(action->data().toString());
    if (!language)
        return;
    // Remembered over the system's choice for the next start, though not over --lang.
    SaveLanguage(*language);
    if (!ApplyLanguage(*language)) {
        QMessageBox::warning(this, windowTitle(), tr("找不到英文翻译文件，界面保持中文。"));
        retranslateUi();
    }
}

void TMainWindow::scheduleStatus() {
    if (!m_statusTimer->isActive())
        m_statusTimer->start();
}

void TMainWindow::refreshStatus() {
    m_statusTimer->stop();
    LineStatusFacts facts;
    TComm* comm = m_form->Comm1;
    facts.open = comm->IsOpen();
    facts.connecting = m_form->Connecting();
    facts.reconnecting = m_form->Reconnecting();
    facts.port = comm->CommName();
    facts.overTcp = comm->IsNetworkPort();
    facts.baudRate = comm->BaudRate();
    // What the line runs on, which a bus scan's sweep changes without the boxes.
    facts.format = LineFormatText(comm->Parity(), comm->StopBits());
    facts.address = m_form->Address();
    if (m_fleet) {
        // The line of the device the form shows, which its fleet's poller runs.
        const FleetPoller& poller = m_fleet->Poller();
        const LinePoller& line = poller.Line(poller.LineOf(m_fleet->Chosen()));
        facts.open = line.IsOpen();
        facts.connecting = facts.reconnecting = false;
        facts.port = line.Line().port;
        facts.overTcp = facts.port.startsWith(QStringLiteral("tcp://"));
        facts.baudRate = line.Line().baud;
        facts.format = line.Line().format;
        facts.address = m_fleet->ChosenDevice().address;
    }
    const TrafficStats& stats = m_line->Stats();
    // The whole text in the tip; on the bar, what fits, with nothing the operator needs cut.
    const QString whole = LineStatusText(facts, stats);
    const int room = m_status->contentsRect().width() - 2 * m_status->margin();
    m_status->setText(m_status->isVisible() && room > 0
                          ? FittedLineStatusText(facts, stats, m_status->fontMetrics(), room)
                          : whole);
    m_status->setToolTip(whole);
    // Over TCP the device server sets the line's baud rate and format; the boxes keep their texts.
    const QString notOverTcp =
        facts.overTcp ? tr("经TCP连接时不起作用：波特率和格式由设备服务器决定。") : QString();
    m_form->ComboBox5->setToolTip(notOverTcp);
    m_form->ComboBox6->setToolTip(notOverTcp);
    emit m_line->refreshed();
    if (m_fleet && m_overview && !m_overviewChanged.isEmpty()) {
        for (int device : std::as_const(m_overviewChanged))
            m_overview->UpdateDevice(device, m_fleet->Poller().Device(device));
        m_overviewChanged.clear();
    }
}

void TMainWindow::showMonitor() {
    if (!m_monitor)
        m_monitor = new TTrafficMonitor(m_line, this);
    m_monitor->ShowBeside();
}

void TMainWindow::saveTraffic() {
    SaveTrafficAs(this, m_line->StartUs(), [this] {
        const TrafficBuffer& buffer = m_line->Traffic();
        return TrafficRange{buffer.Size(),
                            [&buffer](qsizetype i) -> const TrafficRecord& { return buffer.At(i); }};
    });
}

void TMainWindow::showBusScan() {
    if (!m_busScan)
        m_busScan = new TBusScanWindow(m_line, this);
    m_busScan->show();
    m_busScan->raise();
    m_busScan->activateWindow();
}

void TMainWindow::showRegisters() {
    if (!m_registers) {
        m_registers = new TRegisterWindow(&Watch()->Registers(), this);
        connect(m_registers, &TRegisterWindow::writeRequested, this, &TMainWindow::showSetPoint);
    }
    m_registers->show();
    m_registers->raise();
    m_registers->activateWindow();
}

void TMainWindow::showAbout() {
    QMessageBox::about(this, tr("关于"),
                       tr("<b>Z7 Panel</b> %1<br>Z7 三相功率控制器的 Modbus RTU 控制面板。")
                           .arg(QCoreApplication::applicationVersion()));
}

bool TMainWindow::AttachHistory(THistoryHook* history, const QString& path) {
    m_history = history;
    if (m_fleetWatch)
        for (int d = 0; d < m_fleetWatch->Count(); ++d)
            history->Watch(m_fleetWatch->Device(d));
    QString why;
    if (!history->Start(path, &why)) {
        const QString text = tr("历史记录无法打开，本次运行不记录数据。");
        std::fprintf(stderr, "history: %s\n", qPrintable(why));
        // Not modal: the panel works on while the message stands.
        auto* box = new QMessageBox(QMessageBox::Warning, windowTitle(), text, QMessageBox::Ok, this);
        box->setInformativeText(why);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setWindowModality(Qt::NonModal);
        QTimer::singleShot(0, box, &QWidget::show);
        return false;
    }
    if (history->SharedWithAnotherPanel()) {
        std::fprintf(stderr, "history: another panel is recording into %s too\n", qPrintable(path));
        auto* box = new QMessageBox(QMessageBox::Information, windowTitle(),
                                    tr("另一个面板也在向这个历史记录文件写入。"), QMessageBox::Ok, this);
        box->setInformativeText(tr("%1\n\n两个面板的记录都存进这个文件，事件窗口和趋势里都能看到。"
                                   "若不想混在一起，请用 --history 给每个面板一个文件。")
                                    .arg(path));
        box->setObjectName(QStringLiteral("sharedHistory"));
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setWindowModality(Qt::NonModal);
        QTimer::singleShot(0, box, &QWidget::show);
    }
    TrendAction->setEnabled(true);
    EventsAction->setEnabled(true);
    connect(TrendAction, &QAction::triggered, history, [this, history] { history->showTrend(this); });
    connect(EventsAction, &QAction::triggered, history, [this, history] { history->showEvents(this); });
    // The failure stands until recording works again, not for the rest of the run.
    auto shown = std::make_shared<QString>();
    connect(history, &THistoryHook::failed, this, [this, shown](const QString& failure) {
        *shown = tr("历史记录写入失败：%1").arg(failure);
        statusBar()->showMessage(*shown);
    });
    connect(history, &THistoryHook::recovered, this, [this, shown] {
        if (statusBar()->currentMessage() == *shown)
            statusBar()->clearMessage();
        shown->clear();
    });
    return true;
}

LineWatch* TMainWindow::Watch() const {
    return m_fleet ? m_fleetWatch->Device(m_fleet->Chosen()) : m_watch;
}

void TMainWindow::followWatch() {
    if (m_followed) {
        disconnect(m_followed, nullptr, this, nullptr);
        if (m_setPoint)
            disconnect(m_followed, nullptr, m_setPoint, nullptr);
    }
    LineWatch* watch = Watch();
    m_followed = watch;
    connect(watch, &LineWatch::liveChanged, this, &TMainWindow::showLiveness);
    connect(watch, &LineWatch::commandFateChanged, this, &TMainWindow::showCommandFate);
    if (m_setPoint) {
        connect(watch, &LineWatch::detected, m_setPoint, [this](const EventDetector::Output& out) {
            if (out.block && m_setPoint->isVisible())
                m_setPoint->Refresh();
        });
        m_setPoint->ShowFate(watch->Commands().Current());
    }
    if (m_registers)
        m_registers->SetTable(&watch->Registers());
    showLiveness();
    m_command->clear();
    m_command->setToolTip(QString());
    showCommandFate();
}

void TMainWindow::OpenFleet(const Fleet& fleet, const QString& path) {
    CloseFleet();
    m_fleet = new TFleetPanel(fleet, path, m_form, this);
    FleetPoller& poller = m_fleet->Poller();
    // One watch a device: each device's readings, alarms, commands and events, for the displays, the
    // alarm strip and the recording alike.
    m_fleetWatch = new FleetWatch(&poller, m_fleet);
    for (int d = 0; d < m_fleetWatch->Count(); ++d) {
        m_alarmStrip->Watch(m_fleetWatch->Device(d));
        if (m_history)
            m_history->Watch(m_fleetWatch->Device(d));
    }
    connect(m_form->CheckBox2, &QCheckBox::toggled, m_fleetWatch, &FleetWatch::SetPolling);
    // Alarms by the names the operator gave the devices; a device of an earlier fleet by its key.
    m_alarmStrip->SetDeviceNames([this](const DeviceKey& key) {
        for (const DeviceState& d : m_fleet ? m_fleet->Poller().Devices() : QList<DeviceState>())
            if (d.port == key.port && d.address == key.address)
                return d.name;
        return key.Name();
    });
    connect(m_fleet, &TFleetPanel::chosen, this, [this](int device) {
        if (m_overview)
            m_overview->SetChosen(device);
        followWatch();
        showFleetTitle();
        scheduleStatus();
    });
    connect(&poller, &FleetPoller::lineChanged, this, &TMainWindow::scheduleStatus);
    // The overview takes what changed with the status bar, a few times a second: the tiles that
    // changed are painted together rather than one by one as the replies come.
    connect(&poller, &FleetPoller::deviceChanged, this, [this](int device) {
        if (!m_overview || !m_overview->isVisible())
            return;
        m_overviewChanged.insert(device);
        scheduleStatus();
    });
    if (m_overview) {
        m_overview->SetDevices(poller.Devices());
        m_overview->SetChosen(m_fleet->Chosen());
    }
    OverviewAction->setEnabled(true);
    m_connections->SetEnabled(false);
    CloseFleetAction->setEnabled(true);
    followWatch();
    showFleetTitle();
    m_fleet->Start();
    refreshStatus();
}

void TMainWindow::CloseFleet() {
    if (!m_fleet)
        return;
    // Its devices' watches are told the lines closed; then they go with it, and their connections.
    m_fleet->Stop();
    delete m_fleet;
    m_fleet = nullptr;
    m_fleetWatch = nullptr;
    m_followed = nullptr;
    m_overviewChanged.clear(); // numbers of the closed fleet's devices
    m_watch->SetDevice(DeviceKey{m_form->Comm1->CommName(), m_form->Address()});
    m_watch->SetPolling(m_form->CheckBox2->isChecked());
    m_connections->SetEnabled(true);
    m_alarmStrip->SetDeviceNames({});
    CloseFleetAction->setEnabled(false);
    OverviewAction->setEnabled(false);
    if (m_overview) {
        m_overview->hide();
        m_overview->SetDevices({});
    }
    followWatch();
    showFleetTitle();
    refreshStatus();
}

void TMainWindow::openFleetFile() {
    const QString path =
        QFileDialog::getOpenFileName(this, tr("打开设备组"), QString(), tr("设备组 (*.json);;所有文件 (*)"));
    if (path.isEmpty())
        return;
    FleetError error;
    const std::optional<Fleet> fleet = ReadFleetFile(path, &error);
    if (!fleet) {
        // Nothing starts with part of a fleet: the panel goes on as it was.
        QMessageBox::warning(this, tr("打开设备组"), tr("无法打开设备组 %1：\n%2").arg(path, error.Text()));
        return;
    }
    OpenFleet(*fleet, path);
}

void TMainWindow::showFleetTitle() {
    // "QM_Modbus RTU — Zone 1": the device the form shows, when it is one of a fleet.
    setWindowTitle(m_fleet ? m_form->windowTitle() + QStringLiteral(" — ") + m_fleet->ChosenDevice().name
                           : m_form->windowTitle());
}

void TMainWindow::showOverview() {
    if (!m_fleet)
        return;
    if (!m_overview) {
        m_overview = new TOverviewWindow(this);
        m_overview->SetDevices(m_fleet->Poller().Devices());
        m_overview->SetChosen(m_fleet->Chosen());
        // The window stays; the fleet it shows may change.
        connect(m_overview, &TOverviewWindow::deviceChosen, this, [this](int device) {
            if (m_fleet)
                m_fleet->Choose(device);
        });
    }
    // What changed while it was closed.
    for (int d = 0; d < m_fleet->Poller().DeviceCount(); ++d)
        m_overview->UpdateDevice(d, m_fleet->Poller().Device(d));
    m_overviewChanged.clear();
    m_overview->show();
    m_overview->raise();
    m_overview->activateWindow();
}

void TMainWindow::editFleet() {
    Fleet fleet;
    QString path;
    if (m_fleet) {
        fleet = m_fleet->Poller().Definition();
        path = m_fleet->Path();
    } else {
        // A new fleet starts from the form's line and address.
        FleetLine line;
        line.id = QStringLiteral("line1");
        line.port = m_form->ComboBox4->currentText();
        line.baud = m_form->ComboBox5->currentText().toUInt();
        line.format = m_form->ComboBox6->currentText();
        line.devices.append({m_form->Address(), DefaultDeviceName(m_form->Address())});
        fleet.lines.append(line);
    }
    TFleetEditor editor(fleet, this);
    // The devices the last bus scan found: what answered with a reply or an exception is a device.
    if (m_busScan && m_busScan->Scan()) {
        QList<BusScan::Probe> found;
        for (const BusScan::Answer& a : m_busScan->Scan()->Answers())
            if (a.verdict == Verdict::Accepted || a.verdict == Verdict::Exception)
                found.append(a.probe);
        editor.SetFound(found);
    }
    if (editor.exec() != QDialog::Accepted)
        return;
    const QString saveAs =
        QFileDialog::getSaveFileName(this, tr("保存设备组"), path, tr("设备组 (*.json);;所有文件 (*)"));
    if (saveAs.isEmpty())
        return;
    QSaveFile file(saveAs);
    if (!file.open(QIODevice::WriteOnly) || file.write(WriteFleet(editor.Result())) < 0 || !file.commit()) {
        QMessageBox::warning(this, tr("保存设备组"),
                             tr("无法保存设备组 %1：\n%2").arg(saveAs, file.errorString()));
        return;
    }
    OpenFleet(editor.Result(), saveAs);
}
