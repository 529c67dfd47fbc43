// SPDX-License-Identifier: GPL-3.0-or-later
#include "components/notes/recently_deleted.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>
#include <cstdio>
#include <exception>

#include "base/clock_and_ids.h"
#include "base/display_text.h"

namespace penwick {

namespace {
// Shows deleted notes in a modal dialog and passes restore, delete and empty requests to callbacks
// supplied by the caller. refresh() rebuilds the rows from the list callback, and act() runs a
// callback with the uuid kept on the chosen row and then refreshes, so rows are read again after
// an action instead of being edited in place. showFor() reuses the dialog already open under a
// window or creates one that deletes itself when closed. A std::exception from the list, restore,
// delete or empty callback is written to stderr and goes no further.
constexpr int kUuidRole = Qt::UserRole + 1;
// Counted in UTF-16 units with the ellipsis included: a longer line keeps its first 69 units.
constexpr int kExcerptUnits = 70;

QString qs(const std::string& s) { return QString::fromStdString(s); }
}  // namespace

std::string goesForGoodText(const DeletedNote& note, DateTime now) {
  const auto left = std::chrono::duration<double, std::ratio<86400>>(note.goesAt() - now).count();
  // Rounds part days up: 11.2 days left reads "in 12 days". A moment already past is clamped to 0
  // and reads "today".
  const long days = std::max(0L, static_cast<long>(std::ceil(left)));
  const std::string when = days == 0 ? "today" : days == 1 ? "tomorrow" : "in " + std::to_string(days) + " days";
  return "Goes for good on " + formatSkeleton(note.goesAt(), "yMMMd") + " (" + when + ")";
}

RecentlyDeleted::RecentlyDeleted(RecentlyDeletedInputs inputs, QWidget* parent)
    : QDialog(parent), _inputs(std::move(inputs)) {
  setObjectName("recentlyDeleted");
  setWindowTitle(QStringLiteral("Recently deleted"));
  setAccessibleName(QStringLiteral("Recently deleted"));
  // The notes page waits: what it shows changes with what is done here.
  setModal(true);
  auto* column = new QVBoxLayout(this);
  auto* about = new QLabel(QStringLiteral("Deleted entries are kept here for 30 days, then they go for good."), this);
  about->setWordWrap(true);
  column->addWidget(about);
  _list = new QListWidget(this);
  _list->setAccessibleName(QStringLiteral("Deleted entries"));
  _list->setWordWrap(true);
  _list->setSelectionMode(QAbstractItemView::SingleSelection);
  _list->setSpacing(4);
  column->addWidget(_list, 1);
  _nothing = new QLabel(QStringLiteral("Nothing was deleted in the last 30 days."), this);
  _nothing->setAlignment(Qt::AlignCenter);
  // The list and this label share the same stretch; refresh() shows one of the two, and it fills
  // the space.
  column->addWidget(_nothing, 1);

  auto* buttons = new QHBoxLayout;
  auto button = [&](const QString& name) {
    auto* b = new QPushButton(name, this);
    b->setAccessibleName(name);
    // Buttons in a QDialog are auto-default unless told otherwise, and Enter in the list would
    // then also press one of them.
    b->setAutoDefault(false);
    buttons->addWidget(b);
    return b;
  };
  _restore = button(QStringLiteral("Restore"));
  _deleteNow = button(QStringLiteral("Delete now"));
  buttons->addStretch(1);
  _empty = button(QStringLiteral("Empty"));
  auto* close = button(QStringLiteral("Close"));
  column->addLayout(buttons);

  connect(_restore, &QAbstractButton::clicked, this, [this] { act(_inputs.restore); });
  connect(_deleteNow, &QAbstractButton::clicked, this, [this] { act(_inputs.deleteNow); });
  // Enter on a row brings it back.
  connect(_list, &QListWidget::itemActivated, this, [this] { act(_inputs.restore); });
  connect(_empty, &QAbstractButton::clicked, this, [this] {
    if (!_inputs.empty || _list->count() == 0) return;
    // The count is the number of rows shown. Without a confirmEmpty callback, emptying goes ahead
    // unasked.
    if (_inputs.confirmEmpty && !_inputs.confirmEmpty(_list->count())) return;
    try {
      _inputs.empty();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "emptying Recently deleted failed: %s\n", e.what());
    }
    refresh();
  });
  connect(close, &QAbstractButton::clicked, this, &QDialog::close);
  connect(_list, &QListWidget::currentRowChanged, this, &RecentlyDeleted::updateButtons);
  resize(480, 420);
  // Comes last because it fills the list and sets the label and buttons created above.
  refresh();
}

