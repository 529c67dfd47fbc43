// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/home_screen.h"

#include <QLabel>
#include <QMetaObject>
#include <QVBoxLayout>

#include "components/notes/notes_list.h"
#include "components/shell/common_ui.h"
#include "components/shell/journal_unavailable.h"
#include "components/shell/notice_bar.h"
#include "components/shell/sidebar.h"
#include "base/clock_and_ids.h"
#include "classify_as_i_write.h"
#include "provider/notes_provider.h"
#include "store_scope.h"
#include "views/dashboard_screen.h"
#include "window_settings.h"
#include "worker/batch_classifier.h"

#include "views/import_screen.h"
#include "views/notes_screen.h"

namespace penwick {

namespace {
QLabel* makeMessagePage(const QString& text) {
  auto* label = new QLabel(text);
  label->setAlignment(Qt::AlignCenter);
  label->setWordWrap(true);
  applyHeadlineStyle(label);
  return label;
}

NotesScreenInputs notesInputs(NotesProvider& store, PendingSaves& saves, SidebarController* controller,
                              bool isSmallScreen, const StartupValues& values, ClassifyAsIWrite* asIWrite) {
  NotesScreenInputs inputs;
  inputs.notes = store.rows(controller->notesFilter());
  inputs.loading = !store.isOpen() || store.isLoading();
  inputs.sidebarController = controller;
  inputs.isSmallScreen = isSmallScreen;
  inputs.modelAddresses = values.modelAddresses;
  inputs.vocabDicts = values.vocabDicts;
  inputs.inferenceWorker = values.inferenceWorker;
  inputs.onAddNote = [&store] { return store.addNote(); };
  inputs.pendingSaves = &saves;
  // A save the store refuses stays pending and is retried until it lands.
  inputs.onUpdateNote = [&saves, asIWrite](const NoteItem& item) {
    saves.save(item.toNote());
    if (asIWrite) asIWrite->noteSaved(item.uuid);
  };
  inputs.onPredictionResult = [&store](const Note& note, const std::optional<Dict>& result) {
    store.updateNote(note, result);
  };
  inputs.onDeleteNote = [&store](const std::string& uuid) { return store.deleteNote(uuid); };
  inputs.onRestoreNote = [&store](const Note& note) { store.restoreNote(note); };
  inputs.findNote = [&store](const std::string& uuid) { return store.find(uuid); };
  inputs.findMoodFacts = [&store](const std::string& uuid) { return store.moodFacts(uuid); };
  inputs.onCorrectLabels = [&store](const std::string& uuid, const std::optional<std::string>& emotion,
                                    const std::optional<std::string>& sentiment) {
    store.correctLabels(uuid, emotion, sentiment);
  };
  inputs.onAddNoteAt = [&store](DateTime at) { return store.addNote(at); };
  inputs.onSetCreatedAt = [&store](const std::string& uuid, DateTime at) { store.setCreatedAt(uuid, at); };
  inputs.monthMarks = [&store](std::chrono::year_month month) {
    return store.isOpen() ? store.monthMarks(month) : std::vector<DayMark>{};
  };
  inputs.tagCounts = [&store] { return store.isOpen() ? store.tagCounts() : std::vector<TagCount>{}; };
  inputs.recentlyDeleted = [&store] { return store.recentlyDeleted(); };
  inputs.onRestoreDeleted = [&store](const std::string& uuid) { return store.restoreDeleted(uuid); };
  inputs.onDeleteForGood = [&store](const std::string& uuid) { store.deleteForGood(uuid); };
  inputs.onEmptyDeleted = [&store] { store.emptyDeleted(); };
  inputs.changedElsewhere = [&store](const std::string& uuid, DateTime base) {
    return store.changedElsewhere(uuid, base);
  };
  return inputs;
}
}  // namespace

HomeScreen::HomeScreen(SidebarController* controller, bool isSmallScreen, StartupValues values, StoreScope* scope,
                       QWidget* parent)
    : QWidget(parent), _controller(controller), _isSmallScreen(isSmallScreen), _values(std::move(values)), _scope(scope) {
  setObjectName("homeScreen");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* loading = new QLabel(tr("Loading notes…"), this);
  loading->setObjectName("loadingNotes");
  loading->setAccessibleName("Loading notes");
  loading->setAlignment(Qt::AlignCenter);
  loading->setContentsMargins(0, 8, 0, 8);
  _loading = loading;
  _notices = new NoticeBar(this);
  layout->addWidget(_notices);
  layout->addWidget(_loading);
  if (_values.inferenceWorker) {
    StoreScope* scope = _scope;
    _asIWrite = new ClassifyAsIWrite(
        {[scope](const std::string& uuid) { return scope->read().find(uuid); },
         [scope](const std::string& uuid) { return scope->read().moodFacts(uuid); },
         [scope](const std::string& uuid) {
           const PendingSaves* saves = scope->existingSaves();
           return saves && saves->isPending(uuid);
         },
         [scope](const Note& sent, const Dict& result) {
           NotesProvider& store = scope->read();
           if (store.summary(sent.uuid)) store.updateNote(sent, result);  // deleted meanwhile: stays deleted
         }},
        _values.modelAddresses, _values.vocabDicts, _values.inferenceWorker, this);
    _asIWrite->setOn(savedClassifyAsIWrite());
  }
  connect(controller, &SidebarController::changed, this, [this] {
    // The controller also notifies for the sidebar's width; only a new index changes the page.
    if (_controller->selectedIndex() != _pageIndex) showPage(_controller->selectedIndex());
  });
  // Every word typed in the search narrows the list at once.
  connect(controller, &SidebarController::notesFilterChanged, this, [this] {
    if (_pageIndex == 1) refresh();
  });
  showPage(controller->selectedIndex());
}

NotesScreen* HomeScreen::showNotes() {
  _controller->selectIndex(1);
  if (_pageIndex != 1) showPage(1);
  return static_cast<NotesScreen*>(_page);
}

void HomeScreen::addNote() { showNotes()->onAdd(); }

void HomeScreen::focusSearch() { showNotes()->focusSearch(); }

HomeScreen::~HomeScreen() {
  // Pages go first: the dashboard listens to the run.
  delete _page;
  _page = nullptr;
}

void HomeScreen::setSmallScreen(bool isSmallScreen) {
  if (isSmallScreen == _isSmallScreen) return;
  _isSmallScreen = isSmallScreen;
  if (_pageIndex == 1) refresh();
}

void HomeScreen::showPage(int index) {
  // Switching discards the previous page with all its state.
  delete _page;
  _pageIndex = index;
  _page = buildPage(index);
  _pageStore = _scope->generation();
  layout()->addWidget(_page);
  showLoading();
}

void HomeScreen::showLoading() {
  const bool loading = _scope->hasStore() && _scope->read().isLoading();
  _loading->setVisible(loading);
  if (auto* dashboard = qobject_cast<DashboardScreen*>(_page)) dashboard->setLoading(loading);
}

QWidget* HomeScreen::unavailablePage(NotesProvider& store) {
  _unavailable = store.openError().has_value();
  if (!_unavailable) return nullptr;
  auto* page = new JournalUnavailable(QString::fromStdString(store.openErrorInWords()),
                                      QString::fromStdString(*store.openError()));
  connect(page, &JournalUnavailable::retryRequested, this, [this] { _scope->reopen(); });
  return page;
}

QWidget* HomeScreen::buildPage(int index) {
  _unavailable = false;
  switch (index) {
    case 0: {
      NotesProvider& store = _scope->watch(this, [this] { refresh(); });
      if (QWidget* page = unavailablePage(store)) return page;
      auto* dashboard = new DashboardScreen(makeStats(store));
      dashboard->setOnOpenNotes([this](const std::optional<std::string>& emotion) {
        // After the click: the dashboard, and the tile, go when the page changes.
        QMetaObject::invokeMethod(
            this,
            [this, emotion] {
              // "Notes" shows them all; an emotion's tile only that emotion's, in the notes page's own filter.
              if (emotion) {
                _controller->showNotesWithEmotion(*emotion);
              } else {
                _controller->setNotesFilter({});
                _controller->selectIndex(1);
              }
            },
            Qt::QueuedConnection);
      });
      DashboardJournal journal;
      journal.stats = [&store] { return makeStats(store); };
      journal.notes = [&store] { return store.rows(); };
      journal.unclassified = [&store] { return store.rows(NoteFilter{.unclassified = true}); };
      journal.batch = batchClassifier();
      journal.writing = [&store] { return store.isOpen() ? store.writingStats(localDay(currentDateTime())) : WritingStats{}; };
      journal.onThisDay = [&store] {
        return store.isOpen() ? store.onThisDay(localDay(currentDateTime())) : std::vector<Note>{};
      };
      // Each after the click: the dashboard goes when the page changes.
      journal.openNote = [this](const std::string& uuid) {
        QMetaObject::invokeMethod(this, [this, uuid] { showNotes()->openNote(uuid); }, Qt::QueuedConnection);
      };
      journal.writeFirst = [this] { QMetaObject::invokeMethod(this, [this] { addNote(); }, Qt::QueuedConnection); };
      journal.importJournal = [this] {
        QMetaObject::invokeMethod(this, [this] { _controller->selectIndex(2); }, Qt::QueuedConnection);
      };
      if (ClassifyAsIWrite* asIWrite = _asIWrite) {
        journal.classifyAsIWrite = [asIWrite] { return asIWrite->isOn(); };
        journal.setClassifyAsIWrite = [asIWrite](bool on) {
          asIWrite->setOn(on);
          saveClassifyAsIWrite(on);
        };
      }
      dashboard->setJournal(std::move(journal));
      return dashboard;
    }
    case 1: {
      NotesProvider& store = _scope->watch(this, [this] { refresh(); });
      if (QWidget* page = unavailablePage(store)) return page;
      return new NotesScreen(notesInputs(store, _scope->saves(), _controller, _isSmallScreen, _values, _asIWrite), nullptr);
    }
    case 2: {
      // The import page writes through the store but is rebuilt only when the
      // store opens or fails to.
      NotesProvider& store = _scope->watch(this, [this] { refresh(); });
      if (QWidget* page = unavailablePage(store)) return page;
      auto* page = new ImportScreen(
          [&store](const Dict& row, const std::vector<std::string>& columns) { store.upsertFromDict(row, columns); },
          nullptr, [&store](const std::string& uuid) { return store.summary(uuid) != nullptr; });
      page->storeInBatches([&store](const std::vector<Note>& notes) { store.importNotes(notes); });
      return page;
    }
    default:
      return makeMessagePage(getTitleByIndex(index));
  }
}

BatchClassifier* HomeScreen::batchClassifier() {
  if (!_batch && _values.inferenceWorker) {
    _batch = std::make_unique<BatchClassifier>(
        *_values.inferenceWorker, _values.modelAddresses, _values.vocabDicts,
        [scope = _scope](const Note& sent, const Dict& result) {
          NotesProvider& store = scope->read();
          // A note deleted while the run went on stays deleted.
          if (store.summary(sent.uuid)) store.updateNote(sent, result);
        },
        [scope = _scope](const std::string& uuid) { return scope->read().find(uuid); });
  }
  return _batch.get();
}

void HomeScreen::tellKeptApart(NotesProvider& store) {
  for (const KeptApart& kept : store.takeKeptApart()) {
    const NoteSummary* original = store.summary(kept.original);
    const QString title = original ? QString::fromStdString(buildTitle(*original)) : QStringLiteral("An entry");
    _notices->showNotice(
        QStringLiteral("kept:") + QString::fromStdString(kept.copy),
        QStringLiteral("\u201C%1\u201D was changed by another program while you wrote in it. Both are kept: "
                       "your edit is a new entry beside it.")
            .arg(title),
        QStringLiteral("Open your edit"), [this, copy = kept.copy] { showNotes()->openNote(copy); });
    // The pane open on the other version goes on in the copy.
    if (_pageIndex == 1) {
      auto* notes = static_cast<NotesScreen*>(_page);
      if (const NoteItemPtr& open = notes->selectedItem()->value(); open && open->uuid == kept.original)
        notes->openNote(kept.copy);
    }
  }
}

void HomeScreen::refresh() {
  NotesProvider& store = _scope->read();
  // A page built on a store since replaced (a restore, a new passphrase) holds
  // it by reference: it is built anew before anything asks it.
  if (_page && _pageStore != _scope->generation()) {
    showPage(_pageIndex);
    return;
  }
  // Once the store has opened, or failed to, a page that shows the other state
  // is built anew; while it is still opening, the page stays.
  if ((store.isOpen() || store.openError()) && store.openError().has_value() != _unavailable) {
    showPage(_pageIndex);
    return;
  }
  if (_unavailable) {
    if (store.openError()) showPage(_pageIndex);  // failed again: the reason may be another
    return;
  }
  // Before the notes page takes the new rows: the pane still on the other
  // version moves to the edit first.
  tellKeptApart(store);
  if (_pageIndex == 0) {
    // Counts, chart and progress follow a few times a second, however often the store changes.
    static_cast<DashboardScreen*>(_page)->journalChanged();
  }
  if (_pageIndex == 1) {
    static_cast<NotesScreen*>(_page)->setInputs(
        notesInputs(_scope->read(), _scope->saves(), _controller, _isSmallScreen, _values, _asIWrite));
  }
  showLoading();
}

}  // namespace penwick
