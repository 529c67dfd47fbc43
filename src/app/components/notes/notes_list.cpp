// SPDX-License-Identifier: GPL-3.0-or-later
#include "components/notes/notes_list.h"

#include <QApplication>
#include <QKeySequence>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <memory>

#include "base/display_text.h"
#include "components/notes/search_bar.h"
#include "components/shell/bar_style.h"
#include "components/shell/common_ui.h"
#include "components/shell/emotion_icon.h"
#include "components/shell/in_app_bar.h"
#include "components/shell/refresh_indicator.h"
#include "models/mood.h"
#include "provider/note_search.h"
#include "shortcuts.h"
#include "theme.h"

namespace penwick {

namespace {
// How far past the top a pull must go before it refreshes.
constexpr double kPullToRefresh = 80;
// One wheel notch counts as this many pixels of pull.
constexpr double kWheelNotchPx = 40;

QString qs(const std::string& s) { return QString::fromStdString(s); }

// What the row's icon stands for, in words.
std::string emotionWords(const NoteSummary& note) {
  Label e = note.emotion();
  return e ? "Emotion: " + emotionName(*e) : std::string("Not classified yet");
}
}  // namespace

// Picks the line for a list without rows. While loading it is empty, which makes setInputs keep
// the label hidden. A filter with just a day gives "No entries on this day", a day together with
// another condition gives "No entries match", and no filter gives the invitation to write.
QString emptyListText(const NoteFilter& filter, bool loading) {
  if (loading) return {};
  // A copy without the day shows whether the day is the sole condition.
  NoteFilter besidesDay = filter;
  besidesDay.day.reset();
  if (besidesDay.empty() && filter.day) return QStringLiteral("No entries on this day");
  if (!filter.empty()) return QStringLiteral("No entries match");
  return QStringLiteral("No entries yet. Press ") + shortcutKeys(ShortcutId::kNewNote) +
         QStringLiteral(" to write the first one.");
}

std::string buildTitle(const NoteItem& item) { return item.title ? *item.title : toDateString(item.createdAt); }
std::string buildTitle(const NoteSummary& note) { return note.title ? *note.title : toDateString(note.createdAt); }
std::string buildSubtitle(const NoteItem& item) { return getExcerpt(item.text); }
// The first line the summary keeps is long enough for the excerpt.
std::string buildSubtitle(const NoteSummary& note) { return getExcerpt(note.firstLine); }

// The list is flat: a valid parent is itself a row, and rows have no children.
int NotesListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(_rows->size());
}

// An index past the current rows gets an empty value, so a view asking with an outdated row number
// reads nothing beyond the rows.
QVariant NotesListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || static_cast<size_t>(index.row()) >= _rows->size()) return {};
  // Rows show the note's summary as the store holds it now.
  const NoteSummary& note = _rows->note(static_cast<size_t>(index.row()));
  switch (role) {
    case TitleRole:
      return qs(buildTitle(note));
    case SubtitleRole:
      // While searching, the excerpt comes from the note's text and the search terms, since the
      // match may lie far below the first line.
      if (!_searchTerms.isEmpty()) return excerpt(index.row());
      return qs(buildSubtitle(note));
    case OwnTitleRole:
      return note.title ? QVariant(qs(*note.title)) : QVariant();
    case CreatedAtRole:
      // The raw tick count of the clock's own duration; a reader of this role must build the time
      // from the same duration.
      return QVariant::fromValue<qint64>(note.createdAt.time_since_epoch().count());
    case FirstLineRole:
      if (!_searchTerms.isEmpty()) return data(index, SubtitleRole);
      return qs(note.firstLine);
    // Each match is packed into a point, with its start as x and its length as y: a match of 3
    // characters at offset 4 becomes (4, 3). The offsets are counted in the string SubtitleRole
    // returns, so they fit that string and no other.
    case MatchesRole: {
      if (_searchTerms.isEmpty()) return {};
      QVariantList points;
      for (auto [start, length] : matchRanges(data(index, SubtitleRole).toString(), _searchTerms))
        points.append(QPoint(start, length));
      return points;
    }
    case SelectedRole:
      // The first test keeps an empty uuid, which means no open note, from matching a row.
      return !_selectedUuid.empty() && note.uuid == _selectedUuid;
    case EmotionRole: {
      Label e = note.emotion();
      return e ? QVariant(qs(*e)) : QVariant();
    }
    case UuidRole:
      return qs(note.uuid);
    case Qt::AccessibleTextRole:
      return qs(buildTitle(note) + ", " + buildSubtitle(note) + ", " + emotionWords(note));
    case Qt::ToolTipRole:
      return qs(emotionWords(note));
    default:
      return {};
  }
}

