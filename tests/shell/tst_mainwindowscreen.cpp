// The main window on the screen of the run: also on a small one (a laptop's at a scale of 2), it
// fits, its designed smallest size giving way to the screen.

#include "datastore/State.h"
#include "platform/Prompt.h"
#include "shell/ShellState.h"
#include "shell/ui/MainWindow.h"
#include "support/ScriptedPrompt.h"
#include "support/TempFolders.h"
#include "support/TestScreen.h"
#include "texts/TextTable.h"
#include "texts/ui/Twips.h"

#include <QScreen>
#include <QTest>

#include <memory>

// Runs the main window maximized and compares its minimum size and outer frame with the space the
// screen really offers. The prompt and the global state are renewed for each test, and the screen
// itself is checked once beforehand.
class TestMainWindowScreen : public QObject {
    Q_OBJECT
    std::unique_ptr<testsupport::TempFolders> folders;
    std::unique_ptr<testsupport::ScriptedPrompt> prompt;

private slots:
    void initTestCase()
    {
        // A failure here makes the test framework skip the remaining tests, so none is judged on a
        // screen unfit for it.
        const QString screen = testsupport::testScreenProblem();
        QVERIFY2(screen.isEmpty(), qPrintable(screen));
    }
    void init()
    {
        folders = std::make_unique<testsupport::TempFolders>();
        prompt = std::make_unique<testsupport::ScriptedPrompt>();
        platform::setPrompt(prompt.get());
        datastore::reset();
        shell::resetState();
        texts::resetTextTable();
    }
    void cleanup()
    {
        // Unregistered first, so that the platform layer never holds a pointer to a destroyed
        // prompt.
        platform::setPrompt(nullptr);
        prompt.reset();
        folders.reset();
    }

    void mainWindowFitsTheScreen()
    {
        shell::MainWindow window;
        QCOMPARE(window.load(), shell::StartupOutcome::Ready);
        window.showMaximized();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QRect screen = window.screen()->availableGeometry();
        const QSize designed(texts::px(11925), texts::px(9090));
        // With the frame around it (title bar and borders).
        const QSize frame = window.frameGeometry().size() - window.geometry().size();
        // A minimum size excludes the frame, so the frame is taken off the screen first, and width
        // and height are limited separately. A design of 800x600 on a 640x480 screen with a 2x30
        // frame gives 638x450.
        QCOMPARE(window.minimumSize(), designed.boundedTo(screen.size() - frame));
        QTRY_VERIFY2(screen.contains(window.frameGeometry()),
                     qPrintable(QStringLiteral("%1x%2 on %3x%4")
                                    .arg(window.frameGeometry().width())
                                    .arg(window.frameGeometry().height())
                                    .arg(screen.width())
                                    .arg(screen.height())));
    }
};

QTEST_MAIN(TestMainWindowScreen)
#include "tst_mainwindowscreen.moc"
