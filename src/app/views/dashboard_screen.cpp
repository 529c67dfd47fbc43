// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/dashboard_screen.h"

#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>

#include <array>
#include <cmath>

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>

#include "base/clock_and_ids.h"
#include "components/dashboard/classify_all_bar.h"
#include "components/dashboard/dashboard_card.h"
#include "components/dashboard/on_this_day.h"
#include "components/dashboard/welcome_panel.h"
#include "components/dashboard/writing_stats_row.h"
#include "components/dashboard/mood_chart.h"
#include "components/shell/common_ui.h"
#include "models/labels.h"
#include "models/mood_series.h"
#include "provider/notes_provider.h"
#include "worker/batch_classifier.h"

namespace penwick {

// Builds the dashboard page: count tiles, a mood chart and panels that come and go with the
// journal's contents. Data arrives through the callbacks in DashboardJournal; updateJournal pulls
// from them, replaceStats keeps or rebuilds the tiles, and layoutTiles places everything by hand
// on _grid. journalChanged and batchChanged decide when that pull happens, sharing one single-shot
// timer. The first stat must be the count of all notes, because isEmptyJournal reads it to choose
// between the welcome panel and the rest.
std::vector<StatData> makeStats(const NotesProvider& store) {
  const NotesProvider::Counts counts = store.counts();
  std::vector<StatData> stats{{"Notes", int(counts.notes)}};
  for (std::size_t i = 0; i < kEmotionCount; ++i) {
    QString name = QString::fromUtf8(kEmotionLabels[i]);
    // The capital is for display; replaceStats lowercases the label again to find the emotion a
    // tile opens.
    name[0] = name[0].toUpper();
    stats.emplace_back(name, int(counts.emotions[i]));
  }
  return stats;
}

// A pixelSize below the minimum is raised to it, so fittedPixelSize starts at or above its floor.
FittedText::FittedText(QString text, int pixelSize, int minimumPixelSize, QWidget* parent)
    : QWidget(parent),
      _text(std::move(text)),
      _pixelSize(qMax(pixelSize, minimumPixelSize)),
      _minimumPixelSize(minimumPixelSize) {
  // Ignored lets the layout set any width whatever the text's length, so a long text shrinks
  // instead of widening its tile.
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

void FittedText::setText(const QString& text) {
  if (text == _text) return;
  _text = text;
  updateGeometry();
  update();
}

QFont FittedText::fontAt(int pixelSize) const {
  return sizedFont(pixelSize, std::nullopt, font());
}

// Steps down one pixel at a time and returns the minimum unmeasured, which is why paintEvent still
// elides. With sizes 20 and 12 it measures 20 down to 13, then falls back to 12.
int FittedText::fittedPixelSize() const {
  for (int size = _pixelSize; size > _minimumPixelSize; --size) {
    if (QFontMetrics(fontAt(size)).horizontalAdvance(_text) <= width()) return size;
  }
  return _minimumPixelSize;
}

QSize FittedText::sizeHint() const {
  QFontMetrics fm(fontAt(_pixelSize));
  return QSize(fm.horizontalAdvance(_text), fm.height());
}

// The height is that of the largest size, so the line keeps its place when the text is drawn
// smaller.
QSize FittedText::minimumSizeHint() const { return QSize(0, QFontMetrics(fontAt(_pixelSize)).height()); }

void FittedText::paintEvent(QPaintEvent*) {
  QPainter p(this);
  QFont f = fontAt(fittedPixelSize());
  p.setFont(f);
  p.setPen(palette().color(QPalette::WindowText));
  QString shown = QFontMetrics(f).elidedText(_text, Qt::ElideRight, width());
  p.drawText(rect(), Qt::AlignHCenter | Qt::AlignTop, shown);
}

DashboardTile::DashboardTile(int count, const QString& label, QWidget* parent)
    : QFrame(parent), _count(count) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(kCardInset + kMargin, kCardInset + kMargin, kCardInset + kMargin, kCardInset + kMargin);
  column->setSpacing(4);
  _countText = new FittedText(QString::number(count), fontSizes::tileCount, fontSizes::tileMinimum, this);
  _countText->setObjectName("count");
  // The label asks for less than the minimum, which overrules it.
  _labelText = new FittedText(label, fontSizes::tileLabel, fontSizes::tileMinimum, this);
  _labelText->setObjectName("label");
  column->addWidget(_countText);
  column->addWidget(_labelText);
  column->addStretch(1);
  setAccessibleName(label);
  setAccessibleDescription(QString::number(count));
  QPalette p = palette();
  // FittedText paints with WindowText from its own palette, which both texts inherit from the
  // tile.
  p.setColor(QPalette::WindowText, color(colors::text));
  setPalette(p);
}

// Changes the number in place, so a tile that replaceStats keeps also keeps its focus; the
// accessible description has to follow the count.
void DashboardTile::setCount(int count) {
  if (count == _count) return;
  _count = count;
  _countText->setText(QString::number(count));
  setAccessibleDescription(QString::number(count));
}

QString DashboardTile::label() const { return _labelText->text(); }

void DashboardTile::paintEvent(QPaintEvent*) {
  paintCard(*this);
  if (hasFocus()) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(color(colors::primary), 2));
    p.setBrush(Qt::NoBrush);
    // A pen two pixels wide reaches one pixel to each side of its path, so the extra 1 on the left
    // and right keeps the ring within the card's inset there.
    p.drawRoundedRect(QRectF(rect()).adjusted(kCardInset + 1, kCardInset, -kCardInset - 1, -kCardInset - 2), 4, 4);
  }
}

