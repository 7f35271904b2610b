#pragma once
// 设备总览: every device of the fleet at a glance, one tile each, grouped by the line that polls it. The
// tiles flow into as many columns as the window is wide, so 32 devices stay readable on a 1280 × 1024
// screen. It only shows what the fleet hands it; choosing a tile (click, Enter or Space) names the
// device, and whoever opened the window decides what that means.

#include "DeviceState.h"

#include <QList>
#include <QWidget>

#include <vector>

class QGridLayout;
class QLabel;
class QScrollArea;
class QVBoxLayout;
class TOverviewTile;

class TOverviewWindow : public QWidget {
    Q_OBJECT
public:
    explicit TOverviewWindow(QWidget* parent = nullptr);

    // One tile per device, the index being the device's place in `devices`. The lines appear in the
    // order their first device comes, each with its devices in their order. Replaces any earlier fleet
    // and clears the choice.
    void SetDevices(const QList<DeviceState>& devices);
    // The device at `index` now; its tile repaints only if what it shows changes. The device keeps
    // the line it was given by SetDevices. An index beyond the fleet is ignored.
    void UpdateDevice(int index, const DeviceState& state);
    // Marks the device at `index` as the chosen one; -1 marks none.
    void SetChosen(int index);
    int Chosen() const { return m_chosen; }

    int DeviceCount() const { return int(m_tiles.size()); }
    TOverviewTile* Tile(int index) const;
    // How many tiles a row of a line holds at the window's width.
    int Columns() const { return m_columns; }

signals:
    // The operator chose the device at `index` by a click, or by Enter or Space on its tile.
    void deviceChosen(int index);

protected:
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Group {
        QString lineId;
        QString port;
        QLabel* caption = nullptr;
        QGridLayout* grid = nullptr;
        QList<TOverviewTile*> tiles;
    };

    void retranslateUi();
    // Puts the tiles of each line into rows of as many as fit the viewport's width.
    void layOutTiles(bool always);

    QScrollArea* m_scroll = nullptr;
    QWidget* m_content = nullptr;
    QLabel* m_empty = nullptr;
    std::vector<Group> m_groups;
    QList<TOverviewTile*> m_tiles;
    int m_chosen = -1;
    int m_columns = 0;
};
