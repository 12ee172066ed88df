/*
 * Turns the flavour record into the two things Qt draws from: a palette for standard roles and one
 * style sheet for named widgets and property selectors. Both start from the same swatch, generated
 * from the flavour's primary colour, and add the fixed shades of Colours. The sheet is kept as a
 * template with %NAME% placeholders that are replaced by colour text just before it is returned.
 * After that, a widget changes its look through a property, and restyle() makes the style evaluate
 * the selectors again.
 */
#include "app_theme.h"

#include <QStyle>
#include <utility>

namespace {

// Writes a colour in the form style sheets take, with alpha on the same 0 to 255 scale as red,
// green and blue. For example 0x80FF0000 becomes rgba(255, 0, 0, 128). Keeping alpha in the text
// is what lets a translucent colour go through the same replacement as an opaque one.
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

// The swatch is generated anew at each call, so callers that need several shades keep the result
// in a local.
ColorSwatch primarySwatch(const CustomDefaults& values) {
  return ThemeHelper::generateMaterialColor(values.colorPrimary);
}

QColor primaryDark(const CustomDefaults& values) { return toQColor(primarySwatch(values)[700]); }

// Highlight and HighlightedText form a pair: the flavour's text colour is meant to be read on
// shade 500, as on the app bar in the style sheet. A change to one of them affects the legibility
// of the other.
QPalette palette(const CustomDefaults& values) {
  const ColorSwatch primary = primarySwatch(values);
  QPalette result;
  result.setColor(QPalette::Window, Colours::grey50);
  result.setColor(QPalette::WindowText, Colours::grey900);
  result.setColor(QPalette::Base, Colours::white);
  result.setColor(QPalette::AlternateBase, toQColor(primary[50]));
  result.setColor(QPalette::Text, Colours::grey900);
  result.setColor(QPalette::PlaceholderText, Colours::grey600);
  result.setColor(QPalette::Button, Colours::white);
  result.setColor(QPalette::ButtonText, toQColor(primary[700]));
  result.setColor(QPalette::Highlight, toQColor(primary[500]));
  result.setColor(QPalette::HighlightedText, toQColor(values.colorText));
  result.setColor(QPalette::Link, toQColor(primary[700]));
  result.setColor(QPalette::ToolTipBase, Colours::grey700);
  result.setColor(QPalette::ToolTipText, Colours::white);
  // setColor() without a group sets the role for all groups, disabled included. These three lines
  // therefore have to follow the general ones above; placed earlier, they would be overwritten and
  // disabled text would look enabled.
  result.setColor(QPalette::Disabled, QPalette::Text, Colours::grey500);
  result.setColor(QPalette::Disabled, QPalette::ButtonText, Colours::grey500);
  result.setColor(QPalette::Disabled, QPalette::WindowText, Colours::grey500);
  return result;
}

// Changing a dynamic property does not by itself make Qt match the sheet's selectors again. Taking
// the style off the widget and putting it back does, and update() then schedules the repaint. The
// value must read as the selector spells it: a bool true matches [greyed="true"].
void restyle(QWidget* widget, const char* property, const QVariant& value) {
  // Polishing is costly, so an unchanged value ends here. A property never set reads as an invalid
  // QVariant, which differs from false, so the first call with false still goes through.
  if (widget->property(property) == value) return;
  widget->setProperty(property, value);
  widget->style()->unpolish(widget);
  widget->style()->polish(widget);
  widget->update();
}

QString styleSheet(const CustomDefaults& values) {
  const ColorSwatch primary = primarySwatch(values);
  // Among rules of equal weight the later one wins, so :pressed stays after :hover: a button
  // pressed with the mouse is hovered as well. DspUi--TappableCard is the style sheet spelling of
  // the class DspUi::TappableCard, as :: is not allowed in a selector. An unselected tab has a
  // bottom border in its own background colour, so selecting it recolours the line without
  // changing the tab's height.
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
QPushButton:disabled { color: %GREY500%; }
QPushButton[variant="contained"] { background: %P500%; color: %TEXT%; }
QPushButton[variant="contained"]:hover { background: %P600%; }
QPushButton[variant="contained"]:pressed { background: %P700%; }
QPushButton[variant="contained"]:disabled { background: %GREY300%; color: %GREY500%; }
QLineEdit, QComboBox, QSpinBox, QDoubleSpinBox {
  background: white; border: 1px solid %GREY400%; border-radius: 4px; padding: 6px 8px; }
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
QDialog#yesNoAlert, QDialog[roundDialog="true"] { border-radius: 15px; }
QDialog#wrongDeviceDialog { background: %YELLOW%; }
QMenu { background: white; border: 1px solid %GREY300%; }
QMenu::item:selected { background: %P50%; color: %GREY900%; }
QLabel#secondaryText, QLabel#slotSubtitle, QLabel#drawerVersion { color: %GREY700%; }

/* Cards: rounded, their elevation drawn as borders (a blurred shadow per card
   would be rendered off-screen at every repaint, and a list holds dozens). */
QFrame#card, QFrame#deviceCard, DspUi--TappableCard {
  background: white; border-radius: 4px; border: 1px solid rgba(0, 0, 0, 22);
  border-bottom: 2px solid rgba(0, 0, 0, 55); }
DspUi--TappableCard[greyed="true"] { background: %GREY300%; }
DspUi--TappableCard:focus { border: 2px solid %P500%; }
QFrame[editorCard="true"] { background: white; border-radius: 4px; border: none; }

/* The settings list's panels. */
QFrame#nameBlock { background: %PRIMARY%; border-top-left-radius: 4px; border-bottom-left-radius: 4px; }
QLabel#nameLabel, QLabel#inputName { color: %TEXT%; background: transparent; }
QLabel#nameSubtitle { color: white; background: transparent; }
QFrame#inputBlock { background: %LIGHTBLUE%; border-radius: 4px; }
QFrame#inputBlock[greyed="true"] { background: %GREY400%; }
QLabel#slotDisc { background: %LIGHTBLUE%; border-radius: 18px; color: black; }
QLabel#slotDisc[mark="off"] { background: %GREY400%; }
QLabel#slotDisc[mark="warning"] { background: %RED%; }
QPushButton#addFilterButton { background: %GREEN%; border-radius: 16px; }
QPushButton#addFilterButton:pressed { background: %GREENDARK%; }
QPushButton[textButton="true"] { color: %BLUEDARK%; padding: 6px 12px; }

/* Editors: CONFIRM and CANCEL. */
QPushButton#confirmButton, QPushButton#cancelButton { color: white; border-radius: 4px; padding: 0 16px; }
QPushButton#confirmButton { background: %BLUE%; }
QPushButton#cancelButton { background: %GREY600%; }

QFrame#deviceCard { font-size: 16px; }
QFrame#toast { background: %RED%; border-radius: 24px; }
QFrame#toast[success="true"] { background: %GREEN%; }
QLabel#toastText { color: white; font-size: 20px; background: transparent; }

/* The device manager's bottom bar, dialogs and snack bar. */
QWidget#bottomBar { background: white; border-top: 1px solid %GREY300%; }
QPushButton[dialogButton="true"] { color: %BLUE%; border: none; padding: 8px; }
QLabel#snackBar { background: %GREY850%; color: white; padding: 14px 16px; font-size: 14px; }
QLabel#yesNoTitle { font-size: 20px; font-weight: bold; }
QLabel#wrongDeviceText { font-size: 22px; }
QLineEdit[invalid="true"] { border: 2px solid %RED%; }
QLabel#fillStatus[problem="true"] { color: %RED%; }

/* Service and factory screens. */
QLabel[valueHeader="true"] { background: %SKYBLUE%; color: white; }
QPushButton[resultButton="true"] {
  color: white; background: %BLUE%; font-size: 18px; border: none; border-radius: 4px; padding: 8px 16px; }

/* The side menu. */
QFrame#drawerMenu, QWidget#drawerEntryList, QWidget#drawerViewport { background: white; }
QWidget#drawerHeader { background: %PRIMARY%; }
QFrame#drawerDivider { background: %P700%; border: none; }
QToolButton#drawerMailButton { border: none; border-radius: 24px; padding: 9px; }
QToolButton#drawerMailButton:hover { background: rgba(0, 0, 0, 20); }
QPushButton[drawerEntry="true"] { background: transparent; border: none; border-radius: 0; padding: 0; }
QPushButton[drawerEntry="true"]:hover { background: rgba(0, 0, 0, 12); }
QPushButton[drawerEntry="true"]:pressed { background: rgba(0, 0, 0, 30); }
QLabel#drawerEntryTitle { color: %GREY900%; font-size: 16px; }
)");
  // Unselected tabs use the flavour's text colour at 180 of 255, about 71 percent. The alpha that
  // colorText carries itself is replaced, not scaled.
  QColor dimText = toQColor(values.colorText);
  dimText.setAlpha(180);
  // Each placeholder used in the sheet needs an entry here, or its name stays in the text as an
  // invalid colour. The closing percent sign is part of the key, so %P50% does not match inside
  // %P500%, nor %TEXT% inside %TEXTDIM%, and the order of the entries is free.
  const std::pair<const char*, QColor> colours[] = {
      {"%P50%", toQColor(primary[50])},    {"%P100%", toQColor(primary[100])},
      {"%P500%", toQColor(primary[500])},  {"%P600%", toQColor(primary[600])},
      {"%P700%", toQColor(primary[700])},  {"%PRIMARY%", toQColor(values.colorPrimary)},
      {"%TEXTDIM%", dimText},              {"%TEXT%", toQColor(values.colorText)},
      {"%GREY300%", Colours::grey300},     {"%GREY400%", Colours::grey400},
      {"%GREY500%", Colours::grey500},     {"%GREY600%", Colours::grey600},
      {"%GREY700%", Colours::grey700},     {"%GREY850%", Colours::grey850},
      {"%GREY900%", Colours::grey900},     {"%LIGHTBLUE%", Colours::lightBlue},
      {"%BLUE%", Colours::blue},           {"%BLUEDARK%", Colours::blueDark},
      {"%GREEN%", Colours::green},         {"%GREENDARK%", Colours::greenDark},
      {"%RED%", Colours::red},             {"%SKYBLUE%", Colours::skyBlue},      {"%YELLOW%", Colours::yellow},
  };
  // The inserted text holds no percent sign, so one replacement cannot create a placeholder for a
  // later one.
  for (const auto& [placeholder, colour] : colours) sheet.replace(placeholder, css(colour.rgba()));
  return sheet;
}

}  // namespace AppTheme
