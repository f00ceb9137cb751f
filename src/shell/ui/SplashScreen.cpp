/*
 * Builds a small splash dialog from four centred labels and keeps it on screen for a fixed time.
 * LoadSplash() holds the dialog on its own stack and pumps events itself, so it blocks its caller
 * until the time is up.
 */
#include "shell/ui/SplashScreen.h"

#include "datastore/State.h"
#include "platform/Clock.h"
#include "texts/TextTable.h"
#include "texts/ui/TranslateForm.h"

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>

namespace shell {

namespace {
QLabel* centredLabel(QWidget* parent, const char* name, const QString& text)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setAlignment(Qt::AlignCenter);
    return l;
}
} // namespace

SplashScreen::SplashScreen(QWidget* parent) : QDialog(parent, Qt::SplashScreen)
{
    setObjectName(QStringLiteral("Splash"));
    auto* layout = new QVBoxLayout(this);
    QLabel* thanks = centredLabel(this, "Label2", QStringLiteral("Thank You for Using"));
    texts::tagWidget(thanks, 1245);
    QLabel* title = centredLabel(this, "Label1", QStringLiteral("Quillon"));
    QLabel* version = centredLabel(this, "Label3", QString());
    QLabel* status = centredLabel(this, "Label4", QStringLiteral("Loading Language Support..."));
    layout->addWidget(thanks);
    layout->addWidget(title);
    layout->addWidget(version);
    layout->addWidget(status);
    // Needs the labels to exist; the version and status texts are set after it, so they are what
    // those labels end up showing.
    texts::TranslateForm(this);
    QFont big = font();
    big.setPointSize(24);
    title->setFont(big);
    version->setText(texts::LangText(1319) + QLatin1Char(' ') + datastore::ProgramVersion);
    status->setText(texts::LangText(1369));
    // Comes last, as sizeHint() depends on the texts and the big font: 269 by 257 is the least
    // size.
    resize(QSize(269, 257).expandedTo(sizeHint()));
}

void SplashScreen::LoadSplash(int ms)
{
    SplashScreen splash;
    splash.show();
    const qint64 deadline = platform::clock().nowMs() + ms;
    // With ms at 0 or below this never runs and the splash goes at once. The short sleep keeps the
    // wait from using a whole processor.
    while (platform::clock().nowMs() < deadline) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        platform::clock().sleepMs(10);
    }
}

} // namespace shell
