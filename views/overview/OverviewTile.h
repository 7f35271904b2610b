#pragma once
// One device on the fleet overview: its name and address, run state, output, temperature, alarms, how
// its link stands and when it last answered. The tile paints itself from what it shows (its Look), and
// only when that changes, so a fleet refresh repaints the tiles whose devices changed and no others.

#include "DeviceState.h"

#include <QColor>
#include <QString>
#include <QWidget>

class TOverviewTile : public QWidget {
    Q_OBJECT
public:
    // Everything the tile shows, in the language in force: two looks that compare equal paint the same.
    struct Look {
        QString name;
        QString address;     // "地址 3"
        QString run;         // "运行", "停止" or "—"
        QString output;      // "输出量 45.3 %"
        QString temperature; // "温度 65 °C"
        QString alarms;      // "PWER, TEMP MAX", "无警报" or "—"
        QString alarmsTip;   // each alarm's full name, a line each
        QString link;        // "在线"
        QString lastReply;   // "最后应答 14:03:07"
        QColor background;
        QColor text;
        QColor runColor;
        QColor alarmColor;
        QColor linkColor; // the badge's text and the strip on the left edge
        QColor linkBackground;
        bool alarmed = false;
        bool chosen = false;
        bool operator==(const Look&) const = default;
    };

    explicit TOverviewTile(QWidget* parent = nullptr);

    // Takes the device's state; repaints only if what the tile shows changes.
    void SetState(const DeviceState& state);
    const DeviceState& State() const { return m_state; }
    void SetChosen(bool chosen);
    bool Chosen() const { return m_look.chosen; }
    const Look& Shown() const { return m_look; }

    // The tile's size at the current font: five lines of text and its margins.
    static QSize TileSize(const QFontMetrics& metrics);

signals:
    // A click on the tile, or Enter or Space while it has the focus.
    void chosen();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void refreshLook();
    // Where line `row` (0 to 4) of the text is drawn.
    QRect rowRect(int row) const;

    DeviceState m_state;
    Look m_look;
    bool m_pressed = false;
};
