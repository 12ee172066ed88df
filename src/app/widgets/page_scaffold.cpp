/*
 * Lays out a page from an app bar, a body and an optional bottom bar, with a floating button and a
 * side menu placed above them by hand. The app bar reports clicks on its leading button, and the
 * page answers by opening the menu if it has a builder for one, or else by going back through the
 * Navigator. The menu is built on first use and lives inside a darkening layer, so showing or
 * hiding that layer opens or closes it. Resizing or showing the page places the overlays anew.
 */
#include "widgets/page_scaffold.h"

#include <QPointer>

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

#include "app_theme.h"
#include "navigator.h"
#include "widgets/drawer_menu_generator.h"
#include "widgets/material_icons.h"

namespace {

constexpr int kIconSize = 24;

QColor appBarForeground() { return toQColor(FlavorDefaults.colorText); }

// Darkens the page behind an open side menu; a click on it closes the menu.
class Scrim : public QWidget {
 public:
  explicit Scrim(QWidget* parent) : QWidget(parent) { setObjectName("drawerScrim"); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), Colours::scrim);
  }
};

}  // namespace

AppBar::AppBar(QWidget* parent)
    : QWidget(parent), leading_(new QToolButton(this)), title_(new QLabel(this)), actions_(new QWidget(this)) {
  setObjectName("appBar");
  setAttribute(Qt::WA_StyledBackground);
  setFixedHeight(kHeight);
  leading_->setObjectName("appBarLeading");
  leading_->setProperty("appBarButton", true);
  leading_->setFocusPolicy(Qt::NoFocus);
  leading_->setIconSize({kIconSize, kIconSize});
  leading_->setCursor(Qt::PointingHandCursor);
  // Hidden until setLeading() names an icon; relayout() then reserves room for it.
  leading_->hide();
  connect(leading_, &QToolButton::clicked, this, &AppBar::leadingClicked);
  title_->setObjectName("appBarTitle");
  auto* actionsLayout = new QHBoxLayout(actions_);
  actionsLayout->setContentsMargins(0, 0, 0, 0);
  actionsLayout->setSpacing(0);
}

void AppBar::setTitle(const QString& title) {
  title_->setText(title);
  relayout();
}

QString AppBar::title() const { return title_->text(); }

void AppBar::setCenterTitle(bool centered) {
  centered_ = centered;
  relayout();
}

void AppBar::setLeading(const QString& iconName, const QString& objectName) {
  if (iconName.isEmpty()) {
    leading_->hide();
  } else {
    leading_->setIcon(MaterialIcons::icon(iconName, appBarForeground(), kIconSize));
    leading_->setProperty("iconName", iconName);
    leading_->setObjectName(objectName);
    leading_->show();
  }
  relayout();
}

QToolButton* AppBar::addAction(const QString& iconName, const QString& objectName, const QString& toolTip) {
  auto* button = new QToolButton(actions_);
  button->setObjectName(objectName);
  button->setProperty("appBarButton", true);
  button->setProperty("iconName", iconName);
  button->setIcon(MaterialIcons::icon(iconName, appBarForeground(), kIconSize));
  button->setIconSize({kIconSize, kIconSize});
  button->setToolTip(toolTip);
  button->setCursor(Qt::PointingHandCursor);
  actions_->layout()->addWidget(button);
  relayout();
  return button;
}

void AppBar::resizeEvent(QResizeEvent*) { relayout(); }

// The bar positions its children itself, without a layout, so whatever changes the title, the
// leading button or the actions has to end with a call to this.
void AppBar::relayout() {
  const int h = height();
  int left = 16;
  // Asks whether the button would show once the bar does. isVisible() would be false while the
  // page is still hidden, and the title would be placed over the button.
  if (leading_->isVisibleTo(this)) {
    leading_->setGeometry(4, (h - 48) / 2, 48, 48);
    left = 72;
  }
  actions_->adjustSize();
  // An empty action area counts as zero width, whatever size hint its layout gives.
  const int actionsWidth = actions_->layout()->count() > 0 ? actions_->sizeHint().width() : 0;
  actions_->setGeometry(width() - actionsWidth - 4, 0, actionsWidth, h);
  const int right = width() - actionsWidth - (actionsWidth > 0 ? 8 : 16);
  if (centered_) {
    // Centred over the whole bar, kept clear of the buttons on either side.
    const int side = std::max(left, width() - right);
    // The wider side is kept free on both sides so the title stays in the true middle. With a bar
    // of 400, a leading button (72) and one 48 px action (48 + 8 = 56), the side is 72 and the
    // title gets 400 - 144 = 256. In a very narrow bar the width stops at 0.
    title_->setGeometry(side, 0, std::max(0, width() - 2 * side), h);
    title_->setAlignment(Qt::AlignCenter);
  } else {
    title_->setGeometry(left, 0, std::max(0, right - left), h);
    title_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  }
}

PageScaffold::PageScaffold(QWidget* parent) : QWidget(parent), appBar_(new AppBar(this)), layout_(new QVBoxLayout(this)) {
  setObjectName("pageScaffold");
  layout_->setContentsMargins(0, 0, 0, 0);
  layout_->setSpacing(0);
  layout_->addWidget(appBar_);
  // Index 1 of the layout is the body's place: this stretch holds it, and keeps the app bar at the
  // top, until setBody() is called. A bottom bar comes after it.
  layout_->addStretch(1);
  connect(appBar_, &AppBar::leadingClicked, this, [this] {
    if (drawerBuilder_) {
      openDrawer();
    } else {
      // The callback may run after the page is gone; the QPointer is null by then and the pop is
      // skipped.
      Navigator::leaveThen(this, [page = QPointer<PageScaffold>(this)] {
        if (page) Navigator::popFrom(page);
      });
    }
  });
}