// Cached by row number, so an entry holds only for the present rows and terms; setRows and
// setSearchTerms both clear the cache. The returned reference lasts until the cache next changes,
// so callers copy it at once.
const QString& NotesListModel::excerpt(int row) const {
  auto it = _excerpts.find(row);
  if (it != _excerpts.end()) return *it;
  // A few screens of rows at most; only rows in view are painted, so only their texts are read.
  if (_excerpts.size() >= 256) _excerpts.clear();
  return *_excerpts.insert(row, matchExcerpt(qs(_rows->text(static_cast<size_t>(row))), _searchTerms));
}

// Returns true when the old rows are still there, perhaps moved down by new ones, and false after
// a full reset. Two new notes, for example, are announced as an insertion of rows 0 to 1, and the
// view keeps its place. With none added no signal goes out, so the caller has to repaint. Excerpts
// are dropped in both cases, since row numbers or texts may have changed.
bool NotesListModel::setRows(NoteItemCachePtr rows) {
  _excerpts.clear();
  if (auto added = rows->rows().addedAtHead(_rows->rows())) {
    // Same notes (a save or a classification), maybe with new ones at the head.
    if (*added) beginInsertRows({}, 0, static_cast<int>(*added) - 1);
    // The swap has to sit between the begin and end calls, because the view expects the row count
    // to change just there.
    _rows = std::move(rows);
    if (*added) endInsertRows();
    return true;
  }
  // A reset makes the view forget its current row; setInputs calls followSelection afterwards to
  // find it again.
  beginResetModel();
  _rows = std::move(rows);
  endResetModel();
  return false;
}


// Tells the caller whether a repaint is needed; the model itself sends no signal for this change,
// and the same holds for setSelectedUuid.
bool NotesListModel::setSearchTerms(QStringList terms) {
  if (terms == _searchTerms) return false;
  _searchTerms = std::move(terms);
  _excerpts.clear();
  return true;
}

bool NotesListModel::setSelectedUuid(std::string uuid) {
  if (uuid == _selectedUuid) return false;
  _selectedUuid = std::move(uuid);
  return true;
}

