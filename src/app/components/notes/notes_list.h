// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The first pane of the notes page: the "Entries" header and one row per note,
// painted on demand by a delegate so that 100,000 notes scroll smoothly.
#include <QAbstractListModel>
#include <QHash>
#include <QStringList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <string>

#include "components/notes/journal_calendar.h"
#include "components/notes/note_item_cache.h"
#include "components/notes/note_row_delegate.h"
#include "models/note.h"
#include "provider/note_search.h"

class QAbstractButton;
class QLabel;
class QListView;
class QMenu;
class QTimer;

namespace penwick {

class InAppBar;
class RefreshIndicator;
class SearchBar;

// Row title: the note's title, or its creation date.
std::string buildTitle(const NoteItem& item);
std::string buildTitle(const NoteSummary& note);
// Row subtitle in its text form (what a screen reader hears): the excerpt of
// the first line. Painted rows show as much of the line as fits.
std::string buildSubtitle(const NoteItem& item);
std::string buildSubtitle(const NoteSummary& note);

class NotesListModel : public QAbstractListModel {
  Q_OBJECT
 public:
  enum Role {
    TitleRole = Qt::DisplayRole,
    SubtitleRole = Qt::UserRole + 1,
    SelectedRole,
    EmotionRole,
    UuidRole,
    OwnTitleRole,    // the note's own title, or nothing: the row then shows its date
    CreatedAtRole,   // createdAt in microseconds since the epoch, for the date the row has room for
    FirstLineRole,   // the first line whole (capped), elided to the row's width when painted
    MatchesRole,     // where the search's words stand in the subtitle: a list of QPoint(start, length)
  };

  using QAbstractListModel::QAbstractListModel;

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;

  const NoteItemCachePtr& rows() const { return _rows; }
  // Takes a new rendering's rows. When they hold the notes already shown
  // (maybe with new ones at the head) nothing is reset, so the view keeps its
  // scroll position, and true is returned: the caller repaints the rows in view.
  bool setRows(NoteItemCachePtr rows);
  const std::string& selectedUuid() const { return _selectedUuid; }
  // Returns whether the selection changed.
  bool setSelectedUuid(std::string uuid);
  // Folded search words; rows then show the text around their first match.
  // Returns whether they changed.
  bool setSearchTerms(QStringList terms);

 private:
  // The words around the row's first match, worked out once per rendering:
  // painting a row asks for them more than once.
  const QString& excerpt(int row) const;

  NoteItemCachePtr _rows = std::make_shared<NoteItemCache>();
  std::string _selectedUuid;
  QStringList _searchTerms;
  mutable QHash<int, QString> _excerpts;
};

struct NotesListInputs {
  NoteItemCachePtr items;
  NoteItemPtr selectedItem;
  std::function<void(NoteItemPtr)> onSelect;
  std::function<void()> onAdd;
  std::function<void()> onRefresh;
  std::function<void(NoteItemPtr)> onDelete;
  // Opens "Recently deleted".
  std::function<void()> onShowDeleted;
  // Whether moving through the rows with the keys opens each note (while the
  // note stands beside the list); otherwise Enter opens it.
  std::function<bool()> opensWhileMoving;
  QStringList searchTerms;
  // The calendar above the rows: where a month's marks come from, the day the
  // list shows (if one), choosing a day, and a new note on it.
  JournalCalendar::MonthMarks monthMarks;
  std::optional<LocalDay> chosenDay;
  std::function<void(LocalDay)> onChooseDay;
  std::function<void(LocalDay)> onAddOnDay;
  // Said in place of the rows when there are none (nothing while the journal loads).
  QString emptyText;
};

// What an empty list says: how to begin, or that the filter leaves nothing.
QString emptyListText(const NoteFilter& filter, bool loading);

class NotesList : public QWidget {
  Q_OBJECT
 public:
  explicit NotesList(NotesListInputs inputs, QWidget* parent = nullptr);
  void setInputs(NotesListInputs inputs);

  QListView* view() const { return _view; }
  NotesListModel* model() const { return _model; }
  InAppBar* bar() const { return _bar; }
  SearchBar* searchBar() const { return _searchBar; }
  JournalCalendar* calendar() const { return _calendar; }
  // The line an empty list shows.
  QLabel* emptyLabel() const { return _empty; }
  // "New entry for this day", under the calendar while a day is chosen.
  QAbstractButton* newForDayButton() const { return _newForDay; }
  // "Recently deleted", in the header bar.
  QAbstractButton* recentlyDeletedButton() const { return _deletedButton; }
  // Puts the keyboard on `row` (clamped to the rows there are), opening its
  // note when `open`.
  void focusRow(int row, bool open);
  // How long the keys must rest on a row before its note opens, so holding
  // an arrow key does not open every note on the way.
  static constexpr int kOpenAfterMs = 200;
  // Shows or hides the calendar (its button in the search row does the same).
  void setCalendarShown(bool shown);
  // The menu a right click on the row opens (the caller owns it).
  QMenu* makeRowMenu(int row);
  bool isRefreshing() const;
  // Starts a refresh as pull-to-refresh does.
  void refresh();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  void selectRow(const QModelIndex& index);
  void deleteRow(int row);
  // The Delete key: the open note, or with none open the row under the keyboard.
  void deleteFromKeyboard();
  // The row under the keyboard follows the open note.
  void followSelection();
  bool atTop() const;
  void pull(double distance);
  void release();
  void placeIndicator();
  void placeEmptyText();

  NotesListInputs _inputs;
  InAppBar* _bar;
  SearchBar* _searchBar;
  JournalCalendar* _calendar;
  QAbstractButton* _newForDay;
  QLabel* _empty;
  QListView* _view;
  NotesListModel* _model;
  RefreshIndicator* _indicator;
  QTimer* _wheelIdle;
  QTimer* _openTimer;
  QAbstractButton* _deletedButton;
  bool _movingByKey = false;
  double _pulled = 0;           // how far past the top the user has pulled, in px
  int _dragStartY = -1;         // press position while the list sat at its top
  bool _dragging = false;
};

}  // namespace penwick
