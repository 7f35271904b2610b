/*
 * Turns one device's state into a Look (the strings and colours the tile shows) and paints the
 * tile from that Look alone. SetState, a language change and a palette change all go through
 * refreshLook, which builds a fresh Look with LookOf, compares it with the one shown and repaints
 * only the rows whose text or colour changed, or the whole tile when a colour spans more than a
 * row. SetChosen flips only the chosen flag and repaints. A left-button release inside the tile
 * after a press, or Enter, Return or Space, emits chosen(). A font change resizes the tile.
 */
#include "OverviewTile.h"

#include "HistoryText.h"

#include <QDateTime>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>

#include <algorithm>

namespace {

// Shown for any value the device has not yet given, and for an empty name.
const QString kNothing = QStringLiteral("—");

constexpr int kStrip = 5; // the link's colour along the left edge
constexpr int kPad = 8;
constexpr int kRowGap = 5;
// Must match the five entries of refreshLook's rows array and the five rows paintEvent draws.
constexpr int kRows = 5;
constexpr int kMinWidth = 230;

// Each link state its own colour, so a glance over the fleet finds the devices that need a look; an
// offline device's tile is grey as a whole, since nothing on it is current.
struct LinkColours {
    QColor text;
    QColor background;
};
// Offline, and any value the switch does not return for, falls through to the grey pair.
LinkColours ColoursOf(DeviceLink link) {
    switch (link) {
    case DeviceLink::Waiting:
        return {QColor(0x1f, 0x5a, 0x99), QColor(0xdc, 0xe8, 0xf7)};
    case DeviceLink::Live:
        return {QColor(0x1b, 0x6e, 0x2e), QColor(0xd6, 0xf0, 0xdb)};
    case DeviceLink::Stale:
        return {QColor(0x8a, 0x5a, 0x00), QColor(0xfb, 0xe9, 0xbe)};
    case DeviceLink::Offline:
        break;
    }
    return {QColor(0x5e, 0x5e, 0x5e), QColor(0xd0, 0xd0, 0xd0)};
}
// An offline tile takes these instead of the palette's Base and Text, and its run and alarm rows
// take the offline text colour too.
const QColor kOfflineBackground(0xe6, 0xe6, 0xe6);
const QColor kOfflineText(0x78, 0x78, 0x78);
// Alarm row with no alarms set.
const QColor kQuiet(0x8a, 0x8a, 0x8a);
const QColor kRunning(0x1b, 0x7a, 0x2e);
const QColor kAlarm(0xc8, 0x10, 0x2e);

// Offline and any unmatched value fall through to the offline text.
QString LinkText(DeviceLink link) {
    switch (link) {
    case DeviceLink::Waiting:
        return TOverviewTile::tr("等待应答");
    case DeviceLink::Live:
        return TOverviewTile::tr("在线");
    case DeviceLink::Stale:
        return TOverviewTile::tr("未更新");
    case DeviceLink::Offline:
        break;
    }
    return TOverviewTile::tr("离线");
}

// "输出量 45.3 %": the quantity's name and its value, or "—" before its block was read.
QString LabelledValue(const DeviceState& s, Quantity q) {
    const std::optional<double> value = s.Value(q);
    return QStringLiteral("%1 %2").arg(QuantityName(q), value ? QuantityValueText(q, *value) : kNothing);
}

// Depends only on the state, the chosen flag, the palette and the language in force through tr(),
// so refreshLook rebuilds it whenever any of these change.
TOverviewTile::Look LookOf(const DeviceState& s, bool chosen, const QPalette& palette) {
    TOverviewTile::Look look;
    look.chosen = chosen;
    look.name = s.name.isEmpty() ? kNothing : s.name;
    look.address = TOverviewTile::tr("地址 %1").arg(s.address);
    look.output = LabelledValue(s, Quantity::OutputQuantity);
    look.temperature = LabelledValue(s, Quantity::Temperature);
    look.link = LinkText(s.link);
    // The epoch milliseconds are turned into a local date and time, of which only hours, minutes
    // and seconds are shown.
    look.lastReply = TOverviewTile::tr("最后应答 %1")
                         .arg(s.lastAcceptedUtcMs ? QDateTime::fromMSecsSinceEpoch(*s.lastAcceptedUtcMs)
                                                        .toString(QStringLiteral("HH:mm:ss"))
                                                  : kNothing);

    const bool offline = s.link == DeviceLink::Offline;
    look.background = offline ? kOfflineBackground : palette.color(QPalette::Base);
    look.text = offline ? kOfflineText : palette.color(QPalette::Text);
    const LinkColours link = ColoursOf(s.link);
    look.linkColor = link.text;
    look.linkBackground = link.background;

    const std::optional<double> run = s.Value(Quantity::Run);
    // No value gives "—"; any nonzero value counts as running and zero as stopped.
    look.run = !run ? kNothing : *run != 0 ? TOverviewTile::tr("运行") : TOverviewTile::tr("停止");
    look.runColor = offline ? look.text : run && *run != 0 ? kRunning : look.text;

    const std::optional<quint16> alarms = s.Alarms();
    QStringList names;
    QStringList fullNames;
    // Runs only when the alarm word was read; each set bit below kAlarmCount adds its short and
    // full name in bit order, so 0b101 names bits 0 and 2, and bits from kAlarmCount upward are
    // not shown.
    for (int bit = 0; alarms && bit < kAlarmCount; ++bit)
        if ((*alarms >> bit) & 1) {
            names << QString::fromLatin1(kAlarmNames[size_t(bit)]);
            fullNames << AlarmFullName(bit);
        }
    look.alarmed = !names.isEmpty();
    // Unread gives "—", read with bits set the joined names, read and zero the no-alarm text.
    look.alarms = !alarms        ? kNothing
                  : look.alarmed ? names.join(QStringLiteral(", "))
                                 : TOverviewTile::tr("无警报");
    look.alarmsTip = fullNames.join(QLatin1Char('\n'));
    look.alarmColor = offline ? look.text : look.alarmed ? kAlarm : kQuiet;
    return look;
}

} // namespace