// The page becomes the owner of the body and deletes the one it replaces. Pass a real widget, as a
// null body is taken to mean that the placeholder is still in the layout.
void PageScaffold::setBody(QWidget* body) {
  if (body_) {
    layout_->removeWidget(body_);
    // Deleted later, not at once, because the change may have been set off by a signal from a
    // widget inside the old body.
    body_->deleteLater();
  } else {
    // takeAt() hands the layout item over to the caller, so it has to be deleted here.
    delete layout_->takeAt(1);  // the placeholder stretch
  }
  body_ = body;
  layout_->insertWidget(1, body_, 1);
}

// Null removes the current bar and leaves the page without one.
void PageScaffold::setBottomBar(QWidget* bar) {
  if (bottomBar_) {
    layout_->removeWidget(bottomBar_);
    bottomBar_->deleteLater();
  }
  bottomBar_ = bar;
  if (bottomBar_) layout_->addWidget(bottomBar_);
}

void PageScaffold::setFloatingButton(QWidget* button) {
  if (floating_) floating_->deleteLater();
  floating_ = button;
  if (floating_) {
    floating_->setParent(this);
    // setParent() hides a widget, so it has to be shown again explicitly.
    floating_->show();
    placeOverlays();
  }
}

void PageScaffold::setDrawer(DrawerBuilder builder) {
  if (drawer_) drawer_->deleteLater();
  // Cleared at once so that the next drawer() call runs the new builder instead of returning the
  // menu waiting to be deleted.
  drawer_ = nullptr;
  drawerBuilder_ = std::move(builder);
  updateLeading();
}

// Returns the menu, building it on the first call, or null without a builder. If the builder
// returns null, nothing is kept and the next call tries again. The darkening layer is made once
// and reused for later menus.
DrawerMenu* PageScaffold::drawer() {
  if (drawer_ || !drawerBuilder_) return drawer_;
  if (!scrim_) {
    scrim_ = new Scrim(this);
    scrim_->installEventFilter(this);
    scrim_->hide();
  }
  drawer_ = drawerBuilder_();
  if (drawer_) {
    // As a child of the darkening layer the menu is hidden and raised together with it.
    drawer_->setParent(scrim_);
    connect(drawer_, &DrawerMenu::closeRequested, this, &PageScaffold::closeDrawer);
  }
  placeOverlays();
  return drawer_;
}

void PageScaffold::openDrawer() {
  if (drawer() == nullptr) return;
  placeOverlays();
  scrim_->show();
  scrim_->raise();
  // Needed the first time, since giving the menu its parent left it hidden.
  drawer_->show();
}

void PageScaffold::closeDrawer() {
  // The menu itself is kept, so it reopens in the state it was left in.
  if (scrim_) scrim_->hide();
}

bool PageScaffold::isDrawerOpen() const { return scrim_ != nullptr && scrim_->isVisible(); }

void PageScaffold::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeOverlays();
}

void PageScaffold::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The back arrow depends on where the page stands in the Navigator, so it is worked out again
  // each time the page is shown.
  updateLeading();
  placeOverlays();
}

bool PageScaffold::eventFilter(QObject* watched, QEvent* event) {
  if (watched == scrim_ && event->type() == QEvent::MouseButtonRelease) {
    const auto* mouse = static_cast<QMouseEvent*>(event);
    // A release that the menu ignores is passed on to its parent, the darkening layer, so the
    // position is checked: only a release beside the menu closes it.
    if (!drawer_ || !drawer_->geometry().contains(mouse->position().toPoint())) closeDrawer();
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

void PageScaffold::updateLeading() {
  if (drawerBuilder_) {
    appBar_->setLeading("menu", "appBarMenuButton");
    return;
  }
  const Navigator* navigator = Navigator::of(this);
  // The first page of the stack gets no back arrow even when other pages lie above it, since there
  // is nothing beneath it to return to.
  const bool canGoBack = navigator != nullptr && navigator->canPop() && Navigator::pageOf(this) != navigator->pageAt(0);
  appBar_->setLeading(canGoBack ? "arrow_back" : QString(), "appBarBackButton");
}

void PageScaffold::placeOverlays() {
  if (floating_) {
    floating_->adjustSize();
    const QSize size = floating_->size();
    const int bottom = height() - (bottomBar_ ? bottomBar_->height() : 0);
    // Keeps 16 px from the right edge and from the bottom bar. On a 400 x 700 page with a 60 px
    // bar, a 56 px button lands at x = 328 and y = 640 - 56 - 16 = 568.
    floating_->move(width() - size.width() - 16, bottom - size.height() - 16);
    floating_->raise();
  }
  if (scrim_) {
    scrim_->setGeometry(rect());
    // At least 56 px beside the menu stay free to click on to close it: a 360 px wide page limits
    // the menu to 304.
    if (drawer_) drawer_->setGeometry(0, 0, std::min(DrawerMenu::kWidth, width() - 56), height());
    // Raised after the floating button, so an open menu covers that button too.
    scrim_->raise();
  }
}
