/*
 * Runs the builds and read-backs of all three lock families against a user table in a database,
 * with the message prompts scripted. A fixture sets up the table for a family, a build turns it
 * into an image, pages or page groups, some tests then alter bytes as if users had been edited at
 * the lock, and the read-back saves the result into the same table. Datastore, users and texts are
 * shared state, reset before each test. Refused calls show a message and return empty or false,
 * whereas a failed save or a row missing at read-back throws DbError.
 */
#include "LockTableFixture.h"
#include "TestHelpers.h"

#include "datastore/State.h"
#include "platform/Database.h"
#include "support/ScriptedPrompt.h"
#include "texts/TextTable.h"
#include "users/LockChanges.h"
#include "users/UserImageFamily1.h"
#include "users/UserImageFamily2.h"
#include "users/UserImageFamily3.h"

#include <QTest>

using namespace users;
using namespace userstest;

// The images built from and read back into a real user table.
class TestUserImageDb : public QObject {
    Q_OBJECT

    // Builds the open lock's whole image as the sends do, as family 1 image, family 2 pages or
    // family 3 page groups.
    static QVector<QByteArray> buildAll(int family)
    {
        // Family 1 gives one part of 1500 bytes. Families 2 and 3 give 6 and 40 parts of 50 users
        // each, so user u is found in part (u - 1) / 50.
        QVector<QByteArray> parts;
        if (family == 1) {
            parts << VR2::Makedata();
        } else if (family == 2) {
            for (int p = 0; p < 6; ++p)
                parts << VR5::Makedata(p);
        } else {
            for (int p = 0; p < 40; ++p)
                parts << MakePageVK(p);
        }
        return parts;
    }
    // Reads the parts back as the receive does (a family-2 reply carries a lead byte).
    static void readAll(int family, const QVector<QByteArray>& parts, const QString& table)
    {
        // QVERIFY in a helper leaves the helper alone: a failed read is recorded, but the calling
        // test runs on.
        if (family == 1) {
            QVERIFY(UnMakeData(parts[0], table));
        } else if (family == 2) {
            // The number of parts is announced once, before the first part is read. Family 1 is
            // read in one go and does without it.
            dimLockChanges(6);
            for (int p = 0; p < 6; ++p)
                QVERIFY(UnMakeData4(QByteArray(1, '\x01') + parts[p], p, table));
        } else {
            dimLockChanges(40);
            QVERIFY(UnMakePagesVK(parts, table));
        }
    }
    static QStringList listed()
    {
        // Changes are compared as text, so a test can name the whole expected list, and a failure
        // shows what was recorded.
        QStringList out;
        for (const LockChangeRecord& r : listedLockChanges())
            out << describe(r);
        return out;
    }

private slots:
    void init()
    {
        // Qt Test calls init() before every test function and every data row, so no case sees the
        // changes or texts of the one before. The text table must be reset before the texts are
        // set, or they would be lost again.
        datastore::reset();
        users::reset();
        texts::resetTextTable();
        texts::setLangText(2402, QStringLiteral("New User"));
        texts::setLangText(1572, QStringLiteral("No users"));
        texts::setLangText(1662, QStringLiteral("Bad page"));
        texts::setLangText(1562, QStringLiteral("Bad page number"));
    }

    void family1ImageOfNewLock()
    {
        LockTableFixture lock(1);
        testsupport::ScriptedPrompt prompt;
        const QByteArray image = VR2::Makedata();
        QCOMPARE(image.size(), 1500);
        QCOMPARE(image.left(5).toHex().toUpper(), QByteArray("4B7182F101"));
        // Family 1 keeps the five bytes of a slot together, so slot n starts at 5 * (n - 1). An
        // empty code is 00 00 00 here, where family 3 has FF.
        QCOMPARE(image.mid(5, 5).toHex().toUpper(),
                 QByteArray("000000F000")); // slot 2: levels, no code
        QCOMPARE(image.mid(5 * 60, 5).toHex().toUpper(),
                 QByteArray("0000000010")); // slot 61: group 1
        // Slot 299 starts at byte 1490; its code 638 is filled up with 0 to three bytes.
        QCOMPARE(image.mid(5 * 298, 5).toHex().toUpper(), QByteArray("6380000100"));
        QVERIFY(prompt.allAnswered());
    }

