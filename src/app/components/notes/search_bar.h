// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Above the notes list: the search field and, behind the Filters button, the
// emotion, sentiment and date-range filters. It shows and edits a NoteFilter.
#include <QWidget>

#include "provider/journal_stats.h"
#include "provider/note_search.h"

class QAbstractButton;
class QComboBox;
class QDateEdit;
class QLineEdit;

namespace penwick {

class TagChips;

class SearchBar : public QWidget {
  Q_OBJECT
 public:
  explicit SearchBar(QWidget* parent = nullptr);

  NoteFilter filter() const;
  // Shows `filter` without reporting it back.
  void setFilter(const NoteFilter& filter);
  // Puts the cursor in the search field, its text selected.
  void focusSearch();
  // The journal's tags with their counts, offered among the filters.
  void setTagCounts(const std::vector<TagCount>& tags);

  QLineEdit* field() const { return _field; }
  QAbstractButton* filtersButton() const { return _filtersButton; }
  QComboBox* emotionBox() const { return _emotion; }
  QComboBox* sentimentBox() const { return _sentiment; }
  QDateEdit* fromEdit() const { return _from; }
  QDateEdit* untilEdit() const { return _until; }
  // Shows or hides the calendar beside the list.
  QAbstractButton* calendarButton() const { return _calendarButton; }
  // The day and the tag the list is narrowed to, each pressed to clear it.
  QAbstractButton* dayChip() const { return _dayChip; }
  QAbstractButton* tagChip() const { return _tagChip; }
  TagChips* tagList() const { return _tags; }

 signals:
  // The user changed the words or a filter.
  void filterEdited();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void edited();
  void showFilters(bool shown);
  // The day and tag chips as the filter has them.
  void showChosen();

  QLineEdit* _field;
  QAbstractButton* _calendarButton;
  QAbstractButton* _filtersButton;
  QWidget* _chosen;
  QAbstractButton* _dayChip;
  QAbstractButton* _tagChip;
  TagChips* _tags;
  std::optional<LocalDay> _day;
  std::optional<std::string> _tag;
  QWidget* _filters;
  QComboBox* _emotion;
  QComboBox* _sentiment;
  QDateEdit* _from;
  QDateEdit* _until;
  bool _updating = false;
};

}  // namespace penwick