// An empty function makes the tile inert: it takes no focus, shows the plain arrow, and both event
// handlers pass their events on.
void DashboardTile::setOnOpen(std::function<void()> open) {
  _open = std::move(open);
  setFocusPolicy(_open ? Qt::StrongFocus : Qt::NoFocus);
  setCursor(_open ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

// The release must land inside the tile, so dragging off it before letting go cancels the click.
// After open() no member may be touched, hence the immediate return.
void DashboardTile::mouseReleaseEvent(QMouseEvent* event) {
  if (_open && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
    auto open = _open;  // opening may delete this tile with its page
    open();
    return;
  }
  QFrame::mouseReleaseEvent(event);
}

void DashboardTile::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  if (_open && (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space)) {
    // Copied as in mouseReleaseEvent: calling _open directly could destroy the function while it
    // runs.
    auto open = _open;
    open();
    return;
  }
  QFrame::keyPressEvent(event);
}

DashboardScreen::DashboardScreen(std::vector<StatData> stats, QWidget* parent) : QScrollArea(parent) {
  setObjectName("dashboard");
  setAccessibleName("Dashboard");
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // layoutTiles sizes the grid itself; a resizable widget would be resized by the scroll area
  // instead.
  setWidgetResizable(false);
  _grid = new QWidget;
  _grid->setAutoFillBackground(false);
  setWidget(_grid);
  viewport()->setAutoFillBackground(false);
  viewport()->installEventFilter(this);

  _classifyAll = new ClassifyAllBar(_grid);
  _classifyAll->hide();
  _writing = new WritingStatsRow(_grid);
  _writing->hide();
  _onThisDay = new OnThisDay(_grid);
  _onThisDay->hide();
  _moodPanel = new DashboardCard(_grid);
  _moodPanel->setObjectName("moodPanel");
  auto* panel = new QVBoxLayout(_moodPanel);
  panel->setContentsMargins(DashboardTile::kMargin, 10, DashboardTile::kMargin, 10);
  auto* head = new QHBoxLayout;
  auto* title = new QLabel("Mood over time", _moodPanel);
  title->setFont(sizedFont(fontSizes::barHeading));
  _range = new QComboBox(_moodPanel);
  _range->setAccessibleName("Chart range");
  _range->addItems({"All", "Last 12 months", "Last 3 months"});
  _asIWrite = new QCheckBox("Classify as I write", _moodPanel);
  _asIWrite->setAccessibleName("Classify as I write");
  _asIWrite->setToolTip("Classify a note a few seconds after it is saved");
  _asIWrite->hide();
  connect(_asIWrite, &QCheckBox::toggled, this, [this](bool on) {
    if (auto set = _journal.setClassifyAsIWrite) set(on);
  });
  head->addWidget(title);
  head->addStretch(1);
  head->addWidget(_asIWrite);
  head->addSpacing(12);
  head->addWidget(_range);
  panel->addLayout(head);
  _chart = new MoodChart(_moodPanel);
  panel->addWidget(_chart, 1);
  _moodPanel->hide();
  // Connected after addItems, which moves the index of an empty box from -1 to 0 and would
  // otherwise trigger an update in the middle of construction.
  connect(_range, &QComboBox::currentIndexChanged, this, [this] { updateJournal(); });

  _journalTimer = new QTimer(this);
  _journalTimer->setSingleShot(true);
  connect(_journalTimer, &QTimer::timeout, this, [this] { updateJournal(); });
  // Last, because building the tiles runs layoutTiles, which reads the panels created above.
  setStats(std::move(stats));
}

// The listener captures this, so it must be removed here; the batch therefore has to outlive the
// screen.
DashboardScreen::~DashboardScreen() {
  if (_journal.batch) _journal.batch->removeListener(_batchListener);
}

void DashboardScreen::setOnOpenNotes(std::function<void(const std::optional<std::string>&)> open) {
  _openNotes = std::move(open);
}

void DashboardScreen::setJournal(DashboardJournal journal) {
  // Must come before the new journal replaces the pointer, or the old batch would go on calling
  // this screen.
  if (_journal.batch) _journal.batch->removeListener(_batchListener);
  _journal = std::move(journal);
  {
    // setChecked emits toggled, which would send the value just read straight back through
    // setClassifyAsIWrite.
    const QSignalBlocker quiet(_asIWrite);
    _asIWrite->setChecked(_journal.classifyAsIWrite && _journal.classifyAsIWrite());
  }
  _asIWrite->setVisible(_journal.classifyAsIWrite && _journal.setClassifyAsIWrite);
  if (_journal.batch) _batchListener = _journal.batch->addListener([this] { batchChanged(); });
  updateJournal();
}

void DashboardScreen::journalChanged() {
  // An active timer means an update is already due, so a burst of changes merges into that one.
  if ((!_journal.notes && !_journal.stats) || _journalTimer->isActive()) return;
  // Before the first update the full interval counts as elapsed. After 100 ms the timer waits 150
  // more; after 400 ms it waits 0 and fires from the event loop.
  const qint64 since = _sinceJournal.isValid() ? _sinceJournal.elapsed() : kUpdateEveryMs;
  _journalTimer->start(int(std::max<qint64>(0, kUpdateEveryMs - since)));
}

// Compares the run's state with what the bar last showed, which tells progress apart from a start
// or an end.
void DashboardScreen::batchChanged() {
  const bool running = _journal.batch && _journal.batch->progress().running;
  if (running && _classifyAll->isRunning()) {
    journalChanged();  // progress: shown with the next update
    return;
  }
  // A run that starts shows at once; one that ends shows the journal as it left it.
  if (running) {
    updateBatch();
    return;
  }
  // The full update follows now, so a pending one would only repeat it.
  _journalTimer->stop();
  updateJournal();
}

void DashboardScreen::updateJournal() {
  // Restarted by direct updates too, so the spacing in journalChanged counts from the latest one,
  // whatever caused it.
  _sinceJournal.start();
  // First: what follows shows or hides by whether the journal is empty.
  if (_journal.stats) replaceStats(_journal.stats());
  const bool shown = static_cast<bool>(_journal.notes);
  _moodPanel->setVisible(shown && !isEmptyJournal());
  if (_journal.writing) _writing->setStats(_journal.writing());
  _writing->setVisible(_journal.writing && !isEmptyJournal());
  if (_journal.onThisDay) {
    _onThisDay->setNotes(_journal.onThisDay(), [this](const std::string& uuid) {
      if (auto open = _journal.openNote) open(uuid);
    });
  }
  _onThisDay->setVisible(!_onThisDay->entries().empty() && !isEmptyJournal());
  if (!shown) {
    layoutTiles();
    return;
  }
  const NoteRows notes = _journal.notes();
  _unclassified = _journal.unclassified ? int(_journal.unclassified().size()) : 0;
  // Same order as the items of _range. The clamp turns -1, no selection, into kAll; a new range
  // needs an entry here, an item there and a higher upper bound.
  const MoodRange ranges[] = {MoodRange::kAll, MoodRange::kLast12Months, MoodRange::kLast3Months};
  _chart->setSeries(moodSeries(notes, ranges[std::clamp(_range->currentIndex(), 0, 2)], currentDateTime()));
  updateBatch();
  // Needed even if updateBatch has just laid out: it does so only when the bar comes or goes,
  // while the panels above may have changed too.
  layoutTiles();
}

void DashboardScreen::updateBatch() {
  ClassifyAllInputs inputs;
  // The count kept by the last updateJournal, so a starting run shows without reading the journal
  // again.
  inputs.unclassified = _unclassified;
  if (BatchClassifier* batch = _journal.batch) {
    inputs.progress = batch->progress();
    // Reads the unclassified rows afresh on the click, since the journal may have changed since
    // the count was taken.
    inputs.onStart = [this, batch] {
      if (!_journal.unclassified) return;
      const NoteRows rows = _journal.unclassified();
      std::vector<std::string> uuids;
      uuids.reserve(rows.size());
      for (const NoteSummary& note : rows) uuids.push_back(note.uuid);
      batch->start(std::move(uuids));
    };
    inputs.onCancel = [batch] { batch->cancel(); };
  } else {
    inputs.unclassified = 0;  // nothing could run it
  }
  const bool wasNeeded = _classifyAll->isNeeded();
  _classifyAll->setInputs(std::move(inputs));
  // Everything below the bar moves when it appears or vanishes; a mere change of its contents
  // needs no new layout.
  if (wasNeeded != _classifyAll->isNeeded()) layoutTiles();
}

// Relies on makeStats putting "Notes" first. While loading, or without any stats, the journal does
// not count as empty.
bool DashboardScreen::isEmptyJournal() const { return !_loading && !_stats.empty() && _stats.front().count == 0; }

// When kept tiles cross between zero and some notes, the panels' visibility must be worked out
// again. updateJournal calls replaceStats rather than this method, so the two do not recurse.
void DashboardScreen::setStats(std::vector<StatData> stats) {
  if (replaceStats(std::move(stats))) updateJournal();
}

// Tiles are kept if labels and spans match in order; counts do not matter. _tiles and _stats run
// parallel by index, which layoutTiles also relies on.
bool DashboardScreen::replaceStats(std::vector<StatData> stats) {
  bool sameTiles = stats.size() == _stats.size();
  for (size_t i = 0; sameTiles && i < stats.size(); ++i) {
    sameTiles = stats[i].label == _stats[i].label && stats[i].columnSpan == _stats[i].columnSpan &&
                stats[i].rowSpan == _stats[i].rowSpan;
  }
  // Taken before _stats is replaced, because isEmptyJournal reads it.
  const bool wasEmpty = isEmptyJournal();
  _stats = std::move(stats);
  if (sameTiles) {
    for (size_t i = 0; i < _stats.size(); ++i) _tiles[i]->setCount(_stats[i].count);
    return wasEmpty != isEmptyJournal();
  }
  for (auto* tile : _tiles) delete tile;
  _tiles.clear();
  for (const auto& stat : _stats) {
    auto* tile = new DashboardTile(stat.count, stat.label, _grid);
    // "Notes" opens all notes, an emotion's tile the notes of that emotion.
    std::optional<std::string> emotion;
    std::string lower = stat.label.toLower().toStdString();
    if (emotionIndex(lower)) emotion = lower;
    tile->setOnOpen([this, emotion] {
      if (auto open = _openNotes) open(emotion);
    });
    tile->show();
    _tiles.push_back(tile);
  }
  layoutTiles();
  return false;
}

void DashboardScreen::setLoading(bool loading) {
  // Set first, since isEmptyJournal, which the update below depends on, answers false while
  // loading.
  _loading = loading;
  if (!loading && _grid->isHidden()) {
    // The notes have arrived: chart and count are worked out before they show,
    // not after the pause that spaces out later updates.
    _journalTimer->stop();
    updateJournal();
  }
  _grid->setVisible(!loading);
}

bool DashboardScreen::eventFilter(QObject* watched, QEvent* event) {
  // The viewport can also change width while the screen does not, as when the vertical scroll bar
  // appears.
  if (watched == viewport() && event->type() == QEvent::Resize) layoutTiles();
  return QScrollArea::eventFilter(watched, event);
}

void DashboardScreen::layoutTiles() {
  const int pageWidth = viewport()->width();
  // An empty journal: what Penwick is and how to begin, in place of zeros.
  const bool empty = isEmptyJournal() && (_journal.writeFirst || _journal.importJournal);
  // Made when first needed and then kept. The callbacks look up _journal on the click, so a later
  // setJournal takes effect without a new panel.
  if (empty && !_welcome) _welcome = new WelcomePanel([this] { if (auto w = _journal.writeFirst) w(); },
                                                      [this] { if (auto i = _journal.importJournal) i(); }, _grid);
  if (_welcome) _welcome->setVisible(empty);
  for (auto* tile : _tiles) tile->setVisible(!empty);
  if (empty) {
    _writing->hide();
    _onThisDay->hide();
    _moodPanel->hide();
    const int w = std::min(pageWidth - 2 * kCardInset, int(WelcomePanel::kWidest));
    // heightForWidth gives -1 for a widget whose height does not depend on its width; the size
    // hint stands in then.
    const int h = _welcome->heightForWidth(w) > 0 ? _welcome->heightForWidth(w) : _welcome->sizeHint().height();
    // A third of the spare height goes above the panel, but at least 16: a viewport of 700 and a
    // panel of 400 give 100.
    const int top = std::max(16, (viewport()->height() - h) / 3);
    _welcome->setGeometry((pageWidth - w) / 2, top, w, h);
    _grid->resize(pageWidth, top + h + 16);
    return;
  }
  // "Classify all" above everything; the chart beside the tiles when the page
  // is wide enough for both to be read at once, under them otherwise.
  int top = 0;
  if (_classifyAll->isNeeded()) {
    const int h = _classifyAll->sizeHint().height();
    // Lined up with the cards' edges below it.
    _classifyAll->setGeometry(kCardInset, 8, pageWidth - 2 * kCardInset, h);
    // Eight pixels above the bar and eight below it.
    top = h + 16;
  }
  // The writer's numbers, then this day in earlier years, above the moods.
  for (QWidget* panel : {static_cast<QWidget*>(_writing), static_cast<QWidget*>(_onThisDay)}) {
    // isHidden, not isVisible: setLoading gets here while the grid is still hidden, when isVisible
    // would be false for every child.
    if (panel->isHidden()) continue;
    const int h = panel->heightForWidth(pageWidth);
    panel->setGeometry(0, top, pageWidth, h);
    top += h + kGap;
  }
  const bool chart = !_moodPanel->isHidden();
  const bool beside = chart && pageWidth >= kChartBesideFrom;
  // At 760 the tiles get (760 - 3) / 2 = 378 and the chart the remaining 379, so the odd pixel
  // goes to the chart.
  const int width = beside ? (pageWidth - kGap) / 2 : pageWidth;
  const double cell = qMax(0.0, (width - (kColumns - 1) * kGap) / double(kColumns));
  // Row-by-row placement honouring spans: each tile takes the first free spot.
  std::vector<std::array<bool, kColumns>> taken;
  // Rows beyond taken count as free, so the search below ends at the latest on the first untouched
  // row.
  auto isFree = [&](int row, int col, int rows, int cols) {
    if (col + cols > kColumns) return false;
    for (int r = row; r < row + rows; ++r)
      for (int c = col; c < col + cols; ++c)
        if (r < int(taken.size()) && taken[r][c]) return false;
    return true;
  };
  int bottom = 0;
  for (size_t i = 0; i < _tiles.size(); ++i) {
    // Without the upper bound, a span of 4 would fit in no row and the search would never end.
    const int cols = qBound(1, _stats[i].columnSpan, kColumns);
    const int rows = qMax(1, _stats[i].rowSpan);
    // Each search starts again at the top, so a small tile can fill an earlier gap: spans 2, 2, 1
    // land at row 0, row 1, and the last column of row 0.
    int row = 0, col = 0;
    while (!isFree(row, col, rows, cols)) {
      if (++col >= kColumns) col = 0, ++row;
    }
    if (int(taken.size()) < row + rows) taken.resize(row + rows, {});
    for (int r = row; r < row + rows; ++r)
      for (int c = col; c < col + cols; ++c) taken[r][c] = true;
    // Rounds the edges rather than the sizes, so errors do not add up. At width 400 a cell is
    // 131.33 and the edges are 0, 134, 269 and 403, giving widths 131, 132 and 131 that end
    // exactly at 400.
    auto edge = [&](int n) { return int(std::lround(n * (cell + kGap))); };
    QRect box(edge(col), top + edge(row), edge(col + cols) - edge(col) - kGap, edge(row + rows) - edge(row) - kGap);
    _tiles[i]->setGeometry(box);
    // QRect::bottom() is the last row inside the box, one less than top plus height.
    bottom = qMax(bottom, box.bottom() + 1);
  }
  if (beside) {
    _moodPanel->setGeometry(width + kGap, top, pageWidth - width - kGap, qMax(bottom - top - kGap, 280));
    // With few tiles the chart's floor of 280 can reach below them, and the grid must cover it.
    bottom = qMax(bottom, _moodPanel->geometry().bottom() + 1);
  } else if (chart) {
    // Two thirds of the width within limits: 600 gives 400, 300 is raised to 280, and 750 is cut
    // to 420.
    _moodPanel->setGeometry(0, bottom + kGap, pageWidth, std::clamp(pageWidth * 2 / 3, 280, 420));
    bottom = _moodPanel->geometry().bottom() + 1;
  }
  // The grid's height sets how far the page scrolls, so it comes after everything is placed.
  _grid->resize(pageWidth, bottom);
}

}  // namespace penwick