NotesList::NotesList(NotesListInputs inputs, QWidget* parent)
    : QWidget(parent), _inputs(std::move(inputs)), _wheelIdle(new QTimer(this)), _openTimer(new QTimer(this)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  _bar = new InAppBar(QStringLiteral("Entries"), [this] {
    if (_inputs.onAdd) _inputs.onAdd();
  }, this);
  column->addWidget(_bar);
  _deletedButton = _bar->addIconButton(glyphs::kTrash, QStringLiteral("Recently deleted"));
  connect(_deletedButton, &QAbstractButton::clicked, this, [this] {
    // Copied before the call, which may lead back into setInputs and replace _inputs while the
    // function is still running.
    if (auto show = _inputs.onShowDeleted) show();
  });
  _searchBar = new SearchBar(this);
  column->addWidget(_searchBar);

  _calendar = new JournalCalendar(this);
  _calendar->setFont(sizedFont(fontSizes::calendar, std::nullopt, _calendar->font()));
  _calendar->setMinimumHeight(200);
  _calendar->setMaximumHeight(250);
  column->addWidget(_calendar);
  connect(_calendar, &JournalCalendar::dayChosen, this, [this](LocalDay day) {
    if (auto choose = _inputs.onChooseDay) choose(day);
  });
  _newForDay = makeTextButton(QStringLiteral("New entry for this day"), this);
  _newForDay->setAccessibleName(QStringLiteral("New entry for this day"));
  _newForDay->hide();
  connect(_newForDay, &QAbstractButton::clicked, this, [this] {
    if (auto add = _inputs.onAddOnDay; add && _inputs.chosenDay) add(*_inputs.chosenDay);
  });
  auto* newRow = new QHBoxLayout;
  newRow->setContentsMargins(8, 0, 8, 4);
  newRow->addWidget(_newForDay);
  newRow->addStretch(1);
  column->addLayout(newRow);
  connect(_searchBar->calendarButton(), &QAbstractButton::toggled, this, &NotesList::setCalendarShown);
  setCalendarShown(true);

  _model = new NotesListModel(this);
  _view = new QListView(this);
  _view->setAccessibleName(QStringLiteral("Entries"));
  _view->setModel(_model);
  _view->setItemDelegate(new NoteRowDelegate(_view));
  // Lets the view measure one row and use that size for the rest, so the delegate must give rows
  // one common height.
  _view->setUniformItemSizes(true);
  _view->setLayoutMode(QListView::SinglePass);
  // The open note is kept in the model's SelectedRole, so the view's own selection goes unused;
  // its current row still moves with the keys.
  _view->setSelectionMode(QAbstractItemView::NoSelection);
  _view->setEditTriggers(QAbstractItemView::NoEditTriggers);
  _view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  _view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  _view->setFrameShape(QFrame::NoFrame);
  _view->setMouseTracking(false);
  _view->viewport()->setAutoFillBackground(false);
  _view->setAutoFillBackground(false);
  // Scrolling is by pixel here, so a step is 60 / 2 = 30 pixels, half a row.
  _view->verticalScrollBar()->setSingleStep(NoteRowDelegate::kRowHeight / 2);
  // Inside the rows' place, so the list keeps its edges.
  _empty = new QLabel(_view->viewport());
  _empty->setObjectName("emptyList");
  _empty->setAlignment(Qt::AlignCenter);
  _empty->setWordWrap(true);
  _empty->setContentsMargins(16, 16, 16, 16);
  QPalette quiet = _empty->palette();
  quiet.setColor(QPalette::WindowText, color(colors::secondaryText));
  _empty->setPalette(quiet);
  _empty->setForegroundRole(QPalette::WindowText);  // not the rows' Text
  _empty->hide();
  // 1 px strips on either side carry the list's edge lines (see paintEvent).
  auto* edges = new QHBoxLayout;
  edges->setContentsMargins(1, 0, 1, 0);
  edges->addWidget(_view);
  column->addLayout(edges, 1);

  // Moving with the keys opens the note the keys rest on: the row under the
  // keyboard and the open note stay one and the same.
  _openTimer->setSingleShot(true);
  _openTimer->setInterval(kOpenAfterMs);
  // Reads the current row when the time is up, not when the timer was started, so the row where
  // the keys came to rest is opened.
  connect(_openTimer, &QTimer::timeout, this, [this] { selectRow(_view->currentIndex()); });
  connect(_view->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& current) {
    // The current row also changes through focusRow, followSelection and new rows; those moves
    // must not open a note.
    if (!_movingByKey || !current.isValid()) return;
    // Starting a running timer begins its wait anew, so holding an arrow key down passes over rows
    // without opening them one after another.
    if (_inputs.opensWhileMoving && _inputs.opensWhileMoving()) _openTimer->start();
  });
  connect(_view, &QListView::clicked, this, &NotesList::selectRow);
  connect(_view, &QListView::activated, this, &NotesList::selectRow);
  _view->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(_view, &QListView::customContextMenuRequested, this, [this](const QPoint& at) {
    QModelIndex index = _view->indexAt(at);
    if (!index.isValid()) return;
    // The menu has the list as its parent and would stay until the list goes; the unique pointer
    // deletes it as soon as exec returns.
    std::unique_ptr<QMenu> menu(makeRowMenu(index.row()));
    menu->exec(_view->viewport()->mapToGlobal(at));
  });

  _indicator = new RefreshIndicator(this);
  // Mouse, wheel and resize events arrive at the viewport, keys and focus at the view itself, so
  // both are watched.
  _view->viewport()->installEventFilter(this);
  _view->installEventFilter(this);
  _wheelIdle->setSingleShot(true);
  _wheelIdle->setInterval(300);
  // A wheel has no release event: 300 ms without another turn count as letting go, and the
  // unfinished pull springs back. A mouse drag under way keeps its pull.
  connect(_wheelIdle, &QTimer::timeout, this, [this] { if (!_dragging) pull(0); });

  bindShortcut(ShortcutId::kRefreshList, this, this, [this] { refresh(); }, true);

  // Comes last, since it fills the model, the view and the empty label made above.
  setInputs(_inputs);
}

