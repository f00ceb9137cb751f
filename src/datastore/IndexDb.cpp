/*
 * Finds out whether the index database is on disk, settles which folder is to hold it, and builds
 * a new one. One stat-based lookup sorts a path into four outcomes, and both the plain existence
 * test and the start-up check decide from those. The check can rewrite DataDir in the shared
 * State, so a caller that gets false has to read DataDir after the call, not before. Creation
 * fills the new file inside one transaction and removes it when a step after the create call
 * throws.
 */
#include "datastore/IndexDb.h"

#include "datastore/State.h"
#include "platform/Database.h"
#include "platform/Prompt.h"
#include "texts/ErrorBox.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <sys/stat.h>

namespace datastore {
namespace {

enum class Lookup { Found, FileMissing, FolderMissing, OtherFailure };

// With /data/site/a.mdb, a missing /data/site gives FolderMissing, and an existing folder without
// the file gives FileMissing. ENOTDIR, where a part of the path is a plain file, also ends as
// FolderMissing. Other errors, such as denied access, give OtherFailure.
Lookup lookUp(const QString& path)
{
    struct stat st {};
    const QByteArray native = QFile::encodeName(path);
    if (::stat(native.constData(), &st) == 0)
        return Lookup::Found;
    if (errno == ENOENT || errno == ENOTDIR) {
        const QFileInfo info(path);
        return QDir(info.absolutePath()).exists() ? Lookup::FileMissing : Lookup::FolderMissing;
    }
    return Lookup::OtherFailure;
}

QString folderOf(const QString& path)
{
    // The slash is kept: /data/site/a.mdb gives /data/site/, while a bare file name gives an empty
    // string.
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : path.left(slash + 1);
}

} // namespace

bool FileExists(const QString& path)
{
    const Lookup l = lookUp(path);
    return l == Lookup::Found || l == Lookup::OtherFailure;
}

bool CheckDataDir(const QString& indexDbPath)
{
    const Lookup l = lookUp(indexDbPath);
    if (l == Lookup::Found)
        return true;
    // Only a missing folder leads to the question. The other outcomes return false at once and
    // leave DataDir unchanged.
    if (l != Lookup::FolderMissing)
        return false;

    State& s = current();
    const QString folder = folderOf(indexDbPath);
    const QString question = QStringLiteral("Directory ") + folder +
                             QStringLiteral(" Does Not Exit") + QLatin1Char('\r') +
                             QStringLiteral("Would you like to create It?");
    const auto answer = platform::prompt().message(
        question, platform::MsgButtons::YesNo, platform::MsgIcon::None, QStringLiteral("Quillon"));
    if (answer != platform::MsgAnswer::Yes) {
        // DataDir moves even when ProgramDir holds no index yet, so that after a false result the
        // caller creates it there.
        s.DataDir = s.ProgramDir;
        const QString fileName = indexDbPath.mid(indexDbPath.lastIndexOf(QLatin1Char('/')) + 1);
        return lookUp(s.ProgramDir + fileName) == Lookup::Found;
    }
    // Create every missing level from the top down; a level that cannot be made leaves the rest
    // missing, and creating the database there then reports the path.
    QDir().mkpath(folder);
    return false;
}

bool CreateIndexDb(const QString& folder)
{
    return CreateIndexDbAt(folder + QStringLiteral("Brevik.mdb"));
}

bool CreateIndexDbAt(const QString& path)
{
    platform::BusyPointer busy;
    try {
        platform::Database db = platform::Database::create(path);
        // This block starts once create has returned, so its handler has a database to close and a
        // file to remove. Unwinding has already destroyed tx when the handler runs.
        try {
            platform::Transaction tx(db);
            platform::TableDef index;
            index.name = QStringLiteral("Index");
            index.text(QStringLiteral("Description"), 40, false)
                .text(QStringLiteral("File"), 15, false)
                .text(QStringLiteral("Version"), 15, false);
            index.index(QStringLiteral("Descript"), {QStringLiteral("Description")}, true);
            index.index(QStringLiteral("File"), {QStringLiteral("File")});
            db.createTable(index);

            platform::TableDef password;
            password.name = QStringLiteral("Password");
            password.text(QStringLiteral("Password"), 128)
                .add(QStringLiteral("PassSecure"), platform::FieldType::Boolean)
                .text(QStringLiteral("SuperPassword"), 128)
                .text(QStringLiteral("MasterSecurity"), 6)
                .add(QStringLiteral("OptionRO"), platform::FieldType::Boolean);
            password.index(QStringLiteral("Password"), {QStringLiteral("Password")}, true);
            db.createTable(password);

            db.execute(
                QStringLiteral(
                    "INSERT INTO [Password] (Password, PassSecure, SuperPassword, MasterSecurity, "
                    "OptionRO) VALUES (?, ?, ?, ?, ?)"),
                {QString(""), true, QString(""), QStringLiteral("0"), true});
            tx.commit();
        } catch (...) {
            db.close();
            QFile::remove(path); // a half-built index would fail every later start
            throw;
        }
    } catch (const platform::DbError& e) {
        // Only a DbError ends here as a message and false; another exception type passes on to the
        // caller after the clean-up above.
        texts::ShowDbFailure(e);
        return false;
    }
    // Reached only after the commit, so a failed creation leaves CurPassword as it was.
    current().CurPassword.clear();
    return true;
}

} // namespace datastore
