/*
 * Drives the global users window through its card work: giving enrolled cards to a run of users,
 * taking a card away, and finding a user by a card read. Cards come either from an enrolment
 * runner that fills the shared cards::enrolment() state, or from a simulated reader that the real
 * enrolment window or the search listens to. Results are then checked in the user records, the
 * lock slots, the tint of the list rows and the form fields. Messages are queued on the scripted
 * prompt before the click that raises them. The runner, the enrolment state, the port number and
 * the device mapping are global, so cases set them up and put them back.
 */
#include "GlobalUsersFixture.h"
#include "ReaderPeer.h"

#include "cards/CardLayout.h"
#include "cards/Enrolment.h"
#include "cards/ui/EnrolmentWindow.h"
#include "reader/Tagwell.h"
#include "support/ActWhen.h"
#include "support/CopyFiles.h"
#include "support/EnglishTexts.h"
#include "users/ui/GlobalUsersWindow.h"
#include "users/ui/NamesListModel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

using namespace users;

namespace {

// Goes through the selection model rather than a mouse event, so rows far down the list need no
// scrolling. In the full list row n is user n + 1, so row 9 selects user 10.
void clickRow(GlobalUsersWindow& w, int row)
{
    auto* list = w.findChild<QTableView*>("fgNames");
    list->selectionModel()->setCurrentIndex(list->model()->index(row, 1),
                                            QItemSelectionModel::ClearAndSelect |
                                                QItemSelectionModel::Rows);
}

// The number goes in as at least four hex digits: 100 gives 0000000C0064 and 345 gives
// 0000000C0159. The width is a minimum, so a number above 65535 would make the text longer.
QString raw(int n)
{
    return QStringLiteral("0000000C%1").arg(n, 4, 16, QLatin1Char('0')).toUpper();
}

// A row without a background yields a default brush, whose colour is black, so it counts as not
// tinted.
bool tinted(GlobalUsersWindow& w, int row)
{
    return w.namesModel()->index(row, 1).data(Qt::BackgroundRole).value<QBrush>().color() ==
           QColor(255, 255, 210);
}

// An enrolment that gives count cards from card number first, as the enrolment window leaves it.
void enrolOnAdd(int first, int count, const QString& type = QStringLiteral("HID26bit"))
{
    // The runner is called later, at the click on Add Cards, when the arguments of enrolOnAdd are
    // gone; hence the capture by value.
    GlobalUsersWindow::setEnrolmentRunner([=](QWidget*) {
        cards::EnrolmentState& e = cards::enrolment();
        e.EnrolCancelled = false;
        e.EnrolCount = QString::number(count);
        e.EnrolledCards.clear();
        // Cards are consecutive in both number and raw data: first 100 and count 3 give 100, 101
        // and 102, with raw data ending in 0064, 0065 and 0066.
        for (int k = 0; k < count; ++k)
            e.EnrolledCards.append(
                {type, "12", QString::number(first + k), "0", {}, raw(first + k), "26"});
    });
}

} // namespace

// Qt Test runs init and cleanup around each data row, not just around each test function, so every
// row starts with a new fixture.
class TestGlobalUsersCards : public QObject {
    Q_OBJECT
    std::unique_ptr<GlobalUsersFixture> fx;

private slots:
    void init()
    {
        fx = std::make_unique<GlobalUsersFixture>();
        cards::enrolment().reset();
        // Set anew for each case because some cases replace text 2445 with another wording. In
        // text 2968 the first place takes the number of cards and the second the number of users
        // left.
        for (const auto& [n, t] :
             {std::pair{2387, "A user who receives a card holds the master slot of a lock."},
              std::pair{2406, "No user with this card was found."},
              std::pair{2407, "This card is already held by user"},
              std::pair{2440, "Please read a card first."},
              std::pair{2443, "This cannot be undone."},
              std::pair{2445, "Remove the card of this user from all locks?"},
              std::pair{2968, "%1 cards were enrolled, but only %2 users are left from the "
                              "selected user to the last. No card was assigned."},
              std::pair{2334, "Name"}, std::pair{2335, "Card"}})
            texts::setLangText(n, t);
    }
    void cleanup()
    {
        // Comes before the check below because a failing QVERIFY2 returns at once, and the runner
        // would then stay in force for the next case.
        GlobalUsersWindow::setEnrolmentRunner({});
        QVERIFY2(fx->prompt->allAnswered(), qPrintable(fx->prompt->unexpected().join('\n')));
        fx.reset();
    }

