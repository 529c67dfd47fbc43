// SPDX-License-Identifier: GPL-3.0-or-later
#include "components/shell/common_ui.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFrame>
#include <QGuiApplication>
#include <QIconEngine>
#include <QLabel>
#include <QPainter>
#include <QPixmap>

#include <cstdio>

#include "base/paths.h"

namespace penwick {

namespace {
// Supplies the icon font, glyph icons, headline and divider looks, and keyboard focus movement
// confined to one area. The font file is registered once, on the first request, and its family
// name is kept for the life of the program; if loading fails, a fixed name is used instead. Icons
// and direct glyph drawing share paintGlyph, so both centre and rotate a glyph alike.
const QString& iconFamily() {
  static const QString family = [] {
    const auto path = fontDir() / "fa-solid-900.ttf";
    int id = QFontDatabase::addApplicationFont(QString::fromStdString(path.string()));
    QStringList families = id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
    if (families.isEmpty()) {
      std::fprintf(stderr, "cannot load icon font %s\n", path.c_str());
      return QString("Font Awesome 6 Free");
    }
    return families.front();
  }();
  return family;
}

// Paints the glyph again at each requested size so icons stay sharp at any scale.
class GlyphIconEngine : public QIconEngine {
 public:
  GlyphIconEngine(char32_t codepoint, QColor color, int size, qreal rotation)
      : _codepoint(codepoint), _color(color), _size(size), _rotation(rotation) {}
  QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override {
    int side = qMin(size.width(), size.height());
    return QSize(side, side);
  }
  QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override { return {QSize(_size, _size)}; }
  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
    QColor c = _color;
    if (mode == QIcon::Disabled) c.setAlphaF(c.alphaF() * 0.4);
    paintGlyph(*painter, rect, _codepoint, c, qMin(rect.width(), rect.height()), _rotation);
  }
  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    return scaledPixmap(size, mode, state, 1.0);
  }
  QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override {
    // The pixmap is sized in device pixels while painting stays in logical ones: a 24 by 24 icon
    // at scale 2 gets 48 by 48 pixels, and the ratio set next lets the same 24 by 24 rectangle
    // fill it.
    QPixmap pm(size * scale);
    pm.setDevicePixelRatio(scale);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    paint(&p, QRect(QPoint(0, 0), size), mode, state);
    return pm;
  }
  QIconEngine* clone() const override { return new GlyphIconEngine(*this); }

 private:
  char32_t _codepoint;
  QColor _color;
  int _size;
  qreal _rotation;
};
}  // namespace

QFont iconFont(int pixelSize) {
  QFont font = sizedFont(pixelSize, QFont::Black, QFont(iconFamily()));
  // Without merging, Qt does not borrow a glyph the icon font lacks from some other font.
  font.setStyleStrategy(QFont::NoFontMerging);
  return font;
}

void paintGlyph(QPainter& painter, const QRectF& rect, char32_t codepoint, const QColor& color, int pixelSize,
                qreal rotation) {
  painter.save();
  painter.setRenderHint(QPainter::TextAntialiasing);
  painter.setFont(iconFont(pixelSize));
  painter.setPen(color);
  // The origin moves to the centre of the rectangle first, so the rotation turns the glyph in
  // place; the box is then laid around that origin.
  painter.translate(rect.center());
  painter.rotate(rotation);
  const QRectF box(-rect.width() / 2, -rect.height() / 2, rect.width(), rect.height());
  painter.drawText(box, Qt::AlignCenter, QString::fromUcs4(&codepoint, 1));
  painter.restore();
}

QIcon glyphIcon(char32_t codepoint, const QColor& color, int size, qreal rotation) {
  // QIcon takes ownership of the engine.
  return QIcon(new GlyphIconEngine(codepoint, color, size, rotation));
}

QFont headlineFont() {
  return sizedFont(fontSizes::headline, QFont::ExtraBold);
}

void applyHeadlineStyle(QLabel* label) {
  label->setFont(headlineFont());
  QPalette p = label->palette();
  p.setColor(QPalette::WindowText, color(colors::text));
  label->setPalette(p);
}

QWidget* makeDivider(QWidget* parent) {
  auto* line = new QWidget(parent);
  line->setObjectName("divider");
  line->setFixedHeight(1);
  // A plain child widget paints no background of its own, so without this the line would be
  // invisible.
  line->setAutoFillBackground(true);
  QPalette p = line->palette();
  p.setColor(QPalette::Window, color(colors::divider));
  line->setPalette(p);
  return line;
}

bool focusWithin(QWidget* area, bool next) {
  QWidget* from = QApplication::focusWidget();
  // When focus is elsewhere, the walk starts at the area itself.
  if (!from || !(from == area || area->isAncestorOf(from))) from = area;
  QWidget* w = from;
  // The focus chain is a ring, so the walk ends when it comes back to its start; if nothing else
  // in the area can take focus, it stays where it is and the result is false. The policy test
  // looks at the Tab bit alone: StrongFocus contains it, ClickFocus does not.
  do {
    w = next ? w->nextInFocusChain() : w->previousInFocusChain();
    const bool inside = w == area || area->isAncestorOf(w);
    if (inside && w != from && !w->focusProxy() && w->isVisible() && w->isEnabled() &&
        (w->focusPolicy() & Qt::TabFocus)) {
      w->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
      return true;
    }
  } while (w != from);
  return false;
}

}  // namespace penwick
