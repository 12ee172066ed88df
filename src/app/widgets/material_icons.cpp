/*
 * Turns an icon name into a pixmap, a QIcon or a label's picture. A name found in the code point
 * table is drawn as a single glyph from the mapped font file; if that fails, or the name is not in
 * the table, the name is drawn as text and the font's ligature makes the icon. Without the font
 * that text is one letter. The file path, its bytes, the sized fonts and the font family are
 * function statics, filled on first use and kept until the program ends.
 */
#include "widgets/material_icons.h"

#include <QDirIterator>
#include <QFile>
#include <QFontDatabase>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QHash>
#include <QLabel>
#include <QPainter>
#include <QRawFont>
#include <QStringList>
#include <algorithm>
#include <iterator>
#include <optional>
#include <string_view>

#include "utils/debug_console.h"

namespace {

constexpr const char* kTag = "material_icons";

// The icons the screens show, by the code point the font gives each ligature.
// Drawn from these, an icon needs neither the font database nor text shaping,
// whose first use costs a start-up a sixth of its time and most of a megabyte.
struct IconCodepoint {
  std::string_view name;
  char16_t codepoint;
};
// The lookup compares whole names from the top, so the order is free, but a name must be spelled
// exactly as callers pass it. A name left out here still draws, at the cost of loading the font
// database.
constexpr IconCodepoint kCodepoints[] = {
    {"add", 0xe145},
    {"arrow_back", 0xe5c4},
    {"assignment", 0xe85d},
    {"bar_chart", 0xe26b},
    {"book", 0xe865},
    {"cancel", 0xe5c9},
    {"cancel_presentation", 0xe0e9},
    {"check", 0xe5ca},
    {"check_circle", 0xe86c},
    {"check_circle_outline", 0xe92d},
    {"delete", 0xe872},
    {"edit", 0xe3c9},
    {"email", 0xe0be},
    {"error", 0xe000},
    {"file_download", 0xe2c4},
    {"file_upload", 0xe2c6},
    {"gas_meter", 0xec19},
    {"help", 0xe887},
    {"highlight_off", 0xe888},
    {"history", 0xe889},
    {"home", 0xe88a},
    {"lock", 0xe897},
    {"menu", 0xe5d2},
    {"nfc", 0xe1bb},
    {"picture_as_pdf", 0xe415},
    {"playlist_add", 0xe03b},
    {"settings_input_antenna", 0xe8bf},
    {"straighten", 0xe41c},
    {"tap_and_play", 0xe62b},
    {"thumb_down", 0xe8db},
    {"thumb_up", 0xe8dc},
    {"toggle_off", 0xe9f5},
    {"toggle_on", 0xe9f6},
    {"tune", 0xe429},
    {"usb", 0xe1e0},
    {"warning", 0xe002},
};

// Debian's fonts-material-design-icons-iconfont; elsewhere under the font
// folder in case another package placed it. Empty when not installed.
const QString& fontFile() {
  // Searched once per run, and an empty result is kept too: a font installed while the program
  // runs is not noticed until the next start.
  static const QString path = [] {
    const QString debian = "/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf";
    if (QFile::exists(debian)) return debian;
    QDirIterator search("/usr/share/fonts", {"MaterialIcons-Regular.ttf", "MaterialIcons-Regular.otf"},
                        QDir::Files, QDirIterator::Subdirectories);
    if (search.hasNext()) return search.next();
    logWarning("Material Icons font not found; icons show letters", kTag);
    return QString();
  }();
  return path;
}

// The font file mapped, not read: drawing a few icons touches a few pages.
const QByteArray& fontData() {
  // The file object is static because the byte array below may point straight into its mapping,
  // which lasts no longer than the QFile does.
  static QFile file(fontFile());
  static const QByteArray data = [] {
    if (fontFile().isEmpty() || !file.open(QIODevice::ReadOnly)) return QByteArray();
    const uchar* mapped = file.map(0, file.size());
    // If the file cannot be mapped its bytes are read into memory instead. fromRawData makes no
    // copy of the mapping.
    return mapped == nullptr ? file.readAll()
                             : QByteArray::fromRawData(reinterpret_cast<const char*>(mapped), file.size());
  }();
  return data;
}

const QRawFont& rawFont(int pixelSize) {
  static QHash<int, QRawFont> bySize;
  auto found = bySize.find(pixelSize);
  // One QRawFont is kept per pixel size, an invalid one included. The returned reference points
  // into the hash, so use it before asking for another size, whose insertion may move the entries.
  if (found == bySize.end()) found = bySize.insert(pixelSize, QRawFont(fontData(), pixelSize));
  return *found;
}

std::optional<char16_t> codepointOf(const QString& name) {
  // The string_view in the search points into this array, so it has to stay alive until the search
  // is over.
  const QByteArray key = name.toLatin1();
  const auto entry = std::find_if(std::begin(kCodepoints), std::end(kCodepoints), [&](const IconCodepoint& icon) {
    return icon.name == std::string_view(key.constData(), static_cast<std::size_t>(key.size()));
  });
  if (entry == std::end(kCodepoints)) return std::nullopt;
  return entry->codepoint;
}

// The font's family in the font database, for icons outside the table, which
// are drawn by their ligature name; empty when the font cannot be loaded.
const QString& ligatureFamily() {
  static const QString family = [] {
    // Both a missing file and a font that Qt rejects give -1 here, which ends in an empty family
    // name.
    const int id = fontFile().isEmpty() ? -1 : QFontDatabase::addApplicationFont(fontFile());
    const QStringList families = id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
    return families.isEmpty() ? QString() : families.front();
  }();
  return family;
}

// Centred as a one-line text of the glyph would be.
bool drawCodepoint(QPainter& painter, char16_t codepoint, int pixelSize) {
  const QRawFont& font = rawFont(pixelSize);
  if (!font.isValid()) return false;
  const QList<quint32> glyphs = font.glyphIndexesForString(QString(QChar(codepoint)));
  // Glyph index 0 is a font's "missing character" shape. Returning false lets pixmap() try the
  // ligature instead of showing an empty box.
  if (glyphs.size() != 1 || glyphs.front() == 0) return false;
  const qreal advance = font.advancesForGlyphIndexes(glyphs).front().x();
  QGlyphRun run;
  run.setRawFont(font);
  run.setGlyphIndexes(glyphs);
  run.setPositions({QPointF(0, 0)});
  const qreal lineHeight = font.ascent() + font.descent();
  // The position given to drawGlyphRun is the baseline, hence the added ascent. With size 24,
  // advance 20, ascent 22 and descent 6, x is (24 - 20) / 2 = 2 and y is (24 - 28) / 2 + 22 = 20.
  painter.drawGlyphRun(QPointF((pixelSize - advance) / 2, (pixelSize - lineHeight) / 2 + font.ascent()), run);
  return true;
}

void drawLigature(QPainter& painter, const QString& name, int pixelSize) {
  const bool haveFont = !ligatureFamily().isEmpty();
  QFont font = haveFont ? QFont(ligatureFamily()) : QGuiApplication::font();
  // The fallback letter is drawn at three quarters of the icon size, so a 24 px icon gets an 18 px
  // letter: "home" shows as "H".
  font.setPixelSize(haveFont ? pixelSize : pixelSize * 3 / 4);
  font.setStyleStrategy(QFont::PreferAntialias);
  painter.setFont(font);
  painter.drawText(QRect(0, 0, pixelSize, pixelSize), Qt::AlignCenter, haveFont ? name : name.left(1).toUpper());
}

}  // namespace