    void buildersRefuseWhatTheyCannotBuild_data()
    {
        QTest::addColumn<int>("family");
        QTest::addColumn<QString>("breakage");
        QTest::addColumn<QString>("message");
        QTest::newRow("family 1, empty table") << 1 << "DELETE FROM [User Data 3]"
                                               << "No users";
        // A gap in the table is reported with the name of the building function, a table with no
        // rows at all with the "No users" text.
        QTest::newRow("family 1, a missing row")
            << 1 << "DELETE FROM [User Data 3] WHERE [User Number] = 150"
            << "Makedata";
        QTest::newRow("family 2, a missing row")
            << 2 << "DELETE FROM [User Data 3] WHERE [User Number] = 1"
            << "Makedata";
        // Families 2 and 3 build just part 0 in this test, so the damaged row has to be among
        // users 1 to 50.
        QTest::newRow("family 3, a missing row")
            << 3 << "DELETE FROM [User Data 3] WHERE [User Number] = 17"
            << "MakePageVK";
        // Where the pure builder throws ImageError for bad card data, MakePageVK shows a message
        // and returns an empty array.
        QTest::newRow("family 3, bad card data") << 3
                                                 << "UPDATE [User Data 3] SET ProxType = '4', "
                                                    "RawCardData = 'XYZ' WHERE [User Number] = 20"
                                                 << "MakePageVK";
    }
    void buildersRefuseWhatTheyCannotBuild()
    {
        QFETCH(int, family);
        QFETCH(QString, breakage);
        QFETCH(QString, message);
        LockTableFixture lock(family);
        // The damage must come after the fixture has filled the table and before the build reads
        // it.
        lock.exec(breakage);
        testsupport::ScriptedPrompt prompt;
        prompt.expectMessage(message);
        // The first part fails, and with it the send: nothing half-built comes back.
        const QByteArray first = family == 1   ? VR2::Makedata()
                                 : family == 2 ? VR5::Makedata(0)
                                               : MakePageVK(0);
        QVERIFY(first.isEmpty());
        QVERIFY(prompt.allAnswered());
    }

    void pagesOutsideTheLock()
    {
        LockTableFixture lock(2);
        testsupport::ScriptedPrompt prompt;
        // Family 2 has pages 0 to 5, so 6 and -1 lie just outside. Between them the two refusals
        // show these two messages.
        prompt.expectMessage(QStringLiteral("Bad page")).expectMessage(QStringLiteral("No users"));
        QVERIFY(VR5::Makedata(6).isEmpty());
        QVERIFY(VR5::Makedata(-1).isEmpty());
        prompt.expectMessage(QStringLiteral("No users"));
        // Groups run from 0 to 39; group 40 would start at user 2001.
        QVERIFY(MakePageVK(40).isEmpty());
        prompt.expectMessage(QStringLiteral("Bad page number"));
        // 251 bytes is the right size for a reply, a lead byte and 5 * 50 bytes, so the page
        // number is the one thing wrong. The read-back returns false here and does not throw.
        QVERIFY(!UnMakeData4(QByteArray(251, '\0'), 6, lock.table()));
        QVERIFY(prompt.allAnswered());
    }

    void wrongPasswordShowsTheFailure()
    {
        LockTableFixture lock(3);
        // Set after the fixture has made its table, so the fixture itself still works with the
        // right password.
        datastore::current().CurPassword = QStringLiteral("wrong");
        testsupport::ScriptedPrompt prompt;
        // One message for the build and one for the read-back; both report the failure through
        // their return value, not by an exception.
        prompt.expectMessage({}).expectMessage({});
        QVERIFY(MakePageVK(0).isEmpty());
        QVERIFY(!UnMakePageVK(QByteArray(750, '\xFF'), 0, lock.table()));
        QVERIFY(prompt.allAnswered());
    }

    void tableNameMustNameALock()
    {
        LockTableFixture lock(1);
        // Placed between square brackets, the first ] would end the table name and the rest would
        // run as a second statement. The build must refuse the name before it gets that far.
        datastore::current().CurLockFile = QStringLiteral("User Data 3] ; DROP TABLE [User Data 3");
        testsupport::ScriptedPrompt prompt;
        prompt.expectMessage(QStringLiteral("Makedata"));
        QVERIFY(VR2::Makedata().isEmpty());
        // The read-back throws for a table that is not a lock's, while the build above shows a
        // message and returns empty.
        QVERIFY_THROWS_EXCEPTION(platform::DbError,
                                 UnMakeData(QByteArray(1500, '\0'), QStringLiteral("Accounts")));
        // All 300 rows are still there, so the DROP in the name was not carried out.
        QCOMPARE(lock.rows().size(), 300);
    }

