// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/notes_screen.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>
#include <exception>
#include <iostream>

#include "base/clock_and_ids.h"
#include "base/debouncer.h"
#include "components/notes/note_view.h"
#include "components/notes/notes_list.h"
#include "components/notes/search_bar.h"
#include "components/notes/text_editor.h"
#include "components/notes/recently_deleted.h"
#include "components/notes/undo_notice.h"
#include "components/shell/notice_bar.h"
#include "components/shell/two_columns.h"
#include "nlp/utils.h"
#include "provider/pending_saves.h"
#include "sidebar_controller.h"
#include "shortcuts.h"
#include "theme.h"
#include "worker/isolate_utils.h"

namespace penwick {

namespace {
void report(const char* what, const std::exception& e) { std::cerr << what << ": " << e.what() << std::endl; }

// Takes the inputs, not the page: a save may land after the page is gone.
void save(const std::shared_ptr<NotesScreenInputs>& inputs, const NoteItemPtr& item) {
  auto update = inputs->onUpdateNote;  // a copy: the call may bring new inputs
  if (!update || !item) return;
  try {
    update(*item);
  } catch (const std::exception& e) {
    report("saving the note failed", e);
  }
}
}  // namespace

NotesScreen::NotesScreen(NotesScreenInputs inputs, QWidget* parent)
    : QWidget(parent),
      _inputs(std::make_shared<NotesScreenInputs>(std::move(inputs))),
      _selectedItem(new SelectedItem(this)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  _notices = new NoticeBar(this);
  column->addWidget(_notices);
  _addRetry = new QTimer(this);
  _addRetry->setSingleShot(true);
  connect(_addRetry, &QTimer::timeout, this, &NotesScreen::tryAdd);
  _rows = std::make_shared<NoteItemCache>();
  _list = new NotesList({});
  _columns = new TwoColumns({_list}, this);
  column->addWidget(_columns);
  _notice = new UndoNotice(this);
  connect(_selectedItem, &SelectedItem::changed, this, [this] {
    if (_newItem && _selectedItem->value() != _newItem) discardIfLeftEmpty(false);
  });
  connect(_selectedItem, &SelectedItem::changed, this, &NotesScreen::render);
  connect(_list->searchBar(), &SearchBar::filterEdited, this, [this] {
    if (_sidebar) _sidebar->setNotesFilter(_list->searchBar()->filter());
  });
  setInputs(std::move(*_inputs));
}

NotesScreen::~NotesScreen() {
  if (_window) _window->removeEventFilter(this);
  discardIfLeftEmpty(true);
}

void NotesScreen::discardIfLeftEmpty(bool later) {
  NoteItemPtr item = std::exchange(_newItem, nullptr);
  if (!item) return;
  // What was typed last is in the item once the waiting save has run.
  Debouncer::flushAll();
  if (!item->text.empty()) return;
  auto discard = [inputs = _inputs, uuid = item->uuid] {
    auto remove = inputs->onDeleteNote;
    auto forGood = inputs->onDeleteForGood;
    if (!remove) return;
    try {
      // Nothing to bring back: it does not wait in "Recently deleted".
      if (remove(uuid) && forGood) forGood(uuid);
    } catch (const std::exception& e) {
      report("discarding an empty note failed", e);
    }
  };
  // While the page is being taken down, the store's notification must not reach it.
  if (later)
    QTimer::singleShot(0, qApp, discard);
  else
    discard();
}

void NotesScreen::deleteNote(const NoteItemPtr& item) {
  auto remove = _inputs->onDeleteNote;
  if (!item || !remove) return;
  // A save still waiting for this note would bring it back.
  Debouncer::flushAll();
  if (_newItem == item) _newItem = nullptr;
  // The keyboard goes on to the next row (the previous one at the end), never
  // elsewhere; beside the list its note opens.
  std::optional<std::string> next;
  const NoteRows& rows = _rows->rows();
  if (auto at = rows.indexOf(item->uuid)) {
    if (*at + 1 < rows.size())
      next = rows[*at + 1].uuid;
    else if (*at > 0)
      next = rows[*at - 1].uuid;
  }
  std::optional<Note> removed;
  try {
    removed = remove(item->uuid);
  } catch (const std::exception& e) {
    report("deleting the note failed", e);
    return;
  }
  const NoteItemPtr& open = _selectedItem->value();
  const bool wasOpen = open && open->uuid == item->uuid;
  if (wasOpen) clearValue();
  _focusOnNewRows.emplace(next.value_or(std::string()), wasOpen && _columns->canSplitPanes());
  if (!removed) return;
  _notice->setFocusReturn(_list->view());
  _notice->showNotice(QStringLiteral("Note deleted"), [inputs = _inputs, uuid = item->uuid,
                                                        self = QPointer<NotesScreen>(this)] {
    auto restore = inputs->onRestoreDeleted;
    if (!restore) return;
    try {
      const Note back = restore(uuid);
      if (self) self->_focusOnNewRows.emplace(back.uuid, true);
    } catch (const std::exception& e) {
      report("bringing the note back failed", e);
    }
  });
}

void NotesScreen::showRecentlyDeleted() {
  RecentlyDeletedInputs in;
  in.list = [inputs = _inputs] {
    auto list = inputs->recentlyDeleted;
    return list ? list() : std::vector<DeletedNote>{};
  };
  in.restore = [inputs = _inputs](const std::string& uuid) {
    if (auto restore = inputs->onRestoreDeleted) restore(uuid);
  };
  in.deleteNow = [inputs = _inputs](const std::string& uuid) {
    if (auto remove = inputs->onDeleteForGood) remove(uuid);
  };
  in.empty = [inputs = _inputs] {
    if (auto empty = inputs->onEmptyDeleted) empty();
  };
  in.confirmEmpty = [self = QPointer<NotesScreen>(this)](int count) {
    QMessageBox ask(QMessageBox::Warning, QStringLiteral("Empty Recently deleted"),
                    count == 1 ? QStringLiteral("Delete 1 entry for good? This cannot be undone.")
                               : QStringLiteral("Delete %1 entries for good? This cannot be undone.").arg(count),
                    QMessageBox::NoButton, self ? self->window() : nullptr);
    QPushButton* empty = ask.addButton(QStringLiteral("Empty"), QMessageBox::DestructiveRole);
    empty->setAccessibleName(QStringLiteral("Empty"));
    QPushButton* cancel = ask.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    cancel->setAccessibleName(QStringLiteral("Cancel"));
    ask.setDefaultButton(cancel);
    ask.exec();
    return ask.clickedButton() == empty;
  };
  RecentlyDeleted::showFor(window(), std::move(in));
}

void NotesScreen::followOtherWriters() {
  const NoteItemPtr open = _selectedItem->value();
  auto changed = _inputs->changedElsewhere;
  if (!open || !changed || !changed(open->uuid, open->updatedAt)) return;
  // With typing still on its way, the save keeps both versions (the store
  // puts the edit beside the other one) and the home screen says so.
  if (Debouncer::pendingCount() > 0 || (_inputs->pendingSaves && _inputs->pendingSaves->isPending(open->uuid))) return;
  const bool typing = _noteView && _noteView->editor() && _noteView->editor()->hasFocus();
  openNote(open->uuid);
  _notices->showNotice(QStringLiteral("changed"),
                       QStringLiteral("This entry was changed by another program; it now shows that version."),
                       QStringLiteral("OK"));
  if (typing && _noteView && _noteView->editor()) _noteView->editor()->setFocus(Qt::OtherFocusReason);
}

void NotesScreen::focusSearch() { _list->searchBar()->focusSearch(); }

void NotesScreen::chooseDay(LocalDay day) {
  if (!_sidebar) return;
  NoteFilter filter = _sidebar->notesFilter();
  filter.day = day;
  _sidebar->setNotesFilter(std::move(filter));
}

void NotesScreen::chooseTag(const std::string& tag) {
  if (!_sidebar) return;
  NoteFilter filter = _sidebar->notesFilter();
  filter.tag = tag;
  _sidebar->setNotesFilter(std::move(filter));
  // On a narrow window the note covers the list: it closes so the list shows.
  if (!_columns->canSplitPanes()) onClose();
}

void NotesScreen::openNote(const std::string& uuid) {
  // Typing still waiting is stored first, so the note is read with it.
  Debouncer::flushAll();
  auto find = _inputs->findNote;
  std::optional<Note> note;
  try {
    if (find) note = find(uuid);
  } catch (const std::exception& e) {
    report("reading the note failed", e);
  }
  if (!note) return;
  selectValue(note->toItem());
}

NoteView* NotesScreen::noteView() const { return _noteView; }
QLabel* NotesScreen::brand() const { return _brand; }

void NotesScreen::setInputs(NotesScreenInputs inputs) {
  if (inputs.sidebarController != _sidebar) {
    disconnect(_sidebarConnection);
    _sidebar = inputs.sidebarController;
    if (_sidebar) _sidebarConnection = connect(_sidebar, &SidebarController::changed, this, &NotesScreen::render);
  }
  *_inputs = std::move(inputs);
  if (_sidebar) _list->searchBar()->setFilter(_sidebar->notesFilter());
  if (_inputs->tagCounts) _list->searchBar()->setTagCounts(_inputs->tagCounts());
  newRows();
  render();
  followOtherWriters();
  if (auto focus = std::exchange(_focusOnNewRows, std::nullopt)) {
    const auto row = _rows->rows().indexOf(focus->first);
    _list->focusRow(row ? static_cast<int>(*row) : 0, row && focus->second);
  }
}

void NotesScreen::newRows() {
  // Before an item is made from a stored note, any save still waiting is
  // written, so the item starts from everything typed.
  // Text that has not reached the store yet is what the item starts from.
  _rows = std::make_shared<NoteItemCache>(
      _inputs->notes,
      [inputs = std::weak_ptr<NotesScreenInputs>(_inputs)](const std::string& uuid) -> std::optional<Note> {
        auto in = inputs.lock();
        auto find = in ? in->findNote : nullptr;
        return find ? find(uuid) : std::nullopt;
      },
      [] { Debouncer::flushAll(); },
      [saves = QPointer<PendingSaves>(_inputs->pendingSaves)](NoteItem& item) {
        if (!saves) return;
        if (auto text = saves->pendingText(item.uuid)) item.text = *text;
      });
}

void NotesScreen::render() {
  const NoteItemPtr& selected = _selectedItem->value();
  NotesListInputs list{_rows, selected, [this](NoteItemPtr item) { selectValue(std::move(item)); },
                       [this] { onAdd(); }, [this] { refreshNotes(); }};
  list.onDelete = [this](NoteItemPtr item) { deleteNote(item); };
  list.onShowDeleted = [this] { showRecentlyDeleted(); };
  list.opensWhileMoving = [this] { return _columns->canSplitPanes(); };
  if (_sidebar) list.searchTerms = searchTerms(QString::fromStdString(_sidebar->notesFilter().query));
  list.monthMarks = _inputs->monthMarks;
  if (_sidebar) list.chosenDay = _sidebar->notesFilter().day;
  list.onChooseDay = [this](LocalDay day) { chooseDay(day); };
  list.onAddOnDay = [this](LocalDay day) { onAdd(day); };
  list.emptyText = emptyListText(_sidebar ? _sidebar->notesFilter() : NoteFilter{}, _inputs->loading);
  _list->setInputs(std::move(list));
  // The calendar stands beside the list on a wide window, behind its button on a narrow one.
  if (_calendarForSmall != _inputs->isSmallScreen) {
    _calendarForSmall = _inputs->isSmallScreen;
    _list->setCalendarShown(!_inputs->isSmallScreen);
  }

  QWidget* pane2;
  if (selected) {
    NoteViewInputs view;
    view.noteItem = selected;
    view.isSmallScreen = _inputs->isSmallScreen;
    view.pendingSaves = _inputs->pendingSaves;
    view.onUpdate = [inputs = _inputs](NoteItemPtr item) { save(inputs, item); };
    view.makePrediction = [self = QPointer<NotesScreen>(this)](const Note& note) {
      if (self) self->makePrediction(note);
    };
    view.onClose = [self = QPointer<NotesScreen>(this)] {
      if (self) self->onClose();
    };
    view.onDelete = [self = QPointer<NotesScreen>(this)](NoteItemPtr item) {
      if (self) self->deleteNote(item);
    };
    try {
      if (_inputs->findNote) view.stored = _inputs->findNote(selected->uuid);
      if (_inputs->findMoodFacts) view.moodFacts = _inputs->findMoodFacts(selected->uuid);
    } catch (const std::exception& e) {
      report("reading the note failed", e);
    }
    view.classifying = _classifying->contains(selected->uuid);
    view.onCorrect = [inputs = _inputs, uuid = selected->uuid](const std::optional<std::string>& emotion,
                                                              const std::optional<std::string>& sentiment) {
      auto correct = inputs->onCorrectLabels;
      if (!correct) return;
      try {
        correct(uuid, emotion, sentiment);
      } catch (const std::exception& e) {
        report("storing the correction failed", e);
      }
    };
    view.onSetDate = [inputs = _inputs, uuid = selected->uuid](DateTime t) {
      auto set = inputs->onSetCreatedAt;
      if (!set) return;
      try {
        set(uuid, t);
      } catch (const std::exception& e) {
        report("changing the date failed", e);
      }
    };
    view.onChooseTag = [self = QPointer<NotesScreen>(this)](const std::string& tag) {
      if (self) self->chooseTag(tag);
    };
    if (_noteView && _noteView->noteItem() == selected) {
      _noteView->setInputs(std::move(view));
    } else {
      _noteView = new NoteView(std::move(view));
    }
    pane2 = _noteView;
  } else {
    _noteView = nullptr;
    if (!_emptyPane) _emptyPane = makeEmptyPane();
    pane2 = _emptyPane;
  }
  _columns->setInputs({_list, pane2, selected != nullptr, [this] { onClose(); }, kBreakpoint, kPaneProportion});
}

QWidget* NotesScreen::makeEmptyPane() {
  auto* pane = new QWidget;
  auto* column = new QVBoxLayout(pane);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  _brand = new QLabel(QStringLiteral("Brimwell"), pane);
  _brand->setAlignment(Qt::AlignCenter);
  _brand->setFont(sizedFont(fontSizes::brand, std::nullopt, _brand->font()));
  QPalette pal = _brand->palette();
  pal.setColor(QPalette::WindowText, color(colors::secondaryText));
  _brand->setPalette(pal);
  // What to do here, for a first start as much as for any other.
  auto* hint = new QLabel(QStringLiteral("Select an entry, or press ") + shortcutKeys(ShortcutId::kNewNote) +
                              QStringLiteral(" to write a new one"),
                          pane);
  hint->setObjectName("emptyPaneHint");
  hint->setAlignment(Qt::AlignCenter);
  hint->setWordWrap(true);
  hint->setContentsMargins(16, 0, 16, 0);
  hint->setPalette(pal);
  column->addStretch(1);
  column->addWidget(_brand);
  column->addWidget(hint);
  column->addStretch(1);
  return pane;
}

void NotesScreen::onAdd(std::optional<LocalDay> day) {
  if (day ? !_inputs->onAddNoteAt : !_inputs->onAddNote) return;
  // A note already waiting for the journal is the one this asks for.
  if (_addRetry->isActive()) return;
  // The new note is listed: a search or filter it would not pass is cleared
  // (a day it is written on stays).
  NoteFilter keep;
  keep.day = day;
  if (_sidebar && _sidebar->notesFilter() != keep) _sidebar->setNotesFilter(keep);
  _addDay = day;
  _addRetryMs = PendingSaves::kFirstRetryMs;
  tryAdd();
}

void NotesScreen::tryAdd() {
  auto add = _inputs->onAddNote;
  auto addAt = _inputs->onAddNoteAt;
  const std::optional<LocalDay> day = _addDay;
  if (day ? !addAt : !add) return;
  std::optional<Note> note;
  try {
    note = day ? addAt(atTimeOfDay(*day, currentDateTime())) : add();
  } catch (const std::exception& e) {
    // Said where the user looks, as a refused save is, and tried again until it lands.
    const QString why = QString::fromStdString(failureInWords(e));
    if (why != _addRefusedBecause) report("adding a note failed, will retry", e);
    _addRefusedBecause = why;
    _notices->showNotice(QStringLiteral("add"), "Not added yet: " + why + QString::fromUtf8(" — retrying"),
                         QStringLiteral("Cancel"), [this] {
                           _addRetry->stop();
                           _addRefusedBecause.clear();
                         });
    _addRetry->start(_addRetryMs);
    _addRetryMs = std::min(_addRetryMs * 2, PendingSaves::kLongestRetryMs);
    return;
  }
  _addRefusedBecause.clear();
  _notices->removeNotice(QStringLiteral("add"));
  newRows();
  NoteItemPtr item = note->toItem();
  selectValue(item);
  _newItem = item;
  render();
  // The cursor goes to the new note's editor, on the page too once it has opened.
  auto focusEditor = [view = QPointer<NoteView>(_noteView)] {
    if (view && view->editor()) view->editor()->setFocus(Qt::OtherFocusReason);
  };
  focusEditor();
  QTimer::singleShot(0, this, focusEditor);
}

void NotesScreen::onUpdate(const NoteItemPtr& item) { save(_inputs, item); }

void NotesScreen::selectValue(NoteItemPtr item) {
  if (item != _selectedItem->value()) leaveNote();
  _selectedItem->set(std::move(item));
}

void NotesScreen::clearValue() {
  leaveNote();
  _selectedItem->set(nullptr);
}

void NotesScreen::leaveNote() {
  // Leaving a note is a moment to write what is still waiting, and to try
  // again what the store refused.
  if (!_selectedItem->value()) return;
  Debouncer::flushAll();
  if (_inputs->pendingSaves) _inputs->pendingSaves->flush();
}

void NotesScreen::onClose() { clearValue(); }

void NotesScreen::refreshNotes() {
  // The list already follows the store; there is nothing to reload.
  std::printf("Refresh\n");
  std::fflush(stdout);
}

void NotesScreen::makePrediction(const Note& note) {
  if (!hasWords(note.text)) return;
  if (!_inputs->inferenceWorker) {
    std::cerr << "cannot classify: the inference worker is not running" << std::endl;
    return;
  }
  // The answer may arrive after the page is gone; it still goes to the store.
  auto answered = [classifying = _classifying, self = QPointer<NotesScreen>(this)](const std::string& uuid) {
    auto it = classifying->find(uuid);
    if (it != classifying->end() && --it->second <= 0) classifying->erase(it);
    if (self) self->render();
  };
  auto onResult = [inputs = _inputs, answered](const Note& sent, const Dict& result) {
    auto store = inputs->onPredictionResult;
    try {
      if (store) store(sent, result);
    } catch (const std::exception& e) {
      report("storing the classification failed", e);
    }
    answered(sent.uuid);
  };
  auto onError = [answered](const Note& sent, const std::string&) { answered(sent.uuid); };
  try {
    penwick::makePrediction(note, _inputs->modelAddresses, _inputs->vocabDicts, *_inputs->inferenceWorker, onResult,
                            onError);
    ++(*_classifying)[note.uuid];
    render();
  } catch (const std::exception& e) {
    report("cannot classify", e);
  }
}

void NotesScreen::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (window() != _window) {
    if (_window) _window->removeEventFilter(this);
    _window = window();
    _window->installEventFilter(this);
  }
}

bool NotesScreen::eventFilter(QObject* watched, QEvent* event) {
  // Whatever is still waiting to be saved is written before the window goes.
  if (watched == _window && event->type() == QEvent::Close) {
    Debouncer::flushAll();
    discardIfLeftEmpty(false);
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace penwick
