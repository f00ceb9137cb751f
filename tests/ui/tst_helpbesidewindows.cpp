// Each help page read beside its window, with the shipped English texts: the page names what the
// window shows (its tabs, frames, boxes and buttons), the card pages name nothing the windows do
// not show, and the printing page names every print command.

#include "TransferFixture.h"

#include "cards/CardLayout.h"
#include "cards/ui/EnrolmentWindow.h"
#include "device/ui/DeviceWindow.h"
#include "eventlog/ui/EventLogWindow.h"
#include "features/ui/FeaturesWindow.h"
#include "memtool/ui/MemoryToolWindow.h"
#include "schedules/ui/ScheduleViewWindow.h"
#include "schedules/ui/TimeZonesWindow.h"
#include "support/CopyFiles.h"
#include "texts/TextTable.h"
#include "texts/ui/WindowTitle.h"
#include "users/ui/GlobalUsersWindow.h"
#include "users/ui/LockChangesWindow.h"
#include "users/ui/LockDataWindow.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTest>
#include <QTextDocument>

#include <functional>
#include <memory>

using namespace transfertest;

namespace {

// A page's words as a reader sees them: tags gone, entities read, blanks made single.
QString pageText(const QString& page)
{
    QFile f(QStringLiteral(QUILLON_HELP_DIR "/") + page);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    QTextDocument doc;
    doc.setHtml(QString::fromUtf8(f.readAll()));
    return doc.toPlainText().simplified();
}

// The terms a page sets in bold.
QStringList boldTerms(const QString& page)
{
    QFile f(QStringLiteral(QUILLON_HELP_DIR "/") + page);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    static const QRegularExpression bold(QStringLiteral("<b>([^<]*)</b>"));
    QStringList out;
    const QString html = QString::fromUtf8(f.readAll());
    for (auto it = bold.globalMatch(html); it.hasNext();)
        out << it.next().captured(1).simplified();
    return out;
}

QString shown(const QString& caption)
{
    QString t = texts::withoutMnemonics(caption).simplified();
    if (t.endsWith(QLatin1Char(':')))
        t.chop(1);
    return t;
}

bool insideReaderControl(const QWidget* w, const QWidget* root)
{
    for (const QWidget* p = w; p && p != root; p = p->parentWidget())
        if (p->objectName() == QLatin1String("Tagwell1"))
            return true;
    return false;
}

// What a window (or a part of it) shows by name: tab titles, frame titles, box and button
// captions and short labels; hidden controls and the reader control's own display left out.
QStringList captionsIn(QWidget* root)
{
    QStringList out;
    auto add = [&out](const QString& caption) {
        const QString t = shown(caption);
        if (!t.isEmpty() && !out.contains(t))
            out << t;
    };
    for (QTabWidget* tabs : root->findChildren<QTabWidget*>())
        for (int i = 0; i < tabs->count(); ++i)
            add(tabs->tabText(i));
    for (QGroupBox* frame : root->findChildren<QGroupBox*>())
        if (!frame->isHidden() && !insideReaderControl(frame, root))
            add(frame->title());
    for (QAbstractButton* button : root->findChildren<QAbstractButton*>())
        if (!button->isHidden() && !insideReaderControl(button, root) && !button->text().isEmpty())
            add(button->text());
    for (QLabel* label : root->findChildren<QLabel*>())
        if (!label->isHidden() && !insideReaderControl(label, root) && !label->wordWrap() &&
            label->text().size() < 40)
            add(label->text());
    return out;
}

QStringList listEntriesIn(QWidget* root)
{
    QStringList out;
    for (QComboBox* list : root->findChildren<QComboBox*>())
        for (int i = 0; i < list->count(); ++i)
            out << shown(list->itemText(i));
    return out;
}

QStringList missingFrom(const QString& page, const QStringList& captions)
{
    const QString text = pageText(page);
    QStringList missing;
    for (const QString& c : captions)
        if (!text.contains(c))
            missing << c;
    return missing;
}

} // namespace

class TestHelpBesideWindows : public QObject {
    Q_OBJECT
    std::unique_ptr<Fixture> f;

    void open(const QString& model)
    {
        f = std::make_unique<Fixture>(model);
        const QString shipped = QStringLiteral(QUILLON_LANGUAGE_DB);
        const QString installed = f->folders->programDir() + texts::LanguageDbName;
        QVERIFY2(testsupport::copyFile(shipped, installed), qPrintable(shipped));
        QFile(installed).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QVERIFY(texts::LoadLang(f->folders->programDir(), QStringLiteral("English")));
    }

private slots:
    void cleanup() { f.reset(); }

