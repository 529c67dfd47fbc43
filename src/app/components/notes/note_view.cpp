// SPDX-License-Identifier: GPL-3.0-or-later
#include "components/notes/note_view.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QAbstractButton>
#include <QVBoxLayout>

#include "base/debouncer.h"
#include "base/display_text.h"
#include "components/notes/entry_date_edit.h"
#include "components/notes/mood_bar.h"
#include "components/notes/tag_chips.h"
#include "components/notes/text_editor.h"
#include "components/shell/bar_style.h"
#include "components/shell/emotion_icon.h"
#include "models/note_words.h"
#include "nlp/utils.h"
#include "provider/pending_saves.h"
#include "shortcuts.h"
#include "theme.h"

namespace penwick {


// The handlers look up _inputs when they fire rather than capturing a callback here, so setInputs
// can swap the callbacks later without reconnecting a signal.
ToggleAppBar::ToggleAppBar(ToggleAppBarInputs inputs, QWidget* parent) : QWidget(parent) {
  setFixedHeight(kHeight);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(4, 0, 8, 0);
  row->setSpacing(4);

  _close = makeIconButton(glyphs::kXmark, QStringLiteral("Close"), this);
  _close->hide();
  connect(_close, &QAbstractButton::clicked, this, [this] {
    // The action is copied before it is called, so it stays alive for the whole call even if it
    // leads back into setCloseAction and _closeAction is replaced.
    if (auto close = _closeAction) close();
  });
  row->addWidget(_close);
  row->addSpacing(8);

  _date = new EntryDateEdit(this);
  connect(_date, &EntryDateEdit::createdAtEdited, this, [this](DateTime t) {
    if (auto edited = _inputs.onDateEdited) edited(t);
  });
  row->addWidget(_date);
  row->addStretch(1);

  _classify = makeIconButton(glyphs::kBrain, QStringLiteral("Classify"), this);
  connect(_classify, &QAbstractButton::clicked, this, [this] {
    if (auto predict = _inputs.onPredict) predict();
  });
  row->addWidget(_classify);

  _delete = makeIconButton(glyphs::kTrash, QStringLiteral("Delete note"), this);
  describeShortcut(_delete, ShortcutId::kDeleteNote);
  _delete->setToolTip(QStringLiteral("Delete note (") + shortcutKeys(ShortcutId::kDeleteNote) +
                      QStringLiteral(" in the list)"));
  connect(_delete, &QAbstractButton::clicked, this, [this] {
    if (auto remove = _inputs.onDelete) remove();
  });
  row->addWidget(_delete);

  _done = makeTextButton(QStringLiteral("Done"), this);
  connect(_done, &QAbstractButton::clicked, this, [this] {
    if (auto done = _inputs.onDone) done();
  });
  row->addWidget(_done);

  // Comes last because it writes to the date field and the Done button, which must exist by now.
  setInputs(std::move(inputs));
}

void ToggleAppBar::setInputs(ToggleAppBarInputs inputs) {
  _inputs = std::move(inputs);
  _date->setCreatedAt(_inputs.createdAt);
  // Absent on small screens, taking no space.
  _done->setVisible(!_inputs.isSmallScreen);
}

void ToggleAppBar::setCloseAction(std::function<void()> close) {
  _closeAction = std::move(close);
  _close->setVisible(static_cast<bool>(_closeAction));
}

void ToggleAppBar::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), color(colors::panel)); }