// m_look is built from the default-constructed state, so a tile painted before its first SetState
// still has colours and texts.
TOverviewTile::TOverviewTile(QWidget* parent) : QWidget(parent) {
    // The tile fills every pixel it owns, so its repaint never reaches the window behind it.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Tab and click both give the tile focus, which Enter and Space need to choose it.
    setFocusPolicy(Qt::StrongFocus);
    setFixedSize(TileSize(fontMetrics()));
    m_look = LookOf(m_state, false, palette());
}

// With a line spacing of 17 px: width max(230, 13 × 17 = 221) = 230, height 2 × 8 + 5 × 17 + 4 × 5
// = 121.
QSize TOverviewTile::TileSize(const QFontMetrics& metrics) {
    const int line = metrics.lineSpacing();
    return {std::max(kMinWidth, 13 * line), 2 * kPad + kRows * line + (kRows - 1) * kRowGap};
}

void TOverviewTile::SetState(const DeviceState& state) {
    m_state = state;
    refreshLook();
}

// The chosen flag lives in m_look, so this skips LookOf; the whole tile repaints because the frame
// runs round every edge.
void TOverviewTile::SetChosen(bool chosen) {
    if (chosen == m_look.chosen)
        return;
    m_look.chosen = chosen;
    update();
}

void TOverviewTile::refreshLook() {
    Look look = LookOf(m_state, m_look.chosen, palette());
    // An unchanged Look leaves paint, tooltip and accessible texts as they are.
    if (look == m_look)
        return;
    // Most refreshes change a reading or the time of the reply, one or two lines of text: only those are
    // painted again. A change of colour that reaches beyond its line (the background, the link's strip)
    // repaints the whole tile.
    QRegion dirty;
    if (look.background != m_look.background || look.text != m_look.text ||
        look.linkColor != m_look.linkColor) {
        dirty = rect();
    } else {
        const Look& was = m_look;
        // One flag per painted row, each listing the fields drawn on it: a new temperature alone
        // marks only row 2 dirty.
        const bool rows[kRows] = {
            look.name != was.name || look.link != was.link || look.linkBackground != was.linkBackground,
            look.address != was.address || look.run != was.run || look.runColor != was.runColor,
            look.output != was.output || look.temperature != was.temperature,
            look.alarms != was.alarms || look.alarmColor != was.alarmColor || look.alarmed != was.alarmed,
            look.lastReply != was.lastReply,
        };
        for (int i = 0; i < kRows; ++i)
            if (rows[i])
                dirty += rowRect(i);
    }
    m_look = std::move(look);
    // The device's key first, then each alarm's full name on a line of its own.
    QString tip = m_state.Key();
    if (!m_look.alarmsTip.isEmpty())
        tip += QLatin1Char('\n') + m_look.alarmsTip;
    setToolTip(tip);
    setAccessibleName(m_look.name);
    setAccessibleDescription(QStringList{m_look.address, m_look.link, m_look.run, m_look.output,
                                         m_look.temperature, m_look.alarms, m_look.lastReply}
                                 .join(QStringLiteral("; ")));
    update(dirty);
}

// Rows start inside the strip and padding and step by line spacing plus kRowGap: with 17 px lines,
// row 2's top is 8 + 2 × 22 = 52.
QRect TOverviewTile::rowRect(int row) const {
    const int line = fontMetrics().lineSpacing();
    const QRect content = rect().adjusted(kStrip + kPad, kPad, -kPad, -kPad);
    return {content.left(), content.top() + row * (line + kRowGap), content.width(), line};
}

