/*
 * Builds the side menu and carries out what its buttons ask for. The constructor stacks header,
 * entry list, mail button, divider and version line, and fills the list from the custom values. A
 * click on an entry goes to openEntry, which asks for the menu to be closed and then pushes the
 * route on the navigator of context_, the calling screen. The mail button tries the system's mail
 * program and falls back to showing the address. The version text arrives later through a
 * callback.
 */
#include "widgets/drawer_menu_generator.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include "app_theme.h"
#include "i18n/strings.h"
#include "navigator.h"
#include "platform/app_version.h"
#include "platform/asset_images.h"
#include "platform/qt_url_launcher.h"
#include "utils/debug_console.h"
#include "qt_text.h"
#include "widgets/material_icons.h"
#include "widgets/utils_widgets/address_dialog.h"

namespace {

constexpr const char* kTag = "drawer_menu_generator";
constexpr int kHeaderPadding = 16;
constexpr int kAvatarSize = 40;

// Paints a filled circle in the primary colour with the icon in the text colour on top, and
// returns it as a label owned by parent.
QLabel* avatar(const QString& iconName, const CustomDefaults& values, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setObjectName("drawerEntryAvatar");
  QPixmap canvas(kAvatarSize, kAvatarSize);
  canvas.fill(Qt::transparent);
  {
    // The braces end the painter before the canvas is handed on: a pixmap should not be copied
    // while a painter is still active on it.
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(toQColor(values.colorPrimary));
    painter.drawEllipse(0, 0, kAvatarSize, kAvatarSize);
    const QPixmap glyph = MaterialIcons::pixmap(iconName, toQColor(values.colorText), 24);
    // Centres the 24 pixel glyph: (40 - 24) / 2 leaves 8 pixels on each side.
    painter.drawPixmap((kAvatarSize - 24) / 2, (kAvatarSize - 24) / 2, glyph);
  }
  label->setPixmap(canvas);
  label->setFixedSize(kAvatarSize, kAvatarSize);
  label->setProperty("iconName", iconName);
  // The label covers part of the entry's button, so it must let mouse events through or clicks on
  // the icon would not reach the button.
  label->setAttribute(Qt::WA_TransparentForMouseEvents);
  return label;
}

}  // namespace

// entries_ is created without a parent and is adopted by the scroll area in entryList. That call
// must come before the first addEntry, which needs the layout entryList puts on entries_.
DrawerMenu::DrawerMenu(QWidget* context, const RouteArguments& arguments, QWidget* parent)
    : QFrame(parent), context_(context), arguments_(arguments), entries_(new QWidget) {
  const CustomDefaults& values = arguments_.customValues;
  setObjectName("drawerMenu");
  setAutoFillBackground(true);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(logoHeader());
  // Stretch 1 gives the list the spare height, which holds the mail button, divider and version
  // line at the bottom.
  layout->addWidget(entryList(), 1);

  addEntry("Home", "home", "drawerEntryHome", Routes::devicesBrowser, "Home");
  // The two test entries depend on their pictures: a flavour with no picture configured for a test
  // does not offer that test.
  if (!values.assetTestNfc.empty()) {
    addEntry("NFC TEST", "nfc", "drawerEntryNfcTest", Routes::testNfc, "NFC Test");
  }
  if (!values.assetBrdgWhois.empty()) {
    addEntry("BRDG-02 WHOIS?", "gas_meter", "drawerEntryBrdgWhois", Routes::testBrdg, "BRDG-02 WHOIS?");
  }
  layout->addLayout(mailRow());

  // Divider in the theme's dark primary colour, indented 10 on both sides.
  auto* dividerRow = new QHBoxLayout;
  dividerRow->setContentsMargins(10, 8, 10, 8);
  auto* divider = new QFrame(this);
  divider->setObjectName("drawerDivider");
  divider->setFixedHeight(1);
  dividerRow->addWidget(divider);
  layout->addLayout(dividerRow);

  // Version line: "..." until the version arrives.
  version_ = new QLabel(QString::fromStdString(t().version("...")), this);
  version_->setObjectName("drawerVersion");
  version_->setAlignment(Qt::AlignCenter);
  version_->setContentsMargins(0, 4, 0, 16);
  layout->addWidget(version_);
  // The callback holds a guarded pointer because the version may arrive after the label has been
  // destroyed; the text is then dropped.
  QPointer<QLabel> versionLabel = version_;
  queryApplicationVersion(this, [versionLabel](const QString& version) {
    if (versionLabel) versionLabel->setText(QString::fromStdString(t().version(version.toStdString())));
  });
}

// The logo across the header's width on the primary colour.
QWidget* DrawerMenu::logoHeader() {
  auto* header = new QWidget(this);
  header->setObjectName("drawerHeader");
  header->setAttribute(Qt::WA_StyledBackground);
  auto* headerLayout = new QVBoxLayout(header);
  headerLayout->setContentsMargins(kHeaderPadding, kHeaderPadding, kHeaderPadding, kHeaderPadding);
  auto* logo = new QLabel(header);
  logo->setObjectName("drawerLogo");
  logo->setAlignment(Qt::AlignCenter);
  const QPixmap picture = assetPixmap(arguments_.customValues.assetLogo);
  // The drawer's width less the padding on both sides: 304 - 2 * 16 = 272 pixels.
  const int logoWidth = kWidth - 2 * kHeaderPadding;
  // A logo that could not be loaded gives a null pixmap. The label then stays empty, and the
  // minimum height below still keeps the header from collapsing.
  if (!picture.isNull()) {
    logo->setPixmap(picture.scaledToWidth(logoWidth, Qt::SmoothTransformation));
  }
  logo->setMinimumHeight(96);
  headerLayout->addWidget(logo);
  return header;
}

