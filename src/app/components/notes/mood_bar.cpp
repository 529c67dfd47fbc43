// SPDX-License-Identifier: GPL-3.0-or-later
#include "components/notes/mood_bar.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QLabel>
#include <QPainter>

#include <span>

#include "components/shell/bar_style.h"
#include "components/shell/common_ui.h"
#include "components/shell/emotion_icon.h"
#include "models/labels.h"
#include "models/mood.h"
#include "theme.h"

namespace penwick {

namespace {

// Item 0 clears and carries no data; the labels follow from item 1, showing the readable name but
// keeping the raw label as data. chosen() and showChoice() work on that data, so the wording shown
// can change without touching what is stored.
QComboBox* makeChoice(const QString& accessibleName, const QString& cleared, std::span<const char* const> labels,
                      std::string (*name)(std::string_view), QWidget* parent) {
  auto* box = new QComboBox(parent);
  box->setAccessibleName(accessibleName);
  box->setToolTip(accessibleName);
  box->addItem(cleared);  // no data: clears the correction
  for (const char* label : labels) box->addItem(QString::fromStdString(name(label)), QString(label));
  box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  return box;
}

// Item 0 has no data, so its QVariant is invalid and becomes "no correction" instead of an empty
// label.
std::optional<std::string> chosen(const QComboBox* box) {
  QVariant data = box->currentData();
  if (!data.isValid()) return std::nullopt;
  return data.toString().toStdString();
}

// findData gives -1 for a label the box does not list, and qMax turns that into 0, the "as
// classified" item. Setting the index from code does not send activated, so nothing is written
// back.
void showChoice(QComboBox* box, const std::optional<std::string>& label) {
  box->setCurrentIndex(label ? qMax(0, box->findData(QString::fromStdString(*label))) : 0);
}

void setTextColor(QLabel* label, QRgb rgba) {
  QPalette p = label->palette();
  p.setColor(QPalette::WindowText, color(rgba));
  label->setPalette(p);
}
}  // namespace

// Builds the three parts (summary, stale row, controls) first and fills them last: setInputs
// touches every label, both boxes and _layout, so it must stay at the end.
MoodBar::MoodBar(MoodBarInputs inputs, QWidget* parent) : QWidget(parent) {
  setObjectName("moodBar");
  _summary = new QWidget(this);
  auto* summary = new QHBoxLayout(_summary);
  summary->setContentsMargins(0, 0, 0, 0);
  summary->setSpacing(8);
  _icon = new QLabel(_summary);
  _icon->setFont(iconFont(fontSizes::moodIcon));
  _icon->setAccessibleName("Emotion icon");
  _emotion = new QLabel(_summary);
  _sentiment = new QLabel(_summary);
  summary->addWidget(_icon);
  summary->addWidget(_emotion);
  summary->addSpacing(12);
  summary->addWidget(_sentiment);
  summary->addStretch(1);

  // Once the text has changed since it was classified, the mood above is
  // dimmed and says so, with a way to classify the text as it is now.
  _staleRow = new QWidget(this);
  auto* stale = new QHBoxLayout(_staleRow);
  stale->setContentsMargins(0, 0, 0, 0);
  stale->setSpacing(8);
  _staleLabel = new QLabel(QStringLiteral("Classified before your last edit"), _staleRow);
  _staleLabel->setAccessibleName(_staleLabel->text());
  setTextColor(_staleLabel, colors::secondaryText);
  _classifyAgain = makeTextButton(QStringLiteral("Classify again"), _staleRow);
  _classifyAgain->setAccessibleName(QStringLiteral("Classify again"));
  _classifyAgain->setToolTip(QStringLiteral("Classify the text as it is now"));
  connect(_classifyAgain, &QAbstractButton::clicked, this, [this] {
    // Reads the callback at the time of the click, so the one from the latest setInputs is called.
    if (_inputs.onClassifyAgain) _inputs.onClassifyAgain();
  });
  stale->addWidget(_staleLabel);
  stale->addWidget(_classifyAgain);
  _staleRow->hide();

  _controls = new QWidget(this);
  auto* controls = new QHBoxLayout(_controls);
  controls->setContentsMargins(0, 0, 0, 0);
  controls->setSpacing(8);
  _correctEmotion = makeChoice("Correct emotion", "Emotion as classified", kEmotionLabels, emotionName, _controls);
  _correctSentiment =
      makeChoice("Correct sentiment", "Sentiment as classified", kSentimentLabels, sentimentName, _controls);
  controls->addWidget(_correctEmotion);
  controls->addWidget(_correctSentiment);
  // Only the user's choice writes: showing a stored label does not.
  connect(_correctEmotion, &QComboBox::activated, this, &MoodBar::correct);
  connect(_correctSentiment, &QComboBox::activated, this, &MoodBar::correct);

  _layout = new QBoxLayout(QBoxLayout::LeftToRight, this);
  _layout->setContentsMargins(20, 6, 12, 6);
  _layout->setSpacing(6);
  // The stretch gives the summary all spare width, which pushes the stale row and the controls to
  // the right end when everything is in one row.
  _layout->addWidget(_summary, 1);
  _layout->addWidget(_staleRow);
  _layout->addWidget(_controls);
  setInputs(std::move(inputs));
}

// Replaces everything the bar shows. This is the one place where a stale mood can become fresh
// again; setCurrentText only ever turns it stale.
void MoodBar::setInputs(MoodBarInputs inputs) {
  _inputs = std::move(inputs);
  // Points into _inputs, so it is taken after the move and holds only until _inputs is replaced.
  const Note* note = _inputs.note ? &*_inputs.note : nullptr;
  MoodText text = moodText(note, _inputs.classifying, _inputs.facts);
  EmotionIcon icon = getEmotionIcon(note ? note->emotion() : std::nullopt);
  _icon->setText(glyphText(icon.glyph));
  QPalette p = _icon->palette();
  p.setColor(QPalette::WindowText, color(icon.color));
  _icon->setPalette(p);

  _emotion->setText(QString::fromStdString(text.emotion));
  _emotion->setAccessibleName("Emotion: " + QString::fromStdString(text.emotion));
  _emotion->setToolTip(QString::fromStdString(text.emotionDetail));
  _emotion->setAccessibleDescription(QString::fromStdString(text.emotionDetail));
  _sentiment->setText(QString::fromStdString(text.sentiment));
  _sentiment->setAccessibleName("Sentiment: " + QString::fromStdString(text.sentiment));
  _sentiment->setToolTip(QString::fromStdString(text.sentimentDetail));
  _sentiment->setAccessibleDescription(QString::fromStdString(text.sentimentDetail));
  _sentiment->setVisible(!text.sentiment.empty());

  showChoice(_correctEmotion, note ? note->actualEmotionLabel : std::nullopt);
  showChoice(_correctSentiment, note ? note->actualSentimentLabel : std::nullopt);
  // A note that is not stored yet has nothing to correct.
  _controls->setEnabled(note != nullptr);
  // The order matters: the null check guards *note, and while a classification runs the mood is
  // not called stale, nor is the text checked.
  _stale = note && !_inputs.classifying && isMoodStale(*note, _inputs.facts, _inputs.currentText);
  // Called even when _stale is unchanged, because the new texts may have other widths and the rows
  // must be arranged again.
  showStale();
}

// Once stale, the mood stays so until the next setInputs: typing a letter and deleting it again
// leaves the row showing, although the text is back to what was classified.
void MoodBar::setCurrentText(const std::string& text) {
  _inputs.currentText = text;
  // Hashing the text on every keystroke is wasted once the mood is stale;
  // the next store update (the save) checks it again.
  if (_stale || !_inputs.note || _inputs.classifying) return;
  _stale = isMoodStale(*_inputs.note, _inputs.facts, text);
  if (_stale) showStale();
}

// Ends with arrange(), since showing or hiding the stale row changes the width one row needs.
void MoodBar::showStale() {
  setTextColor(_emotion, _stale ? colors::secondaryText : colors::text);
  setTextColor(_sentiment, _stale ? colors::secondaryText : colors::text);
  _icon->setEnabled(!_stale);
  _staleRow->setVisible(_stale);
  arrange();
}

// Sends both boxes together, so changing the emotion also passes on the sentiment as its box
// stands. The receiver gets the full pair, not a difference.
void MoodBar::correct() {
  if (_inputs.onCorrect) _inputs.onCorrect(chosen(_correctEmotion), chosen(_correctSentiment));
}

void MoodBar::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  arrange();
}