void TOverviewTile::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    // The whole tile is filled whatever region is asked for, as WA_OpaquePaintEvent needs every
    // pixel painted.
    p.fillRect(rect(), m_look.background);
    p.fillRect(QRect(0, 0, kStrip, height()), m_look.linkColor);

    const QFontMetrics plain = fontMetrics();
    QFont boldFont = font();
    boldFont.setBold(true);
    const QFontMetrics bold(boldFont);
    const int line = plain.lineSpacing();
    const QRect content = rect().adjusted(kStrip + kPad, kPad, -kPad, -kPad);
    const auto row = [this](int i) { return rowRect(i); };
    // Text is the costly part: lines outside the painted region are left alone.
    const QRegion painted = event->region();
    const auto text = [&](const QRect& r, const QString& s, const QColor& colour, Qt::Alignment align,
                          const QFontMetrics& metrics) {
        // Rows the paint region misses are skipped; the fills above were already done in full.
        if (!painted.intersects(r))
            return;
        p.setPen(colour);
        // Text too wide for its rect is cut with an ellipsis rather than spilling into the next
        // field.
        p.drawText(r, int(align | Qt::AlignVCenter), metrics.elidedText(s, Qt::ElideRight, r.width()));
    };

    // Name on the left, the link's badge on the right.
    const int badgeWidth = plain.horizontalAdvance(m_look.link) + 12;
    const QRect badge(content.right() + 1 - badgeWidth, row(0).top(), badgeWidth, line);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(m_look.linkBackground);
    p.drawRoundedRect(badge, 4, 4);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setBrush(Qt::NoBrush);
    p.setPen(m_look.linkColor);
    if (painted.intersects(badge))
        p.drawText(badge, Qt::AlignCenter, m_look.link);
    p.setFont(boldFont);
    // The name's rect stops 6 px short of the badge, so a long name is elided instead of drawn
    // under it.
    text(row(0).adjusted(0, 0, -badgeWidth - 6, 0), m_look.name, m_look.text, Qt::AlignLeft, bold);
    p.setFont(font());

    text(row(1), m_look.address, m_look.text, Qt::AlignLeft, plain);
    text(row(1), m_look.run, m_look.runColor, Qt::AlignRight, plain);
    const QRect values = row(2);
    // Two halves with 8 px between: a 200 px row gives 96 px for output on the left and 96 px for
    // temperature on the right.
    const int half = (values.width() - 8) / 2;
    text(values.adjusted(0, 0, -(values.width() - half), 0), m_look.output, m_look.text, Qt::AlignLeft,
         plain);
    text(values.adjusted(values.width() - half, 0, 0, 0), m_look.temperature, m_look.text, Qt::AlignRight,
         plain);
    // Set alarms are drawn bold and measured with the bold metrics; the plain font is put back for
    // the next row.
    if (m_look.alarmed)
        p.setFont(boldFont);
    text(row(3), m_look.alarms, m_look.alarmColor, Qt::AlignLeft, m_look.alarmed ? bold : plain);
    p.setFont(font());
    text(row(4), m_look.lastReply, m_look.text, Qt::AlignLeft, plain);

    // The chosen device carries a wide frame in the selection colour; the others a thin one.
    if (m_look.chosen) {
        p.setPen(QPen(palette().color(QPalette::Highlight), 3));
        // Inset by one pixel on each side so the 3 px pen stays inside the tile.
        p.drawRect(rect().adjusted(1, 1, -2, -2));
    } else {
        p.setPen(palette().color(QPalette::Mid));
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
    if (hasFocus()) {
        QStyleOptionFocusRect option;
        option.initFrom(this);
        // Inset past the link strip so the focus frame does not cross it.
        option.rect = rect().adjusted(kStrip + 2, 4, -4, -4);
        option.backgroundColor = m_look.background;
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &p, this);
    }
}

void TOverviewTile::mousePressEvent(QMouseEvent* event) {
    // Only a left press arms a click; any other button disarms it.
    m_pressed = event->button() == Qt::LeftButton;
    QWidget::mousePressEvent(event);
}

void TOverviewTile::mouseReleaseEvent(QMouseEvent* event) {
    // Chosen where the button comes up, as a push button is: a press dragged off the tile chooses nothing.
    const bool click =
        m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    // Cleared on every release, so a later release without a new press chooses nothing.
    m_pressed = false;
    if (click)
        emit chosen();
    QWidget::mouseReleaseEvent(event);
}

void TOverviewTile::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        // Held keys choose once; the event is consumed here either way, not passed to QWidget.
        if (!event->isAutoRepeat())
            emit chosen();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void TOverviewTile::focusInEvent(QFocusEvent* event) {
    // The focus frame is painted by paintEvent, so gaining or losing focus needs a full repaint.
    update();
    QWidget::focusInEvent(event);
}

void TOverviewTile::focusOutEvent(QFocusEvent* event) {
    update();
    QWidget::focusOutEvent(event);
}

void TOverviewTile::changeEvent(QEvent* event) {
    switch (event->type()) {
    case QEvent::LanguageChange:
    case QEvent::PaletteChange:
        // Palette colours and translated texts both sit in the Look, so it is rebuilt from the
        // current state.
        refreshLook();
        break;
    case QEvent::FontChange:
        // Rows are measured from the font at paint time; only the fixed size has to follow the new
        // font.
        setFixedSize(TileSize(fontMetrics()));
        break;
    default:
        break;
    }
    QWidget::changeEvent(event);
}