void NotesList::setCalendarShown(bool shown) {
  // setChecked emits toggled, which calls this method again. The nested call finds the button
  // already in the wanted state, so it ends there.
  if (_searchBar->calendarButton()->isChecked() != shown) _searchBar->calendarButton()->setChecked(shown);
  _searchBar->calendarButton()->setAccessibleName(shown ? QStringLiteral("Hide calendar") : QStringLiteral("Show calendar"));
  _searchBar->calendarButton()->setToolTip(_searchBar->calendarButton()->accessibleName());
  _calendar->setVisible(shown);
  _newForDay->setVisible(shown && _inputs.chosenDay.has_value());
}

// Takes over the new inputs and brings the widgets in line. The order matters: rows first, then
// the open note's uuid, then followSelection, which looks that uuid up among the new rows.
void NotesList::setInputs(NotesListInputs inputs) {
  // Has to be compared before _inputs is overwritten below.
  const bool newNotes = !_inputs.items || _inputs.items != inputs.items;
  const bool newMarks = static_cast<bool>(inputs.monthMarks) != static_cast<bool>(_inputs.monthMarks);
  _inputs = std::move(inputs);
  // An empty cache stands in for a missing one, so followSelection, selectRow and deleteRow can
  // use the items without a null check.
  if (!_inputs.items) _inputs.items = std::make_shared<NoteItemCache>();
  // The month shown is read again when the notes are new.
  if (newMarks) _calendar->setMonthMarks(_inputs.monthMarks);
  else if (newNotes) _calendar->refresh();
  _calendar->setChosenDay(_inputs.chosenDay);
  // isHidden asks whether the calendar was hidden on purpose; isVisible would also be false while
  // the window is not yet on screen.
  _newForDay->setVisible(!_calendar->isHidden() && _inputs.chosenDay.has_value());
  // Rows are painted from the notes as they are now: repainting what is in
  // view is all a refresh needs (a dataChanged, even for one row, makes the
  // view lay out all 100,000 rows again).
  if (_model->rows() != _inputs.items && _model->setRows(_inputs.items)) _view->viewport()->update();
  if (_model->setSelectedUuid(_inputs.selectedItem ? _inputs.selectedItem->uuid : std::string()))
    _view->viewport()->update();
  followSelection();
  if (_model->setSearchTerms(_inputs.searchTerms)) _view->viewport()->update();
  // An empty emptyText, as emptyListText gives while loading, keeps the label hidden even when
  // there are no rows.
  const bool empty = _model->rowCount() == 0 && !_inputs.emptyText.isEmpty();
  _empty->setText(_inputs.emptyText);
  _empty->setVisible(empty);
  // A screen reader finds the rows' place, not the line over it.
  _view->setAccessibleDescription(empty ? _inputs.emptyText : QString());
  placeEmptyText();
}

// The wrapped text's height depends on both the width and the words, so this runs after the
// viewport is resized and after new text is set.
void NotesList::placeEmptyText() {
  const int width = _view->viewport()->width();
  _empty->setGeometry(0, 0, width, _empty->heightForWidth(width));
}

// The caller deletes the menu when done with it.
QMenu* NotesList::makeRowMenu(int row) {
  auto* menu = new QMenu(this);
  menu->setAccessibleName(QStringLiteral("Note menu"));
  QModelIndex index = _model->index(row, 0);
  menu->addAction(QStringLiteral("Open"), this, [this, index] { selectRow(index); });
  QAction* remove = menu->addAction(QStringLiteral("Delete note"), this, [this, row] { deleteRow(row); });
  remove->setShortcut(QKeySequence(Qt::Key_Delete));
  return menu;
}

