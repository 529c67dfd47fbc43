/*
 * Supplies the palette, icon drawing, headline style and divider that the pages share. Icons take
 * one path: glyphIcon() wraps a glyph in an icon engine, the engine calls paintGlyph() for each
 * requested size, and that draws a character in the font from iconFont(). The font file is
 * registered once, on the first call that needs it, so a Qt GUI application object must exist by
 * then.
 */
#include "components/common_ui.h"

#include <QFontDatabase>
#include <QFrame>
#include <QGuiApplication>
#include <QIconEngine>
#include <QLabel>
#include <QPainter>
#include <QPixmap>

#include <cstdio>

#include "utils/helpers.h"

namespace penwick {

QPalette penwickPalette() {
  const QColor bg(colors::background), panel(colors::panel), text(colors::text);
  QPalette p;
  // Active and inactive windows get the same colours, so the look does not change when the window
  // loses the focus.
  for (auto group : {QPalette::Active, QPalette::Inactive}) {
    p.setColor(group, QPalette::Window, bg);
    p.setColor(group, QPalette::Base, bg);
    p.setColor(group, QPalette::AlternateBase, panel);
    p.setColor(group, QPalette::Button, panel);
    p.setColor(group, QPalette::WindowText, text);
    p.setColor(group, QPalette::Text, text);
    p.setColor(group, QPalette::ButtonText, text);
    p.setColor(group, QPalette::BrightText, text);
    p.setColor(group, QPalette::ToolTipBase, panel);
    p.setColor(group, QPalette::ToolTipText, text);
    p.setColor(group, QPalette::PlaceholderText, QColor(255, 255, 255, 128));
    p.setColor(group, QPalette::Highlight, QColor(colors::primary));
    p.setColor(group, QPalette::HighlightedText, bg);
    p.setColor(group, QPalette::Link, QColor(colors::primary));
    p.setColor(group, QPalette::Light, QColor(colors::border).lighter(130));
    p.setColor(group, QPalette::Midlight, QColor(colors::border));
    p.setColor(group, QPalette::Mid, QColor(colors::border));
    p.setColor(group, QPalette::Dark, bg.darker(130));
    p.setColor(group, QPalette::Shadow, QColor(0, 0, 0));
  }
  // Disabled text is white at 110 of 255, about 43 % opacity, fainter than the placeholder text at
  // 128, about 50 %.
  const QColor dim(255, 255, 255, 110);
  p.setColor(QPalette::Disabled, QPalette::Window, bg);
  p.setColor(QPalette::Disabled, QPalette::Base, bg);
  p.setColor(QPalette::Disabled, QPalette::Button, panel);
  p.setColor(QPalette::Disabled, QPalette::WindowText, dim);
  p.setColor(QPalette::Disabled, QPalette::Text, dim);
  p.setColor(QPalette::Disabled, QPalette::ButtonText, dim);
  return p;
}

namespace {
const QString& iconFamily() {
  // A static local runs its initialiser once, so the font is registered a single time. A failure
  // is remembered as well: the message is printed once and the fallback name is used from then on.
  static const QString family = [] {
    const auto path = fontDir() / "fa-solid-900.ttf";
    int id = QFontDatabase::addApplicationFont(QString::fromStdString(path.string()));
    // A negative id means the font could not be loaded. The family name is otherwise taken from
    // the file, so it need not match the fallback below.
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
    // The icon is the largest square that fits: a request for 40 by 24 gives 24 by 24.
    int side = qMin(size.width(), size.height());
    return QSize(side, side);
  }
  QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override { return {QSize(_size, _size)}; }
  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
    QColor c = _color;
    // Dims relative to the colour's own opacity, so a glyph at 0.5 is drawn at 0.2 when disabled.
    if (mode == QIcon::Disabled) c.setAlphaF(c.alphaF() * 0.4);
    paintGlyph(*painter, rect, _codepoint, c, qMin(rect.width(), rect.height()), _rotation);
  }
  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    return scaledPixmap(size, mode, state, 1.0);
  }
  QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override {
    // The pixmap is allocated in device pixels but painted in logical ones. A 16 pixel icon at
    // scale 2 gets 32 by 32 pixels, and the device pixel ratio lets paint() still work in a 16 by
    // 16 rectangle.
    QPixmap pm(size * scale);
    pm.setDevicePixelRatio(scale);
    // A new pixmap has undefined contents, so it must be cleared before the glyph is drawn over
    // it.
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
  QFont font(iconFamily());
  font.setWeight(QFont::Black);
  // Keeps Qt from taking a glyph this font lacks from some other font, which would show an
  // unrelated symbol.
  font.setStyleStrategy(QFont::NoFontMerging);
  font.setPixelSize(pixelSize);
  return font;
}

void paintGlyph(QPainter& painter, const QRectF& rect, char32_t codepoint, const QColor& color, int pixelSize,
                qreal rotation) {
  painter.save();
  painter.setRenderHint(QPainter::TextAntialiasing);
  painter.setFont(iconFont(pixelSize));
  painter.setPen(color);
  // The origin moves to the centre before turning, so the glyph spins in place. The box is then
  // laid around the origin: a 20 by 20 rectangle gives -10 to 10 both ways. save() and restore()
  // keep the caller's transform, font and pen.
  painter.translate(rect.center());
  painter.rotate(rotation);
  const QRectF box(-rect.width() / 2, -rect.height() / 2, rect.width(), rect.height());
  painter.drawText(box, Qt::AlignCenter, QString::fromUcs4(&codepoint, 1));
  painter.restore();
}

QIcon glyphIcon(char32_t codepoint, const QColor& color, int size, qreal rotation) {
  // QIcon takes ownership of the engine, so nothing here deletes it.
  return QIcon(new GlyphIconEngine(codepoint, color, size, rotation));
}

QFont headlineFont() {
  QFont font;
  font.setPixelSize(46);
  font.setWeight(QFont::ExtraBold);
  return font;
}

void applyHeadlineStyle(QLabel* label) {
  label->setFont(headlineFont());
  QPalette p = label->palette();
  p.setColor(QPalette::WindowText, Qt::white);
  label->setPalette(p);
}

QWidget* makeDivider(QWidget* parent) {
  auto* line = new QWidget(parent);
  line->setObjectName("divider");
  line->setFixedHeight(1);
  // A plain widget draws nothing by itself; filling it with its Window colour is what makes the
  // line visible.
  line->setAutoFillBackground(true);
  QPalette p = line->palette();
  p.setColor(QPalette::Window, QColor(255, 255, 255, 77));
  line->setPalette(p);
  return line;
}

}  // namespace penwick
