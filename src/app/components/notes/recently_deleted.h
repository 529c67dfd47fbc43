// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// "Recently deleted": the notes deleted in the last 30 days, each with when it
// goes for good, and "Restore", "Delete now" for the chosen one and "Empty"
// for all. A small window of its own over the notes page; Escape closes it.
#include <QDialog>

#include <functional>
#include <string>
#include <vector>

#include "provider/deleted_notes.h"

class QAbstractButton;
class QLabel;
class QListWidget;

namespace penwick {

// "Goes for good on Jan 16, 2027 (in 12 days)", seen at `now`.
std::string goesForGoodText(const DeletedNote& note, DateTime now);

struct RecentlyDeletedInputs {
  std::function<std::vector<DeletedNote>()> list;
  std::function<void(const std::string&)> restore;
  std::function<void(const std::string&)> deleteNow;
  std::function<void()> empty;
  // Asked before "Empty" removes everything; true goes ahead.
  std::function<bool(int count)> confirmEmpty;
};

class RecentlyDeleted : public QDialog {
  Q_OBJECT
 public:
  explicit RecentlyDeleted(RecentlyDeletedInputs inputs, QWidget* parent = nullptr);
  // Reads the deleted notes again (the store changed).
  void refresh();

  QListWidget* list() const { return _list; }
  QAbstractButton* restoreButton() const { return _restore; }
  QAbstractButton* deleteNowButton() const { return _deleteNow; }
  QAbstractButton* emptyButton() const { return _empty; }
  QLabel* emptyLabel() const { return _nothing; }

  // Shows the window over `window` (one per window), with the keyboard in its list.
  static RecentlyDeleted* showFor(QWidget* window, RecentlyDeletedInputs inputs);

 private:
  std::string chosenUuid() const;
  void act(const std::function<void(const std::string&)>& action);
  void updateButtons();

  RecentlyDeletedInputs _inputs;
  QListWidget* _list;
  QLabel* _nothing;
  QAbstractButton* _restore;
  QAbstractButton* _deleteNow;
  QAbstractButton* _empty;
};

}  // namespace penwick
