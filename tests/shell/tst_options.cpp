#include "IndexFixture.h"

#include "datastore/AccountDb.h"
#include "datastore/Settings.h"
#include "datastore/State.h"
#include "platform/Paths.h"
#include "platform/ProfileFile.h"
#include "platform/SiteChange.h"
#include "platform/SiteClaim.h"
#include "shell/Passwords.h"
#include "shell/ShellState.h"
#include "shell/ui/MainWindow.h"
#include "shell/ui/OptionsWindow.h"
#include "shell/ui/PasswordPrompt.h"
#include "support/CopyFiles.h"
#include "support/EnglishTexts.h"
#include "support/ScriptedPrompt.h"
#include "support/TempFolders.h"
#include "texts/LanguageDb.h"
#include "texts/TextTable.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>

#include <optional>

using namespace shell;
using namespace texts;

class TestOptions : public QObject {
    Q_OBJECT

    std::unique_ptr<testsupport::TempFolders> folders;
    std::unique_ptr<testsupport::ScriptedPrompt> prompt;
    std::unique_ptr<MainWindow> window;

    QString setting(const char* section, const char* key)
    {
        return datastore::ReadSetting(QString::fromLatin1(section), QString::fromLatin1(key),
                                      QStringLiteral("<none>"));
    }
    // Clicks a check box on its indicator (the middle of a stretched box may be empty space).
    static void clickBox(QCheckBox* box)
    {
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
    }
    QString indexPath() const
    {
        return datastore::current().DataDir + QStringLiteral("Brevik.mdb");
    }
    // Answers the next modal password prompt with each attempt in turn, then leaves it by Cancel.
    void typeIntoPrompt(const QStringList& attempts)
    {
        QTimer::singleShot(0, this, [attempts]() {
            auto* form = qobject_cast<PasswordPrompt*>(QApplication::activeModalWidget());
            QVERIFY(form);
            for (const QString& a : attempts) {
                form->m_passwordEdit->setText(a);
                QTest::keyClick(form->m_passwordEdit, Qt::Key_Return);
            }
            if (form->isVisible())
                QTest::mouseClick(form->cmdCancel, Qt::LeftButton);
        });
    }

private slots:
    void init()
    {
        folders = std::make_unique<testsupport::TempFolders>();
        prompt = std::make_unique<testsupport::ScriptedPrompt>();
        platform::setPrompt(prompt.get());
        datastore::reset();
        resetState();
        resetTextTable();
        window = std::make_unique<MainWindow>();
        QCOMPARE(window->load(), StartupOutcome::Ready);
    }
    void cleanup()
    {
        window.reset();
        QVERIFY2(prompt->allAnswered(), qPrintable(prompt->unexpected().join(QLatin1Char('\n'))));
        platform::setPrompt(nullptr);
        prompt.reset();
        folders.reset();
    }

    void restrictedLoadGraysTheSupervisoryBoxes()
    {
        datastore::State& s = datastore::current();
        s.OptLogAutoLoad = true;
        s.StartFeatures = true;
        state().ClearEntryArmed = true;
        state().CurMaxLogLength = 0;
        OptionsWindow form(window.get());
        QCOMPARE(form.m_optionBoxes[0]->checkState(), Qt::PartiallyChecked);
        QCOMPARE(form.m_optionBoxes[4]->checkState(), Qt::PartiallyChecked);
        QCOMPARE(form.m_optionBoxes[1]->checkState(), Qt::Unchecked);
        QVERIFY(!form.m_optionBoxes[1]->isEnabled());
        QVERIFY(form.m_optionBoxes[2]->isChecked());
        QVERIFY(form.m_startupBoxes[3]->isChecked());
        QVERIFY(!form.ckClrBut->isChecked()); // unticked at every load
        QVERIFY(s.OptSVCompile); // OptionRO of the default row, though box 1 shows unticked
        QCOMPARE(state().CurMaxLogLength, 50);
        QVERIFY(s.Form2Open);

        // A click on a grayed box with no supervisor password set explains why nothing changes.
        prompt->expectMessage(QString());
        form.show();
        clickBox(form.m_optionBoxes[4]);
        QCOMPARE(form.m_optionBoxes[4]->checkState(), Qt::PartiallyChecked);
    }