    // A lock built from a table and read back unchanged records nothing, and a second pass finds
    // the table exactly as the first left it.
    void roundTripRecordsNothing_data()
    {
        QTest::addColumn<int>("family");
        QTest::newRow("family 1") << 1;
        QTest::newRow("family 2") << 2;
        QTest::newRow("family 3") << 3;
    }
    void roundTripRecordsNothing()
    {
        QFETCH(int, family);
        LockTableFixture lock(family);
        UserRow ann = lock.row(40);
        ann.name = QStringLiteral("Ann");
        ann.code = QStringLiteral("2580");
        ann.status1 = true;
        ann.proxType = QStringLiteral("1");
        ann.group = flags(QStringLiteral("0110"));
        // Levels are tried with family 1, whose slots carry them; the other families get none, so
        // the comparison of the level below holds for each.
        ann.level = flags(family == 1 ? QStringLiteral("1000") : QStringLiteral("0000"));
        lock.write(ann);
        if (family == 3) {
            // User 700 is the last slot of group 13, since 699 / 50 is 13 and 699 % 50 is 49. The
            // card's first six digits are zeros, which a 26-bit slot does not hold, so they have
            // to survive from the row.
            UserRow card = lock.row(700);
            card.name = QStringLiteral("Cardholder");
            card.proxType = QStringLiteral("3");
            card.code = QStringLiteral("1357");
            card.rawCardData = QStringLiteral("0000001A2B3C");
            card.proxLength = QStringLiteral("26");
            card.cardType = QStringLiteral("HID26bit");
            card.status1 = true;
            lock.write(card);
        }
        testsupport::ScriptedPrompt prompt;
        readAll(family, buildAll(family), lock.table());
        QCOMPARE(listed().join(QLatin1Char('|')), QString());
        QCOMPARE(lockChangeMessages(), QString());
        QCOMPARE(current().DuplicatePins, QString());
        const UserRow back = lock.row(40);
        QCOMPARE(back.name, ann.name);
        QCOMPARE(back.code, ann.code);
        QCOMPARE(back.status1, ann.status1);
        QCOMPARE(back.group, ann.group);
        QCOMPARE(back.level, ann.level);

        // The first pass may fill in null fields of blank rows, so it is checked on Ann's fields
        // alone. From then on the table must be stable, so the second pass is compared over all
        // rows.
        const QVector<UserRow> afterFirst = lock.rows();
        readAll(family, buildAll(family), lock.table());
        QCOMPARE(listed(), QStringList());
        QCOMPARE(lock.rows(), afterFirst);
        QVERIFY(prompt.allAnswered());
    }

    // One slot edited in the lock's memory shows up as exactly the designed change.
    void editedSlotIsTheOnlyChange_data()
    {
        QTest::addColumn<int>("family");
        QTest::newRow("family 1") << 1;
        QTest::newRow("family 2") << 2;
        QTest::newRow("family 3") << 3;
    }
    void editedSlotIsTheOnlyChange()
    {
        QFETCH(int, family);
        LockTableFixture lock(family);
        UserRow ann = lock.row(123);
        ann.name = QStringLiteral("Ann");
        ann.code = QStringLiteral("2580");
        ann.proxType = QStringLiteral("1");
        lock.write(ann);
        testsupport::ScriptedPrompt prompt;
        QVector<QByteArray> parts = buildAll(family);
        // At the lock, user 123 now has code 9999 and user 160 (an empty slot) code 2580.
        const QByteArray code9999 = hex("999900");
        // The 0 of 2580 is sent as B and the last byte is filling.
        const QByteArray code2580 = hex("258B00");
        // The three code bytes are adjacent in family 1 but 50 apart in the others. User 123 is
        // slot 22 of part 2, at 22, 72 and 122; user 160 is slot 9 of part 3, at 9, 59 and 109.
        for (int m = 0; m < 3; ++m) {
            if (family == 1) {
                parts[0][5 * 122 + m] = code9999[m];
                parts[0][5 * 159 + m] = code2580[m];
            } else {
                parts[122 / 50][m * 50 + 122 % 50] = code9999[m];
                parts[159 / 50][m * 50 + 159 % 50] = code2580[m];
            }
        }
        // Family 3 keeps the kind in the fourth record, so user 160 also gets kind 1, a PIN. The
        // OR leaves the group bits in the high half as they are.
        if (family == 3)
            parts[159 / 50][3 * 50 + 159 % 50] =
                static_cast<char>(parts[159 / 50][3 * 50 + 159 % 50] | 0x01);
        readAll(family, parts, lock.table());
        QCOMPARE(listed(),
                 QStringList{QStringLiteral("Changed UserNo=123 LockCode=9999 PcCode=2580")});
        // Family 1 looks up each row's own code, families 2 and 3 the code found in the lock.
        QCOMPARE(current().DuplicatePins,
                 family == 1 ? QString() : QStringLiteral("123 , 160  :  "));
        // User 160 is new, so it appears in the messages and not in the list of changes.
        QCOMPARE(lockChangeMessages(), QStringLiteral("160    \r\n"));
        // The conflicting code 9999 is reported but not saved: user 123 keeps 2580. The blank row
        // 160 takes over the lock's code and gets the default name.
        QCOMPARE(lock.row(123).code, std::optional<QString>(QStringLiteral("2580")));
        QCOMPARE(lock.row(160).code, std::optional<QString>(QStringLiteral("2580")));
        QCOMPARE(lock.row(160).name, std::optional<QString>(QStringLiteral("New User")));
        QVERIFY(prompt.allAnswered());
    }

