#include "app.h"

#include <QApplication>
#include <QCloseEvent>
#include <QPointer>
#include <QFont>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QStyleFactory>
#include <QTimer>
#include <QTranslator>

#include "app_theme.h"
#include "platform/asset_images.h"
#include "i18n/strings.h"
#include "navigator.h"
#include "route_arguments.h"
#include "utils/bloc_observer.h"
#include "utils/custom_bloc_observer.h"

App::App(const CustomDefaults& customValues, QWidget* parent)
    : QMainWindow(parent),
      customValues_(customValues),
      navigator_(new Navigator(this)),
      observer_(std::make_unique<CustomBlocObserver>()) {
  setObjectName("app");
  setGlobalBlocObserver(observer_.get());
  setWindowTitle(QString::fromStdString(customValues_.appTitle));
  applyLocale();
  applyTheme();
  setCentralWidget(navigator_);
  // A laptop-sized window: the settings list and the editors read well from 800x600 up.
  resize(1024, 720);

  // The one initial route, whatever the platform proposes.
  RouteArguments home;
  home.title = "Home";
  home.customValues = customValues_;
  navigator_->pushNamed(Routes::devicesBrowser, home);
}

void App::openRoute(const QString& name) {
  RouteArguments arguments;
  arguments.title = name;
  arguments.customValues = customValues_;
  navigator_->pushNamed(name, arguments);
}

App::~App() {
  if (globalBlocObserver() == observer_.get()) setGlobalBlocObserver(nullptr);
  if (toolkitTranslator_) QCoreApplication::removeTranslator(toolkitTranslator_.get());
}

void App::closeEvent(QCloseEvent* event) {
  LeaveGuard* guard = leaveConfirmed_ ? nullptr : navigator_->pageWithUnsavedWork();
  if (guard == nullptr) {
    QMainWindow::closeEvent(event);
    return;
  }
  event->ignore();
  guard->confirmLeave([window = QPointer<App>(this)] {
    if (!window) return;
    window->leaveConfirmed_ = true;
    window->close();
  });
}

void App::applyTheme() {
  // Fusion draws the same on every platform and follows the palette fully.
  if (QStyle* fusion = QStyleFactory::create("Fusion")) QApplication::setStyle(fusion);
  QApplication::setPalette(AppTheme::palette(customValues_));
  QFont font = QApplication::font();
  font.setPixelSize(14);
  QApplication::setFont(font);
  qApp->setStyleSheet(AppTheme::styleSheet(customValues_));
}

void App::paintEvent(QPaintEvent* event) {
  QMainWindow::paintEvent(event);
  // A first paint does not need the window icon: it comes right after, drawn
  // at the sizes a window manager shows (title bar, task switcher) only; the
  // icon theme's full set, up to 256 pixels, cost a sixth of a start-up and a
  // megabyte.
  if (iconApplied_) return;
  iconApplied_ = true;
  QTimer::singleShot(0, this, [] {
    QApplication::setWindowIcon(assetIcon("assets/images/orvusb.svg", {16, 32, 48, 64}));
  });
}

void App::applyLocale() {
  // The toolkit's own texts (dialog buttons and the like) follow the
  // catalogue's locale.
  const QLocale locale(QString::fromUtf8(languageCode(LocaleSettings::currentLocale())));
  QLocale::setDefault(locale);
  setLocale(locale);
  auto translator = std::make_unique<QTranslator>();
  if (translator->load(locale, "qtbase", "_", QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    QCoreApplication::installTranslator(translator.get());
    toolkitTranslator_ = std::move(translator);
  }
}