// Moves the view's current row to the open note. It does nothing while the open timer runs,
// because the keys are then ahead of the open note and would be pulled back, nor when the current
// row is already right, so the list does not scroll under the reader. A note that is not among the
// rows leaves the current row alone.
void NotesList::followSelection() {
  const std::string& uuid = _model->selectedUuid();
  if (uuid.empty() || _openTimer->isActive()) return;
  const QModelIndex current = _view->currentIndex();
  if (current.isValid() && current.data(NotesListModel::UuidRole).toString().toStdString() == uuid) return;
  if (auto row = _inputs.items->rows().indexOf(uuid)) {
    const QModelIndex index = _model->index(static_cast<int>(*row), 0);
    // NoUpdate moves the current row without touching the selection.
    _view->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    _view->scrollTo(index);
  }
}

// Puts the keyboard on a row, clamped to those there are: with 5 rows, 7 becomes 4 and -1 becomes
// 0. The timer is stopped first, so an earlier key move cannot open its note afterwards.
void NotesList::focusRow(int row, bool open) {
  _openTimer->stop();
  const int rows = _model->rowCount();
  _view->setFocus(Qt::OtherFocusReason);
  // Set after setFocus, because the focus event passes through eventFilter, which clears the
  // property for a reason other than Tab.
  _view->setProperty("keyboardRow", true);
  if (rows == 0) return;
  const QModelIndex index = _model->index(std::clamp(row, 0, rows - 1), 0);
  _view->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
  _view->scrollTo(index);
  // Changing the property repaints nothing by itself, and the current row may be the same as
  // before.
  _view->viewport()->update();
  if (open) selectRow(index);
}

// Delete has three cases, tried in order: a key move still waiting opens its note and deletes
// nothing, an open note is deleted, and without one the current row's note is.
void NotesList::deleteFromKeyboard() {
  if (_openTimer->isActive()) {
    // The keys are still on their way to a row: its note opens first, so
    // what Delete takes is what the pane shows.
    _openTimer->stop();
    selectRow(_view->currentIndex());
    return;
  }
  if (_inputs.selectedItem) {
    if (auto onDelete = _inputs.onDelete) onDelete(_inputs.selectedItem);
    return;
  }
  if (_view->currentIndex().isValid()) deleteRow(_view->currentIndex().row());
}

void NotesList::deleteRow(int row) {
  // A negative row would turn into a huge number in the cast to size_t below.
  if (row < 0 || !_inputs.onDelete) return;
  // Copies of the rows and the callback, for the same reason as in selectRow: making the item may
  // replace _inputs.
  NoteItemCachePtr rows = _inputs.items;
  auto onDelete = _inputs.onDelete;
  if (auto item = rows->item(static_cast<size_t>(row))) onDelete(item);
}

void NotesList::selectRow(const QModelIndex& index) {
  // The timer can fire after a reset has left the view without a current row, so an invalid index
  // is expected here.
  if (!index.isValid() || !_inputs.onSelect) return;
  NoteItemCachePtr rows = _inputs.items;  // a save run while making the item may bring a new rendering
  auto onSelect = _inputs.onSelect;
  if (auto item = rows->item(static_cast<size_t>(index.row()))) onSelect(item);
}

bool NotesList::isRefreshing() const { return _indicator->isRunning(); }

// onRefresh runs to its end between start and finish. The check at the top also stops a second
// refresh if the callback leads back here.
void NotesList::refresh() {
  if (_indicator->isRunning()) return;
  _indicator->start();
  // Placed after start, since a running indicator sits at its full travel.
  placeIndicator();
  if (_inputs.onRefresh) _inputs.onRefresh();
  _indicator->finish();
}

bool NotesList::atTop() const { return _view->verticalScrollBar()->value() == _view->verticalScrollBar()->minimum(); }

// Takes the whole distance pulled so far, not a step: the wheel adds to _pulled itself, and a drag
// passes its distance from the press. Upward distances count as 0.
void NotesList::pull(double distance) {
  _pulled = std::max(0.0, distance);
  placeIndicator();
  _indicator->setProgress(_pulled / kPullToRefresh);
}

void NotesList::release() {
  // Read before pull(0) clears the distance.
  bool trigger = _pulled >= kPullToRefresh;
  pull(0);
  if (trigger) refresh();
}

// The indicator travels up to 24 pixels in proportion to the pull: 40 of 80 gives 12, and 80 or
// more gives 24.
void NotesList::placeIndicator() {
  int travel = static_cast<int>(std::min(_pulled, kPullToRefresh) / kPullToRefresh * 24);
  if (_indicator->isRunning()) travel = 24;
  _indicator->move((width() - RefreshIndicator::kSize) / 2, _bar->height() + travel - 8);
}