    void folderTreeOpensOnTheDataFolder()
    {
        // A data folder a few levels down, so that the tree must open branches to show it.
        const QString deep = folders->root() + QStringLiteral("/a/b/c/site data");
        QVERIFY(QDir().mkpath(deep));
        QVERIFY(testsupport::copyFile(indexPath(), deep + QStringLiteral("/Brevik.mdb")));
        datastore::current().DataDir = deep + QLatin1Char('/');
        OptionsWindow form(window.get());
        form.show();
        auto* tree = form.findChild<QTreeView*>(QStringLiteral("Dir1"));
        auto* text = form.findChild<QLineEdit*>(QStringLiteral("DataFolderText"));
        QVERIFY(tree && text);
        QCOMPARE(QDir::fromNativeSeparators(text->text()), deep + QLatin1Char('/'));
        QVERIFY(text->isReadOnly());
        auto* model = qobject_cast<QFileSystemModel*>(tree->model());
        QVERIFY(model);
        QTRY_COMPARE(model->filePath(tree->currentIndex()), deep);
        QTRY_VERIFY(tree->viewport()->rect().intersects(tree->visualRect(tree->currentIndex())));
        QVERIFY(tree->isExpanded(tree->currentIndex().parent()));
        QCOMPARE(form.chosenFolder(), deep);
    }

