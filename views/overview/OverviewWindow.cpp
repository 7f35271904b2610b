/*
 * Shows one TOverviewTile per device, each line's tiles under a caption and in a grid of their own
 * inside a scroll area. SetDevices throws away the whole content widget and builds a new one,
 * grouping devices by lineId and keeping tiles in m_tiles by device index; UpdateDevice forwards a
 * new state to one tile. The viewport's resizes reach eventFilter, which calls layOutTiles to
 * reflow each grid to as many columns as fit. A tile's chosen() marks it through SetChosen and
 * emits deviceChosen with its index.
 */
#include "OverviewWindow.h"

#include "OverviewTile.h"
#include "ToolWindow.h"

#include <QEvent>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Both also enter layOutTiles' column count and the opening width, so changing them changes how
// many tiles fit a row.
constexpr int kSpacing = 8;
constexpr int kMargin = 10;
// The window opens wide enough for this many tiles a row, if the screen has room.
constexpr int kOpeningColumns = 4;

} // namespace

TOverviewWindow::TOverviewWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
    CloseOnEscape(this);
    m_empty = new QLabel(this);
    m_empty->setObjectName(QStringLiteral("noDevices"));
    m_scroll = new QScrollArea(this);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The viewport's Resize events reach eventFilter, which reflows the tiles when the width
    // allows a different number of columns.
    m_scroll->viewport()->installEventFilter(this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_empty);
    layout->addWidget(m_scroll, 1);

    // Builds an empty content widget and shows the "no devices" label before the first fleet
    // arrives.
    SetDevices({});

    const QSize tile = TOverviewTile::TileSize(fontMetrics());
    // Four tiles with their spacing, both margins, the vertical scroll bar and the scroll area's
    // frame on both sides; the height is a fixed 720, and both are cut to the primary screen's
    // free area when there is one.
    QSize opening(2 * kMargin + kOpeningColumns * (tile.width() + kSpacing) +
                      m_scroll->verticalScrollBar()->sizeHint().width() + 2 * m_scroll->frameWidth(),
                  720);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        opening = opening.boundedTo(screen->availableSize());
    resize(opening);
    retranslateUi();
}

TOverviewTile* TOverviewWindow::Tile(int index) const {
    // Null for any index outside the fleet, which SetChosen relies on to turn a bad index into -1.
    return index >= 0 && index < m_tiles.size() ? m_tiles[index] : nullptr;
}

void TOverviewWindow::SetDevices(const QList<DeviceState>& devices) {
    // The old tiles go later, not now: this may run in a slot of their own deviceChosen.
    if (QWidget* old = m_scroll->takeWidget()) {
        old->hide();
        old->deleteLater();
    }
    // Groups, tiles, choice and column count all belong to the old fleet; m_columns at 0 is never
    // a real count.
    m_groups.clear();
    m_tiles.clear();
    m_chosen = -1;
    m_columns = 0;

    m_content = new QWidget;
    m_content->setObjectName(QStringLiteral("overviewContent"));
    auto* column = new QVBoxLayout(m_content);
    column->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    column->setSpacing(kSpacing);
    // The lines in the order their first device comes; each line's devices by their index.
    std::vector<QList<int>> indices;
    // A linear search per device: lines A, B, A give group A with devices 0 and 2, then group B
    // with device 1; a line's port is the one its first device carries.
    for (int i = 0; i < devices.size(); ++i) {
        const auto group = std::find_if(m_groups.begin(), m_groups.end(),
                                        [&](const Group& g) { return g.lineId == devices[i].lineId; });
        if (group == m_groups.end()) {
            Group added;
            added.lineId = devices[i].lineId;
            added.port = devices[i].port;
            m_groups.push_back(added);
            indices.push_back({i});
        } else {
            indices[size_t(group - m_groups.begin())] << i;
        }
    }
    // Filled by device index, not by creation order, so Tile(i) and deviceChosen(i) both mean
    // devices[i].
    m_tiles.resize(devices.size());
    // Made line by line, so that Tab goes through them as the eye does.
    for (size_t g = 0; g < m_groups.size(); ++g) {
        Group& group = m_groups[g];
        group.caption = new QLabel(m_content);
        group.caption->setObjectName(QStringLiteral("lineCaption"));
        QFont bold = group.caption->font();
        bold.setBold(true);
        group.caption->setFont(bold);
        column->addWidget(group.caption);
        auto* box = new QWidget(m_content);
        box->setObjectName(QStringLiteral("line:") + group.lineId);
        group.grid = new QGridLayout(box);
        group.grid->setContentsMargins(0, 0, 0, 0);
        group.grid->setSpacing(kSpacing);
        column->addWidget(box, 0, Qt::AlignLeft);
        for (const int index : indices[g]) {
            auto* tile = new TOverviewTile(box);
            tile->setObjectName(QStringLiteral("tile%1").arg(index));
            tile->SetState(devices[index]);
            // Lets eventFilter scroll a tile into view when it takes the focus.
            tile->installEventFilter(this);
            // Each tile keeps its own device index; the choice is marked before deviceChosen is
            // emitted.
            connect(tile, &TOverviewTile::chosen, this, [this, index] {
                SetChosen(index);
                emit deviceChosen(index);
            });
            group.tiles << tile;
            m_tiles[index] = tile;
        }
    }
    column->addStretch(1);
    m_scroll->setWidget(m_content);
    m_empty->setVisible(devices.isEmpty());
    m_scroll->setVisible(!devices.isEmpty());
    retranslateUi();
    // The new grids are empty, so they must be filled even when the column count matches the old
    // one.
    layOutTiles(true);
}

