/*
 * Tests the functions behind the lock data window on real lock tables: the duplicate code scan,
 * grid columns, row filters and search, the repairs made on load, Clear Entry and import. init
 * gives each case a fresh LockFixture. A case typically adds a lock, prepares slots with setSlot,
 * passes a connection from db() to the function under test and reads the slots back with
 * slotValue. cleanup also fails a case that leaves scripted prompts unanswered.
 */
#include "LockFixture.h"

#include "datastore/Binary.h"
#include "platform/ProfileFile.h"
#include "users/LockData.h"

#include <QTest>

using namespace users;
using platform::Database;

class TestLockData : public QObject {
    Q_OBJECT
    std::unique_ptr<LockFixture> fx;

    // Keeps the order of the rows, so comparing the result with a list also checks the sorting.
    QList<int> slotNumbers(const SlotRows& rows)
    {
        QList<int> out;
        for (int r = 0; r < rows.rows.size(); ++r)
            out.append(rows.value(r, "User Number").toInt());
        return out;
    }

private slots:
    void init() { fx = std::make_unique<LockFixture>(); }
    void cleanup()
    {
        QVERIFY(fx->prompt->allAnswered());
        fx.reset();
    }

    // ---- scan ----

    void scanFindsPairsNewestFirst()
    {
        fx->addLock(1, "VR2");
        fx->clearCodes();
        for (int slot : {5, 9, 12})
            fx->setSlot(slot, "Code", "1234");
        fx->setSlot(20, "Code", "999"); // held once: no pair
        fx->setSlot(21, "Code", "");    // empty: never compared
        fx->setSlot(22, "Code", "");
        Database d = fx->db();
        const SlotScan scan = scanSlots(d, fx->table(), false);
        // Three holders of one code give two pairs, each with the lowest slot, 5; the pair 9 and
        // 12 is not listed. The pair found last stands first, and each pair is followed by the
        // separator, the final one included.
        QCOMPARE(scan.duplicatePins, QString("5 , 12  :  5 , 9  :  "));
        QCOMPARE(scan.recordCount, 300);
        // Slots 5, 9, 12 and 20 count as used; 21 and 22 hold an empty code and do not.
        QCOMPARE(scan.usedCount, 4);
    }

    void scanCountsCardOnlySlotsAndSkipsPairsOnDoorChange()
    {
        fx->addLock(1, "VR2");
        fx->clearCodes();
        // Slots 20, 23 and 26 get 102, slots 21 and 24 get 100, slots 22 and 25 get 101. So there
        // are pairs to be found, which the last check of this case relies on.
        for (int slot = 20; slot < 27; ++slot)
            fx->setSlot(slot, "Code", QString::number(100 + slot % 3)); // 7 coded, some shared
        fx->setSlot(40, "RawCardData", "0A0B0C");
        fx->setSlot(41, "RawCardData", "0A0B0D");
        Database d = fx->db();
        const SlotScan reload = scanSlots(d, fx->table(), true);
        // 7 slots with a code and 2 with only card data make 9.
        QCOMPARE(reload.usedCount, 9);
        QVERIFY(reload.duplicatePins.isEmpty());
        // The same table scanned with false does report pairs, so the empty list above comes from
        // the flag and not from the data.
        QVERIFY(!scanSlots(d, fx->table(), false).duplicatePins.isEmpty());
    }

    // ---- columns ----