    // Folders arrive above the data folder's branch while the window is up (the tree takes in
    // each branch's rows in batches as they are read): after every batch the data folder is still
    // in sight and still the chosen one. Once the user has clicked another folder, that one stays
    // chosen as rows arrive.
    void folderTreeKeepsTheDataFolderInSight()
    {
        const QString deep = folders->root() + QStringLiteral("/a/b/c/site data");
        QVERIFY(QDir().mkpath(deep));
        QVERIFY(testsupport::copyFile(indexPath(), deep + QStringLiteral("/Brevik.mdb")));
        datastore::current().DataDir = deep + QLatin1Char('/');
        OptionsWindow form(window.get());
        form.show();
        auto* tree = form.findChild<QTreeView*>(QStringLiteral("Dir1"));
        auto* model = qobject_cast<QFileSystemModel*>(tree->model());
        QTRY_COMPARE(model->filePath(tree->currentIndex()), deep);
        const QModelIndex a = model->index(folders->root() + QStringLiteral("/a"));
        QTRY_COMPARE(model->rowCount(a), 1);

        // Seen as the user would see it right after each batch: the layout brought up to date,
        // nothing scrolled.
        // Rows are taken in, and sorted into place later: both move what stands below them.
        int batches = 0;
        QStringList outOfSight;
        const auto look = [&]() {
            ++batches;
            tree->doItemsLayout();
            if (!tree->viewport()->rect().intersects(tree->visualRect(model->index(deep))) ||
                form.chosenFolder() != deep)
                outOfSight.append(QString::number(batches));
        };
        connect(model, &QAbstractItemModel::rowsInserted, &form, [&](const QModelIndex& parent) {
            if (parent == a)
                look();
        });
        connect(model, &QAbstractItemModel::layoutChanged, &form, look);
        for (int i = 0; i < 60; ++i)
            QVERIFY(QDir().mkpath(folders->root() +
                                  QStringLiteral("/a/%1").arg(i, 3, 10, QLatin1Char('0'))));
        QTRY_COMPARE(model->rowCount(a), 61);
        QVERIFY(batches > 0);
        QVERIFY2(outOfSight.isEmpty(),
                 qPrintable(QStringLiteral("out of sight after batch ") + outOfSight.join(',')));
        QCOMPARE(model->filePath(tree->currentIndex()), deep);

        const QModelIndex b = model->index(folders->root() + QStringLiteral("/a/b"));
        tree->scrollTo(b);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(b).center());
        QCOMPARE(form.chosenFolder(), folders->root() + QStringLiteral("/a/b"));
        QVERIFY(QDir().mkpath(folders->root() + QStringLiteral("/a/000a")));
        QTRY_COMPARE(model->rowCount(a), 62);
        QCOMPARE(form.chosenFolder(), folders->root() + QStringLiteral("/a/b"));
        QCOMPARE(model->filePath(tree->currentIndex()), folders->root() + QStringLiteral("/a/b"));
    }

    void boxesWriteTheirKeysAtOnce_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::newRow("log auto load") << "Check1_2"
                                       << "Options"
                                       << "LogAutoLoad";
        QTest::newRow("time and date") << "Check1_3"
                                       << "Options"
                                       << "TimeDatePrompt";
        QTest::newRow("carrel 2") << "Carrel2cb"
                                  << "Carrel"
                                  << "Carrel2";
        QTest::newRow("schedule") << "Check2_0"
                                  << "StartUp"
                                  << "Schedule";
        QTest::newRow("schedule view") << "Check2_2"
                                       << "StartUp"
                                       << "ScheduleView";
        QTest::newRow("features") << "Check2_3"
                                  << "StartUp"
                                  << "Features";
        QTest::newRow("event log") << "Check2_4"
                                   << "StartUp"
                                   << "EventLog";
    }
    void boxesWriteTheirKeysAtOnce()
    {
        QFETCH(QString, box);
        QFETCH(QString, section);
        QFETCH(QString, key);
        OptionsWindow form(window.get());
        form.show();
        auto* check = form.findChild<QCheckBox*>(box);
        QVERIFY(check);
        const bool before = check->isChecked();
        clickBox(check);
        QCOMPARE(check->isChecked(), !before);
        const QString expected = before ? QStringLiteral("False") : QStringLiteral("True");
        QCOMPARE(datastore::ReadSetting(section, key, QString()), expected);
        // The variable follows the box: reading the settings file again gives the same value.
        const datastore::State copy = datastore::current();
        datastore::LoadIniSettings();
        QCOMPARE(datastore::current().Carrel2Mode, copy.Carrel2Mode);
        QCOMPARE(datastore::current().StartFeatures, copy.StartFeatures);
        QCOMPARE(datastore::current().OptLogAutoLoad, copy.OptLogAutoLoad);
    }

    // Choosing a language other than the one in use says that it takes effect at the next start
    // (text 1459); choosing the one in use says nothing; Return in the list says it whatever the
    // entry. Each choice writes both keys.
    void languageChoiceTellsOfTheNextStart_data()
    {
        QTest::addColumn<int>("entry"); // 0 English (in use), 1 French
        QTest::addColumn<bool>("byReturn");
        QTest::addColumn<bool>("told");
        QTest::newRow("click on the language in use") << 0 << false << false;
        QTest::newRow("click on another language") << 1 << false << true;
        QTest::newRow("Return on the language in use") << 0 << true << true;
        QTest::newRow("Return on another language") << 1 << true << true;
    }
    void languageChoiceTellsOfTheNextStart()
    {
        QFETCH(int, entry);
        QFETCH(bool, byReturn);
        QFETCH(bool, told);
        {
            platform::Database db =
                platform::Database::create(folders->programDir() + QStringLiteral("Language.mdb"));
            LanguageDb::createSchema(db);
            QCOMPARE(LanguageDb::addLanguage(db, QStringLiteral("French")),
                     LanguageDb::AddResult::Added);
        }
        datastore::current().LanguageName = QStringLiteral("English");
        setLangText(1459, QStringLiteral("The language changes at the next start."));
        OptionsWindow form(window.get()); // the stored entry (0) is the language in use: no word
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QCOMPARE(form.CmbLang->count(), 2);
        QCOMPARE(form.CmbLang->currentIndex(), 0);
        QVERIFY(prompt->shown().isEmpty());

        if (told)
            prompt->expectMessage(QStringLiteral("The language changes at the next start."));
        if (byReturn) {
            form.CmbLang->setCurrentIndex(entry); // moved there without a choice
            form.CmbLang->setFocus();
            QTest::keyClick(form.CmbLang, Qt::Key_Return);
        } else {
            form.CmbLang->showPopup();
            auto* list = qobject_cast<QListView*>(form.CmbLang->view());
            QVERIFY(list);
            QTRY_VERIFY(list->isVisible());
            const QModelIndex item = list->model()->index(entry, 0);
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                              list->visualRect(item).center());
        }
        QCOMPARE(prompt->shown().size(), told ? 1 : 0);
        QVERIFY2(prompt->allAnswered(), qPrintable(prompt->unexpected().join(QLatin1Char('\n'))));
        QCOMPARE(setting("Settings", "Language"), form.CmbLang->itemText(entry));
        QCOMPARE(setting("Settings", "Index"), QString::number(entry));
        QCOMPARE(datastore::current().LanguageName, QStringLiteral("English")); // not reloaded
    }

    // The Options button hides the account tree while the window is up; closing the window brings
    // the tree back when it was shown, and leaves it hidden when it was not.
    void closingBringsTheTreeBack_data()
    {
        QTest::addColumn<bool>("treeShown");
        QTest::newRow("tree shown") << true;
        QTest::newRow("tree hidden") << false;
    }
    void closingBringsTheTreeBack()
    {
        QFETCH(bool, treeShown);
        datastore::NewAccountFile(QStringLiteral("Northwest"));
        window->QWidget::show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        if (treeShown)
            window->button(1)->trigger();
        QCOMPARE(window->treePanel()->isVisible(), treeShown);
        bool hiddenMeanwhile = false;
        QTimer::singleShot(0, this, [this, &hiddenMeanwhile] {
            auto* form = qobject_cast<OptionsWindow*>(QApplication::activeModalWidget());
            QVERIFY(form);
            hiddenMeanwhile = !window->treePanel()->isVisible();
            QTest::mouseClick(form->cmdClose, Qt::LeftButton);
        });
        window->button(16)->trigger();
        QVERIFY(hiddenMeanwhile);
        QCOMPARE(window->treePanel()->isVisible(), treeShown);
        if (treeShown)
            QCOMPARE(window->tree()->topLevelItemCount(), 1);
    }

    void supervisorModeWritesThePasswordRow()
    {
        state().SuperEntered = QStringLiteral("Boss");
        shelltest::setPasswordRow(indexPath(), QString(), true,
                                  HashPassword(QStringLiteral("Boss"), 1000), QStringLiteral("0"),
                                  true);
        OptionsWindow form(window.get());
        form.show();
        // OptionRO True: both boxes ticked, and presetting box 1 wrote its key.
        QCOMPARE(form.m_optionBoxes[0]->checkState(), Qt::Checked);
        QCOMPARE(form.m_optionBoxes[1]->checkState(), Qt::Checked);
        QCOMPARE(setting("Options", "SVCompile"), QStringLiteral("True"));
        QCOMPARE(setting("Options", "SVReadOnly"), QStringLiteral("True"));
        QCOMPARE(form.m_optionBoxes[4]->checkState(), Qt::Unchecked);

        clickBox(form.m_optionBoxes[4]);
        QCOMPARE(ReadPasswordRow(indexPath()).MasterSecurity, 1);
        QCOMPARE(datastore::current().MasterSecurityLevel, 1);

        form.m_optionBoxes[0]->setCheckState(Qt::Unchecked); // box 1 still ticked: read-only stays
        QVERIFY(ReadPasswordRow(indexPath()).OptionRO);
        form.m_optionBoxes[1]->setEnabled(true);
        form.m_optionBoxes[1]->setCheckState(Qt::Unchecked);
        QVERIFY(!ReadPasswordRow(indexPath()).OptionRO);
        QVERIFY(!datastore::current().OptionROFlag);
        QCOMPARE(setting("Options", "SVReadOnly"), QStringLiteral("False"));
    }

    // Whether another program could have folder to itself now (a whole-site change of its own):
    // not while this program holds it.
    static bool freeForAnotherProgram(const QString& folder)
    {
        platform::SiteLockFile other;
        return other.open(folder) && other.take(true) == platform::SiteLockFile::Take::Taken;
    }

    // The new folder is taken, or the old one stays in force with everything the attempt changed
    // put back, this program's claim on it too: a program that went on in a folder it does not
    // hold would not see another one restore or re-key the site under it.
    void workingFolderChange_data()
    {
        QTest::addColumn<QString>("password"); // of the new folder's index; empty: none
        QTest::addColumn<QStringList>("attempts");
        QTest::addColumn<QString>("obstacle"); // in the new folder
        QTest::addColumn<bool>("changed");
        QTest::newRow("no password") << QString() << QStringList{} << QString() << true;
        QTest::newRow("password given")
            << QStringLiteral("Door42") << QStringList{"nope", "Door42"} << QString() << true;
        QTest::newRow("prompt cancelled")
            << QStringLiteral("Door42") << QStringList{"nope"} << QString() << false;
        QTest::newRow("index unreadable")
            << QString() << QStringList{} << QStringLiteral("unreadable index") << false;
        QTest::newRow("change of another program waiting")
            << QString() << QStringList{} << QStringLiteral("change waiting") << false;
    }
    void workingFolderChange()
    {
        QFETCH(QString, password);
        QFETCH(QStringList, attempts);
        QFETCH(QString, obstacle);
        QFETCH(bool, changed);
        const QString oldDir = datastore::current().DataDir;
        const QString newDir = folders->root() + QStringLiteral("/other/");
        QVERIFY(QDir().mkpath(newDir));
        shelltest::makeIndexDb(newDir + QStringLiteral("Brevik.mdb"));
        shelltest::setPasswordRow(newDir + QStringLiteral("Brevik.mdb"),
                                  password.isEmpty() ? QString() : HashPassword(password, 1000),
                                  true);
        // Another program that uses the new folder while a change it recorded there waits.
        std::optional<platform::SiteLockFile> otherProgram;
        if (obstacle == QLatin1String("unreadable index")) {
            QFile index(newDir + QStringLiteral("Brevik.mdb"));
            QVERIFY(index.open(QIODevice::WriteOnly | QIODevice::Truncate));
            index.write(QByteArray(4096, 'x'));
            prompt->expectMessage(QString()); // the database failure
        } else if (obstacle == QLatin1String("change waiting")) {
            otherProgram.emplace();
            QVERIFY(otherProgram->open(newDir));
            QCOMPARE(otherProgram->take(false), platform::SiteLockFile::Take::Taken);
            QFile record(platform::siteChangeRecordPath(newDir));
            QVERIFY(record.open(QIODevice::WriteOnly));
            prompt->expectMessage(QString()); // the folder may not be opened now
            prompt->expectMessage(QString()); // the folder in use stays
        }
        QVERIFY(!freeForAnotherProgram(oldDir));
        state().SuperEntered = QStringLiteral("Boss");
        QFile winIni(folders->programDir() + QStringLiteral("Win.ini"));
        QVERIFY(winIni.open(QIODevice::WriteOnly));
        winIni.close();

        OptionsWindow form(window.get());
        form.setChosenFolder(newDir.chopped(1)); // without its separator
        for (const QString& a : attempts)
            if (a != password)
                prompt->expectMessage(QString()); // a wrong password is said so
        if (!attempts.isEmpty())
            typeIntoPrompt(attempts);
        QTest::mouseClick(form.m_setFolderButton, Qt::LeftButton);
        otherProgram.reset();

        const datastore::State& s = datastore::current();
        if (changed) {
            QCOMPARE(s.DataDir, newDir);
            QCOMPARE(setting("StartUp", "Directory"), newDir);
            QCOMPARE(s.CurPassword, password);
            QVERIFY(state().SuperEntered.isEmpty());
            QCOMPARE(state().PasswordRecheck, false); // the password was given (or none is set)
            QCOMPARE(platform::ProfileFile::read(folders->programDir() + QStringLiteral("Win.ini"),
                                                 QStringLiteral("Quillon"), QStringLiteral("Path"),
                                                 QString()),
                     newDir);
        } else {
            // The previous folder is in force again, and it is still the stored one.
            QCOMPARE(s.DataDir, oldDir);
            QCOMPARE(setting("StartUp", "Directory"), oldDir);
            QCOMPARE(state().SuperEntered, QStringLiteral("Boss"));
            QVERIFY(!state().PasswordRecheck);
            QCOMPARE(form.chosenFolder() + QLatin1Char('/'), oldDir);
        }
        // This program holds the folder in force, and that one alone.
        QCOMPARE(platform::claimedSiteFolder(), platform::cleanAbsolutePath(s.DataDir));
        QVERIFY(!freeForAnotherProgram(s.DataDir));
        QVERIFY(freeForAnotherProgram(changed ? oldDir : newDir));
        QVERIFY(!window->button(6)->isEnabled());
    }

    // The new folder's lock file cannot serve as a claim (here it is a folder): the change does not
    // happen, the user is told why, what to do and that the folder in use stays, and this program
    // still holds that folder.
    void newFolderThatCannotBeClaimedIsNotUsed()
    {
        testsupport::loadEnglishTexts();
        const QString oldDir = datastore::current().DataDir;
        const QString newDir = folders->root() + QStringLiteral("/locked/");
        QVERIFY(QDir().mkpath(newDir));
        shelltest::makeIndexDb(newDir + QStringLiteral("Brevik.mdb"));
        QVERIFY(QDir().mkdir(platform::siteLockPath(newDir)));
        OptionsWindow form(window.get());
        form.setChosenFolder(newDir);
        prompt->expectMessage(texts::LangText(3720).arg(QDir::toNativeSeparators(oldDir)));
        QTest::mouseClick(form.m_setFolderButton, Qt::LeftButton);
        const QString told = prompt->shown().value(0);
        QVERIFY2(told.contains(texts::LangText(3500).arg(
                     QDir::toNativeSeparators(newDir),
                     QDir::toNativeSeparators(platform::siteLockPath(newDir)))),
                 qPrintable(told));
        QVERIFY2(told.contains(texts::LangText(3502)), qPrintable(told));
        QVERIFY2(told.contains(texts::LangText(3714).arg(QStringLiteral(".site-lock"))),
                 qPrintable(told));
        QCOMPARE(datastore::current().DataDir, oldDir);
        QCOMPARE(setting("StartUp", "Directory"), oldDir);
        QCOMPARE(form.chosenFolder() + QLatin1Char('/'), oldDir);
        QCOMPARE(platform::claimedSiteFolder(), platform::cleanAbsolutePath(oldDir));
        QVERIFY(!freeForAnotherProgram(oldDir));
    }

    // Another program has the new folder to itself: the change waits, saying that Cancel keeps the
    // folder in use. Cancelled, the folder in use stays, still held all along, and the user is
    // told.
    void cancelledWaitForTheNewFolder()
    {
        testsupport::loadEnglishTexts();
        const QString oldDir = datastore::current().DataDir;
        const QString newDir = folders->root() + QStringLiteral("/busy/");
        QVERIFY(QDir().mkpath(newDir));
        shelltest::makeIndexDb(newDir + QStringLiteral("Brevik.mdb"));
        platform::SiteLockFile otherProgram;
        QVERIFY(otherProgram.open(newDir));
        QCOMPARE(otherProgram.take(true), platform::SiteLockFile::Take::Taken);

        // The user reads the wait window and cancels it; meanwhile the folder in use is still held.
        struct CancellingPrompt final : platform::ForwardingPrompt {
            using ForwardingPrompt::ForwardingPrompt;
            QString waited;
            bool oldHeld = false;
            QString oldDir;
            bool waitUntil(const QString&, const std::function<QString()>& text,
                           const std::function<bool()>& done) override
            {
                if (done())
                    return true;
                waited = text();
                oldHeld = !freeForAnotherProgram(oldDir);
                return false;
            }
        } cancelling(*prompt);
        cancelling.oldDir = oldDir;
        platform::setPrompt(&cancelling);
        OptionsWindow form(window.get());
        form.setChosenFolder(newDir);
        prompt->expectMessage(texts::LangText(3722).arg(QDir::toNativeSeparators(newDir),
                                                        QDir::toNativeSeparators(oldDir)));
        QTest::mouseClick(form.m_setFolderButton, Qt::LeftButton);
        platform::setPrompt(prompt.get());
        QVERIFY2(
            cancelling.waited.contains(texts::LangText(3721).arg(QDir::toNativeSeparators(oldDir))),
            qPrintable(cancelling.waited));
        QVERIFY(cancelling.oldHeld);
        QCOMPARE(datastore::current().DataDir, oldDir);
        QCOMPARE(form.chosenFolder() + QLatin1Char('/'), oldDir);
        QCOMPARE(platform::claimedSiteFolder(), platform::cleanAbsolutePath(oldDir));
        QVERIFY(!freeForAnotherProgram(oldDir));
    }

    void newFolderWithoutIndexIsOfferedOne_data()
    {
        QTest::addColumn<int>("answer");
        QTest::newRow("ok") << int(platform::MsgAnswer::Ok);
        QTest::newRow("cancel") << int(platform::MsgAnswer::Cancel);
    }
    void newFolderWithoutIndexIsOfferedOne()
    {
        QFETCH(int, answer);
        const QString oldDir = datastore::current().DataDir;
        const QString newDir = folders->root() + QStringLiteral("/empty/");
        QVERIFY(QDir().mkpath(newDir));
        OptionsWindow form(window.get());
        form.setChosenFolder(newDir);
        prompt->expectMessage(QString(), platform::MsgAnswer(answer));
        QTest::mouseClick(form.m_setFolderButton, Qt::LeftButton);
        QCOMPARE(datastore::current().DataDir, newDir);
        QVERIFY(datastore::current().CurPassword.isEmpty());
        QCOMPARE(QFile::exists(newDir + QStringLiteral("Brevik.mdb")),
                 answer == int(platform::MsgAnswer::Ok));
        // The folder was claimed before its index was made (or not), and the old one let go.
        QCOMPARE(platform::claimedSiteFolder(), platform::cleanAbsolutePath(newDir));
        QVERIFY(!freeForAnotherProgram(newDir));
        QVERIFY(freeForAnotherProgram(oldDir));
    }

    void sameFolderKeepsThePasswords()
    {
        state().SuperEntered = QStringLiteral("Boss");
        OptionsWindow form(window.get());
        form.setChosenFolder(datastore::current().DataDir);
        QTest::mouseClick(form.m_setFolderButton, Qt::LeftButton);
        QCOMPARE(state().SuperEntered, QStringLiteral("Boss"));
        QVERIFY(!state().PasswordRecheck);
    }
};

QTEST_MAIN(TestOptions)
#include "tst_options.moc"
