// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A notes page wired to a real store in a temporary data directory, the way
// the home shell wires it: fresh inputs after each store notification (one
// rendering per event-loop turn) and when the window crosses 600 px.
#include <QApplication>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QTextBlock>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/debouncer.h"
#include "components/notes/note_view.h"
#include "components/notes/notes_list.h"
#include "components/notes/text_editor.h"
#include "components/shell/in_app_bar.h"
#include "components/shell/two_columns.h"
#include "nlp/tflite_model.h"
#include "provider/notes_provider.h"
#include "sidebar_controller.h"
#include "test_support.h"
#include "views/notes_screen.h"
#include "worker/isolate_utils.h"

namespace penwick::testing {

class Workspace {
 public:
  explicit Workspace(int width = 1200, int height = 700) {
    store = std::make_unique<NotesProvider>(NotesProvider::immediate());
    listener = store->addListener([this] { scheduleRender(); });
    QObject::connect(&sidebar, &SidebarController::notesFilterChanged, &window, [this] { render(); });
    window.resize(width, height);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    screen = new NotesScreen(inputs(), &window);
    layout->addWidget(screen);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
  }

  ~Workspace() {
    // Saves still waiting go to the store before it closes.
    Debouncer::flushAll();
    delete std::exchange(screen, nullptr);
    // The page hands an empty new note back to the store after it has gone;
    // that must happen while the store is still here.
    QCoreApplication::sendPostedEvents();
    store->removeListener(listener);
  }

  NotesScreenInputs inputs() {
    NotesScreenInputs in;
    in.notes = store->rows(sidebar.notesFilter());
    in.sidebarController = &sidebar;
    in.isSmallScreen = window.width() < 600;
    in.inferenceWorker = worker;
    in.modelAddresses = modelAddresses;
    in.vocabDicts = vocabDicts;
    in.onAddNote = [this] { return store->addNote(); };
    in.onUpdateNote = [this](const NoteItem& item) {
      savedTexts.push_back(item.text);
      store->updateNote(item.toNote());
    };
    in.onDeleteNote = [this](const std::string& uuid) { return store->deleteNote(uuid); };
    in.onRestoreNote = [this](const Note& note) { store->restoreNote(note); };
    in.recentlyDeleted = [this] { return store->recentlyDeleted(); };
    in.onRestoreDeleted = [this](const std::string& uuid) { return store->restoreDeleted(uuid); };
    in.onDeleteForGood = [this](const std::string& uuid) { store->deleteForGood(uuid); };
    in.onEmptyDeleted = [this] { store->emptyDeleted(); };
    in.changedElsewhere = [this](const std::string& uuid, DateTime base) { return store->changedElsewhere(uuid, base); };
    in.onPredictionResult = [this](const Note& note, const std::optional<Dict>& result) {
      ++predictionsReceived;
      if (holdPredictions) {
        heldPredictions.emplace_back(note, result);
        return;
      }
      store->updateNote(note, result);
    };
    in.findNote = [this](const std::string& uuid) { return store->find(uuid); };
    in.findMoodFacts = [this](const std::string& uuid) { return store->moodFacts(uuid); };
    in.onCorrectLabels = [this](const std::string& uuid, const std::optional<std::string>& emotion,
                                const std::optional<std::string>& sentiment) {
      store->correctLabels(uuid, emotion, sentiment);
    };
    return in;
  }

  void scheduleRender() {
    if (renderPending) return;
    renderPending = true;
    QMetaObject::invokeMethod(
        &window,
        [this] {
          renderPending = false;
          render();
        },
        Qt::QueuedConnection);
  }
  void render() {
    ++renders;
    if (screen) screen->setInputs(inputs());
  }

  void resize(int width) {
    bool wasSmall = window.width() < 600;
    window.resize(width, window.height());
    QCoreApplication::processEvents();
    if ((width < 600) != wasSmall) render();
    settle();
  }

  // Lets posted work (renderings, page opening and closing) run.
  static void settle() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  }

  NoteItemPtr selected() const { return screen->selectedItem()->value(); }
  NoteView* pane() const { return screen->noteView(); }
  QWidget* page() const { return screen->columns()->page(); }
  NotesList* list() const { return screen->list(); }

  void add() {
    QTest::mouseClick(list()->bar()->addButton(), Qt::LeftButton);
    settle();
  }

  void clickRow(int row) {
    QListView* view = list()->view();
    QRect r = view->visualRect(view->model()->index(row, 0));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, r.center());
    settle();
  }

  bool rowSelected(int row) const {
    return list()->view()->model()->index(row, 0).data(NotesListModel::SelectedRole).toBool();
  }

  // The editor the user sees: on the page when one is open, else beside the list.
  TextEditor* editor() const {
    if (auto* content = qobject_cast<NoteView*>(screen->columns()->pageContent())) return content->editor();
    return pane() ? pane()->editor() : nullptr;
  }

  std::string storedText(const std::string& uuid) const {
    auto note = store->find(uuid);
    return note ? note->text : std::string("<missing>");
  }

  // The spelling tests keep their word list in a configuration folder of their own.
  TempDataHome dataHome{TempDataHome::Config::Inherited};
  std::unique_ptr<NotesProvider> store;
  SidebarController sidebar;
  QWidget window;
  NotesScreen* screen = nullptr;
  IsolateUtils* worker = nullptr;
  ModelAddresses modelAddresses;
  VocabDicts vocabDicts;
  std::vector<std::string> savedTexts;
  // Classification answers wait here while holdPredictions is set, so a test
  // can let other writes happen first.
  bool holdPredictions = false;
  std::vector<std::pair<Note, std::optional<Dict>>> heldPredictions;
  int predictionsReceived = 0;
  void releasePredictions() {
    for (auto& [note, result] : std::exchange(heldPredictions, {})) store->updateNote(note, result);
  }
  int renders = 0;

 private:
  int listener = 0;
  bool renderPending = false;
};

// The real inference worker on the small fixture models, for the tests that classify.
struct FixtureWorker {
  IsolateUtils worker;
  ModelAddresses models;
  VocabDicts vocabs;

  void start() {
    const std::filesystem::path root = sourcePath();
    models = loadModels(root, "tests/fixtures/models");
    vocabs = loadVocabDicts(root, "tests/fixtures/models");
    worker.start();
  }
  std::unique_ptr<Workspace> workspace(int width = 1200) {
    auto w = std::make_unique<Workspace>(width);
    w->worker = &worker;
    w->modelAddresses = models;
    w->vocabDicts = vocabs;
    w->render();
    return w;
  }
};

}  // namespace penwick::testing
