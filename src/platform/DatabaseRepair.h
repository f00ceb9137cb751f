#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

#include <optional>

namespace platform {

// A run of rowids of a damaged table none of which could be read: from first to last, where an
// end is missing the run reaches the lowest or the highest rowid there can be.
struct RowGap {
    std::optional<qint64> first;
    std::optional<qint64> last;
};

// A table of a damaged file that lost rows, or whose rows could not all be read.
struct TableLoss {
    QString table;
    qint64 copied = 0;    // rows read into the repaired file
    qint64 expected = -1; // rows the damaged table held; -1 where not even its count could be read
    QVector<RowGap> gaps; // the rowids that could not be read (rows may be missing among them)
    qint64 lost() const { return expected > copied ? expected - copied : 0; }
    bool lossKnown() const { return expected >= 0; }
};

// An index (or other schema item) of a damaged file that the repaired file could not be given.
struct SchemaLoss {
    QString type;
    QString name;
    QString error;
};

// What a repair found and did.
struct RepairReport {
    bool damaged =
        false; // the file failed its integrity check and was rebuilt from what could be read
    QString damagedCopy;       // the damaged file, kept beside the repaired one
    qint64 rowsLost = 0;       // rows known to be lost (in the tables whose count could be read)
    QVector<TableLoss> tables; // each table that lost something, or may have
    QVector<SchemaLoss> notRebuilt; // what of the schema could not be rebuilt
    bool lostAnything() const { return !tables.isEmpty() || !notRebuilt.isEmpty(); }
};

// Repairs a database file in place. A sound file is rewritten whole; a damaged one is rebuilt table
// by table from the rows that can still be read, and the damaged file is kept beside it as
// "<name>.damaged-<date time>". The new file passes its integrity check before it takes the file's
// name, in one rename, after the damaged file has its second name (a hard link, or a copy where
// the file system has no links): the file's own name holds the damaged file or the repaired one at
// every moment, also when the program is killed. When any step fails the file is as it was.
// Throws DbError when the file cannot be opened or its table list cannot be read.
// With FolderFlush::Later a sound file's rewritten copy takes its name without the folder being
// flushed after it, for a caller that repairs several files of one folder and flushes it once:
// a rename that a power cut loses leaves the sound file it would have replaced. A damaged file's
// steps always flush the folder, since their order is what keeps its rows.
enum class FolderFlush { Now, Later };
RepairReport repairDatabase(const QString& path, const QString& password,
                            FolderFlush folderFlush = FolderFlush::Now);

// The file name a damaged copy kept by repairDatabase was named from: "Acct1.mdb" for
// "Acct1.mdb.damaged-20240131-142501" (perhaps followed by "-2" ...); empty for any other name.
QString damagedCopyBase(const QString& name);

// At start-up, with no other program on the data folder and before its working copies are
// removed: mends what a repair killed part-way left there. A damaged copy that is a second name
// of the file itself, or a copy of it byte for byte (the repaired copy had not yet taken its
// place), goes: the file keeps its name and all it held, so nothing is lost. A file whose own name
// is empty beside its damaged copy gets back the repaired copy left under its working name, which
// is then its only copy (the repair of earlier releases renamed the damaged file away before the
// repaired one took its place); only the newest working copy written no later than the damaged copy
// took its name counts, so a working copy of a new file made since under a number used again is
// left to the usual clean-up. The names removed and the files given back go to removed and restored
// (full paths); a repaired copy that could not be given its name goes to keep, and the clean-up
// must leave it.
void finishCutRepairs(const QString& dataFolder, QStringList& removed, QStringList& restored,
                      QStringList& keep);

} // namespace platform