// Builds the pane from top to bottom. The header and the mood bar start with empty inputs and get
// their real ones from setInputs at the end, because that call reads the editor's text and inset.
// The item and the _ops object are fixed here for the life of the pane; later inputs replace what
// _ops holds, not the object itself.
NoteView::NoteView(NoteViewInputs inputs, QWidget* parent)
    : QWidget(parent), _noteItem(inputs.noteItem), _isSmallScreen(inputs.isSmallScreen), _ops(std::make_shared<Ops>()) {
  setAccessibleName(QStringLiteral("Note"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  _bar = new ToggleAppBar({}, this);
  column->addWidget(_bar);
  _mood = new MoodBar({}, this);
  column->addWidget(_mood);
  _notice = new QLabel(QStringLiteral("Nothing to classify: the note is empty."), this);
  _notice->setAccessibleName(QStringLiteral("Classification notice"));
  _notice->setContentsMargins(12, 6, 12, 6);
  _notice->hide();
  column->addWidget(_notice);

  _saveNotice = new QLabel(this);
  _saveNotice->setObjectName("saveNotice");
  // Plain text keeps characters such as "<" in a notice from being taken for markup, which a
  // label's default format would try to detect.
  _saveNotice->setTextFormat(Qt::PlainText);
  _saveNotice->setWordWrap(true);
  _saveNotice->setContentsMargins(12, 6, 12, 6);
  // A label fills no background by default, so without this the notice colour set below would not
  // be seen.
  _saveNotice->setAutoFillBackground(true);
  QPalette notice = _saveNotice->palette();
  notice.setColor(QPalette::Window, color(colors::notice));
  notice.setColor(QPalette::WindowText, color(colors::text));
  _saveNotice->setPalette(notice);
  _saveNotice->hide();
  column->addWidget(_saveNotice);

  // An optional title above the text, saved with it.
  _title = new QLineEdit(this);
  _title->setObjectName("noteTitle");
  _title->setAccessibleName(QStringLiteral("Title"));
  _title->setPlaceholderText(QStringLiteral("Title"));
  _title->setFrame(false);
  _title->setFont(sizedFont(fontSizes::noteTitle, QFont::DemiBold, _title->font()));
  _title->setText(QString::fromStdString(_noteItem->title.value_or("")));
  // textEdited reports the user's typing but not setText, so putting a title in by code starts no
  // save.
  connect(_title, &QLineEdit::textEdited, this, [this](const QString& text) {
    // The closure takes the item, the operations and a copy of the title, so it can run later
    // without reading the field or the pane.
    _titleSave.run([item = _noteItem, ops = _ops, title = text.toStdString()] {
      // An emptied field is stored as no title, not as an empty one. The list's buildTitle tests
      // for a missing title and then shows the date instead.
      item->title = title.empty() ? std::nullopt : std::optional(title);
      if (ops->onUpdate) ops->onUpdate(item);
    });
  });
  // Enter goes on into the text.
  connect(_title, &QLineEdit::returnPressed, this, [this] { _editor->setFocus(Qt::TabFocusReason); });
  column->addWidget(_title);

  TextEditorInputs editorInputs;
  editorInputs.initialText = _noteItem->text;
  editorInputs.isSmallScreen = _isSmallScreen;
  editorInputs.onTextChange = onTextChange();
  _editor = new TextEditor(std::move(editorInputs), this);
  column->addWidget(_editor, 1);
  // The mood dims at the first keystroke, not when the save's delay runs out.
  connect(_editor, &QTextEdit::textChanged, this, [this] {
    // Once the mood is stale, further keystrokes skip the conversion of the whole text. setInputs
    // hands over the current text again.
    if (!_mood->isStale()) _mood->setCurrentText(_editor->text().toStdString());
  });

  _tags = new TagChips(this);
  _tags->setObjectName("noteTags");
  connect(_tags, &TagChips::tagChosen, this, [this](const std::string& tag) {
    if (auto choose = _ops->onChooseTag) choose(tag);
  });
  column->addWidget(_tags);
  // The stored text gives the first chips; after that the callback from onTextChange keeps them in
  // step.
  showTags(_noteItem->text);

  setInputs(std::move(inputs));
}

// Overwrites the shared Ops in place, so closures handed out earlier, among them saves still
// waiting, call the newest operations. The inputs are moved out piece by piece, so a member that
// has been moved must not be read again further down.
void NoteView::setInputs(NoteViewInputs inputs) {
  _isSmallScreen = inputs.isSmallScreen;
  *_ops = Ops{std::move(inputs.onUpdate), std::move(inputs.makePrediction), std::move(inputs.onClose),
             std::move(inputs.onDelete), std::move(inputs.onSetDate), std::move(inputs.onChooseTag)};
  // Comes after _isSmallScreen is set, because barInputs copies that value.
  _bar->setInputs(barInputs());
  MoodBarInputs mood;
  mood.note = std::move(inputs.stored);
  mood.classifying = inputs.classifying;
  mood.facts = std::move(inputs.moodFacts);
  // Taken from the editor and not from the stored note, since the text on screen can be ahead of
  // the store while a save waits.
  mood.currentText = _editor->text().toStdString();
  // The same steps as the header's classify button, so asking again from the mood bar also writes
  // waiting saves first and sends nothing for a blank note.
  mood.onClassifyAgain = classify();
  mood.onCorrect = std::move(inputs.onCorrect);
  _mood->setInputs(std::move(mood));
  _editor->setInputs({{}, _isSmallScreen, onTextChange()});
  // The text and the title stand as far in from the pane's edges.
  const int inset = _editor->inset();
  _title->setTextMargins(inset - 4, 12, inset, 0);
  _tags->setContentsMargins(inset, 0, inset, 10);

  // Reconnects only when the source changes, and drops the old connection first, so the pane
  // listens to one source at a time and repeated inputs add no second connection.
  if (inputs.pendingSaves != _pendingSaves) {
    disconnect(_savesConnection);
    _pendingSaves = inputs.pendingSaves;
    if (_pendingSaves)
      _savesConnection = connect(_pendingSaves, &PendingSaves::changed, this, &NoteView::showSaveNotice);
  }
  // Needed even when the source is the same or has just been connected: its signal tells of later
  // changes, not of how things stand now.
  showSaveNotice();
}

// An empty notice stands for both cases, no source and nothing to report, and hides the label so
// that it takes no room in the column.
void NoteView::showSaveNotice() {
  const QString notice = _pendingSaves ? _pendingSaves->notice() : QString();
  _saveNotice->setText(notice);
  _saveNotice->setAccessibleName(notice);
  _saveNotice->setVisible(!notice.isEmpty());
}

// Makes the callback that the editor runs with changed text. The item gets the text before
// onUpdate is called, so the receiver reads the new text from it. The guarded pointers turn null
// once the label or the pane is destroyed; the steps on screen then drop out while the save still
// goes through.
std::function<void(const std::string&)> NoteView::onTextChange() const {
  // Holds the item and the operations, not the pane: a save may land after the pane is gone.
  return [item = _noteItem, ops = _ops, notice = QPointer<QLabel>(_notice),
          self = QPointer<NoteView>(const_cast<NoteView*>(this))](const std::string& text) {
    // The notice said the note was empty, which may no longer hold after an edit.
    if (notice) notice->hide();
    item->text = text;
    if (self) self->showTags(text);
    if (ops->onUpdate) ops->onUpdate(item);
  };
}

// Builds the whole row of chips anew from the text, so a tag removed from the text loses its chip
// as well.
void NoteView::showTags(const std::string& text) {
  std::vector<TagChips::Tag> chips;
  for (std::string& tag : noteTags(text)) chips.push_back({std::move(tag), -1});
  _tags->setTags(std::move(chips));
}

std::function<void()> NoteView::classify() const {
  // The classify button does not wait: the answer arrives later through the store.
  // What the user sees is classified: a save still waiting in its delay is
  // written first, and it also brings the item's text up to date.
  return [item = _noteItem, ops = _ops, notice = QPointer<QLabel>(_notice)] {
    Debouncer::flushAll();
    // A blank note has nothing to classify: nothing is sent and nothing stored.
    const bool blank = !hasWords(item->text);
    // Set on each click, not just for a blank note, so a notice left by an earlier click goes away
    // once the note has words.
    if (notice) notice->setVisible(blank);
    if (!blank && ops->makePrediction) ops->makePrediction(item->toNote());
  };
}

// The callbacks made here take the item and the shared operations but not the pane, so they depend
// on no widget.
ToggleAppBarInputs NoteView::barInputs() const {
  ToggleAppBarInputs bar;
  // Always the creation date, even for a note with a title; the user may change it.
  bar.createdAt = _noteItem->createdAt;
  bar.onDateEdited = [item = _noteItem, ops = _ops](DateTime t) {
    // The item keeps the new date itself, so the next barInputs gives the date field this value
    // and not the earlier one.
    item->createdAt = t;
    if (ops->onSetDate) ops->onSetDate(t);
  };
  bar.isSmallScreen = _isSmallScreen;
  bar.onPredict = classify();
  bar.onDelete = [item = _noteItem, ops = _ops] {
    if (ops->onDelete) ops->onDelete(item);
  };
  bar.onDone = [ops = _ops] {
    if (ops->onClose) ops->onClose();
  };
  return bar;
}

// The bar keeps this action apart from its ToggleAppBarInputs, so later calls of setInputs leave
// the close button as it is.
void NoteView::setPageCloseAction(std::function<void()> close) { _bar->setCloseAction(std::move(close)); }

}  // namespace penwick
