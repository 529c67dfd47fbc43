// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The note pane's editor. It saves by itself: every change restarts a 500 ms
// delay, and only a pause that long hands the whole text to onTextChange.
#include <QTextEdit>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/debouncer.h"

namespace penwick {

struct TextEditorInputs {
  std::string initialText;
  bool isSmallScreen = false;
  std::function<void(const std::string&)> onTextChange;
};

class TextEditor : public QTextEdit {
  Q_OBJECT
 public:
  static constexpr int kSaveDelayMs = 500;

  explicit TextEditor(TextEditorInputs inputs, QWidget* parent = nullptr);
  // Takes new inputs; the buffer keeps what the user typed.
  void setInputs(TextEditorInputs inputs);

  // The note's text: what it was given, with the user's edits applied and
  // every character they did not touch kept as it was (line breaks of any
  // kind, no-break spaces), which the document's own plain text folds.
  QString text() const;

  Debouncer& debouncer() { return _debouncer; }
  int inset() const;

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void applyLook();
  void onTextChangeWrapper(const std::string& text);
  // Follows one change the document reports: [position, position + removed)
  // became [position, position + added).
  void followChange(int position, int removed, int added);
  // `before`, at `at` in _raw, is now `now`.
  void replaceStretch(qsizetype at, const QString& before, const QString& now);

  // The document's raw text as last seen (U+2029 between blocks), the
  // original break behind each of those separators (empty for the ones that
  // only cut a long line for showing), and whether the text itself changed
  // since the last textChanged.
  QString _raw;
  std::vector<QString> _breaks;
  bool _textChanged = false;

  bool _isSmallScreen;
  // The action waiting in the debouncer calls whatever onTextChange is current
  // when it fires, even after the editor is gone.
  std::shared_ptr<std::function<void(const std::string&)>> _onTextChange;
  Debouncer _debouncer{kSaveDelayMs};
  QString _lastText;
};

}  // namespace penwick