// Measures size hints, not current sizes, so the answer does not depend on the present direction
// and cannot flip back and forth. For example, a summary of 200, controls of 250, spacing of 6 and
// margins of 20 + 12 need 488: at 487 the parts stack. A visible stale row of 180 raises that to
// 674.
void MoodBar::arrange() {
  const QMargins m = _layout->contentsMargins();
  // isVisibleTo asks whether the row would show once the bar does; isVisible would be false for
  // every child until the bar itself is on screen, and the row's width would be missed.
  const int stale = _staleRow->isVisibleTo(this) ? _staleRow->sizeHint().width() + _layout->spacing() : 0;
  const int oneRow = _summary->sizeHint().width() + _layout->spacing() + stale + _controls->sizeHint().width() +
                     m.left() + m.right();
  const bool twoRows = width() < oneRow;
  // Runs on every resize, so it stops here unless the direction really has to change, sparing a
  // new layout.
  if (twoRows == _twoRows && _layout->direction() == (twoRows ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight))
    return;
  _twoRows = twoRows;
  _layout->setDirection(twoRows ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
  // Stacked parts keep their own width at the left instead of stretching across the pane; an empty
  // alignment restores the normal filling in one row.
  _layout->setAlignment(_controls, twoRows ? Qt::AlignLeft : Qt::Alignment());
  _layout->setAlignment(_staleRow, twoRows ? Qt::AlignLeft : Qt::Alignment());
}

void MoodBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), color(colors::background));
  // The border is the lowest pixel row, inside the layout's bottom margin of 6, so no child widget
  // covers it.
  p.fillRect(QRect(0, height() - 1, width(), 1), color(colors::border));
}

}  // namespace penwick