    void columnsPerFamily_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("visible");   // fields of the visible columns
        QTest::addColumn<QList<int>>("widths"); // widths of columns 0, 1, 7
        QTest::newRow("VR2") << "VR2"
                             << "Name User Number Code Level1 Level2 Level3 Level4 Group1 Group2 "
                                "Group3 Group4 Status1"
                             << QList<int>{1935, 480, 525};
        QTest::newRow("VR5") << "VR5"
                             << "Name User Number Code Group1 Group2 Group3 Group4 Status1"
                             << QList<int>{2925, 1470, 525};
        QTest::newRow("VK2") << "VK2"
                             << "Name User Number Code CardID Facility CardType CardCode Group1 "
                                "Group2 Group3 Group4 "
                                "Status1"
                             << QList<int>{1650, 480, 400};
        // The visible fields are those of VR5 but the widths differ, so the widths cannot be
        // worked out from the visible columns alone.
        QTest::newRow("keypad-only VR6")
            << "VR6"
            << "Name User Number Code Group1 Group2 Group3 Group4 Status1"
            << QList<int>{3000, 480, 750};
        QTest::newRow("card-only VS2") << "VS2"
                                       << "Name User Number CardID Facility CardType CardCode "
                                          "Group1 Group2 Group3 Group4 Status1"
                                       << QList<int>{1650, 480, 400};
    }
    void columnsPerFamily()
    {
        QFETCH(QString, model);
        QFETCH(QString, visible);
        QFETCH(QList<int>, widths);
        // gridColumns depends only on the model flags, so no tables are created here.
        fx->useLock(1, model);
        const auto& s = datastore::current();
        const QVector<GridColumn> cols =
            gridColumns(s.ModelFamily, s.KeypadOnlyModel, s.ModelIsVS2);
        // There are 12 columns for every model, shown or not, which keeps the indexes below
        // stable. Columns 3 to 6 change their meaning: Level1 to Level4 for VR2, but CardID,
        // Facility, CardType and CardCode for VK2.
        QCOMPARE(cols.size(), 12);
        QStringList shown;
        for (const GridColumn& c : cols) {
            if (c.visible)
                shown.append(c.field);
        }
        QCOMPARE(shown.join(' '), visible);
        QCOMPARE((QList<int>{cols[0].width, cols[1].width, cols[7].width}), widths);
        QVERIFY(cols[6].locked);
        QCOMPARE(cols[11].width, 0); // stretched by the window
        QCOMPARE(cols[7].tick, true);
        // Column 3 holds a level, a yes or no value shown as a tick, except in family 3, where it
        // holds the card ID as text.
        QCOMPARE(cols[3].tick, s.ModelFamily != datastore::LockFamily::Three);
        QCOMPARE(cols[0].resizable, s.ModelFamily != datastore::LockFamily::Three);
        if (s.ModelFamily == datastore::LockFamily::Three)
            QCOMPARE(cols[8].heading, QString("Grp2"));
        else
            QCOMPARE(cols[8].heading, QString("G2"));
    }

    // ---- hidden rows ----

    void hiddenRows_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<int>("level");
        QTest::addColumn<int>("first");
        QTest::addColumn<bool>("vr1RangeListed");
        // Level 0 lists the table from slot 1; levels 1 and 2 both leave out slots 1 to 11.
        QTest::newRow("VR2 shown") << "VR2" << 0 << 1 << true;
        QTest::newRow("VR2 hidden") << "VR2" << 1 << 12 << true;
        QTest::newRow("wrong supervisor password hides") << "VR2" << 2 << 12 << true;
        // At level 0 a VR1 lock leaves out slots 201 to 298. The next row shows that the gap
        // disappears once the first slots are hidden.
        QTest::newRow("VR1 shown") << "VR1" << 0 << 1 << false;
        QTest::newRow("VR1 hidden lists 201-298") << "VR1" << 1 << 12 << true;
        QTest::newRow("VK2 hidden") << "VK2" << 1 << 12 << true;
    }
    void hiddenRows()
    {
        QFETCH(QString, model);
        QFETCH(int, level);
        QFETCH(int, first);
        QFETCH(bool, vr1RangeListed);
        fx->addLock(2, model);
        Database d = fx->db();
        const SlotRows rows =
            readSlots(d, fx->table(), loadFilter(level, datastore::current().ModelIsVR1));
        const QList<int> numbers = slotNumbers(rows);
        QCOMPARE(numbers.first(), first);
        QCOMPARE(numbers.contains(201) && numbers.contains(298), vr1RangeListed);
        // 200 and 299 are the neighbours of the gap and must be listed for every model, so a range
        // that is off by one at either end fails here.
        QVERIFY(numbers.contains(200) && numbers.contains(299));
        // For VR2 with hidden slots this is 300 - 11 = 289 rows. The VR1 gap takes away another
        // 98, slots 201 to 298.
        QCOMPARE(numbers.size(), accounts::userSlotCount(datastore::current().ModelFamily) -
                                     (first - 1) - (vr1RangeListed ? 0 : 98));
    }

    // ---- search ----

    void search_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("level");
        QTest::addColumn<QList<int>>("found");
        // Slot 3, Joanna, matches too but lies among the hidden slots. Slot 21, "An N", does not
        // match because of its blank.
        QTest::newRow("anywhere, any case, masters hidden") << "ann" << 1 << QList<int>{20, 22, 24};
        QTest::newRow("masters shown") << "ann" << 0 << QList<int>{3, 20, 22, 24};
        QTest::newRow("quote pasted") << "O'Brien" << 0 << QList<int>{25};
        // Taken as a wildcard, the percent sign would also find slot 32, "100 safe".
        QTest::newRow("percent is plain") << "100%" << 0 << QList<int>{26};
        // Taken as a wildcard, the underscore would also find slots 23 and 31, "axb" and "aXb".
        QTest::newRow("underscore is plain") << "a_b" << 0 << QList<int>{27};
        QTest::newRow("backslash is plain") << "c\\d" << 0 << QList<int>{28};
        QTest::newRow("brackets and bar are plain") << "[x]|" << 0 << QList<int>{29};
        // Only the name that contains a star may come back; as a wildcard it would match every
        // name.
        QTest::newRow("star is plain") << "*" << 0 << QList<int>{30};
        QTest::newRow("injection attempt finds nothing") << "' OR 1=1 --" << 0 << QList<int>{};
    }
    void search()
    {
        QFETCH(QString, text);
        QFETCH(int, level);
        QFETCH(QList<int>, found);
        fx->addLock(1, "VR2");
        const QVector<QPair<int, QString>> names = {
            {3, "Joanna"},    {20, "Ann Smith"},   {21, "An N"},      {22, "DANNY"},   {23, "axb"},
            {24, "Joanne"},   {25, "Pat O'Brien"}, {26, "100% safe"}, {27, "a_b"},     {28, "c\\d"},
            {29, "box [x]|"}, {30, "star*"},       {31, "aXb"},       {32, "100 safe"}};
        for (const auto& [slot, name] : names)
            fx->setSlot(slot, "Name", name);
        Database d = fx->db();
        QCOMPARE(slotNumbers(readSlots(d, fx->table(), searchFilter(level, text))), found);
    }

    // ---- load steps ----

    void masterSlotFixedState_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<bool>("levelsForced");
        QTest::newRow("family 1") << "VR2" << true;
        QTest::newRow("family 2") << "VR5" << true;
        QTest::newRow("family 3") << "VK2" << false;
    }
    void masterSlotFixedState()
    {
        QFETCH(QString, model);
        QFETCH(bool, levelsForced);
        fx->addLock(1, model);
        // Slot 1 is put into a state that differs from the fixed one in a level and a group, with
        // -1 for yes and 0 for no.
        fx->setSlot(1, "Level2", 0);
        fx->setSlot(1, "Group3", -1);
        fx->setSlot(1, "Status1", 0);
        // Slot 2 gets the same group value as slot 1, as a control that the repair is limited to
        // the master slot.
        fx->setSlot(2, "Group3", -1);
        Database d = fx->db();
        fixMasterSlot(d, fx->table(), datastore::current().ModelFamily);
        // Families 1 and 2 get the level switched back on, while family 3 keeps the 0. The group
        // is cleared in every family.
        QCOMPARE(fx->slotValue(1, "Level2").toInt(), levelsForced ? -1 : 0);
        QCOMPARE(fx->slotValue(1, "Group3").toInt(), 0);
        // Status1 is not part of the repair: a 0 in it survives the load, unlike in Clear Entry,
        // which sets it to -1.
        QCOMPARE(fx->slotValue(1, "Status1").toInt(), 0);
        QCOMPARE(fx->slotValue(2, "Group3").toInt(), -1); // only slot 1
    }

    void lockIdPassKeepsNulls()
    {
        fx->addLock(3, "VR2");
        fx->setSlot(5, "LockID", 7);
        fx->setSlot(6, "LockID", QVariant());
        Database d = fx->db();
        // The result is the number of rows corrected. Only slot 5 counts: the NULL in slot 6 is
        // neither changed nor counted, and the other rows already carry 3.
        QCOMPARE(checkLockIds(d, fx->table(), 3), 1);
        QCOMPARE(fx->slotValue(5, "LockID").toInt(), 3);
        QVERIFY(fx->slotValue(6, "LockID").isNull());
        // A second pass finds nothing left to correct.
        QCOMPARE(checkLockIds(d, fx->table(), 3), 0);
    }

    void groupMasterSaved()
    {
        fx->addLock(4, "VR5");
        Database d = fx->db();
        // Groups are numbered from 1 here but indexed from 0 in groupMaster, so group 3 is
        // groupMaster[2]. The other three keep the true they were created with.
        saveGroupMaster(d, 4, 3, false);
        FeatureRow f = readFeatureRow(d, 4);
        QVERIFY(f.present);
        QCOMPARE(f.doorNo.toInt(), 4);
        QCOMPARE(
            (QList<bool>{f.groupMaster[0], f.groupMaster[1], f.groupMaster[2], f.groupMaster[3]}),
            (QList<bool>{true, true, false, true}));
        saveGroupMaster(d, 4, 3, true);
        QVERIFY(readFeatureRow(d, 4).groupMaster[2]);
        // There are only four groups; a fifth must end in a DbError instead of passing unnoticed.
        QVERIFY_THROWS_EXCEPTION(platform::DbError, saveGroupMaster(d, 4, 5, true));
    }

    // ---- Clear Entry ----

    void defaultGroups_data()
    {
        QTest::addColumn<int>("slot");
        QTest::addColumn<int>("group");
        // Slots 51 to 250 fall into four bands of 50, one for each group, and the slots on either
        // side have no default group. The rows sit on both edges of each band: 50 gives 0, 51 and
        // 100 give 1, 101 gives 2.
        for (auto [slot, group] : QList<QPair<int, int>>{{2, 0},
                                                         {11, 0},
                                                         {50, 0},
                                                         {51, 1},
                                                         {100, 1},
                                                         {101, 2},
                                                         {150, 2},
                                                         {151, 3},
                                                         {200, 3},
                                                         {201, 4},
                                                         {250, 4},
                                                         {251, 0},
                                                         {1999, 0}})
            QTest::addRow("slot %d", slot) << slot << group;
    }
    void defaultGroups()
    {
        QFETCH(int, slot);
        QFETCH(int, group);
        QCOMPARE(defaultGroupOf(slot), group);
    }

    void clearEntryEmptiesSlotAndFreesGlobalUser()
    {
        fx->addLock(1, "VK2");
        Database d = fx->db();
        // Global user 12 holds slot 75 of door 5 and something at doors 1 and 9.
        d.execute("UPDATE \"Feature1\" SET DoorNo = 5");
        // withDoor returns the set with one door added and can start from a null value. The user
        // is then in doors 1, 5 and 9 but enabled only in 5 and 9, so the two sets can be told
        // apart.
        d.execute(
            "UPDATE Users SET UserInLock = ?, UserEnabled = ? WHERE UserID = 12",
            {datastore::withDoor(
                 datastore::withDoor(datastore::withDoor(QVariant(), 1, true), 5, true), 9, true),
             datastore::withDoor(datastore::withDoor(QVariant(), 5, true), 9, true)});
        // Each of these columns gets a value that differs from the cleared one, so a column that
        // Clear Entry misses shows up.
        const QVector<QPair<QString, QVariant>> held = {
            {"Name", "Ann"},    {"Code", "5555"},       {"Group3", -1},        {"Level2", -1},
            {"Status1", -1},    {"ProxType", "2"},      {"RawCardData", "AB"}, {"CardID", "77"},
            {"Facility", "12"}, {"CardType", "26 bit"}, {"CardCode", "99"},    {"ProxLength", "26"},
            {"GblUsNo", 12}};
        for (const auto& [col, value] : held)
            fx->setSlot(75, col, value);
        // The arguments are lock 1, slot 75 and door 5. Lock and door differ, so mixing them up
        // would clear the wrong door. The code in the last argument is for the master slot; slot
        // 75 ends with an empty code.
        QVERIFY(clearEntry(d, 1, 75, 5, "407182"));
        // toString gives an empty text for NULL as well, so these checks accept either form of an
        // emptied column.
        for (const char* col : {"Name", "Code", "RawCardData", "CardID", "Facility", "CardType",
                                "CardCode", "ProxLength"})
            QCOMPARE(fx->slotValue(75, col).toString(), QString());
        // ProxType is the exception among the text columns: it goes back to "0" and not to empty.
        QCOMPARE(fx->slotValue(75, "ProxType").toString(), QString("0"));
        QCOMPARE(fx->slotValue(75, "GblUsNo").toInt(), 0);
        // Slot 75 lies in the band 51 to 100, so it returns to its default group 1; the other
        // groups, the levels and the status are switched off.
        QCOMPARE(fx->slotValue(75, "Group1").toInt(), -1);
        for (const char* col :
             {"Group2", "Group3", "Group4", "Level1", "Level2", "Level3", "Level4", "Status1"})
            QCOMPARE(fx->slotValue(75, col).toInt(), 0);
        const QVariant inLock = d.scalar("SELECT UserInLock FROM Users WHERE UserID = 12");
        const QVariant enabled = d.scalar("SELECT UserEnabled FROM Users WHERE UserID = 12");
        QVERIFY(!datastore::doorInSet(inLock, 5));
        QVERIFY(!datastore::doorInSet(enabled, 5));
        // Only door 5 leaves the sets; the user's other doors must survive.
        QVERIFY(datastore::doorInSet(inLock, 1));
        QVERIFY(datastore::doorInSet(inLock, 9));
        QVERIFY(datastore::doorInSet(enabled, 9));
    }

    void clearEntryKeepsDoorAnotherSlotHolds()
    {
        fx->addLock(1, "VK2");
        Database d = fx->db();
        // Enters lock 1's file as door 5, which ties the door number to the table that slots 75
        // and 76 belong to.
        d.execute("INSERT INTO Accounts (Description, File, DoorNo) VALUES ('Front', 'User Data "
                  "1', 5)");
        const QVariant door5 = datastore::withDoor(QVariant(), 5, true);
        d.execute("UPDATE Users SET UserInLock = ?, UserEnabled = ? WHERE UserID = 12",
                  {door5, door5});
        for (const int slot : {75, 76}) {
            fx->setSlot(slot, "Code", "5555");
            fx->setSlot(slot, "GblUsNo", 12);
        }
        // Reads both sets from the database on each call: first whether the user is in door 5,
        // then whether the user is enabled there.
        const auto doorBits = [&d] {
            return std::pair{
                datastore::doorInSet(d.scalar("SELECT UserInLock FROM Users WHERE UserID = 12"), 5),
                datastore::doorInSet(d.scalar("SELECT UserEnabled FROM Users WHERE UserID = 12"),
                                     5)};
        };
        // Slot 76 still holds the user: the door stays, so every later walk still finds it.
        QVERIFY(clearEntry(d, 1, 75, 5, "407182"));
        QCOMPARE(doorBits(), std::pair(true, true));
        // With slot 76 cleared no slot of the door holds the user any more, so now the door leaves
        // both sets.
        QVERIFY(clearEntry(d, 1, 76, 5, "407182"));
        QCOMPARE(doorBits(), std::pair(false, false));
    }

    void clearEntryOfMasterSlotUsesTheSetting()
    {
        platform::ProfileFile::write(datastore::settingsPath(), "Settings", "MasterCode", "246810");
        fx->addLock(1, "VR2");
        Database d = fx->db();
        // The slot is first moved away from its defaults, so that each value checked below shows
        // either a reset or a deliberate keep.
        fx->setSlot(1, "Name", "Boss");
        fx->setSlot(1, "Group2", -1);
        fx->setSlot(1, "Level3", 0);
        fx->setSlot(1, "Status1", 0);
        fx->setSlot(1, "CardID", "55");
        fx->setSlot(1, "GblUsNo", 4);
        d.execute("UPDATE Users SET UserInLock = ? WHERE UserID = 4",
                  {datastore::withDoor(QVariant(), 1, true)});
        // The code is read from the settings file written at the start of the case, so the slot
        // must end up with 246810.
        QVERIFY(clearEntry(d, 1, 1, 1, accounts::lockCodesFromSettings().masterCode));
        QCOMPARE(fx->slotValue(1, "Name").toString(), QString("Master"));
        QCOMPARE(fx->slotValue(1, "Code").toString(), QString("246810"));
        QCOMPARE(fx->slotValue(1, "Group2").toInt(), 0);
        QCOMPARE(fx->slotValue(1, "Level3").toInt(), -1);
        QCOMPARE(fx->slotValue(1, "Status1").toInt(), -1);
        // Card data is left alone in the master slot, whereas an ordinary slot loses it.
        QCOMPARE(fx->slotValue(1, "CardID").toString(), QString("55"));
        QCOMPARE(fx->slotValue(1, "GblUsNo").toInt(), 4);
        // The master slot stays with its global user, who keeps the door.
        QVERIFY(datastore::doorInSet(d.scalar("SELECT UserInLock FROM Users WHERE UserID = 4"), 1));
    }

    void clearEntryIsWholeOrNothing()
    {
        fx->addLock(1, "VR2");
        fx->setSlot(80, "Code", "8080");
        fx->setSlot(80, "GblUsNo", 3);
        Database d = fx->db();
        d.execute("DROP TABLE Users"); // the door bits cannot be written
        // Emptying the slot and updating the user's doors must succeed or fail together. If only
        // the slot were emptied, the user would keep a door that no slot backs up.
        QVERIFY_THROWS_EXCEPTION(platform::DbError, clearEntry(d, 1, 80, 1, "407182"));
        QCOMPARE(fx->slotValue(80, "Code").toString(), QString("8080"));
        QCOMPARE(fx->slotValue(80, "GblUsNo").toInt(), 3);
        // The error must not leave a transaction open on the caller's connection.
        QVERIFY(!d.inTransaction());
    }

    void clearEntryOfMissingSlotWritesNothing()
    {
        fx->addLock(1, "VR2");
        Database d = fx->db();
        // A VR2 lock has 300 slots, so 301 is the first one missing. That is reported by false and
        // not by an exception.
        QVERIFY(!clearEntry(d, 1, 301, 1, "407182"));
        QVERIFY(!d.inTransaction());
    }

    // ---- import ----

    void importSelection()
    {
        // Each entry pairs a slot with the global user stored there. NULL and an empty text both
        // mean that no global user holds the slot, so it can be imported.
        const ImportSelection ok =
            buildImportSelection({{7, QVariant()}, {1, 0}, {12, QString()}, {3, QVariant()}});
        QVERIFY(!ok.refused);
        // The second entry keeps its place in the list but as 0, so positions still match the
        // entries passed in. importedSlotNumbers then drops it.
        QCOMPARE(ok.importSlots, (QVector<int16_t>{7, 0, 12, 3}));
        QCOMPARE(importedSlotNumbers(ok.importSlots), (QVector<int>{7, 12, 3}));
        // 0 and the master slot 1 are dropped, and a repeated slot is kept once.
        QCOMPARE(importedSlotNumbers({0, 1, 5, 5}), (QVector<int>{5}));

        // Slot 8 belongs to global user 5, and that one entry refuses the whole selection.
        // refusedIndex counts from 0, so it is 1 here.
        const ImportSelection refused =
            buildImportSelection({{7, QVariant()}, {8, 5}, {9, QVariant()}});
        QVERIFY(refused.refused);
        QCOMPARE(refused.refusedIndex, 1);
        QCOMPARE(refused.refusedGblUsNo.toInt(), 5);
    }

    void importReadsExactlyTheSelectedSlots()
    {
        fx->addLock(1, "VK2");
        Database d = fx->db();
        // The rows come back in slot order and not in the order of the selection, and the 0 brings
        // no row.
        platform::Recordset rs = selectImportRows(d, 1, importedSlotNumbers({12, 3, 0, 7, 1500}));
        QList<int> got;
        for (; !rs.isEOF(); rs.moveNext())
            got.append(rs.number("User Number"));
        QCOMPARE(got, (QList<int>{3, 7, 12, 1500}));

        // A selection of every slot of a family-3 lock fits in one statement.
        QVector<int16_t> all;
        // Slots 2 to 2000 make 1999 rows. Slot 1 is left out because it would be dropped from the
        // selection anyway.
        for (int slot = 2; slot <= 2000; ++slot)
            all.append(static_cast<int16_t>(slot));
        QCOMPARE(selectImportRows(d, 1, importedSlotNumbers(all)).recordCount(), 1999);
        // An empty selection must give an empty result and neither an SQL error nor the whole
        // table.
        QCOMPARE(selectImportRows(d, 1, {}).recordCount(), 0);
    }
};

QTEST_GUILESS_MAIN(TestLockData)
#include "tst_lockdata.moc"