    // A save that fails part-way leaves the table and the lists as they were.
    void failedSaveWritesNothing_data()
    {
        QTest::addColumn<int>("family");
        QTest::newRow("family 1") << 1;
        QTest::newRow("family 2") << 2;
        QTest::newRow("family 3") << 3;
    }
    void failedSaveWritesNothing()
    {
        QFETCH(int, family);
        LockTableFixture lock(family);
        testsupport::ScriptedPrompt prompt;
        QVector<QByteArray> parts = buildAll(family);
        // The lock holds users 20 and 30 in slots that are empty on the PC; the save of user 30
        // fails.
        for (int u : {20, 30}) {
            // Both users get 4242. They lie in part 0 for every family, which is why u - 1 serves
            // as the slot index without a division.
            const QByteArray code = hex("424200");
            for (int m = 0; m < 3; ++m) {
                if (family == 1)
                    parts[0][5 * (u - 1) + m] = code[m];
                else
                    parts[0][m * 50 + u - 1] = code[m];
            }
        }
        // RAISE(ABORT) undoes just the statement that fired the trigger, and SQLite leaves earlier
        // updates of the transaction in place. If user 20 is already written, the save itself has
        // to roll that back.
        lock.exec(QStringLiteral(
            "CREATE TRIGGER refuse BEFORE UPDATE ON [User Data 3] WHEN NEW.[User Number] = 30 "
            "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
        const QVector<UserRow> before = lock.rows();
        if (family != 1)
            dimLockChanges(family == 2 ? 6 : 40);
        // A known text to start from. The shared code 4242 would add a pair in families 2 and 3,
        // so an unchanged text shows that the lists are not touched before the save succeeds.
        users::current().DuplicatePins = QStringLiteral("kept");
        bool threw = false;
        try {
            if (family == 1)
                UnMakeData(parts[0], lock.table());
            else if (family == 2)
                UnMakeData4(QByteArray(1, '\x01') + parts[0], 0, lock.table());
            else
                UnMakePageVK(parts[0], 0, lock.table());
        } catch (const platform::DbError&) {
            threw = true;
        }
        QVERIFY(threw);
        // Compares the whole table, so a row left written for user 20 would show up.
        QCOMPARE(lock.rows(), before);
        QCOMPARE(listed(), QStringList());
        QCOMPARE(lockChangeMessages(), QString());
        QCOMPARE(users::current().DuplicatePins, QStringLiteral("kept"));
    }

    // A whole receive saved at once: a failure in a later page leaves the earlier pages unsaved
    // too.
    void wholeReceiveIsOneSave_data()
    {
        QTest::addColumn<int>("family");
        QTest::newRow("family 2") << 2;
        QTest::newRow("family 3") << 3;
    }
    void wholeReceiveIsOneSave()
    {
        QFETCH(int, family);
        LockTableFixture lock(family);
        testsupport::ScriptedPrompt prompt;
        QVector<QByteArray> parts = family == 2 ? VR5::MakeAllPages() : MakeAllPagesVK();
        QCOMPARE(parts.size(), family == 2 ? 6 : 40);
        // Building all pages at once must give the same bytes as building them one by one.
        QCOMPARE(parts, buildAll(family));
        // User 280 is slot 29 of page 5, since 279 / 50 is 5 and 279 % 50 is 29. The two users are
        // pages apart, so saving page by page would leave user 20 behind when user 280 fails.
        for (int u : {20, 280}) { // new lock users on page 0 and page 5
            const QByteArray code = hex("424200");
            for (int m = 0; m < 3; ++m)
                parts[(u - 1) / 50][m * 50 + (u - 1) % 50] = code[m];
        }
        // Family 2 replies have a lead byte before the page, so they are one byte longer than what
        // was built.
        QVector<QByteArray> replies = parts;
        if (family == 2) {
            for (QByteArray& r : replies)
                r.prepend('\x01');
        }
        lock.exec(QStringLiteral(
            "CREATE TRIGGER refuse BEFORE UPDATE ON [User Data 3] WHEN NEW.[User Number] = 280 "
            "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
        const QVector<UserRow> before = lock.rows();
        dimLockChanges(family == 2 ? 6 : 40);
        QVERIFY_THROWS_EXCEPTION(platform::DbError, family == 2
                                                        ? UnMakePages4(replies, lock.table())
                                                        : UnMakePagesVK(replies, lock.table()));
        QCOMPARE(lock.rows(), before);
        QCOMPARE(lockChangeMessages(), QString());

        // The same replies are read again without a new dimLockChanges, so the failed receive must
        // have left the lists ready for use.
        lock.exec(QStringLiteral("DROP TRIGGER refuse"));
        QVERIFY(family == 2 ? UnMakePages4(replies, lock.table())
                            : UnMakePagesVK(replies, lock.table()));
        QCOMPARE(lockChangeMessages(), QStringLiteral("20    \r\n280    \r\n"));
        // The users sit on different pages and neither code was in the table before, so codes met
        // on page 0 must still be known when page 5 is read.
        QCOMPARE(current().DuplicatePins, QStringLiteral("20 , 280  :  "));
        QCOMPARE(lock.row(280).code, std::optional<QString>(QStringLiteral("4242")));
    }

    void missingRowRefusesTheReadBack()
    {
        LockTableFixture lock(2);
        testsupport::ScriptedPrompt prompt;
        // Built while the table is complete, because the build refuses a table with a missing row.
        const QByteArray page = VR5::Makedata(0);
        lock.exec(QStringLiteral("DELETE FROM [User Data 3] WHERE [User Number] = 25"));
        QByteArray changed = page;
        // Byte 30 is the first code byte of slot 30. User 31 comes after the missing user 25, so
        // there is something to save beyond the gap.
        changed[30] = '\x12'; // user 31 at the lock: code 12
        const QVector<UserRow> before = lock.rows();
        dimLockChanges(6);
        // try and catch instead of the throwing macro, because the error number is checked too.
        try {
            UnMakeData4(QByteArray(1, '\x01') + changed, 0, lock.table());
            QFAIL("a page with a missing row was read back");
        } catch (const platform::DbError& e) {
            QCOMPARE(e.number(), 3021);
        }
        // User 31 must not have been written: the gap refuses the page as a whole.
        QCOMPARE(lock.rows(), before);
    }

    void codesWithQuotesAreHarmless()
    {
        LockTableFixture lock(1);
        // An apostrophe ends a string literal in SQL, so a name or code pasted into a statement
        // would break it. Two rows share the odd code so that the search for duplicates has to
        // handle it as well.
        UserRow odd = lock.row(50);
        odd.name = QStringLiteral("O'Neil");
        odd.code = QStringLiteral("1'2");
        lock.write(odd);
        UserRow twin = lock.row(60);
        twin.name = QStringLiteral("Twin");
        twin.code = QStringLiteral("1'2");
        lock.write(twin);
        testsupport::ScriptedPrompt prompt;
        const QByteArray image = VR2::Makedata();
        QVERIFY(UnMakeData(image, lock.table()));
        // The pair is found through the rows' own codes, as family 1 does, although the image
        // holds neither code in full.
        QCOMPARE(current().DuplicatePins, QStringLiteral("50 , 60  :  "));
        // Both rows hold a code the lock cannot: the lock reads back "1" and the rows keep theirs.
        QCOMPARE(listed().size(), 2);
        // The apostrophe comes back from the table unchanged, neither doubled nor cut off.
        QCOMPARE(lock.row(50).code, std::optional<QString>(QStringLiteral("1'2")));
    }
};

// Defines main(), so this test is a program of its own, separate from the other test class.
QTEST_GUILESS_MAIN(TestUserImageDb)
#include "tst_userimagedb.moc"
