#include "report/report_pdf.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTextLayout>
#include <algorithm>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "app_theme.h"
#include "global_var.h"
#include "i18n/strings.h"
#include "qt_text.h"
#include "utils/atomic_file.h"
#include "widgets/dsp_widgets/band_map_painter.h"

namespace {

// Logical units are CSS pixels (96 per inch); fonts are sized in them too.
constexpr int kResolution = 96;
constexpr double kMarginMm = 15;
constexpr double kFooterHeight = 24;
// Share of the table's width per column: filter, input, input channels,
// output channels, band width, level, shift, warning.
constexpr double kColumnShares[] = {0.075, 0.07, 0.17, 0.17, 0.13, 0.07, 0.09, 0.225};

QFont fontOf(double pixels, bool bold = false) {
  QFont font("DejaVu Sans");
  font.setPixelSize(static_cast<int>(pixels));
  font.setBold(bold);
  // No ligatures: a search for "filter" must find it in the PDF.
  font.setStyleStrategy(QFont::PreferNoShaping);
  return font;
}

// Text laid out in lines of a given width.
struct Paragraph {
  std::shared_ptr<QTextLayout> layout;
  double height = 0;

  Paragraph(const QString& text, const QFont& font, double width, QPaintDevice* device)
      : layout(std::make_shared<QTextLayout>(text, font, device)) {
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout->setTextOption(option);
    layout->beginLayout();
    for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
      line.setLineWidth(width);
      line.setPosition(QPointF(0, height));
      height += line.height();
    }
    layout->endLayout();
  }
  int lines() const { return layout->lineCount(); }
  double lineHeight(int i) const { return layout->lineAt(i).height(); }
};

using Draw = std::function<void(QPainter&)>;

// Places the report's parts one under the other and opens a new page where
// the next part does not fit; every page is a list of drawing steps, drawn
// once the number of pages is known.
class ReportLayout {
 public:
  ReportLayout(const InstallationReport& report, QRectF page, QPaintDevice* device)
      : report_(report), page_(page), device_(device) {
    pages_.emplace_back();
    y_ = page_.top();
    // The labels' column: as wide as the longest label, at most a third of the page.
    const QFontMetricsF metrics(fontOf(12, true), device_);
    for (const ReportSection& section : report_.sections) {
      for (const ReportField& field : section.fields) {
        labelWidth_ = std::max(labelWidth_, metrics.horizontalAdvance(q(field.label)) + 16);
      }
    }
    labelWidth_ = std::min(labelWidth_, page_.width() / 3);
  }

  std::vector<std::vector<Draw>> run() {
    text(q(report_.title), fontOf(20, true), page_.left(), page_.width());
    y_ += 4;
    text(q(report_.origin), fontOf(12, true), page_.left(), page_.width());
    y_ += 8;
    for (const ReportSection& section : report_.sections) {
      if (section.fields.empty()) continue;
      heading(q(section.title));
      for (const ReportField& field : section.fields) row(q(field.label), q(field.value));
    }
    heading(q(report_.filtersTitle));
    filterTable();
    // The map's heading goes with the map onto the next page when both do not fit.
    room(60 + mapHeight());
    heading(q(report_.mapTitle));
    bandMap();
    return std::move(pages_);
  }

 private:
  double bottom() const { return page_.bottom() - kFooterHeight; }

  void room(double height) {
    if (y_ + height <= bottom() || y_ == page_.top()) return;
    pages_.emplace_back();
    y_ = page_.top();
    if (onNewPage_) onNewPage_();
  }

  void add(Draw step) { pages_.back().push_back(std::move(step)); }

  // A paragraph line by line: a long one goes on over the page break.
  void text(const QString& content, const QFont& font, double left, double width) {
    const Paragraph paragraph(content, font, width, device_);
    for (int i = 0; i < paragraph.lines(); ++i) {
      room(paragraph.lineHeight(i));
      const QPointF at(left, y_ - paragraph.layout->lineAt(i).y());
      add([layout = paragraph.layout, i, at](QPainter& painter) {
        painter.setPen(Colours::black);
        layout->lineAt(i).draw(&painter, at);
      });
      y_ += paragraph.lineHeight(i);
    }
  }

  void heading(const QString& title) {
    y_ += 10;
    room(60);  // a heading never ends a page alone
    text(title, fontOf(15, true), page_.left(), page_.width());
    const double line = y_ + 2;
    const double left = page_.left();
    const double right = page_.right();
    add([=](QPainter& painter) {
      painter.setPen(QPen(Colours::grey500, 0.8));
      painter.drawLine(QPointF(left, line), QPointF(right, line));
    });
    y_ += 6;
  }

  // Label on the left, value wrapping on the right.
  void row(const QString& label, const QString& value) {
    const QFont labelFont = fontOf(12, true);
    const QFont valueFont = fontOf(12);
    const Paragraph first(label, labelFont, labelWidth_ - 8, device_);
    room(first.height);
    const double top = y_;
    add([layout = first.layout, at = QPointF(page_.left(), top)](QPainter& painter) {
      painter.setPen(Colours::black);
      layout->draw(&painter, at);
    });
    text(value.isEmpty() ? QStringLiteral("-") : value, valueFont, page_.left() + labelWidth_,
         page_.width() - labelWidth_);
    y_ = std::max(y_, top + first.height) + 3;
  }