// The scrolling list addEntry fills.
QScrollArea* DrawerMenu::entryList() {
  auto* scroll = new QScrollArea(this);
  scroll->setObjectName("drawerEntries");
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  entries_->setObjectName("drawerEntryList");
  scroll->viewport()->setObjectName("drawerViewport");
  auto* entriesLayout = new QVBoxLayout(entries_);
  entriesLayout->setContentsMargins(0, 8, 0, 8);
  entriesLayout->setSpacing(0);
  // This stretch pushes the entries to the top and must stay the last item, because addEntry
  // inserts relative to it.
  entriesLayout->addStretch(1);
  scroll->setWidget(entries_);
  return scroll;
}

// The button that writes to support.
QHBoxLayout* DrawerMenu::mailRow() {
  const CustomDefaults& values = arguments_.customValues;
  auto* row = new QHBoxLayout;
  row->setContentsMargins(0, 4, 0, 4);
  auto* mail = new QToolButton(this);
  mail->setObjectName("drawerMailButton");
  mail->setProperty("iconName", "email");
  mail->setIcon(MaterialIcons::icon("email", toQColor(values.colorPrimary), 30));
  mail->setIconSize({30, 30});
  mail->setAutoRaise(true);
  mail->setCursor(Qt::PointingHandCursor);
  mail->setFocusPolicy(Qt::NoFocus);
  mail->setToolTip(QString::fromStdString(values.emailAddress));
  // The button is also kept in mailButton_ below, so mailButton() returns null until this method
  // has run.
  connect(mail, &QToolButton::clicked, this, &DrawerMenu::mailSupport);
  mailButton_ = mail;
  row->addStretch(1);
  row->addWidget(mail);
  row->addStretch(1);
  return row;
}

// Makes the entry a plain button with its own row of avatar and label instead of button text. The
// title is therefore also stored as a property, which entryTitles and entryButton read, and as the
// accessible name, since the button itself has no text.
void DrawerMenu::addEntry(const QString& title, const QString& iconName, const QString& objectName,
                          const QString& route, const QString& routeTitle) {
  auto* button = new QPushButton(entries_);
  button->setObjectName(objectName);
  button->setProperty("title", title);
  button->setAccessibleName(title);
  button->setCursor(Qt::PointingHandCursor);
  button->setFixedHeight(56);
  button->setProperty("drawerEntry", true);
  auto* row = new QHBoxLayout(button);
  row->setContentsMargins(16, 0, 16, 0);
  row->setSpacing(16);
  row->addWidget(avatar(iconName, arguments_.customValues, button));
  auto* label = new QLabel(title, button);
  label->setObjectName("drawerEntryTitle");
  label->setAttribute(Qt::WA_TransparentForMouseEvents);
  row->addWidget(label, 1);
  connect(button, &QPushButton::clicked, this,
          [this, title, route, routeTitle] { openEntry(title, route, routeTitle); });
  auto* list = static_cast<QVBoxLayout*>(entries_->layout());
  // With the stretch alone, count() is 1 and the first entry goes to index 0; the second finds a
  // count of 2 and goes to index 1. Entries thus keep the order of the calls.
  list->insertWidget(list->count() - 1, button);  // before the closing stretch
}

// The close request goes out first, so the menu can go away before the new page comes up. title is
// used for the log, while routeTitle becomes the title of the opened page: "NFC TEST" in the menu
// opens "NFC Test".
void DrawerMenu::openEntry(const QString& title, const QString& route, const QString& routeTitle) {
  logInfo("DrawerMenu: " + title.toStdString() + " pressed", kTag);
  Q_EMIT closeRequested();
  RouteArguments next;
  next.title = routeTitle;
  next.customValues = arguments_.customValues;
  if (Navigator* navigator = Navigator::of(context_)) {
    // The push is passed on as a callback with its own copies of route and arguments, and a
    // guarded navigator pointer, so it reads nothing from this menu, which may have been closed by
    // then.
    Navigator::leaveThen(context_, [navigator = QPointer<Navigator>(navigator), route, next] {
      if (navigator) navigator->pushNamed(route, next);
    });
  } else {
    logError("DrawerMenu: no navigator to open " + route.toStdString(), kTag);
  }
}

// Composes a mailto address and hands it to the launcher. When the launcher reports failure, the
// user is shown the address in a dialog over the calling screen and can still write by other
// means.
void DrawerMenu::mailSupport() {
  const std::string& address = arguments_.customValues.emailAddress;
  QUrl uri;
  uri.setScheme("mailto");
  uri.setPath(QString::fromStdString(address));
  if (!urlLauncher().launch(uri.toString().toStdString())) {
    logError("Could not mail to " + address, kTag);
    showAddress(context_, q(t().no_mail_program), q(address));
  }
}

QStringList DrawerMenu::entryTitles() const {
  QStringList titles;
  const auto* list = entries_->layout();
  for (int i = 0; i < list->count(); ++i) {
    // The closing stretch is a layout item without a widget, so widget() returns null for it and
    // it adds no title.
    if (QWidget* w = list->itemAt(i)->widget()) titles << w->property("title").toString();
  }
  return titles;
}

// Looks the button up by its stored title, matching case exactly. With two entries of the same
// title the first one found is returned, and with none the result is null.
QAbstractButton* DrawerMenu::entryButton(const QString& title) const {
  for (auto* button : entries_->findChildren<QAbstractButton*>()) {
    if (button->property("title").toString() == title) return button;
  }
  return nullptr;
}

// The menu is created without a parent, so the caller has to give it one or delete it.
DrawerMenu* DrawerMenuGenerator::generateDrawer(QWidget* context, const RouteArguments& arguments) {
  return new DrawerMenu(context, arguments);
}
