// The access keys a window's captions are given: one of its own for each caption of a window or a
// menu, the words as they stand.

#include "texts/ui/AccessKeys.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

// Runs the functions of texts that read a caption's access key, settle clashes between the keys of
// a window, and list the scopes in which keys must differ. An ampersand marks the letter after it
// as the key. The first two tests are table-driven: Qt Test calls the slot ending in _data, then
// runs its partner once per row. The windows are built on the stack and never shown, and the
// rewritten captions are read back from the controls.
class TestAccessKeys : public QObject {
    Q_OBJECT
private slots:
    void keyOfACaption_data()
    {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("key");
        // The key is expected in lower case although the caption has a capital D.
        QTest::newRow("first letter") << "&Delete User"
                                      << "d";
        QTest::newRow("inside a word") << "Remove Car&d"
                                       << "d";
        // A doubled ampersand is literal text, so the search has to step over the pair and go on
        // to the D.
        QTest::newRow("plain ampersand") << "Locks && &Doors"
                                         << "d";
        QTest::newRow("only a plain ampersand") << "Locks && Doors" << QString();
        QTest::newRow("none") << "Close" << QString();
        QTest::newRow("ampersand last") << "Print&" << QString();
    }
    void keyOfACaption()
    {
        QFETCH(QString, caption);
        QFETCH(QString, key);
        // A null QChar has to be mapped by hand, since QString(QChar()) is a one-character string
        // and would not equal the empty one.
        const QChar got = texts::accessKey(caption);
        QCOMPARE(got.isNull() ? QString() : QString(got), key);
    }

    // The buttons of a window, in order, before and after.
    void sharedKeysAreMoved_data()
    {
        QTest::addColumn<QStringList>("captions");
        QTest::addColumn<QStringList>("expected");
        // Two captions claim d. In Delete it starts a word, so that one keeps it, though it comes
        // later; Remove Card falls back to its free R.
        QTest::newRow("the key inside a word gives way")
            << QStringList{"&Add Cards", "Remove Car&d", "&Delete User", "&Close"}
            << QStringList{"&Add Cards", "&Remove Card", "&Delete User", "&Close"};
        QTest::newRow("a word's first letter before the others")
            << QStringList{"Compile to &Schedule View", "Print &Schedules"}
            << QStringList{"Compile to &Schedule View", "&Print Schedules"};
        // S goes to Send. Save and Show have no other word to start from, so they take their next
        // free letters, a and h.
        QTest::newRow("equals: the first keeps it, the next takes a free letter")
            << QStringList{"&Send", "&Save", "&Show"} << QStringList{"&Send", "S&ave", "S&how"};
        // A and b are taken by the first two captions, which leaves the third without a letter, so
        // its ampersand is dropped.
        QTest::newRow("no letter free: no key rather than a shared one")
            << QStringList{"&Ab", "&Ba", "&A"} << QStringList{"&Ab", "&Ba", "A"};
        QTest::newRow("plain ampersands stay")
            << QStringList{"&Doors", "Locks && &Doors"} << QStringList{"&Doors", "&Locks && Doors"};
        QTest::newRow("captions without keys are left alone")
            << QStringList{"&Open", "Open", "&Close"} << QStringList{"&Open", "Open", "&Close"};
    }
    void sharedKeysAreMoved()
    {
        QFETCH(QStringList, captions);
        QFETCH(QStringList, expected);
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        QList<QPushButton*> buttons;
        for (const QString& c : captions) {
            buttons << new QPushButton(c, &window);
            layout->addWidget(buttons.last());
        }
        texts::uniqueAccessKeys(&window);
        QStringList got;
        for (QPushButton* b : buttons)
            got << b->text();
        QCOMPARE(got, expected);
    }

    // The menu bar's titles and the window's buttons and labelled boxes share one set of keys; a
    // control that is off gives way to one that works; each menu's items have a set of their own,
    // and a hidden control takes none.
    void scopes()
    {
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* bar = new QMenuBar(&window);
        layout->setMenuBar(bar);
        QMenu* file = bar->addMenu(QStringLiteral("&File"));
        file->setObjectName(QStringLiteral("file"));
        QAction* comms = bar->addMenu(QStringLiteral("&Communications"))->menuAction();
        comms->setEnabled(false);
        QAction* open = file->addAction(QStringLiteral("&Open"));
        QAction* close = file->addAction(QStringLiteral("&Close"));
        auto* closeButton = new QPushButton(QStringLiteral("&Close"), &window);
        auto* label = new QLabel(QStringLiteral("&Find"), &window);
        auto* find = new QLineEdit(&window);
        // A QLabel treats the ampersand as a shortcut only once it has a buddy.
        label->setBuddy(find);
        auto* hidden = new QPushButton(QStringLiteral("&Print"), &window);
        // In a window never shown isVisible() is false for the other controls too, so only this
        // explicit hide sets the button apart.
        hidden->hide();
        auto* print = new QPushButton(QStringLiteral("&Print"), &window);
        for (QWidget* w : {static_cast<QWidget*>(closeButton), static_cast<QWidget*>(label),
                           static_cast<QWidget*>(find), static_cast<QWidget*>(hidden),
                           static_cast<QWidget*>(print)})
            layout->addWidget(w);
        texts::uniqueAccessKeys(&window);
        QCOMPARE(closeButton->text(), QStringLiteral("&Close"));
        // The disabled title yields C to the working Close button and moves to o.
        QCOMPARE(comms->text(), QStringLiteral("C&ommunications"));
        QCOMPARE(label->text(), QStringLiteral("F&ind"));
        QCOMPARE(print->text(), QStringLiteral("&Print"));
        QCOMPARE(hidden->text(), QStringLiteral("&Print"));
        // Open keeps o although Communications now uses it on the bar, because the menu is a
        // separate scope.
        QCOMPARE(open->text(), QStringLiteral("&Open"));
        QCOMPARE(close->text(), QStringLiteral("&Close"));
        const QList<texts::AccessKeyScope> scopes = texts::accessKeyScopes(&window);
        // The disabled, empty menu still counts. On a mismatch QCOMPARE leaves the test, so
        // scopes[1] is not reached with a wrong size.
        QCOMPARE(scopes.size(), 3); // the window, File, Communications
        QCOMPARE(scopes[1].name, QStringLiteral("file"));
        QCOMPARE(scopes[1].captions, (QStringList{"&Open", "&Close"}));
    }
};

QTEST_MAIN(TestAccessKeys)
#include "tst_accesskeys.moc"
