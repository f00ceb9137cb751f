#include "shell/ui/PageLauncher.h"

#include "platform/Prompt.h"
#include "shell/Help.h"
#include "texts/ErrorBox.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace shell {

namespace {
const QString FileScheme = QStringLiteral("file");
// xdg-open's status when no program on the desktop can open the page (its
// exit_failure_operation_impossible).
constexpr int kLauncherFoundNoBrowser = 3;
} // namespace

PageLauncher::PageLauncher(QObject* parent, const QString& launcher)
    : QObject(parent),
      m_launcher(launcher.isEmpty() ? QStandardPaths::findExecutable(QStringLiteral("xdg-open"))
                                    : launcher)
{
}

PageLauncher::~PageLauncher()
{
    if (m_installed)
        QDesktopServices::unsetUrlHandler(FileScheme);
}

void PageLauncher::install()
{
    QDesktopServices::setUrlHandler(FileScheme, this, "openUrl");
    m_installed = true;
}

void PageLauncher::openUrl(const QUrl& url)
{
    const QString file = url.toLocalFile();
    const auto tell = [file](HelpFailure failure) {
        platform::tell(helpFailureText(failure, file), platform::MsgIcon::Exclamation,
                       texts::ProgramTitle);
    };
    if (m_launcher.isEmpty() || !QFileInfo(m_launcher).isExecutable()) {
        // No launcher: Qt's own search for a browser (the BROWSER variable, a few known names).
        QDesktopServices::unsetUrlHandler(FileScheme);
        const bool opened = QDesktopServices::openUrl(url);
        QDesktopServices::setUrlHandler(FileScheme, this, "openUrl");
        if (!opened)
            tell(HelpFailure::NoLauncher);
        return;
    }
    // The launcher ends at once after handing the page on, or with its "no method available"
    // status when it found no browser; some run the browser until it closes and then end with
    // the browser's own status (xdg-open gives a failed tool as its status 4), which says nothing
    // about a missing browser, so only that one status is told. Its output goes nowhere, so a
    // browser it leaves running never writes into a pipe of this program.
    auto* launch = new QProcess(this);
    launch->setProgram(m_launcher);
    launch->setArguments({url.toString(QUrl::FullyEncoded)});
    launch->setStandardInputFile(QProcess::nullDevice());
    launch->setStandardOutputFile(QProcess::nullDevice());
    launch->setStandardErrorFile(QProcess::nullDevice());
    connect(launch, &QProcess::finished, this,
            [launch, tell](int exitCode, QProcess::ExitStatus status) {
                if (status == QProcess::NormalExit && exitCode == kLauncherFoundNoBrowser)
                    tell(HelpFailure::NoBrowser);
                launch->deleteLater();
            });
    connect(launch, &QProcess::errorOccurred, this, [launch, tell](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        tell(HelpFailure::NoLauncher);
        launch->deleteLater();
    });
    launch->start();
}

} // namespace shell
