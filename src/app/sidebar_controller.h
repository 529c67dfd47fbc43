// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Navigation state shared by the sidebar, the window layout, the home shell and
// the notes page.
#include <QObject>

#include "provider/note_search.h"

namespace penwick {

class SidebarController : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  int selectedIndex() const { return _selectedIndex; }
  bool extended() const { return _extended; }
  void selectIndex(int index) {
    if (index == _selectedIndex) return;
    _selectedIndex = index;
    emit changed();
  }
  void setExtended(bool extended) {
    if (extended == _extended) return;
    _extended = extended;
    emit changed();
  }
  // What the notes page shows: the words searched for and the filters beside
  // them. Kept here so another page can open the notes page narrowed.
  const NoteFilter& notesFilter() const { return _notesFilter; }
  void setNotesFilter(NoteFilter filter) {
    if (filter == _notesFilter) return;
    _notesFilter = std::move(filter);
    emit notesFilterChanged();
  }
  // Opens the notes page showing only notes of this emotion.
  void showNotesWithEmotion(const std::string& emotion) {
    NoteFilter filter;
    filter.emotion = emotion;
    setNotesFilter(std::move(filter));
    selectIndex(1);
  }

 signals:
  void changed();
  void notesFilterChanged();

 private:
  int _selectedIndex = 0;
  bool _extended = true;
  NoteFilter _notesFilter;
};

}  // namespace penwick