void TOverviewWindow::UpdateDevice(int index, const DeviceState& state) {
    if (TOverviewTile* tile = Tile(index))
        tile->SetState(state);
}

// Out-of-range becomes -1; the same index again does nothing, otherwise the old tile is unmarked
// before the new one is marked.
void TOverviewWindow::SetChosen(int index) {
    if (!Tile(index))
        index = -1;
    if (index == m_chosen)
        return;
    if (TOverviewTile* before = Tile(m_chosen))
        before->SetChosen(false);
    m_chosen = index;
    if (TOverviewTile* now = Tile(m_chosen))
        now->SetChosen(true);
}

void TOverviewWindow::layOutTiles(bool always) {
    const int tileWidth = TOverviewTile::TileSize(fontMetrics()).width();
    const int room = m_scroll->viewport()->width() - 2 * kMargin;
    // A 1000 px viewport leaves 980 px; with 230 px tiles and 8 px spacing, (980 + 8) / 238 = 4
    // columns; at least one column however narrow.
    const int columns = std::max(1, (room + kSpacing) / (tileWidth + kSpacing));
    if (columns == m_columns && !always)
        return;
    m_columns = columns;
    for (const Group& group : m_groups) {
        // Every tile is taken out first so each lands in exactly one cell, then placed row by row:
        // with 4 columns, tile 5 goes to row 1, column 1.
        for (TOverviewTile* tile : group.tiles)
            group.grid->removeWidget(tile);
        for (int k = 0; k < group.tiles.size(); ++k)
            group.grid->addWidget(group.tiles[k], k / columns, k % columns);
    }
}

bool TOverviewWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_scroll->viewport() && event->type() == QEvent::Resize)
        layOutTiles(false);
    else if (event->type() == QEvent::FocusIn)
        if (auto* tile = qobject_cast<TOverviewTile*>(watched))
            m_scroll->ensureWidgetVisible(tile, 0, kSpacing);
    return QWidget::eventFilter(watched, event);
}

void TOverviewWindow::retranslateUi() {
    setWindowTitle(tr("设备总览"));
    m_empty->setText(tr("没有设备。"));
    // Captions are rebuilt from each line's id and port in the current language.
    for (const Group& group : m_groups)
        group.caption->setText(tr("线路 %1 · %2").arg(group.lineId, group.port));
}

void TOverviewWindow::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange)
        retranslateUi();
    QWidget::changeEvent(event);
}
