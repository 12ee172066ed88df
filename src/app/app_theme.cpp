#include "app_theme.h"

namespace {

QString css(std::uint32_t argb) {
  const QColor colour = toQColor(argb);
  return QStringLiteral("rgba(%1, %2, %3, %4)")
      .arg(colour.red())
      .arg(colour.green())
      .arg(colour.blue())
      .arg(colour.alpha());
}

}  // namespace

namespace AppTheme {

ColorSwatch primarySwatch(const CustomDefaults& values) {
  return ThemeHelper::generateMaterialColor(values.colorPrimary);
}

QColor primaryDark(const CustomDefaults& values) { return toQColor(primarySwatch(values)[700]); }

QPalette palette(const CustomDefaults& values) {
  const ColorSwatch primary = primarySwatch(values);
  QPalette result;
  result.setColor(QPalette::Window, QColor(0xFA, 0xFA, 0xFA));
  result.setColor(QPalette::WindowText, QColor(0x21, 0x21, 0x21));
  result.setColor(QPalette::Base, Qt::white);
  result.setColor(QPalette::AlternateBase, toQColor(primary[50]));
  result.setColor(QPalette::Text, QColor(0x21, 0x21, 0x21));
  result.setColor(QPalette::PlaceholderText, QColor(0x75, 0x75, 0x75));
  result.setColor(QPalette::Button, Qt::white);
  result.setColor(QPalette::ButtonText, toQColor(primary[700]));
  result.setColor(QPalette::Highlight, toQColor(primary[500]));
  result.setColor(QPalette::HighlightedText, toQColor(values.colorText));
  result.setColor(QPalette::Link, toQColor(primary[700]));
  result.setColor(QPalette::ToolTipBase, QColor(0x61, 0x61, 0x61));
  result.setColor(QPalette::ToolTipText, Qt::white);
  result.setColor(QPalette::Disabled, QPalette::Text, QColor(0x9E, 0x9E, 0x9E));
  result.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x9E, 0x9E, 0x9E));
  result.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x9E, 0x9E, 0x9E));
  return result;
}

QString cardStyle(const QString& selector, const QColor& background) {
  return QStringLiteral(
             "%1 { background: %2; border-radius: 4px; border: 1px solid rgba(0, 0, 0, 22);"
             " border-bottom: 2px solid rgba(0, 0, 0, 55); }")
      .arg(selector, background.name());
}

QString styleSheet(const CustomDefaults& values) {
  const ColorSwatch primary = primarySwatch(values);
  QString sheet = QStringLiteral(R"(
QWidget#appBar { background: %P500%; }
QLabel#appBarTitle { color: %TEXT%; font-size: 20px; font-weight: 500; }
QToolButton[appBarButton="true"] { background: transparent; border: none; border-radius: 20px; padding: 8px; }
QToolButton[appBarButton="true"]:hover { background: rgba(255, 255, 255, 40); }
QToolButton[appBarButton="true"]:pressed { background: rgba(255, 255, 255, 80); }
QPushButton {
  background: transparent; color: %P700%; border: none; border-radius: 4px;
  padding: 8px 16px; font-weight: 600; }
QPushButton:hover { background: %P50%; }
QPushButton:pressed { background: %P100%; }
QPushButton:disabled { color: #9E9E9E; }
QPushButton[variant="contained"] { background: %P500%; color: %TEXT%; }
QPushButton[variant="contained"]:hover { background: %P600%; }
QPushButton[variant="contained"]:pressed { background: %P700%; }
QPushButton[variant="contained"]:disabled { background: #E0E0E0; color: #9E9E9E; }
QLineEdit, QComboBox, QSpinBox, QDoubleSpinBox {
  background: white; border: 1px solid #BDBDBD; border-radius: 4px; padding: 6px 8px; }
QLineEdit:focus, QComboBox:focus, QSpinBox:focus, QDoubleSpinBox:focus { border: 2px solid %P500%; }
QScrollArea { border: none; background: transparent; }
QSlider::groove:horizontal { height: 4px; background: %P100%; border-radius: 2px; }
QSlider::sub-page:horizontal { background: %P500%; border-radius: 2px; }
QSlider::handle:horizontal { background: %P500%; width: 18px; height: 18px; margin: -7px 0; border-radius: 9px; }
QProgressBar { border: none; background: %P100%; height: 6px; border-radius: 3px; text-align: center; }
QProgressBar::chunk { background: %P500%; border-radius: 3px; }
QTabBar::tab { background: %P500%; color: %TEXTDIM%; padding: 12px 20px; border: none;
  border-bottom: 2px solid %P500%; font-weight: 600; }
QTabBar::tab:selected { color: %TEXT%; border-bottom: 2px solid %TEXT%; }
QDialog { background: white; }
QMenu { background: white; border: 1px solid #E0E0E0; }
QMenu::item:selected { background: %P50%; color: #212121; }
)");
  QColor dimText = toQColor(values.colorText);
  dimText.setAlpha(180);
  sheet.replace("%P50%", css(primary[50]))
      .replace("%P100%", css(primary[100]))
      .replace("%P500%", css(primary[500]))
      .replace("%P600%", css(primary[600]))
      .replace("%P700%", css(primary[700]))
      .replace("%TEXTDIM%", css(dimText.rgba()))
      .replace("%TEXT%", css(values.colorText));
  return sheet;
}

}  // namespace AppTheme
