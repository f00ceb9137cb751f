#include "shell/SiteWatch.h"

#include "datastore/Descriptions.h"
#include "datastore/IndexDb.h"
#include "datastore/State.h"
#include "platform/Database.h"
#include "platform/Paths.h"
#include "platform/SiteChange.h"
#include "platform/SiteClaim.h"
#include "platform/SiteFiles.h"
#include "platform/SiteWriteGuard.h"
#include "shell/Passwords.h"
#include "texts/TextTable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace shell {

namespace {

const QString CrLf = QStringLiteral("\r\n");

// Which file stands under a name: a file replaced by a rename is another file, though its name
// stays. Nothing there is a value of its own.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    bool present = false;
    bool operator==(const FileIdentity&) const = default;
};

FileIdentity identityOf(const QString& path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    return {st.st_dev, st.st_ino, true};
}

class SiteWatch final : public platform::SiteWriteGuard {
public:
    void arm(const QString& dataFolder)
    {
        m_folder = platform::cleanAbsolutePath(dataFolder);
        m_shownFolder = datastore::withHiddenCharactersShown(QDir::toNativeSeparators(dataFolder));
        m_index = identityOf(indexPath());
        // A record already there when the folder was opened (one the user chose to leave where it
        // is) is known; only a new one means a change by another program.
        m_record = identityOf(platform::siteChangeRecordPath(m_folder));
    }

    void beforeWrite(const QString& path) override
    {
        // Watched also without a claim on the folder (a lock file that cannot be used): then
        // nothing else tells this program that the site changed under it.
        if (m_folder.isEmpty())
            return;
        const QFileInfo file(path);
        if (platform::cleanAbsolutePath(file.absolutePath()) != m_folder ||
            !platform::sitefiles::isSiteFileName(file.fileName(), platform::sitefiles::Place::Data))
            return;
        // This program's own change of the whole site.
        if (platform::siteHeldAlone(m_folder))
            return;
        if (const FileIdentity record = identityOf(platform::siteChangeRecordPath(m_folder));
            record.present && !(record == m_record))
            refuse(texts::MessageText(3312));
        const FileIdentity index = identityOf(indexPath());
        if (!(index == m_index)) {
            // The index was replaced (by a change to the whole site, this program's own
            // compaction included): the site is still this program's as long as its password
            // opens it.
            if (const QString problem = passwordProblem(); !problem.isEmpty())
                refuse(problem);
            m_index = index;
        }
        // The lock file this program holds was taken away: a program started since locks another
        // file, takes the folder for its own and may change the whole site under this one.
        if (!platform::siteClaimInPlace(m_folder))
            throw platform::DbError(platform::DbErrorNo::ReadOnly, claimLost(m_folder));
    }

    QString claimLost(const QString& dataFolder) override
    {
        return texts::MessageText(3515).arg(shownLockFile(dataFolder)) + CrLf + CrLf +
               texts::MessageText(3516);
    }

    QString replacedWhileOpen(const QString& path) override
    {
        return lead() + CrLf +
               texts::MessageText(3313).arg(
                   datastore::withHiddenCharactersShown(QDir::toNativeSeparators(path))) +
               CrLf + CrLf + texts::MessageText(3314);
    }

private:
    QString indexPath() const { return m_folder + QStringLiteral("/Brevik.mdb"); }

    static QString shownLockFile(const QString& dataFolder)
    {
        return datastore::withHiddenCharactersShown(
            QDir::toNativeSeparators(platform::siteLockPath(dataFolder)));
    }

    QString lead() const { return texts::MessageText(3310).arg(m_shownFolder); }

    [[noreturn]] void refuse(const QString& why) const
    {
        throw platform::DbError(platform::DbErrorNo::ReadOnly,
                                lead() + CrLf + why + CrLf + CrLf + texts::MessageText(3314));
    }

    // Empty when the password in force opens the index; else why not. Read-only, so this opening
    // is not itself watched.
    QString passwordProblem() const
    {
        try {
            platform::Database db = platform::Database::open(
                indexPath(), QString(), platform::OpenOptions{false, true, true});
            platform::Recordset rs = db.query(
                QStringLiteral("SELECT \"Password\", \"PassSecure\" FROM \"Password\" ORDER BY "
                               "rowid LIMIT 1"));
            const QString stored = rs.isEOF() ? QString() : rs.text(QStringLiteral("Password"));
            const bool digest = !rs.isEOF() && rs.flag(QStringLiteral("PassSecure"));
            if (CheckPassword(datastore::current().CurPassword, stored, digest).accepted)
                return {};
            return texts::MessageText(3311);
        } catch (const platform::DbError& e) {
            return texts::MessageText(3315).arg(e.description());
        }
    }

    QString m_folder;
    QString m_shownFolder; // as the user named it
    FileIdentity m_index;
    FileIdentity m_record;
};

SiteWatch g_watch;

} // namespace

void watchSiteForChanges()
{
    g_watch.arm(datastore::current().DataDir);
    platform::setSiteWriteGuard(&g_watch);
}

} // namespace shell
