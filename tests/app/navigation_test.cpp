/*
 * Drives routes, the side menu, the page stack, toasts and the main window through real widgets
 * and simulated clicks. A route name becomes a page through RouteGenerator, a menu entry pushes
 * such a page on the Navigator, and App joins both under the look of a flavour. Three pieces of
 * global state run through the tests: FlavorDefaults, the URL launcher and the log sink. The first
 * two are reset after each test, the sink by the helper that sets it. Pages made without a
 * navigator are held in a unique_ptr, while pushed ones are left to the navigator.
 */
#include <QAbstractButton>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app.h"
#include "app_theme.h"
#include "global_var.h"
#include "navigator.h"
#include "platform/app_version.h"
#include "platform/qt_url_launcher.h"
#include "style_change_count.h"
#include "utils/bloc_observer.h"
#include "utils/custom_bloc_observer.h"
#include "utils/debug_console.h"
#include "widgets/drawer_menu_generator.h"
#include "route_generator.h"
#include "widgets/page_scaffold.h"
#include "widgets/toast.h"

namespace {

// Collects log lines for as long as it lives. The sink holds a pointer to this object, so it must
// not be copied or moved while in use. The destructor clears the sink and does not bring back an
// earlier one, so two captures must not overlap.
struct CapturedLog {
  std::vector<std::string> lines;
  CapturedLog() {
    setLogSink([this](const std::string& line) { lines.push_back(line); });
  }
  ~CapturedLog() { setLogSink({}); }
  // Looks for a part of a line, so whatever the log format puts around the text does not matter.
  bool has(const std::string& text) const {
    for (const auto& line : lines) {
      if (line.find(text) != std::string::npos) return true;
    }
    return false;
  }
};

// Opens nothing: it keeps each URI for the test to read and gives the answer fixed at
// construction, so both success and failure can be played.
class RecordingLauncher : public UrlLauncher {
 public:
  explicit RecordingLauncher(bool answer) : answer_(answer) {}
  bool launch(const std::string& uri) override {
    uris.push_back(uri);
    return answer_;
  }
  std::vector<std::string> uris;

 private:
  bool answer_;
};

RouteArguments argumentsFor(const CustomDefaults& values, const QString& title = "Home") {
  RouteArguments arguments;
  arguments.title = title;
  arguments.customValues = values;
  return arguments;
}

// A navigator whose first page is a scaffold with the side menu of `values`.
struct MenuFixture {
  Navigator navigator;
  // Handed to the navigator by push() in the constructor, so the fixture does not delete it.
  PageScaffold* home = new PageScaffold;
  DrawerMenu* menu = nullptr;

  explicit MenuFixture(const CustomDefaults& values) {
    navigator.resize(480, 800);
    // The page pointer and the values are captured by copy, because the builder is kept by the
    // page and may run after the constructor's argument is gone.
    home->setDrawer([page = home, values] { return DrawerMenuGenerator::generateDrawer(page, argumentsFor(values)); });
    // Taken before the menu has been opened. The tests click entries through this pointer, so it
    // must be the very menu that opening shows.
    menu = home->drawer();
    navigator.push(home);
    navigator.show();
  }
};

}  // namespace

class NavigationTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // Qt Test runs this after each test function and each data row, so a flavour or launcher set by
  // one test does not reach the next, even when a check fails halfway.
  void cleanup() {
    FlavorDefaults = DummyDefaults();
    setUrlLauncher(nullptr);
  }

  void unknownRouteGivesTheErrorScreen() {
    CapturedLog log;
    std::unique_ptr<QWidget> page(RouteGenerator::generateRoute({"nowhere", argumentsFor(OrvUsbDefaults())}));
    QVERIFY(log.has("RouteGenerator.generateRoute -> nowhere"));
    // An empty route name marks the error screen; the near-miss check further down relies on it.
    QCOMPARE(RouteGenerator::routeNameOf(page.get()), QString());
    auto* scaffold = qobject_cast<PageScaffold*>(page.get());
    QVERIFY(scaffold != nullptr);
    QCOMPARE(scaffold->appBar()->title(), QString("ERROR"));
    // An alignment also carries vertical flags, so the horizontal bit is tested on its own instead
    // of comparing the whole value.
    QVERIFY(scaffold->appBar()->titleLabel()->alignment() & Qt::AlignHCenter);
    auto* body = page->findChild<QLabel*>("errorScreenText");
    QVERIFY(body != nullptr);
    QCOMPARE(body->text(), QString("Screen Not Found!"));
    QVERIFY(body->alignment() & Qt::AlignHCenter);
  }

  void everyTableNameResolvesToItsRoute_data() {
    QTest::addColumn<QString>("name");
    for (const char* name : {"devices_browser", "device_manager", "dsp-collaudo", "dsp-collaudo-extravalues",
                             "collaudo-graphics", "test-nfc", "test-brdg"}) {
      QTest::newRow(name) << QString(name);
    }
  }
  void everyTableNameResolvesToItsRoute() {
    QFETCH(QString, name);
    // The USB flavour's menu has no NFC test entry; the name opens it all the same.
    std::unique_ptr<QWidget> page(RouteGenerator::generateRoute({name, argumentsFor(OrvUsbDefaults())}));
    QCOMPARE(RouteGenerator::routeNameOf(page.get()), name);
    // Near misses are unknown names.
    std::unique_ptr<QWidget> upper(RouteGenerator::generateRoute({name.toUpper(), argumentsFor(OrvUsbDefaults())}));
    // Names match by exact case: "DEVICES_BROWSER" gives the error screen although
    // "devices_browser" is in the table.
    QCOMPARE(RouteGenerator::routeNameOf(upper.get()), QString());
  }

  void menuEntriesFollowTheFlavour() {
    // The menu is built without a page, which is enough here because the entries are read and not
    // tapped.
    std::unique_ptr<DrawerMenu> usb(DrawerMenuGenerator::generateDrawer(nullptr, argumentsFor(OrvUsbDefaults())));
    QCOMPARE(usb->entryTitles(), QStringList({"Home"}));
    std::unique_ptr<DrawerMenu> dummy(DrawerMenuGenerator::generateDrawer(nullptr, argumentsFor(DummyDefaults())));
    QCOMPARE(dummy->entryTitles(), QStringList({"Home", "NFC TEST", "BRDG-02 WHOIS?"}));
    // Each entry hangs on its own asset field.
    CustomDefaults onlyWhois = DummyDefaults();
    // With only this field empty, the NFC entry goes while Home and the WHOIS entry stay in their
    // order.
    onlyWhois.assetTestNfc.clear();
    std::unique_ptr<DrawerMenu> whois(DrawerMenuGenerator::generateDrawer(nullptr, argumentsFor(onlyWhois)));
    QCOMPARE(whois->entryTitles(), QStringList({"Home", "BRDG-02 WHOIS?"}));
  }

  void entryTapClosesTheMenuAndPushesOnTop_data() {
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("route");
    QTest::newRow("Home") << "Home" << "devices_browser";
    QTest::newRow("NFC TEST") << "NFC TEST" << "test-nfc";
    QTest::newRow("BRDG-02 WHOIS?") << "BRDG-02 WHOIS?" << "test-brdg";
  }
  void entryTapClosesTheMenuAndPushesOnTop() {
    QFETCH(QString, entry);
    QFETCH(QString, route);
    CapturedLog log;
    MenuFixture fixture(DummyDefaults());
    // The first page has nothing to go back to, so its leading button has to be the menu button;
    // the click below depends on that.
    QCOMPARE(fixture.home->appBar()->leadingButton()->objectName(), QString("appBarMenuButton"));
    QTest::mouseClick(fixture.home->appBar()->leadingButton(), Qt::LeftButton);
    QVERIFY(fixture.home->isDrawerOpen());

    // One tap must do both things: close the menu on the page below and push the new page above
    // it.
    QTest::mouseClick(fixture.menu->entryButton(entry), Qt::LeftButton);
    QVERIFY(!fixture.home->isDrawerOpen());
    QCOMPARE(fixture.navigator.depth(), 2);
    // Index 0 is the bottom of the stack, so this shows that the old page was covered and not
    // replaced.
    QCOMPARE(fixture.navigator.pageAt(0), fixture.home);
    QCOMPARE(RouteGenerator::routeNameOf(fixture.navigator.top()), route);
    QCOMPARE(fixture.navigator.currentWidget(), fixture.navigator.top());
    QVERIFY(log.has(entry.toStdString()));

    // Home again from the first page: the stack keeps growing, nothing is cleared.
    fixture.home->openDrawer();
    QTest::mouseClick(fixture.menu->entryButton("Home"), Qt::LeftButton);
    // Three pages: the fixture's own, the one from the first tap and this Home. In the "Home" row
    // that makes two device lists on top of each other.
    QCOMPARE(fixture.navigator.depth(), 3);
  }

  void sideMenuIsBuiltWhenFirstOpened() {
    Navigator navigator;
    auto* page = new PageScaffold;
    int builds = 0;
    page->setDrawer([&builds, page] {
      ++builds;
      return DrawerMenuGenerator::generateDrawer(page, argumentsFor(OrvUsbDefaults()));
    });
    navigator.push(page);
    navigator.show();
    QCOMPARE(page->appBar()->leadingButton()->objectName(), QString("appBarMenuButton"));
    // The menu button is already there at this point, so it depends on a builder being set and not
    // on a finished menu.
    QCOMPARE(builds, 0);
    QTest::mouseClick(page->appBar()->leadingButton(), Qt::LeftButton);
    QVERIFY(page->isDrawerOpen());
    QCOMPARE(builds, 1);
    page->closeDrawer();
    page->openDrawer();
    // Closing keeps the built menu, so opening again must not call the builder a second time.
    QCOMPARE(builds, 1);
  }

  void versionLineWaitsForTheVersion() {
    std::unique_ptr<DrawerMenu> menu(DrawerMenuGenerator::generateDrawer(nullptr, argumentsFor(OrvUsbDefaults())));
    // Read before the event loop has run again, so the placeholder is still there; QTRY_COMPARE
    // below runs the loop until the real version replaces it.
    QCOMPARE(menu->versionLabel()->text(), QString("Version: ..."));
    QVERIFY(!applicationVersion().isEmpty());
    QTRY_COMPARE(menu->versionLabel()->text(), "Version: " + applicationVersion());
  }

  void mailButtonOpensTheSupportAddress() {
    CustomDefaults values = OrvUsbDefaults();
    values.emailAddress = "help@orv.example";
    std::unique_ptr<DrawerMenu> menu(DrawerMenuGenerator::generateDrawer(nullptr, argumentsFor(values)));
    menu->show();

    auto accepting = std::make_shared<RecordingLauncher>(true);
    setUrlLauncher(accepting);
    {
      // This capture ends with the block. If it lived on, its destructor would run after the
      // second capture's and the two would share one sink.
      CapturedLog log;
      QTest::mouseClick(menu->mailButton(), Qt::LeftButton);
      QCOMPARE(accepting->uris, std::vector<std::string>{"mailto:help@orv.example"});
      QVERIFY(!log.has("Could not mail to"));
    }

    auto refusing = std::make_shared<RecordingLauncher>(false);
    setUrlLauncher(refusing);
    CapturedLog log;
    QTest::mouseClick(menu->mailButton(), Qt::LeftButton);
    QCOMPARE(refusing->uris.size(), 1u);
    // Exactly one line, compared whole below, so the level, the text and the tag of the failure
    // are all checked.
    QCOMPARE(log.lines.size(), 1u);
    QCOMPARE(QString::fromStdString(log.lines[0]),
             QString::fromStdString(formatLogLine(LogLevel::error, "Could not mail to help@orv.example",
                                                  "drawer_menu_generator")));
  }

  void navigatorHandsResultsBackToThePusher() {
    Navigator navigator;
    auto* first = new QWidget;
    navigator.push(first);
    // Refused with false, and the value 42 goes nowhere, so the navigator is never left empty.
    QVERIFY(!navigator.pop(42));  // the first page stays
    QCOMPARE(navigator.depth(), 1);

    std::vector<std::any> results;
    auto* editor = new QWidget;
    auto* field = new QWidget(editor);
    // The callback belongs to this push and runs when its page goes away, with the result in a
    // std::any that the pusher has to cast to the right type.
    navigator.push(editor, [&results](const std::any& result) { results.push_back(result); });
    QVERIFY(!Navigator::popFrom(first));  // not the top page
    QCOMPARE(Navigator::of(field), &navigator);
    // popFrom takes any widget inside the top page: field is a child of editor, and it is editor
    // that closes.
    QVERIFY(Navigator::popFrom(field, std::string("edited")));
    QCOMPARE(navigator.depth(), 1);
    QCOMPARE(navigator.currentWidget(), first);
    QCOMPARE(results.size(), 1u);
    QCOMPARE(std::any_cast<std::string>(results[0]), std::string("edited"));

    // Replaced pages close without a result; the replacement keeps the depth.
    navigator.push(new QWidget, [&results](const std::any& result) { results.push_back(result); });
    // A QPointer turns null when its widget is deleted, which lets the test watch the deletion
    // without touching freed memory.
    QPointer<QWidget> replaced = navigator.top();
    auto* replacement = new QWidget;
    navigator.replace(replacement);
    QCOMPARE(navigator.depth(), 2);
    QCOMPARE(navigator.top(), replacement);
    QCOMPARE(results.size(), 2u);
    // The callback still runs once on a replace, but with an empty std::any, so a pusher must test
    // has_value() before casting.
    QVERIFY(!results[1].has_value());
    QTRY_VERIFY(replaced.isNull());  // deleted once control returns to the loop
  }

  void toastShowsForThreeSeconds() {
    FlavorDefaults = OrvUsbDefaults();
    QWidget window;
    window.resize(480, 800);
    // The toast is asked for from a nested widget, as a page would do, yet it has to appear in the
    // middle of the whole window.
    auto* inner = new QWidget(&window);
    window.show();
    showToast(inner, "OP FINISHED", true);
    auto* toast = window.findChild<QWidget*>("toast");
    QVERIFY(toast != nullptr);
    QVERIFY(toast->isVisible());
    QCOMPARE(toast->findChild<QLabel*>("toastText")->text(), QString("OP FINISHED"));
    QCOMPARE(toast->findChild<QLabel*>("toastIcon")->property("iconName").toString(), QString("usb"));
    // For a window of 480 by 800 both centres are (239, 399), as QRect rounds the middle of 0 to
    // 479 down.
    QCOMPARE(toast->geometry().center(), window.rect().center());

    QTest::qWait(kToastDurationMs - 500);
    QVERIFY(window.findChild<QWidget*>("toast") != nullptr);
    // The toast is due to go about 500 ms from here; 1500 ms leaves a second to spare on a slow
    // machine.
    QTRY_VERIFY_WITH_TIMEOUT(window.findChild<QWidget*>("toast") == nullptr, 1500);

    // A message just before the shown one ends gets its own full time.
    showToast(inner, "FIRST", true);
    QTest::qWait(kToastDurationMs - 20);
    showToast(inner, "SECOND", false);
    // FIRST would have ended 20 ms after SECOND appeared. Waiting 200 ms goes well past that
    // moment, so a timer left over from FIRST would have taken SECOND away.
    QTest::qWait(200);
    toast = window.findChild<QWidget*>("toast");
    QVERIFY(toast != nullptr && toast->isVisible());
    QCOMPARE(toast->findChild<QLabel*>("toastText")->text(), QString("SECOND"));
    QCOMPARE(toast->property("success").toBool(), false);
  }

  void toastIconFollowsTheFlavourAndANewToastReplacesTheOld() {
    FlavorDefaults = DummyDefaults();
    QWidget window;
    window.resize(400, 600);
    window.show();
    showToast(&window, "first", false);
    showToast(&window, "second", false);
    const auto toasts = window.findChildren<QWidget*>("toast");
    // The test runs no event loop between the two calls, so the old toast must leave the window at
    // once and not wait for a deferred delete.
    QCOMPARE(toasts.size(), 1);
    QCOMPARE(toasts[0]->findChild<QLabel*>("toastText")->text(), QString("second"));
    QCOMPARE(toasts[0]->findChild<QLabel*>("toastIcon")->property("iconName").toString(), QString("nfc"));
  }

  void appOpensTheBrowserWithTheFlavourLook() {
    {
      // The inner block destroys the App before the last check, which expects the global observer
      // to be gone with it.
      App app(OrvUsbDefaults());
      QCOMPARE(app.windowTitle(), QString("ORV USB"));
      QCOMPARE(app.navigator()->depth(), 1);
      QCOMPARE(RouteGenerator::routeNameOf(app.navigator()->top()), QString("devices_browser"));
      QVERIFY(dynamic_cast<CustomBlocObserver*>(globalBlocObserver()) != nullptr);
      // The palette and the style sheet must agree on the colour: 0x21, 0x96, 0xF3 is 33, 150, 243
      // in the sheet's decimal form.
      QCOMPARE(QApplication::palette().color(QPalette::Highlight), QColor(0x21, 0x96, 0xF3));
      QVERIFY(qApp->styleSheet().contains("rgba(33, 150, 243, 255)"));
    }
    QCOMPARE(globalBlocObserver(), nullptr);
  }

  // A page with unsaved work is asked before the window closes; only its YES closes it.
  void closingTheWindowAsksAPageWithUnsavedWork() {
    // Claims unsaved work at all times and keeps the leave callback instead of calling it, so the
    // test decides when the user says YES.
    class GuardedPage : public QWidget, public LeaveGuard {
     public:
      bool holdsUnsavedWork() const override { return true; }
      void confirmLeave(std::function<void()> leave) override {
        ++asked;
        answerYes = std::move(leave);
      }
      int asked = 0;
      std::function<void()> answerYes;
    };
    App app(OrvUsbDefaults());
    app.show();
    auto* page = new GuardedPage;
    app.navigator()->push(page);
    // The window icon comes once the window has painted, drawn at the sizes
    // a window manager shows.
    QTRY_VERIFY(!QApplication::windowIcon().isNull());
    QCOMPARE(QApplication::windowIcon().availableSizes(), (QList<QSize>{{16, 16}, {32, 32}, {48, 48}, {64, 64}}));
    // close() returns false because the answer is still open: the page has been asked, but the
    // window stays.
    QVERIFY(!app.close());
    QCOMPARE(page->asked, 1);
    QVERIFY(app.isVisible());
    // The page still reports unsaved work here, so the callback must close the window without
    // asking again.
    page->answerYes();
    QVERIFY(!app.isVisible());
  }

  // Under the style sheet a widget moved to a new parent is styled again with
  // everything inside it: the start screen is built where it is shown, so
  // its cards are styled once, not once per level they were moved up.
  void startScreenIsStyledWhereItIsBuilt() {
    // Made before the App, so style changes during its construction are counted too.
    StyleChangeCount changes;
    App app(OrvUsbDefaults());
    const QList<QWidget*> cards = app.navigator()->top()->findChildren<QWidget*>("deviceCard");
    QVERIFY(!cards.isEmpty());
    // The card is added to its own children, so the highest count covers the whole card; 1 means
    // nothing in it was styled twice.
    for (QWidget* card : cards) QCOMPARE(changes.most(card->findChildren<QWidget*>() << card), 1);
  }

  // Service and factory screens have no menu entry in the USB flavour; the
  // command line opens them over the device list, and Back returns to it.
  void appOpensAScreenByRouteNameOverTheBrowser() {
    App app(OrvUsbDefaults());
    app.openRoute("collaudo-graphics");
    QCOMPARE(app.navigator()->depth(), 2);
    QCOMPARE(RouteGenerator::routeNameOf(app.navigator()->top()), QString("collaudo-graphics"));
    auto* page = qobject_cast<PageScaffold*>(app.navigator()->top());
    QVERIFY(page != nullptr);
    QCOMPARE(page->appBar()->title(), QString("collaudo-graphics"));
    // Popping shows what lay underneath: the named screen was pushed over the device list, not put
    // in its place.
    app.navigator()->pop();
    QCOMPARE(RouteGenerator::routeNameOf(app.navigator()->top()), QString("devices_browser"));
  }
};

QTEST_MAIN(NavigationTest)
#include "navigation_test.moc"