  // One table row; its cells wrap inside their columns and it never splits.
  void tableRow(const std::vector<std::string>& cells, bool header, bool flagged) {
    const QFont font = fontOf(10, header);
    std::vector<Paragraph> laid;
    double height = 0;
    double x = page_.left();
    std::vector<double> lefts;
    for (std::size_t c = 0; c < cells.size() && c < std::size(kColumnShares); ++c) {
      const double width = page_.width() * kColumnShares[c];
      laid.emplace_back(q(cells[c]), font, width - 6, device_);
      height = std::max(height, laid.back().height);
      lefts.push_back(x + 3);
      x += width;
    }
    height += 6;
    room(height);
    const QRectF band(page_.left(), y_, page_.width(), height);
    const QColor fill = header ? Colours::grey300 : (flagged ? Colours::paleRed : QColor());
    add([=](QPainter& painter) {
      if (fill.isValid()) painter.fillRect(band, fill);
      painter.setPen(QPen(Colours::grey400, 0.5));
      painter.drawLine(band.bottomLeft(), band.bottomRight());
      painter.setPen(Colours::black);
      for (std::size_t c = 0; c < laid.size(); ++c) laid[c].layout->draw(&painter, QPointF(lefts[c], band.top() + 3));
    });
    y_ += height;
  }

  void filterTable() {
    if (report_.filters.empty()) {
      text(q(report_.noFilters), fontOf(12), page_.left(), page_.width());
      return;
    }
    tableRow(report_.filterColumns, true, false);
    // On a new page the table goes on under its header again.
    onNewPage_ = [this] {
      auto again = std::move(onNewPage_);
      tableRow(report_.filterColumns, true, false);
      onNewPage_ = std::move(again);
    };
    for (const ReportFilterRow& filter : report_.filters) tableRow(filter.cells, false, filter.flagged);
    onNewPage_ = nullptr;
  }

  // Drawn larger than on screen, so its labels read on paper.
  static constexpr double kScale = 1.3;
  double mapHeight() const { return BandMapPainter::heightOf(report_.map) * kScale; }
  void bandMap() {
    const double height = BandMapPainter::heightOf(report_.map);
    room(height * kScale);
    const QPointF at(page_.left(), y_);
    const QRectF area(0, 0, page_.width() / kScale, height);
    add([map = report_.map, at, area](QPainter& painter) {
      painter.save();
      painter.translate(at);
      painter.scale(kScale, kScale);
      BandMapPainter(map, area).paint(painter, BandMapColours::from(AppTheme::palette(FlavorDefaults)), fontOf(10));
      painter.restore();
    });
    y_ += height * kScale;
  }

  const InstallationReport& report_;
  QRectF page_;
  QPaintDevice* device_;
  double y_ = 0;
  double labelWidth_ = 100;
  std::vector<std::vector<Draw>> pages_;
  std::function<void()> onNewPage_;
};

}  // namespace

QByteArray renderReportPdf(const InstallationReport& report) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QPdfWriter writer(&buffer);
  writer.setResolution(kResolution);
  writer.setTitle(q(report.title));
  writer.setCreator(q(report.footer));
  writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                   QMarginsF(kMarginMm, kMarginMm, kMarginMm, kMarginMm), QPageLayout::Millimeter));
  const QRect paint = writer.pageLayout().paintRectPixels(kResolution);
  const QRectF page(0, 0, paint.width(), paint.height());

  const std::vector<std::vector<Draw>> pages = ReportLayout(report, page, &writer).run();
  QPainter painter(&writer);
  const int count = static_cast<int>(pages.size());
  for (int i = 0; i < count; ++i) {
    if (i > 0) writer.newPage();
    for (const Draw& step : pages[static_cast<std::size_t>(i)]) step(painter);
    painter.setFont(fontOf(9));
    painter.setPen(Qt::darkGray);
    const QRectF footer(page.left(), page.bottom() - kFooterHeight + 8, page.width(), kFooterHeight - 8);
    const QString pageText = q(fill(t().report_page, {std::to_string(i + 1), std::to_string(count)}));
    const QFontMetricsF metrics(painter.font(), &writer);
    const double left = footer.width() - metrics.horizontalAdvance(pageText) - 24;
    painter.drawText(footer, Qt::AlignLeft | Qt::AlignVCenter,
                     metrics.elidedText(q(report.footer + "  ·  " + report.created + "  ·  " + report.origin),
                                        Qt::ElideMiddle, left));
    painter.drawText(footer, Qt::AlignRight | Qt::AlignVCenter, pageText);
  }
  painter.end();
  return bytes;
}

std::optional<std::string> writeReportPdf(const std::string& path, const InstallationReport& report) {
  const QByteArray bytes = renderReportPdf(report);
  return writeFileAtomically(path, std::span(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                             static_cast<std::size_t>(bytes.size())));
}
