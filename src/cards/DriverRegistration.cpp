#include "cards/DriverRegistration.h"

#include "cards/CardDriver.h"
#include "cards/FixedTexts.h"
#include "datastore/IndexDb.h"
#include "platform/Paths.h"
#include "platform/Prompt.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QLibrary>
#include <QThread>

#include <atomic>
#include <memory>
#include <vector>

namespace cards {

namespace {

std::atomic<int> g_pending{0};

// The driver files kept loaded because a registration still ran in them when its wait ended, held
// here (on the user-interface thread) so that they stay reachable rather than look lost. Made once
// and never destroyed: a file whose library object went at exit would be unloaded by Qt's clean-up
// while its registration may still run in it.
std::vector<std::unique_ptr<QLibrary>>& keptLoaded()
{
    static auto* kept = new std::vector<std::unique_ptr<QLibrary>>;
    return *kept;
}

void fail(bool show, const QString& text)
{
    if (show)
        platform::prompt().message(text, platform::MsgButtons::Ok, platform::MsgIcon::Critical,
                                   fixed::RegisterTitle);
}

} // namespace

int pendingRegistrations()
{
    return g_pending.load();
}

bool RegisterServer(const QString& path, int mode, bool showMessages, int waitMs)
{
    if (!datastore::FileExists(path)) {
        fail(showMessages, fixed::FileMissingStart + path + fixed::FileMissingEnd);
        return false;
    }
    const QFileInfo info(path);
    if (const auto problem = unsafeDriverFile(info.absolutePath(), info.fileName())) {
        fail(showMessages, *problem);
        return false;
    }
    auto library = std::make_unique<QLibrary>(info.absoluteFilePath());
    if ((mode != 0 && mode != 1) || !library->load()) {
        fail(showMessages, fixed::LoadFailed + path);
        return false;
    }
    using Entry = int (*)();
    const auto entry = reinterpret_cast<Entry>(
        library->resolve(mode == 0 ? "DllRegisterServer" : "DllUnregisterServer"));
    if (!entry) {
        library->unload();
        fail(showMessages, fixed::EntryPointMissing + path);
        return false;
    }

    auto status = std::make_shared<std::atomic<int>>(-1);
    QThread* thread = QThread::create([entry, status] { status->store(entry()); });
    bool ended = false;
    {
        platform::BusyPointer busy;
        thread->start();
        ended = thread->wait(QDeadlineTimer(waitMs));
    }
    if (ended) {
        delete thread;
        library->unload();
        if (status->load() == 0)
            return true;
    } else {
        // The entry point may still run inside the file: the file stays loaded (for the rest of
        // the run, as another load of the same file shares its mapping) and the thread alive
        // until it ends, when the thread object goes. Nothing waits for it, so exiting is not
        // held up.
        ++g_pending;
        keptLoaded().push_back(std::move(library)); // never unloaded
        auto done = std::make_shared<std::atomic<bool>>(false);
        auto release = [thread, done] {
            if (done->exchange(true))
                return;
            thread->wait();
            thread->deleteLater();
            --g_pending;
        };
        QObject::connect(thread, &QThread::finished, thread, release, Qt::QueuedConnection);
        if (thread->isFinished()) // it ended before the connection was made
            release();
    }
    fail(showMessages, fixed::RegisterFailed + path);
    return false;
}

bool RegisterInDir(QString& folder, const QString& fileName, bool showMessages, int waitMs)
{
    if (folder.isEmpty())
        folder = platform::programFolder();
    folder = platform::withTrailingSlash(folder);
    if (RegisterServer(folder + fileName, 0, showMessages, waitMs))
        return true;
    if (showMessages)
        platform::prompt().message(fixed::CannotRegister + fileName, platform::MsgButtons::Ok,
                                   platform::MsgIcon::Information, QStringLiteral("Quillon"));
    return false;
}

} // namespace cards
