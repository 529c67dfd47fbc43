// SPDX-License-Identifier: GPL-3.0-or-later
#include "paper/journal_paper.h"

#include <QFile>
#include <QLocale>
#include <QPageLayout>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QTextLayout>

#include <cerrno>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "base/display_text.h"
#include "base/partial_file.h"

namespace penwick {

namespace {

// Lays notes out on pages and writes them as a PDF. exportPdf puts a PDF writer over a partial
// file and calls printNotes, which takes each note from the source and places its text through
// Pages; the partial file is committed only once the writer is gone and the file has flushed
// without error. Pages carries the shared state, the height reached and the page number: lay
// breaks text into lines, keep makes room, draw moves down the page, and finish has to come last.
QFont serif(double points, QFont::Weight weight = QFont::Normal) {
  QFont f;
  // Tinos comes with the fonts the program depends on; the others stand in.
  f.setFamilies({"Tinos", "Liberation Serif", "DejaVu Serif"});
  f.setStyleHint(QFont::Serif);
  f.setPointSizeF(points);
  f.setWeight(weight);
  return f;
}

QString capitalized(const std::string& label) {
  QString s = QString::fromStdString(label).toLower();
  if (!s.isEmpty()) s[0] = s[0].toUpper();
  return s;
}

// "Joy · Positive", or nothing for a note that was never classified.
QString moodLine(const Note& note) {
  // join puts the dot only between parts, so a note with a single label gets no stray separator.
  QStringList parts;
  if (auto e = note.emotion()) parts << capitalized(*e);
  if (auto s = note.sentiment()) parts << capitalized(*s);
  return parts.join(QString::fromUtf8(" · "));
}

// Where the next line goes, and the pages so far.
class Pages {
 public:
  explicit Pages(QPagedPaintDevice& device) : _device(device) {
    if (!_painter.begin(&device)) throw std::runtime_error("cannot draw on the pages");
    const QRect paint = device.pageLayout().paintRectPixels(device.logicalDpiX());
    // A strip two number lines high is set aside at the foot; `_bottom` is where the text above it
    // has to stop.
    _footer = QFontMetricsF(_numberFont, &device).height() * 2;
    _width = paint.width();
    _bottom = paint.height() - _footer;
  }

  // Lines of `text` as they fit the page's width.
  std::unique_ptr<QTextLayout> lay(const QString& text, const QFont& font) {
    // Given the device, the layout measures at the device's resolution; measured for the screen,
    // lines would break in the wrong places.
    auto layout = std::make_unique<QTextLayout>(text, font, &_device);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout->setTextOption(option);
    layout->beginLayout();
    // Each line needs its width before the next is created, because the width decides where the
    // next one starts.
    for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) line.setLineWidth(_width);
    layout->endLayout();
    return layout;
  }

  // Starts a new page unless `height` still fits on this one.
  void keep(double height) {
    // With `_bottom` at 1000 and `_y` at 980, a height of 20 stays and one of 30 moves on. `_y >
    // 0` lets a block taller than a page be drawn from the top instead of leaving an empty page
    // before it.
    if (_y > 0 && _y + height > _bottom) newPage();
  }

  void draw(const QTextLayout& layout, const QColor& color) {
    _painter.setPen(color);
    for (int i = 0; i < layout.lineCount(); ++i) {
      const QTextLine line = layout.lineAt(i);
      // Room is checked line by line, so a long paragraph can run on over the next page.
      keep(line.height());
      // QTextLine::draw adds the line's own offset within its layout; taking it off first puts the
      // line exactly at `_y`.
      line.draw(&_painter, QPointF(0, _y - line.y()));
      _y += line.height();
    }
  }

  // This may carry `_y` past `_bottom`; the next keep then starts a new page.
  void space(double height) { _y += height; }
  double lineHeight(const QFont& font) const { return QFontMetricsF(font, &_device).lineSpacing(); }

  // newPage numbers only the pages it leaves, so the last one gets its number here, while the
  // painter is still active.
  void finish() {
    number();
    _painter.end();
  }

 private:
  void number() {
    _painter.setFont(_numberFont);
    _painter.setPen(QColor(90, 90, 90));
    _painter.drawText(QRectF(0, _bottom + _footer / 2, _width, _footer / 2), Qt::AlignHCenter | Qt::AlignBottom,
                      QString::number(_page));
  }

  void newPage() {
    // The number belongs to the page being left, so it is drawn before the device moves on and
    // `_page` is counted up.
    number();
    if (!_device.newPage()) throw std::runtime_error("cannot start a new page");
    ++_page;
    _y = 0;
  }

