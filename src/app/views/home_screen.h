// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The page area: shows the page chosen in the sidebar and hands it what it
// needs from the store.
#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "sidebar_controller.h"
#include "startup.h"

namespace penwick {

class NoticeBar;
class NotesProvider;
class NotesScreen;
class BatchClassifier;
class ClassifyAsIWrite;
class StoreScope;

class HomeScreen : public QWidget {
  Q_OBJECT
 public:
  HomeScreen(SidebarController* controller, bool isSmallScreen, StartupValues values, StoreScope* scope,
             QWidget* parent = nullptr);
  ~HomeScreen() override;

  void setSmallScreen(bool isSmallScreen);
  bool isSmallScreen() const { return _isSmallScreen; }
  // The index of the page shown and the page itself.
  int pageIndex() const { return _pageIndex; }
  QWidget* page() const { return _page; }
  ClassifyAsIWrite* classifyAsIWrite() const { return _asIWrite; }
  // Opens the notes page (when another is shown) and adds a note there, or
  // puts the cursor in its search field.
  void addNote();
  void focusSearch();
  // Notices above every page that stay until dealt with.
  NoticeBar* notices() const { return _notices; }

 private:
  void showPage(int index);
  NotesScreen* showNotes();
  QWidget* buildPage(int index);
  // Hands the shown page the store's current lists, when it reads them.
  void refresh();
  void showLoading();
  // Says which edits were kept beside a version another program stored.
  void tellKeptApart(NotesProvider& store);
  // The page in place of a journal page while the store cannot open, or null.
  QWidget* unavailablePage(NotesProvider& store);

  SidebarController* _controller;
  bool _isSmallScreen;
  StartupValues _values;
  StoreScope* _scope;
  // "Classify all" runs on whichever page is shown.
  BatchClassifier* batchClassifier();
  std::unique_ptr<BatchClassifier> _batch;
  // Null without a worker.
  ClassifyAsIWrite* _asIWrite = nullptr;
  int _pageIndex = -1;
  // The store the page was built on (StoreScope::generation).
  std::uint64_t _pageStore = 0;
  QWidget* _page = nullptr;
  // A quiet line above the page while the store still reads its notes.
  QWidget* _loading = nullptr;
  NoticeBar* _notices = nullptr;
  // The page shown says the journal cannot be opened.
  bool _unavailable = false;
};

}  // namespace penwick