    // Cards 100 to 102 go to users 10 to 12, starting at the selected row 9. User 11 already has
    // slot 5 of lock 1 with a code, so the second card must reach that slot too.
    void addCardsToThreeUsers()
    {
        fx->addLock(1, 3);
        fx->hold(11, 1, 3, 5, "1", "1234");
        GlobalUsersWindow w;
        clickRow(w, 9);
        enrolOnAdd(100, 3);
        QTest::mouseClick(w.findChild<QPushButton*>("cmdAddCards"), Qt::LeftButton);
        for (int k = 0; k < 3; ++k) {
            QCOMPARE(fx->user(10 + k, "RawCardData").toString(), raw(100 + k));
            QVERIFY(tinted(w, 9 + k));
        }
        // Row 12 is user 13, the first one after the run, and must get nothing.
        QVERIFY(!tinted(w, 12));
        // The slot began with ProxType 1 and a code; the added card turns it into 3.
        QCOMPARE(fx->slot(1, 5, "ProxType").toString(), QString("3"));
        QCOMPARE(fx->slot(1, 5, "RawCardData").toString(), raw(101));
        QCOMPARE(w.shownUserId(), 10);
        QCOMPARE(w.findChild<QLineEdit*>("txCardC")->text(), QString("100"));
        // The runner left the count at 3, so the 1 found here shows that Add Cards itself put it
        // back.
        QCOMPARE(cards::enrolment().EnrolCount, QString("1"));
        QVERIFY(!cards::enrolment().SeqAddOn);
    }
    void refusedAssignments_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("holder");
        QTest::addColumn<bool>("cancelled");
        QTest::addColumn<QString>("message");
        // The expected text ends in two blanks, and they count, since the shown message is
        // compared at its end.
        QTest::newRow("held by 17")
            << 4 << 1 << 17 << false << "This card is already held by user 17  ";
        QTest::newRow("cancelled") << 4 << 1 << 0 << true << "";
        QTest::newRow("nothing enrolled") << 4 << 0 << 0 << false << "Please read a card first.";
        // Row 1997 is user 1998, so only users 1998, 1999 and 2000 are left for four cards. The
        // whole batch is refused rather than the first three assigned.
        QTest::newRow("past the last user")
            << 1997 << 4 << 0 << false
            << "4 cards were enrolled, but only 3 users are left from the selected user to the "
               "last. No card was assigned.";
    }
    void refusedAssignments()
    {
        QFETCH(int, row);
        QFETCH(int, count);
        QFETCH(int, holder);
        QFETCH(bool, cancelled);
        QFETCH(QString, message);
        // Card 100 is the first one the runner hands out, so user 17 holds exactly the card about
        // to be assigned.
        if (holder > 0)
            fx->setUser(holder, "RawCardData", raw(100));
        GlobalUsersWindow w;
        clickRow(w, row);
        if (count == 0)
            GlobalUsersWindow::setEnrolmentRunner([](QWidget*) {});
        else
            enrolOnAdd(100, count);
        if (cancelled) {
            GlobalUsersWindow::setEnrolmentRunner([](QWidget*) {
                enrolOnAdd(100, 1);
                cards::enrolment().EnrolCancelled = true;
            });
        }
        // A cancelled enrolment must stay silent: nothing is queued for it, and cleanup checks the
        // prompt for unexpected messages.
        if (!message.isEmpty())
            fx->prompt->expectMessage(message);
        QTest::mouseClick(w.findChild<QPushButton*>("cmdAddCards"), Qt::LeftButton);
        // Stricter than expectMessage, which is content with a part of the text: nothing may
        // follow the expected wording.
        if (!message.isEmpty())
            QVERIFY(fx->prompt->shown().last().endsWith(message));
        // Covers the users the cards would have gone to. With count 0 the selected user is still
        // checked, and for row 1997 with four cards the range stops at 2000 instead of 2001.
        for (int user = row + 1; user <= std::min(row + std::max(count, 1), 2000); ++user)
            QVERIFY(fx->user(user, "RawCardData").toString().isEmpty());
        QCOMPARE(w.shownUserId(), row + 1);
    }

    void removeCard_data()
    {
        QTest::addColumn<bool>("yes");
        QTest::newRow("Yes") << true;
        QTest::newRow("No") << false;
    }
    // User 8 is in lock 1 (door 3) with code and card, and in lock 2 (door 4) with a card only.
    // After Yes the first slot must survive on its code, while the second has nothing left and is
    // freed; after No both stay as they were.
    void removeCard()
    {
        QFETCH(bool, yes);
        fx->addLock(1, 3);
        fx->addLock(2, 4);
        fx->hold(8, 1, 3, 5, "3", "1234");
        fx->hold(8, 2, 4, 6, "2");
        fx->setUser(8, "RawCardData", raw(1));
        fx->setUser(8, "CardType", "HID26bit");
        fx->setUser(8, "Facility", "12");
        fx->setUser(8, "CardCode", "1");
        fx->setUser(8, "User", "Ann Lee");
        for (int lock : {1, 2})
            fx->setSlot(lock, lock == 1 ? 5 : 6, "RawCardData", raw(1));
        // Replaces the short question from init with the full wording, which has places for the
        // card and the user.
        testsupport::loadEnglishTexts(2445, 2445);
        testsupport::loadEnglishTexts(3914, 3918);
        GlobalUsersWindow w;
        clickRow(w, 7);
        QVERIFY(tinted(w, 7));
        fx->prompt->expectMessage("Remove the card HID26bit, facility 12, card number 1 from Ann "
                                  "Lee (user 8) and from every lock the user is in?\r\n" +
                                      QString(31, ' ') + "This cannot be undone.",
                                  yes ? platform::MsgAnswer::Yes : platform::MsgAnswer::No);
        QTest::mouseClick(w.findChild<QPushButton*>("cmdDelProx"), Qt::LeftButton);
        QCOMPARE(fx->user(8, "RawCardData").toString().isEmpty(), yes);
        QCOMPARE(tinted(w, 7), !yes);
        QCOMPARE(w.findChild<QLineEdit*>("txCard")->text().isEmpty(), yes);
        // ProxType falls from 3 back to 1 because the code 1234 remains in the slot.
        QCOMPARE(fx->slot(1, 5, "ProxType").toString(), QString(yes ? "1" : "3"));
        QCOMPARE(fx->slot(2, 6, "GblUsNo").toInt(), yes ? 0 : 8);
        QCOMPARE(fx->doorBit(8, 4, "UserInLock"), !yes);
        // Door 4 turns white when lock 2 is left, but door 3 is green after either answer, since
        // the user keeps the slot in lock 1.
        QCOMPARE(w.doorColour(4), yes ? QColor(255, 255, 255) : QColor(0, 255, 0));
        QCOMPARE(w.doorColour(3), QColor(0, 255, 0));
    }

    // The Remove Card question names the user and the card as the record form shows them.
    void removeCardQuestionNamesUserAndCard_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("facility");
        QTest::addColumn<QString>("card");
        QTest::addColumn<QString>("rawData");
        QTest::addColumn<QString>("wording"); // text 2445 of another language; empty: English
        QTest::addColumn<QString>("asked");
        QTest::newRow("a 26-bit card")
            << QString::fromUtf8("आशा शर्मा") << "HID26bit"
            << "12"
            << "345" << raw(345) << ""
            << QString::fromUtf8("Remove the card HID26bit, facility 12, card number 345 from "
                                 "आशा शर्मा (user 5) and from every lock the user is in?");
        // Facility and card number are empty here, so the question identifies the card by its raw
        // data.
        QTest::newRow("a card of unknown type")
            << "Ann Lee"
            << "Unknown"
            << ""
            << "" << QStringLiteral("00000ABCDEF1") << ""
            << "Remove the card Unknown with the raw data 00000ABCDEF1 from Ann Lee (user 5) and "
               "from every lock the user is in?";
        // With neither name nor card the user is called by number alone, without the brackets that
        // otherwise follow a name.
        QTest::newRow("no card, no name")
            << ""
            << ""
            << ""
            << ""
            << ""
            << ""
            << "Remove the card details (none are recorded) from user 5 and from every lock the "
               "user is in?";
        // This wording has no places to fill in, so user and card are appended after it and the
        // question still says what will be removed.
        QTest::newRow("a wording without places")
            << "Ann Lee"
            << "HID26bit"
            << "12"
            << "345" << raw(345) << "Karte entfernen?"
            << "Karte entfernen? Ann Lee (user 5): the card HID26bit, facility 12, card number 345";
    }
    void removeCardQuestionNamesUserAndCard()
    {
        QFETCH(QString, name);
        QFETCH(QString, type);
        QFETCH(QString, facility);
        QFETCH(QString, card);
        QFETCH(QString, rawData);
        QFETCH(QString, wording);
        QFETCH(QString, asked);
        testsupport::loadEnglishTexts(2445, 2445);
        testsupport::loadEnglishTexts(3914, 3918);
        // Must follow the loading of the English texts, which would overwrite this wording.
        if (!wording.isEmpty())
            texts::setLangText(2445, wording);
        fx->setUser(5, "User", name);
        fx->setUser(5, "CardType", type);
        fx->setUser(5, "Facility", facility);
        fx->setUser(5, "CardCode", card);
        fx->setUser(5, "RawCardData", rawData);
        GlobalUsersWindow w;
        clickRow(w, 4);
        // Answered with No, so the record must still hold its raw data at the end.
        fx->prompt->expectMessage(asked + "\r\n" + QString(31, ' ') + "This cannot be undone.",
                                  platform::MsgAnswer::No);
        QTest::mouseClick(w.findChild<QPushButton*>("cmdDelProx"), Qt::LeftButton);
        QVERIFY(fx->prompt->shown().last().endsWith(asked + "\r\n" + QString(31, ' ') +
                                                    "This cannot be undone."));
        QCOMPARE(fx->user(5, "RawCardData").toString(), rawData);
    }

    // Add Cards with the desk reader: a spoiled read says once to hold the card again and the
    // enrolment window waits; the card held again is enrolled and assigned, and nothing else is
    // said (no "Please read a card first.").
    void spoiledReadThenTheCardHeldAgain()
    {
        // The file name is appended directly, so the folder path has to end in a separator.
        const QString folder = cards::driverFolder();
        QVERIFY(QDir().mkpath(folder));
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QVERIFY(testsupport::copyFile(QStringLiteral(SHIPPED_DRIVER_DIR "HID26bit.so"),
                                      folder + QStringLiteral("HID26bit.so")));
        QFile::setPermissions(folder + QStringLiteral("HID26bit.so"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        testsupport::loadEnglishTexts(3060, 3063);
        peers::ReaderPeer peer;
        const QString path = peer.devicePath();
        // Any port number leads to the simulated device; the path is copied into the mapping.
        Tagwell::setDevicePathMapping([path](int) { return path; });
        datastore::current().CommPortNo = 1;
        GlobalUsersWindow::setEnrolmentRunner({}); // the enrolment window itself
        GlobalUsersWindow w;
        clickRow(w, 9);
        // Looks the window up on each call, because it does not exist until Add Cards is clicked.
        auto enrolmentShown = [&w] {
            auto* e = w.findChild<cards::EnrolmentWindow*>();
            return e && e->isVisible();
        };
        const QString spoiled = QStringLiteral("The card was not read correctly, so nothing was "
                                               "enrolled. Hold the card to the reader again.");
        // Armed before the click, because the checks after the click rely on the enrolment being
        // finished when it returns. The steps in here run while the enrolment window is open.
        testsupport::actWhen(&w, enrolmentShown, [&] {
            auto* e = w.findChild<cards::EnrolmentWindow*>();
            e->findChild<QCheckBox*>("cbProx")->setChecked(true);
            fx->prompt->expectMessage(spoiled);
            fx->prompt->expectMessage("Card enrolled for the selected user: HID26bit, facility "
                                      "12, card number 345.");
            // The fault spoils just the next read; the same card presented later comes through
            // whole.
            peer.inject(peers::ReaderFault::BadCheck);
            peer.present(peers::ReaderCard::wiegand26(12, 345));
            // The second read waits until the spoiled message has been shown. The test for an
            // empty list comes first, since last() must not be called on one.
            testsupport::actWhen(
                &w,
                [&] {
                    return !fx->prompt->shown().isEmpty() &&
                           fx->prompt->shown().last().endsWith(spoiled);
                },
                [&] {
                    // A failing QVERIFY leaves only this lambda, so the card is then not presented
                    // again.
                    QVERIFY(enrolmentShown());
                    peer.present(peers::ReaderCard::wiegand26(12, 345));
                });
        });
        QTest::mouseClick(w.findChild<QPushButton*>("cmdAddCards"), Qt::LeftButton);
        QVERIFY2(fx->prompt->allAnswered(), qPrintable(fx->prompt->unexpected().join('\n')));
        // Exactly two messages: the spoiled read and the enrolled card.
        QCOMPARE(fx->prompt->shown().size(), 2);
        QCOMPARE(fx->user(10, "RawCardData").toString(), QString("0000000C0159"));
        QCOMPARE(fx->user(10, "CardCode").toString(), QString("345"));
        QVERIFY(tinted(w, 9));
        datastore::current().CommPortNo = 0;
        Tagwell::setDevicePathMapping({});
    }

    void cardSearchThroughTheSimulatedReader()
    {
        peers::ReaderPeer peer;
        const QString path = peer.devicePath();
        Tagwell::setDevicePathMapping([path](int) { return path; });
        datastore::current().CommPortNo = 1;
        fx->setUser(17, "RawCardData", "0000000C0159");
        GlobalUsersWindow w;
        auto* kind = w.findChild<QComboBox*>("cbSearch");
        kind->setCurrentIndex(1);
        // setCurrentIndex does not emit activated, which Qt keeps for a choice by the user, so the
        // signal is sent by hand.
        emit kind->activated(1);
        peer.present(peers::ReaderCard::wiegand26(12, 345));
        // The read arrives through the event loop, so the check is repeated until the user shows
        // or the time runs out.
        QTRY_COMPARE(w.shownUserId(), 17);
        QCOMPARE(w.namesModel()->rowCount(), 1);
        datastore::current().CommPortNo = 0;
        Tagwell::setDevicePathMapping({});
    }

    void cardSearch_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("card");
        QTest::addColumn<QString>("valid");
        QTest::addColumn<int>("rows");
        // User 17 holds raw(5). Only a valid read of that card in card mode narrows the list to
        // one row; in the other rows all 2000 users stay listed.
        QTest::newRow("hit") << 1 << raw(5) << "True" << 1;
        QTest::newRow("miss") << 1 << raw(6) << "True" << 2000;
        QTest::newRow("invalid read") << 1 << raw(5) << "False" << 2000;
        QTest::newRow("name search") << 0 << raw(5) << "True" << 2000;
    }
    void cardSearch()
    {
        QFETCH(int, mode);
        QFETCH(QString, card);
        QFETCH(QString, valid);
        QFETCH(int, rows);
        fx->setUser(17, "RawCardData", raw(5));
        fx->setUser(17, "User", "Ann Lee");
        GlobalUsersWindow w;
        auto* kind = w.findChild<QComboBox*>("cbSearch");
        kind->setCurrentIndex(mode);
        emit kind->activated(mode);
        QCOMPARE(w.findChild<QLineEdit*>("txSearch")->isEnabled(), mode == 0);
        // Only a valid read that matches nobody is reported; an invalid read, or a card read
        // during a name search, passes without a message.
        if (rows == 2000 && mode == 1 && valid == "True")
            fx->prompt->expectMessage("No user with this card was found.");
        // Emits the signal of the reader control directly, so no device is needed; validity
        // travels as the text True or False.
        emit w.findChild<Tagwell*>("Tagwell1")->CardRead(card, "26", valid);
        QCOMPARE(w.namesModel()->rowCount(), rows);
        QCOMPARE(globalUsers().listMode, rows == 1 ? ListMode::CardSearch : ListMode::Full);
        if (rows == 1) {
            // In the narrowed list the row no longer tells the user number, so column 0 is read
            // for it.
            QCOMPARE(w.namesModel()->index(0, 0).data().toString(), QString("17"));
            QCOMPARE(w.namesModel()->index(0, 1).data().toString(), QString("Ann Lee"));
            QVERIFY(tinted(w, 0));
            QCOMPARE(w.shownUserId(), 17);
        } else {
            QCOMPARE(w.shownUserId(), 1);
        }
    }
};

// Widgets need a QApplication, which QTEST_MAIN creates here.
QTEST_MAIN(TestGlobalUsersCards)
#include "tst_globaluserscards.moc"