bool NotesList::eventFilter(QObject* watched, QEvent* event) {
  if (watched == _view) {
    // The row under the keyboard is shaded only while the keyboard moves in
    // the list, so a row clicked earlier never looks open once its page closes.
    if (event->type() == QEvent::KeyPress) {
      auto* key = static_cast<QKeyEvent*>(event);
      if (key->key() == Qt::Key_Delete && key->modifiers() == Qt::NoModifier) {
        deleteFromKeyboard();
        return true;
      }
      _view->setProperty("keyboardRow", true);
      // The view moves its current row right after this filter; only such a
      // move opens a note, not one made by new rows (Ctrl+N adds one at the head).
      static constexpr int kMoves[] = {Qt::Key_Up, Qt::Key_Down, Qt::Key_PageUp, Qt::Key_PageDown, Qt::Key_Home, Qt::Key_End};
      if (std::ranges::find(kMoves, key->key()) != std::end(kMoves)) {
        _movingByKey = true;
        // A timer of 0 fires once control is back in the event loop, after the view has handled
        // this key, so the flag covers that one move.
        QTimer::singleShot(0, this, [this] { _movingByKey = false; });
      }
    } else if (event->type() == QEvent::FocusIn) {
      auto reason = static_cast<QFocusEvent*>(event)->reason();
      // Coming in by Tab shades the current row at once; focus from a click or from code does not.
      _view->setProperty("keyboardRow", reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason);
    }
  }
  if (watched == _view->viewport()) {
    switch (event->type()) {
      case QEvent::Resize:
        placeEmptyText();
        break;
      case QEvent::Wheel: {
        auto* wheel = static_cast<QWheelEvent*>(event);
        // Touchpads report pixels directly. A plain wheel reports 120 for a notch, which becomes
        // 120 / 120 * 40 = 40 pixels, so two notches reach the 80 needed.
        double dy = !wheel->pixelDelta().isNull() ? wheel->pixelDelta().y()
                                                   : wheel->angleDelta().y() / 120.0 * kWheelNotchPx;
        // Turning back at the top has nothing left to scroll, so it counts as a pull; elsewhere
        // the view scrolls as usual.
        if (dy > 0 && atTop() && !_indicator->isRunning()) {
          pull(_pulled + dy);
          if (_pulled >= kPullToRefresh) release();
          else _wheelIdle->start();
          return true;
        }
        // Turning the other way gives up the pull, and the event still goes on to scroll the list.
        if (dy < 0 && _pulled > 0) pull(0);
        break;
      }
      case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        _view->setProperty("keyboardRow", false);
        // -1 marks a press that cannot become a pull: another button, or a list that is not at its
        // top.
        _dragStartY = mouse->button() == Qt::LeftButton && atTop() ? mouse->position().toPoint().y() : -1;
        _dragging = false;
        break;
      }
      case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (_dragStartY < 0 || !(mouse->buttons() & Qt::LeftButton) || _indicator->isRunning()) break;
        int dy = mouse->position().toPoint().y() - _dragStartY;
        // Small movements within the platform's drag distance remain a click and still open the
        // row.
        if (!_dragging && dy > QApplication::startDragDistance()) _dragging = true;
        if (_dragging) {
          pull(dy);
          return true;  // the list itself does not react to this drag
        }
        break;
      }
      case QEvent::MouseButtonRelease:
        if (_dragging) {
          _dragging = false;
          _dragStartY = -1;
          release();
          // The release is kept from the view, which would otherwise take it as the end of a click
          // and open the row under the mouse.
          return true;
        }
        _dragStartY = -1;
        break;
      default:
        break;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void NotesList::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QRect list = _view->geometry();
  // The view lies 1 pixel in from both sides. QRect's right() is the last pixel inside, so right()
  // + 1 is the strip just beyond the list.
  p.fillRect(QRect(list.left() - 1, list.top(), 1, list.height()), color(colors::border));
  p.fillRect(QRect(list.right() + 1, list.top(), 1, list.height()), color(colors::border));
}

void NotesList::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The indicator is centred by the list's width, so it is placed anew when that changes.
  placeIndicator();
}

}  // namespace penwick