    // Every tab of the features window and every setting on it, for a lock with the Remote tab
    // and for one with the VRX tab.
    void featuresPageExplainsEveryTab_data()
    {
        QTest::addColumn<QString>("model");
        QTest::newRow("VR5") << "VR5";
        QTest::newRow("VK6") << "VK6";
        QTest::newRow("VR2") << "VR2";
    }
    void featuresPageExplainsEveryTab()
    {
        QFETCH(QString, model);
        open(model);
        features::ui::FeaturesWindow w;
        QVERIFY(w.load());
        auto* tabs = w.findChild<QTabWidget*>(QStringLiteral("SSTab1"));
        QVERIFY(tabs);
        QCOMPARE(tabs->count(), 4);
        const QStringList captions = captionsIn(tabs);
        for (int i = 0; i < tabs->count(); ++i)
            QVERIFY2(pageText(QStringLiteral("Features.html"))
                         .contains(QStringLiteral("%1 ").arg(shown(tabs->tabText(i)))),
                     qPrintable(tabs->tabText(i)));
        const QStringList missing = missingFrom(QStringLiteral("Features.html"), captions);
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QStringLiteral(" | "))));
    }

    // Global Users: the door grid's boxes and the card frame, as the window shows them.
    void globalUsersPageNamesItsFrames()
    {
        open(QStringLiteral("VR5"));
        users::GlobalUsersWindow w;
        QStringList captions;
        for (const char* frame : {"frLocks", "frProx", "frSearch"}) {
            auto* part = w.findChild<QWidget*>(QString::fromLatin1(frame));
            QVERIFY2(part, frame);
            captions << captionsIn(part) << shown(qobject_cast<QGroupBox*>(part)->title());
        }
        const QStringList missing = missingFrom(QStringLiteral("GlobalUsers.html"), captions);
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QStringLiteral(" | "))));
    }

    // The enrolment window's page names its controls; the two card pages name nothing the card
    // windows do not show (no frame of another name, no box that is not there).
    void cardPagesAgreeWithTheCardWindows()
    {
        open(QStringLiteral("VR5"));
        // The driver the program ships, as an installation has it.
        const QString folder = cards::driverFolder();
        QVERIFY(QDir().mkpath(folder));
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QString driver = folder + QStringLiteral("HID26bit.so");
        QVERIFY(testsupport::copyFile(QStringLiteral(SHIPPED_DRIVER_DIR "HID26bit.so"), driver));
        QFile::setPermissions(driver, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        cards::EnrolmentWindow enrolment(nullptr, 200);
        users::GlobalUsersWindow global;
        const QStringList enrolmentCaptions = captionsIn(&enrolment);
        const QStringList missing =
            missingFrom(QStringLiteral("CardEnrolment.html"), enrolmentCaptions);
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QStringLiteral(" | "))));

        // Nor a caption the windows show under another name with the shipped texts (the card
        // frame's own "Prox Data", which the texts call "Card Type").
        QStringList unseen;
        {
            // The window as it is drawn, before a language gives its captions.
            texts::resetTextTable();
            texts::textTable().noLanguage = true;
            users::GlobalUsersWindow untranslated;
            // Names of more than one word: a number or a single common word says nothing.
            for (const QString& c : captionsIn(&untranslated))
                if (c.contains(QLatin1Char(' ')) &&
                    c.contains(QRegularExpression(QStringLiteral("[A-Za-z]{3}"))))
                    unseen << c;
        }
        texts::resetTextTable();
        QVERIFY(texts::LoadLang(f->folders->programDir(), QStringLiteral("English")));
        const QStringList globalCaptions = captionsIn(&global);
        for (const QString& page :
             {QStringLiteral("Cards.html"), QStringLiteral("CardEnrolment.html"),
              QStringLiteral("GlobalUsers.html")})
            for (const QString& c : std::as_const(unseen))
                if (!globalCaptions.contains(c) && !enrolmentCaptions.contains(c))
                    QVERIFY2(!pageText(page).contains(c),
                             qPrintable(page + QStringLiteral(": ") + c));

        QStringList known =
            enrolmentCaptions + globalCaptions + listEntriesIn(&enrolment) + listEntriesIn(&global);
        known << shown(enrolment.windowTitle());
        known << QStringLiteral("Global Users") << QStringLiteral("Yes") << QStringLiteral("No");
        for (const QString& page :
             {QStringLiteral("Cards.html"), QStringLiteral("CardEnrolment.html")})
            for (const QString& term : boldTerms(page))
                QVERIFY2(known.contains(term), qPrintable(page + QStringLiteral(": ") + term));
    }

    // Every command of the report windows whose caption begins with "Print" is on the printing
    // page.
    void printingPageNamesEveryPrintCommand()
    {
        open(QStringLiteral("VR5"));
        std::vector<std::unique_ptr<QWidget>> windows;
        auto lockData = std::make_unique<users::LockDataWindow>();
        QVERIFY(lockData->load());
        windows.push_back(std::move(lockData));
        auto zones = std::make_unique<schedules::ui::TimeZonesWindow>();
        QVERIFY(zones->load());
        windows.push_back(std::move(zones));
        auto view = std::make_unique<schedules::ui::ScheduleViewWindow>();
        QVERIFY(view->load());
        windows.push_back(std::move(view));
        auto featuresWindow = std::make_unique<features::ui::FeaturesWindow>();
        QVERIFY(featuresWindow->load());
        windows.push_back(std::move(featuresWindow));
        auto log = std::make_unique<eventlog::ui::EventLogWindow>();
        QVERIFY(log->load());
        windows.push_back(std::move(log));
        windows.push_back(std::make_unique<device::ui::DeviceWindow>());
        windows.push_back(std::make_unique<users::LockChangesWindow>());
        windows.push_back(std::make_unique<memtool::ui::MemoryToolWindow>());
        QStringList commands;
        for (const auto& w : windows) {
            for (QAction* a : w->findChildren<QAction*>())
                if (shown(a->text()).startsWith(QLatin1String("Print")))
                    commands << shown(a->text());
            for (QAbstractButton* b : w->findChildren<QAbstractButton*>())
                if (shown(b->text()).startsWith(QLatin1String("Print")))
                    commands << shown(b->text());
        }
        commands.removeDuplicates();
        QVERIFY(commands.contains(QStringLiteral("Print List")));
        QVERIFY(commands.contains(QStringLiteral("Print from file")));
        const QStringList missing = missingFrom(QStringLiteral("Printing.html"), commands);
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QStringLiteral(" | "))));
    }
};

QTEST_MAIN(TestHelpBesideWindows)
#include "tst_helpbesidewindows.moc"
