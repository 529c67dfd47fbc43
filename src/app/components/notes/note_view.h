// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The note pane: a header with the creation date, the classify button and
// "Done", above the self-saving editor.
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

#include "base/debouncer.h"
#include "components/shell/two_columns.h"
#include "models/mood.h"
#include "models/note.h"

class QLabel;
class QLineEdit;
class QAbstractButton;

namespace penwick {

class EntryDateEdit;
class PendingSaves;
class MoodBar;
class TagChips;
class TextEditor;

struct ToggleAppBarInputs {
  // The note's date, which the user may change ("Entry date").
  DateTime createdAt{};
  std::function<void(DateTime)> onDateEdited;
  std::function<void()> onPredict;
  std::function<void()> onDone;
  std::function<void()> onDelete;
  bool isSmallScreen = false;
};

class ToggleAppBar : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kHeight = 40;
  explicit ToggleAppBar(ToggleAppBarInputs inputs, QWidget* parent = nullptr);
  void setInputs(ToggleAppBarInputs inputs);
  // Shows the page's close control at the leading edge; empty hides it.
  void setCloseAction(std::function<void()> close);

  QAbstractButton* classifyButton() const { return _classify; }
  QAbstractButton* doneButton() const { return _done; }
  QAbstractButton* deleteButton() const { return _delete; }
  QAbstractButton* closeButton() const { return _close; }
  EntryDateEdit* dateEdit() const { return _date; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  ToggleAppBarInputs _inputs;
  std::function<void()> _closeAction;
  QAbstractButton* _close;
  EntryDateEdit* _date;
  QAbstractButton* _classify;
  QAbstractButton* _delete;
  QAbstractButton* _done;
};

struct NoteViewInputs {
  NoteItemPtr noteItem;
  bool isSmallScreen = false;
  std::function<void(NoteItemPtr)> onUpdate;
  std::function<void(const Note&)> makePrediction;
  std::function<void()> onClose;
  // Saves still on their way; while any is, the pane says why.
  PendingSaves* pendingSaves = nullptr;
  std::function<void(NoteItemPtr)> onDelete;
  // The note as stored now (its labels), whether a classification is on its
  // way, and how a correction of its labels is stored.
  std::optional<Note> stored;
  std::optional<MoodFacts> moodFacts;
  bool classifying = false;
  std::function<void(const std::optional<std::string>&, const std::optional<std::string>&)> onCorrect;
  // The user's own date for the note, and a tag chosen under its text.
  std::function<void(DateTime)> onSetDate;
  std::function<void(const std::string& tag)> onChooseTag;
};

class NoteView : public QWidget, public PagePane {
  Q_OBJECT
 public:
  explicit NoteView(NoteViewInputs inputs, QWidget* parent = nullptr);
  // New inputs; the pane keeps working on the item it was made with.
  void setInputs(NoteViewInputs inputs);
  void setPageCloseAction(std::function<void()> close) override;

  const NoteItemPtr& noteItem() const { return _noteItem; }
  ToggleAppBar* bar() const { return _bar; }
  TextEditor* editor() const { return _editor; }
  // "Title": one line above the text, empty by default.
  QLineEdit* titleField() const { return _title; }
  // The note's tags as typed so far, under its text.
  TagChips* tags() const { return _tags; }
  // "Not saved yet: …"; hidden while every save has landed.
  QLabel* saveNotice() const { return _saveNotice; }
  MoodBar* mood() const { return _mood; }
  // Says why the classify button did nothing (a note of only white space).
  QLabel* classifyNotice() const { return _notice; }

 private:
  // The operations the pane was last given; saves still waiting when the
  // pane goes away use them too.
  struct Ops {
    std::function<void(NoteItemPtr)> onUpdate;
    std::function<void(const Note&)> makePrediction;
    std::function<void()> onClose;
    std::function<void(NoteItemPtr)> onDelete;
    std::function<void(DateTime)> onSetDate;
    std::function<void(const std::string&)> onChooseTag;
  };

  ToggleAppBarInputs barInputs() const;
  std::function<void()> classify() const;
  std::function<void(const std::string&)> onTextChange() const;
  void showTags(const std::string& text);

  NoteItemPtr _noteItem;
  bool _isSmallScreen;
  std::shared_ptr<Ops> _ops;
  void showSaveNotice();

  ToggleAppBar* _bar;
  QLabel* _saveNotice;
  MoodBar* _mood;
  QLabel* _notice;
  QLineEdit* _title;
  TextEditor* _editor;
  TagChips* _tags;
  Debouncer _titleSave{500};
  QPointer<PendingSaves> _pendingSaves;
  QMetaObject::Connection _savesConnection;
};

}  // namespace penwick
