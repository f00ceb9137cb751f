/*
 * Drives the grid model over a real table in a temporary database and compares what the model
 * shows with what the table stores. An edit first goes into a pending row, which the model shows
 * at once; leaving the row or committing writes it, while losing the focus drops it. Hooks can
 * refuse or alter an edit, a cell or a row write on the way. Each test starts from the same five
 * rows, and direct queries past the model tell a pending value from a written one.
 */
#include "datastore/RecordGridModel.h"
#include "platform/Database.h"
#include "support/TempFolders.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using datastore::GridColumn;
using datastore::RecordGridModel;
using datastore::RecordsetSource;
using datastore::ValueList;
using platform::Database;

// A small table of five rows: No, Name, Code (a value list column), Flag.
class TestRecordGridModel : public QObject {
    Q_OBJECT
    std::unique_ptr<testsupport::TempFolders> folders;
    // Has to stay open as long as the model has a source, since that source reads from a recordset
    // of this database.
    Database db;
    std::unique_ptr<RecordGridModel> model;

    QString path() const { return folders->dataDir() + "grid.db"; }

    // Reads the table itself, past the model, so a change that is only pending does not show here.
    // The field name goes into the SQL text because a column name cannot be a bound parameter; the
    // row number is bound.
    QVariant stored(int no, const char* field)
    {
        return db.scalar(QStringLiteral("SELECT %1 FROM T WHERE No = ?").arg(field), {no});
    }

    void bind()
    {
        // Sorting by No fixes the mapping the tests count on: model row r holds the record with No
        // r + 1, so row 0 is No 1 and row 2 is No 3.
        model->setSource(
            std::make_unique<RecordsetSource>(db.select("T", {}, {}, QStringLiteral("No"))));
    }

private slots:
    void init()
    {
        folders = std::make_unique<testsupport::TempFolders>();
        db = Database::create(path());
        db.execute("CREATE TABLE T (No INTEGER, Name TEXT, Code INTEGER, Flag INTEGER)");
        // Code runs 1, 2, 0, 1, 2 and Flag runs -1, 0, -1, 0, -1 for No 1 to 5; a tick is stored
        // as -1.
        for (int i = 1; i <= 5; ++i)
            db.execute("INSERT INTO T VALUES (?, ?, ?, ?)",
                       {i, QStringLiteral("n%1").arg(i), i % 3, i % 2 ? -1 : 0});
        model = std::make_unique<RecordGridModel>();
        ValueList codes;
        codes.items = {{0, ""}, {1, "One"}, {2, "Two"}};
        codes.translate = true;
        codes.validate = true;
        GridColumn flag{"Flag", "Flag"};
        flag.checkBox = true;
        GridColumn name{"Name", "Name"};
        name.maxLength = 4;
        // The false makes No read-only. The positions matter: the tests address Name as 1, Code as
        // 2 and Flag as 3, and the value list is attached by that number.
        model->setColumns({GridColumn{"No", "No", false}, name, GridColumn{"Code", "Code"}, flag});
        model->setValueList(2, codes);
        bind();
    }
    void cleanup()
    {
        // Order matters: the model lets go of its recordset before the database closes, and the
        // folder goes last because the database file lies in it.
        model.reset();
        db.close();
        folders.reset();
    }