void RecentlyDeleted::refresh() {
  std::vector<DeletedNote> notes;
  try {
    // An unset or throwing callback leaves `notes` empty, and the dialog then shows the label in
    // place of rows.
    if (_inputs.list) notes = _inputs.list();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "reading Recently deleted failed: %s\n", e.what());
  }
  // The chosen uuid and row are read before clear(), which deletes the items and with them the
  // current row.
  const std::string chosen = chosenUuid();
  const int chosenRow = _list->currentRow();
  _list->clear();
  const DateTime now = currentDateTime();
  int current = -1;
  for (const DeletedNote& note : notes) {
    const std::string title = note.title ? *note.title : toDateString(note.createdAt);
    // As much of the first line as the row has room for.
    QString excerpt = qs(note.firstLine);
    if (excerpt.size() > kExcerptUnits) excerpt = excerpt.left(kExcerptUnits - 1) + QChar(0x2026);
    const QString goes = qs(goesForGoodText(note, now));
    // Passing the list as parent appends the item and gives the list ownership, so the new row is
    // count() - 1 below.
    auto* item = new QListWidgetItem(qs(title) + (excerpt.isEmpty() ? QString() : "\n" + excerpt) + "\n" + goes, _list);
    item->setData(kUuidRole, qs(note.uuid));
    item->setData(Qt::AccessibleTextRole, qs(title) + ", " + excerpt + ", " + goes);
    if (note.uuid == chosen) current = _list->count() - 1;
  }
  // The chosen row stays; when it went, the one now in its place is chosen.
  if (current < 0 && _list->count() > 0) current = std::clamp(chosenRow, 0, _list->count() - 1);
  // If the last of three rows was chosen and went, row 2 is clamped to 1. On the first fill the
  // old row is -1, which gives row 0.
  if (current >= 0) _list->setCurrentRow(current);
  _list->setVisible(_list->count() > 0);
  _nothing->setVisible(_list->count() == 0);
  // Called directly as well, since a list that was empty and stays empty sends no
  // currentRowChanged.
  updateButtons();
}

std::string RecentlyDeleted::chosenUuid() const {
  const QListWidgetItem* item = _list->currentItem();
  return item ? item->data(kUuidRole).toString().toStdString() : std::string();
}

void RecentlyDeleted::act(const std::function<void(const std::string&)>& action) {
  // A copy, because refresh() deletes the item it came from. It is empty when no row is chosen,
  // and then nothing runs.
  const std::string uuid = chosenUuid();
  if (uuid.empty() || !action) return;
  try {
    action(uuid);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "note %s: %s\n", uuid.c_str(), e.what());
  }
  refresh();
  if (_list->count() > 0) _list->setFocus(Qt::OtherFocusReason);
}

void RecentlyDeleted::updateButtons() {
  const bool chosen = _list->currentItem() != nullptr;
  _restore->setEnabled(chosen);
  _deleteNow->setEnabled(chosen);
  _empty->setEnabled(_list->count() > 0);
}

RecentlyDeleted* RecentlyDeleted::showFor(QWidget* window, RecentlyDeletedInputs inputs) {
  // Direct children only, so a dialog that belongs to a nested window is not taken for this one.
  auto* shown = window->findChild<RecentlyDeleted*>(QString(), Qt::FindDirectChildrenOnly);
  if (shown) {
    // The callbacks are replaced before refresh(), so the rows come from the new list callback.
    shown->_inputs = std::move(inputs);
    shown->refresh();
  } else {
    shown = new RecentlyDeleted(std::move(inputs), window);
    // Closing deletes the dialog, so the returned pointer must not be used after that; the next
    // call builds a new one.
    shown->setAttribute(Qt::WA_DeleteOnClose);
  }
  shown->show();
  shown->raise();
  shown->activateWindow();
  // An empty list is hidden and cannot take the keyboard, so the dialog takes it instead.
  if (shown->_list->count() > 0)
    shown->_list->setFocus(Qt::ShortcutFocusReason);
  else
    shown->setFocus(Qt::ShortcutFocusReason);
  return shown;
}

}  // namespace penwick
