// The desktop's file dialogs: each kind starts where the user last went
// (the documents folder the first time, remembered across runs), and the
// dialog fits the screen of a small window.

#include <QApplication>
#include <QFileDialog>
#include <QScreen>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <functional>

#include "platform/qt_file_dialogs.h"

namespace fs = std::filesystem;

class FileDialogsTest : public QObject {
  Q_OBJECT

  // Answers the next file dialog as a user would: `check` sees it, then
  // `path` is chosen (or the dialog is closed when empty).
  static void answerNext(std::function<void(QFileDialog*)> check, QString path) {
    QTimer::singleShot(0, [check = std::move(check), path] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      QVERIFY(dialog != nullptr);
      check(dialog);
      if (path.isEmpty()) return dialog->reject();
      dialog->selectFile(path);
      QMetaObject::invokeMethod(dialog, "accept");
    });
  }

 private Q_SLOTS:
  void initTestCase() {
    root_ = fs::temp_directory_path() / ("file_dialogs_" + std::to_string(QCoreApplication::applicationPid()));
    // A home of its own, with a documents folder and no folders remembered.
    fs::create_directories(root_ / "home" / "Documents");
    qputenv("HOME", QByteArray::fromStdString((root_ / "home").string()));
    qunsetenv("XDG_CONFIG_HOME");
    qunsetenv("XDG_DOCUMENTS_DIR");
    fs::create_directories(root_ / "site7");
    fs::create_directories(root_ / "pdfs");
    std::ofstream(root_ / "site7" / "roof.txt") << "x";
    window_.resize(800, 600);
    window_.show();
    window_.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window_));
  }
  void cleanupTestCase() { fs::remove_all(root_); }

  void eachKindStartsWhereTheUserLastWent() {
    QtFileDialogs dialogs;
    const QString documents = QString::fromStdString((root_ / "home" / "Documents").string());
    QString firstFolder;
    answerNext([&](QFileDialog* d) { firstFolder = d->directory().absolutePath(); },
               QString::fromStdString((root_ / "site7" / "roof.txt").string()));
    QCOMPARE(dialogs.openFile("Open"), std::optional<std::string>((root_ / "site7" / "roof.txt").string()));
    QCOMPARE(firstFolder, QDir(documents).absolutePath());

    // SAVE goes where LOAD went; the folder dialog keeps its own.
    QString saveFolder;
    answerNext([&](QFileDialog* d) { saveFolder = d->directory().absolutePath(); }, {});
    QCOMPARE(dialogs.saveFile("Save", "unit.txt"), std::nullopt);
    QCOMPARE(saveFolder, QString::fromStdString((root_ / "site7").string()));
    QString reportFolder;
    answerNext([&](QFileDialog* d) { reportFolder = d->directory().absolutePath(); },
               QString::fromStdString((root_ / "pdfs").string()));
    QCOMPARE(dialogs.chooseDirectory("Folder"), std::optional<std::string>((root_ / "pdfs").string()));
    QCOMPARE(reportFolder, QDir(documents).absolutePath());

    // Another run: both are remembered.
    QtFileDialogs later;
    answerNext([&](QFileDialog* d) { QCOMPARE(d->directory().absolutePath(), QString::fromStdString((root_ / "site7").string())); },
               {});
    later.openFile("Open");
    answerNext([&](QFileDialog* d) { QCOMPARE(d->directory().absolutePath(), QString::fromStdString((root_ / "pdfs").string())); },
               {});
    later.chooseDirectory("Folder");
  }

  void theDialogFitsTheScreen() {
    QtFileDialogs dialogs;
    QRect placed;
    QRect room;
    answerNext([&](QFileDialog* d) {
      placed = d->frameGeometry();
      room = d->screen()->availableGeometry();
    }, {});
    dialogs.openFile("Open");
    QVERIFY2(room.contains(placed), qPrintable(QString("%1,%2 %3x%4").arg(placed.x()).arg(placed.y()).arg(placed.width()).arg(placed.height())));
  }

 private:
  fs::path root_;
  QWidget window_;
};

QTEST_MAIN(FileDialogsTest)
#include "file_dialogs_test.moc"