  QPagedPaintDevice& _device;
  QPainter _painter;
  QFont _numberFont = serif(9);
  // All in device pixels; `_y` is the top of the next line, measured from the top of the printable
  // area.
  double _width = 0, _bottom = 0, _footer = 0, _y = 0;
  int _page = 1;
};

}  // namespace

bool printNotes(const NoteSource& source, QPagedPaintDevice& device, const PaperOptions& options,
                const ExportProgress& progress) {
  Pages pages(device);
  const QFont heading = serif(14, QFont::Bold), title = serif(12, QFont::DemiBold), mood = serif(9.5),
              body = serif(11.5);
  const QColor ink(20, 20, 20), quiet(100, 100, 100);
  const double bodyLine = pages.lineHeight(body);
  ExportCounter counter(progress, 64);
  source(
      [&](std::size_t n) { counter.begin(n); },
      [&](const Note& note) {
        if (counter.stopped()) return false;
        // The gap comes before a note, not after it, so the first one starts at the top of its
        // page.
        if (counter.written() > 0) pages.space(bodyLine * 1.5);
        auto date = pages.lay(QString::fromStdString(formatDate(note.createdAt, DateForm::kFull)), heading);
        std::unique_ptr<QTextLayout> named, felt;
        if (note.title && !note.title->empty()) named = pages.lay(QString::fromStdString(*note.title), title);
        const QString moodText = options.mood ? moodLine(note) : QString();
        if (!moodText.isEmpty()) felt = pages.lay(moodText, mood);
        // A heading never ends a page: it stays with its first lines of text.
        double head = date->boundingRect().height() + bodyLine * 2.5;
        if (named) head += named->boundingRect().height();
        if (felt) head += felt->boundingRect().height();
        // The 2.5 body lines in `head` are the half-line gap below plus two lines of text. Room
        // has to be made before the date is drawn, since a drawn heading cannot move to the next
        // page.
        pages.keep(head);
        pages.draw(*date, ink);
        if (named) pages.draw(*named, ink);
        if (felt) pages.draw(*felt, quiet);
        pages.space(bodyLine * 0.5);
        // One layout per paragraph; an empty line keeps its height.
        for (const QString& paragraph : QString::fromStdString(note.text).split('\n'))
          pages.draw(*pages.lay(paragraph, body), ink);
        return counter.wrote();
      });
  pages.finish();
  return counter.finish();
}

bool exportPdf(const NoteSource& source, const std::filesystem::path& target, const PaperOptions& options,
               const ExportProgress& progress) {
  // Pages are written out of order: a file, never a pipe.
  PartialFile partial(resolveWriteTarget(target, false).path);
  QFile file;
  // DontCloseHandle leaves the descriptor open when `file` closes, as it belongs to `partial`.
  if (!file.open(partial.fd(), QIODevice::WriteOnly, QFileDevice::DontCloseHandle))
    throw std::runtime_error("cannot write " + target.string() + ": " + file.errorString().toStdString());
  // Declared outside the block so that the writer can be destroyed before the flush and error
  // check below, with the result still at hand.
  bool finished = false;
  {
    QPdfWriter pdf(&file);
    // Resolution and page layout must be set before printNotes, because Pages reads them once,
    // when it is constructed.
    pdf.setResolution(300);
    pdf.setCreator("Penwick");
    pdf.setTitle("Journal");
    // Only the US system selects Letter; a locale with the UK's imperial system gets A4.
    const bool letter = QLocale().measurementSystem() == QLocale::ImperialUSSystem;
    pdf.setPageLayout(QPageLayout(QPageSize(letter ? QPageSize::Letter : QPageSize::A4), QPageLayout::Portrait,
                                  QMarginsF(22, 20, 22, 16), QPageLayout::Millimeter));
    finished = printNotes(source, pdf, options, progress);
  }
  // QFile buffers its writes, so a full disk may show only at this flush. Throwing here skips the
  // commit.
  if (!file.flush() || file.error() != QFileDevice::NoError)
    throw std::runtime_error("cannot write " + target.string() + ": " + file.errorString().toStdString());
  if (!finished) return false;  // the partial file goes with `partial`
  partial.commit();
  return true;
}

bool exportAny(const NoteSource& source, const std::filesystem::path& target, ExportFormat format,
               const PaperOptions& options, const ExportProgress& progress) {
  if (format == ExportFormat::Pdf) return exportPdf(source, target, options, progress);
  return exportNotes(source, target, format, progress);
}

}  // namespace penwick