namespace MaterialIcons {

QStringList codepointIconNames() {
  QStringList names;
  for (const IconCodepoint& icon : kCodepoints)
    names << QString::fromLatin1(icon.name.data(), static_cast<qsizetype>(icon.name.size()));
  return names;
}

QPixmap pixmap(const QString& name, const QColor& colour, int pixelSize, qreal devicePixelRatio) {
  // The canvas is allocated in device pixels but painted in logical ones: 24 at a ratio of 2.0
  // gives 48 x 48 pixels, while the drawing code still works in 0 to 24.
  QPixmap canvas(QSize(pixelSize, pixelSize) * devicePixelRatio);
  canvas.setDevicePixelRatio(devicePixelRatio);
  canvas.fill(Qt::transparent);
  // An empty name gives a fully transparent pixmap of the right size, so layouts keep their space.
  if (name.isEmpty()) return canvas;
  QPainter painter(&canvas);
  painter.setRenderHint(QPainter::TextAntialiasing);
  painter.setPen(colour);
  const std::optional<char16_t> codepoint = codepointOf(name);
  if (!codepoint || !drawCodepoint(painter, *codepoint, pixelSize)) drawLigature(painter, name, pixelSize);
  return canvas;
}

QIcon icon(const QString& name, const QColor& colour, int pixelSize) {
  QIcon result;
  // Drawn at both ratios so that QIcon has a sharp picture for normal and for high-density
  // screens.
  result.addPixmap(pixmap(name, colour, pixelSize, 1.0));
  result.addPixmap(pixmap(name, colour, pixelSize, 2.0));
  return result;
}

void setLabelIcon(QLabel* label, const QString& name, const QColor& colour, int pixelSize) {
  label->setProperty("iconName", name);
  // Drawn for the label's pixel ratio at the time of this call; call again to change the icon, its
  // colour or its size.
  label->setPixmap(pixmap(name, colour, pixelSize, label->devicePixelRatioF()));
  label->setFixedSize(pixelSize, pixelSize);
  label->setAlignment(Qt::AlignCenter);
}

}  // namespace MaterialIcons