    void passesModelTester()
    {
        // The tester listens to the model's signals and checks its consistency at each one, so the
        // steps below only need to take the model through an edit, a row change, a reload, and
        // losing and regaining its source.
        QAbstractItemModelTester tester(model.get(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(model->rowCount(), 5);
        QVERIFY(model->setData(model->index(1, 1), "abc"));
        QVERIFY(model->setCurrentCell(2, 1));
        model->reload();
        model->setSource(nullptr);
        QCOMPARE(model->rowCount(), 0);
        bind();
        QCOMPARE(model->rowCount(), 5);
    }

    void showsTranslatedTextsAndTicks()
    {
        QCOMPARE(model->index(0, 2).data().toString(), QString("One"));
        // Row 2 is No 3 with Code 0, which the list translates to an empty text, not to "0".
        QCOMPARE(model->index(2, 2).data().toString(), QString(""));
        QCOMPARE(model->index(0, 3).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
        QCOMPARE(model->index(1, 3).data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
        QVERIFY(!(model->flags(model->index(0, 0)) & Qt::ItemIsEditable));
        QVERIFY(model->flags(model->index(0, 1)) & Qt::ItemIsEditable);
    }

    // A change waits in the pending row and is written when the current cell leaves the row.
    void pendingRowWrittenOnRowMove_data()
    {
        QTest::addColumn<int>("toRow");
        QTest::addColumn<bool>("written");
        QTest::newRow("same row, other column") << 0 << false;
        QTest::newRow("next row") << 1 << true;
        QTest::newRow("last row") << 4 << true;
    }
    void pendingRowWrittenOnRowMove()
    {
        QFETCH(int, toRow);
        QFETCH(bool, written);
        QVERIFY(model->setCurrentCell(0, 1));
        // The list turns the typed text back into its number, so "Two" is written as 2 in place of
        // the stored 1.
        QVERIFY(model->setData(model->index(0, 2), "Two"));
        QVERIFY(model->setData(model->index(0, 1), "longer"));
        QCOMPARE(model->index(0, 1).data().toString(), QString("long")); // cut to 4
        QCOMPARE(stored(1, "Code").toInt(), 1);
        // Moving to column 2 of row 0 stays in the row and writes nothing; moving to row 1 or 4
        // leaves it, and both changed cells are written together.
        QVERIFY(model->setCurrentCell(toRow, 2));
        QCOMPARE(model->hasPendingChange(), !written);
        QCOMPARE(stored(1, "Code").toInt(), written ? 2 : 1);
        QCOMPARE(stored(1, "Name").toString(), QString(written ? "long" : "n1"));
    }

    void refusedAndDroppedChanges()
    {
        // An unlisted text is refused by a validating list.
        QVERIFY(!model->setData(model->index(0, 2), "Three"));
        QVERIFY(!model->hasPendingChange());
        // Focus lost drops the pending change.
        QVERIFY(model->setData(model->index(0, 1), "zz"));
        model->focusLost();
        QCOMPARE(model->index(0, 1).data().toString(), QString("n1"));
        // Leaving the row is what normally writes it, so the stored "n1" afterwards proves that
        // the dropped text does not come back.
        QVERIFY(model->setCurrentCell(1, 1));
        QCOMPARE(stored(1, "Name").toString(), QString("n1"));
        // Read-only refuses every edit.
        model->setEditable(false);
        QVERIFY(!model->setData(model->index(1, 1), "x"));
        QVERIFY(!model->beginEdit(1, 1, 0));
    }

    void hooksDecide()
    {
        QVector<int> keys;
        // The hook is asked before an edit starts and its answer decides. Key 0 stands for a start
        // without a typed character, which is the only way into column 2 here.
        model->hooks().editAboutToBegin = [&](int, int column, int key) {
            keys.append(key);
            return column != 2 || key == 0; // list columns take no typed start
        };
        QVERIFY(model->beginEdit(0, 1, 'a'));
        QVERIFY(!model->beginEdit(0, 2, 'a'));
        QVERIFY(model->beginEdit(0, 2, 0));
        // The refused start is recorded too, so the hook was asked all three times.
        QCOMPARE(keys, QVector<int>({'a', 'a', 0}));

        // A cell hook sees the row with the change and may adjust it or another cell.
        model->hooks().cellAboutToCommit = [&](RecordGridModel::CellCommit& c) {
            if (c.value.toString() == "bad")
                return false;
            // Emptying the name also clears the tick: the hook changes another cell of the same
            // pending row, so both reach the table in one row write.
            if (c.column == 1 && c.value.toString().isEmpty())
                model->setPendingValue("Flag", 0);
            c.value = c.value.toString().toUpper();
            return true;
        };
        QVERIFY(!model->setData(model->index(0, 1), "bad"));
        QCOMPARE(model->index(0, 1).data().toString(), QString("n1"));
        QVERIFY(model->setData(model->index(0, 1), ""));
        // No 1 is stored with Flag -1, so the missing tick comes from the pending row before
        // anything is written.
        QCOMPARE(model->index(0, 3).data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));

        // A refused row write keeps the change pending and the cursor on the row.
        bool refuse = true;
        // Captures refuse by reference, so the test can turn the refusal off later without setting
        // a new hook.
        model->hooks().rowAboutToWrite = [&](int, QVariantList&) { return !refuse; };
        QVector<QPair<int, int>> moves;
        model->hooks().currentCellMoved = [&](int r, int c) { moves.append({r, c}); };
        QVERIFY(model->setCurrentCell(0, 1));
        QVERIFY(!model->setCurrentCell(1, 1));
        QCOMPARE(model->currentRow(), 0);
        QVERIFY(model->hasPendingChange());
        refuse = false;
        QVERIFY(model->setCurrentCell(1, 1));
        QCOMPARE(stored(1, "Flag").toInt(), 0);
        // The refused move is not reported: only the move into row 0 and the final move out of it
        // count.
        QCOMPARE(moves.size(), 2);
        // The hook receives the cell being left, not the one entered: going from (0, 1) to (1, 1)
        // reports (0, 1).
        QCOMPARE(moves.last(), qMakePair(0, 1));
    }

    void failedWriteKeepsStoredValues()
    {
        QString failure;
        model->hooks().writeFailed = [&](const platform::DbError& e) { failure = e.description(); };
        // The trigger makes the database itself reject each update, so the failure arises in the
        // write and not in a hook.
        db.execute(
            "CREATE TRIGGER no_update BEFORE UPDATE ON T BEGIN SELECT RAISE(ABORT, 'locked'); END");
        QVERIFY(model->setData(model->index(0, 1), "zz"));
        // Unlike a refusal by the row hook, a failed write does not hold the cursor: the move
        // succeeds, the error goes to writeFailed, and the typed "zz" gives way to the stored
        // "n1".
        QVERIFY(model->setCurrentCell(1, 1));
        QVERIFY(!failure.isEmpty());
        QCOMPARE(model->index(0, 1).data().toString(), QString("n1"));
        QCOMPARE(stored(1, "Name").toString(), QString("n1"));
    }

    void writeValueGoesStraightToTable()
    {
        QVERIFY(model->setData(model->index(2, 1), "ab"));
        model->writeValue(2, "Flag", -1);
        QCOMPARE(stored(3, "Flag").toInt(), -1);
        QVERIFY(model->hasPendingChange()); // the typed change still waits
        QCOMPARE(model->index(2, 3).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
        // Writes the waiting name without a cursor move. Flag must still read -1 afterwards, so
        // the row write may not put back another value for it.
        QVERIFY(model->commitPending());
        QCOMPARE(stored(3, "Name").toString(), QString("ab"));
        QCOMPARE(stored(3, "Flag").toInt(), -1);
    }

    void selectedRowsKeepTheirOrder()
    {
        model->selectRow(3);
        model->selectRow(0);
        model->selectRow(3);
        model->selectRow(2);
        model->selectRow(9); // no such row
        // The second 3 neither adds an entry nor moves the first one, and 9 lies beyond the five
        // rows and is ignored, which leaves 3, 0, 2 in the order of selection.
        QCOMPARE(model->selectedRows(), QVector<int>({3, 0, 2}));
        model->deselectRow(0);
        QCOMPARE(model->selectedRows(), QVector<int>({3, 2}));
        // Selections are kept as row numbers, which may mean other records after a reload, so the
        // reload has to empty the list.
        model->reload();
        QVERIFY(model->selectedRows().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestRecordGridModel)
#include "tst_recordgridmodel.moc"
