// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The notes page: the list of entries beside the open note, the one selection
// the workspace shares, and the operations that change notes.
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "components/notes/note_item_cache.h"
#include "models/mood.h"
#include "models/note.h"
#include "models/value.h"
#include "provider/deleted_notes.h"
#include "provider/journal_stats.h"
#include "provider/note_rows.h"
#include "nlp/tflite_model.h"
#include "nlp/vocabulary.h"

#include <QLabel>
#include <QTimer>

namespace penwick {

class IsolateUtils;
class PendingSaves;
class NoteView;
class NotesList;
class SidebarController;
class TwoColumns;
class NoticeBar;
class UndoNotice;

struct NotesScreenInputs {
  // The rows the list shows, in order (the store's rows for the notes filter).
  NoteRows notes;
  // The journal is still being read: an empty list means nothing yet.
  bool loading = false;
  SidebarController* sidebarController = nullptr;
  bool isSmallScreen = false;
  ModelAddresses modelAddresses;
  VocabDicts vocabDicts;
  IsolateUtils* inferenceWorker = nullptr;
  // Saves that have not landed yet; the pane shows why.
  PendingSaves* pendingSaves = nullptr;
  std::function<Note()> onAddNote;
  std::function<void(const NoteItem&)> onUpdateNote;
  std::function<void(const Note&, const std::optional<Dict>&)> onPredictionResult;
  // Removes a note, returning what was stored; brings one back exactly.
  std::function<std::optional<Note>(const std::string&)> onDeleteNote;
  std::function<void(const Note&)> onRestoreNote;
  // The stored note with this uuid read whole (none when there is none), and
  // the store's correctLabels.
  std::function<std::optional<Note>(const std::string&)> findNote;
  // What the store keeps beside the note's classification (which text, the
  // runner-up), for telling a stale or mixed mood.
  std::function<std::optional<MoodFacts>(const std::string&)> findMoodFacts;
  std::function<void(const std::string&, const std::optional<std::string>&, const std::optional<std::string>&)>
      onCorrectLabels;
  // A new note created at a chosen time (a calendar day), and the user's own
  // date for a stored note.
  std::function<Note(DateTime)> onAddNoteAt;
  std::function<void(const std::string&, DateTime)> onSetCreatedAt;
  // The calendar's marks of a month and the journal's tags with their counts.
  std::function<std::vector<DayMark>(std::chrono::year_month)> monthMarks;
  std::function<std::vector<TagCount>()> tagCounts;
  // "Recently deleted": what it holds, a note brought back (returned as
  // stored), one removed for good, all removed.
  std::function<std::vector<DeletedNote>()> recentlyDeleted;
  std::function<Note(const std::string&)> onRestoreDeleted;
  std::function<void(const std::string&)> onDeleteForGood;
  std::function<void()> onEmptyDeleted;
  // Whether another program changed the note since the version `base` (the
  // store's changedElsewhere).
  std::function<bool(const std::string&, DateTime)> changedElsewhere;
};

// The open note. Items are compared as objects: two items made from the same
// note are two different values.
class SelectedItem : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  const NoteItemPtr& value() const { return _value; }
  void set(NoteItemPtr item) {
    if (item == _value) return;
    _value = std::move(item);
    emit changed();
  }

 signals:
  void changed();

 private:
  NoteItemPtr _value;
};

class NotesScreen : public QWidget {
  Q_OBJECT
 public:
  static constexpr double kBreakpoint = 800;
  static constexpr int kPaneProportion = 30;

  explicit NotesScreen(NotesScreenInputs inputs, QWidget* parent = nullptr);
  ~NotesScreen() override;
  // Fresh inputs from the home shell: a new rendering with fresh items; the
  // selection lives on.
  void setInputs(NotesScreenInputs inputs);

  SelectedItem* selectedItem() const { return _selectedItem; }

  // A new note, now, or on `day` at the current time of day.
  void onAdd(std::optional<LocalDay> day = std::nullopt);
  void onUpdate(const NoteItemPtr& item);
  void selectValue(NoteItemPtr item);
  void clearValue();
  void onClose();
  void refreshNotes();
  void makePrediction(const Note& note);
  // Deletes the note (closing it when open) and offers to undo that.
  void deleteNote(const NoteItemPtr& item);
  // Puts the cursor in the search field.
  void focusSearch();
  // Narrows the list to a day of the calendar, or to a tag.
  void chooseDay(LocalDay day);
  void chooseTag(const std::string& tag);
  // Opens the stored note with this uuid, whatever the list shows.
  void openNote(const std::string& uuid);
  // Opens "Recently deleted".
  void showRecentlyDeleted();

  // The parts on display.
  NotesList* list() const { return _list; }
  TwoColumns* columns() const { return _columns; }
  NoteView* noteView() const;
  QLabel* brand() const;
  const NoteItemCachePtr& rows() const { return _rows; }
  UndoNotice* notice() const { return _notice; }
  // "Not added yet: … — retrying" while a new note waits for the journal.
  NoticeBar* notices() const { return _notices; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void newRows();
  void leaveNote();
  // A note added here and left without a word is removed when the user leaves it.
  void discardIfLeftEmpty(bool later);
  void render();
  // The second pane while no note is open: the brand and what to do.
  QWidget* makeEmptyPane();
  // One try at adding a note; a refused one is said on the page and tried again.
  void tryAdd();
  // The open note as another program left it, when nothing typed waits.
  void followOtherWriters();

  // Shared with operations that may run after the page is gone (a save still
  // waiting in its delay, a classification on its way back).
  std::shared_ptr<NotesScreenInputs> _inputs;
  SelectedItem* _selectedItem;
  NoteItemCachePtr _rows;
  NotesList* _list;
  TwoColumns* _columns;
  QPointer<NoteView> _noteView;
  QPointer<QWidget> _emptyPane;
  QPointer<QLabel> _brand;
  QPointer<SidebarController> _sidebar;
  QMetaObject::Connection _sidebarConnection;
  QPointer<QWidget> _window;
  UndoNotice* _notice;
  NoticeBar* _notices;
  QTimer* _addRetry;
  std::optional<LocalDay> _addDay;  // of the note waiting to be added
  int _addRetryMs = 0;
  QString _addRefusedBecause;
  NoteItemPtr _newItem;  // the note added here, while it is open
  // The row the keyboard goes to once the rows are new (after a delete, the
  // next one; after an undo, the note back), and whether its note opens.
  std::optional<std::pair<std::string, bool>> _focusOnNewRows;
  // Whether the calendar was shown for the window's width (it is hidden on a
  // narrow window, behind its button); none until first rendered.
  std::optional<bool> _calendarForSmall;
  // Classifications asked for and not yet answered, per note; shared with the
  // answers, which may arrive after the page is gone.
  std::shared_ptr<std::unordered_map<std::string, int>> _classifying =
      std::make_shared<std::unordered_map<std::string, int>>();
};

}  // namespace penwick
