#include <QFile>
#include <QFontDatabase>
#include <QImage>
#include <QPainter>
#include <QTest>

#include "widgets/material_icons.h"

namespace {

const QString kFontFile = "/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf";
constexpr int kSize = 48;

// The icon as the font draws its ligature: what a code point must match.
QImage ligature(const QString& family, const QString& name) {
  QImage image(kSize, kSize, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  QFont font(family);
  font.setPixelSize(kSize);
  painter.setFont(font);
  painter.setPen(Qt::black);
  painter.drawText(QRect(0, 0, kSize, kSize), Qt::AlignCenter, name);
  return image;
}

int inkedPixels(const QImage& image) {
  int count = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) count += qAlpha(image.pixel(x, y)) > 128;
  return count;
}

// Pixels whose coverage differs by more than a quarter: a different glyph
// differs in hundreds, the same glyph placed alike in a handful at most.
int differingPixels(const QImage& a, const QImage& b) {
  int count = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) count += std::abs(qAlpha(a.pixel(x, y)) - qAlpha(b.pixel(x, y))) > 64;
  return count;
}

}  // namespace

class MaterialIconsTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase() {
    if (!QFile::exists(kFontFile)) QSKIP("the Material Icons font is not installed");
    const int id = QFontDatabase::addApplicationFont(kFontFile);
    QVERIFY(id >= 0);
    family_ = QFontDatabase::applicationFontFamilies(id).value(0);
  }

  // Each code point of the table draws the glyph of its ligature, in place.
  void codepointsDrawTheirLigatures() {
    const QStringList names = MaterialIcons::codepointIconNames();
    QVERIFY(names.contains("usb") && names.contains("menu") && names.contains("settings_input_antenna"));
    for (const QString& name : names) {
      const QImage drawn = MaterialIcons::pixmap(name, Qt::black, kSize).toImage();
      const QImage expected = ligature(family_, name);
      QVERIFY2(inkedPixels(expected) > 20, qPrintable(name + ": the font has no such ligature"));
      QVERIFY2(differingPixels(drawn.convertToFormat(expected.format()), expected) <= kSize / 4,
               qPrintable(name + " is not drawn as its ligature"));
    }
  }

  // A name outside the table is still drawn, by its ligature; an empty one is blank.
  void otherNamesByLigature() {
    QVERIFY(!MaterialIcons::codepointIconNames().contains("face"));
    const QImage drawn = MaterialIcons::pixmap("face", Qt::black, kSize).toImage();
    const QImage expected = ligature(family_, "face");
    QVERIFY(inkedPixels(drawn) > 20);
    QCOMPARE(differingPixels(drawn.convertToFormat(expected.format()), expected), 0);
    QCOMPARE(inkedPixels(MaterialIcons::pixmap(QString(), Qt::black, kSize).toImage()), 0);
  }

 private:
  QString family_;
};

QTEST_MAIN(MaterialIconsTest)
#include "material_icons_test.moc"
