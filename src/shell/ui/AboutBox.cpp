/*
 * Builds the About window, starts the system information program, and listens for words typed
 * while the icon has the focus. The constructor lays out and translates the widgets, then fills in
 * the version and language lines. Printable keys sent to the icon pass through eventFilter, which
 * collects them in MagicWord and compares them with two words that Brevik.ini can replace. One
 * match emits memoryDownloadRevealed, the other shows a message.
 */
#include "shell/ui/AboutBox.h"

#include "datastore/State.h"
#include "platform/Clock.h"
#include "platform/Paths.h"
#include "platform/ProfileFile.h"
#include "platform/Prompt.h"
#include "shell/ui/ProgramIcon.h"
#include "texts/ErrorBox.h"
#include "texts/TextTable.h"
#include "texts/ui/TranslateForm.h"

#include <QApplication>
#include <QFrame>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QProcess>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace shell {

namespace {
QString setting(const char* key, const char* defaultValue)
{
    return platform::ProfileFile::read(platform::programFolder() + QStringLiteral("Brevik.ini"),
                                       QStringLiteral("Settings"), QString::fromLatin1(key),
                                       QString::fromLatin1(defaultValue));
}

QLabel* label(QWidget* parent, const char* name, const QString& text)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setAlignment(Qt::AlignCenter);
    return l;
}
} // namespace

AboutBox::AboutBox(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Form13"));
    setWindowTitle(QStringLiteral("About Vornel Security Group"));
    picIcon = new QLabel(this);
    picIcon->setObjectName(QStringLiteral("picIcon"));
    picIcon->setPixmap(programIcon().pixmap(64, 64));
    // A label takes no focus by default, and without focus it would get no key presses for the
    // event filter to see.
    picIcon->setFocusPolicy(Qt::StrongFocus);
    picIcon->installEventFilter(this);
    auto* frame = new QFrame(this);
    auto* info = new QVBoxLayout(frame);
    QLabel* title = label(frame, "Label1", QStringLiteral("Quillon"));
    QFont big = title->font();
    big.setPointSize(24);
    title->setFont(big);
    QLabel* maker = label(frame, "Label4", QStringLiteral("Keystead"));
    QFont bold = maker->font();
    bold.setBold(true);
    maker->setFont(bold);
    // Left empty here and filled at the end of the constructor, after the form is translated.
    m_versionLabel = label(frame, "Label3", QString());
    m_languageLabel = label(frame, "Label5", QString());
    info->addWidget(title);
    info->addWidget(maker);
    info->addWidget(m_versionLabel);
    info->addWidget(m_languageLabel);
    QLabel* notice =
        label(this, "Label2", QStringLiteral("This program is protected by copyright law."));
    cmdOK = new QPushButton(QStringLiteral("OK"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    texts::tagWidget(cmdOK, 1129);
    cmdOK->setDefault(true);
    cmdSysInfo = new QPushButton(QStringLiteral("&System Info..."), this);
    cmdSysInfo->setObjectName(QStringLiteral("cmdSysInfo"));
    texts::tagWidget(cmdSysInfo, 1132);
    // Otherwise this button would become the default one while focused, and Enter would press it
    // instead of OK.
    cmdSysInfo->setAutoDefault(false);
    auto* grid = new QGridLayout(this);
    grid->addWidget(picIcon, 0, 0, Qt::AlignTop);
    grid->addWidget(frame, 0, 1, 1, 2);
    grid->addWidget(notice, 1, 0, 1, 3);
    grid->addWidget(cmdOK, 2, 2);
    grid->addWidget(cmdSysInfo, 3, 2);
    connect(cmdOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(cmdSysInfo, &QPushButton::clicked, this, &AboutBox::StartSysInfo);
    // Comes after the buttons are made and tagged with their text numbers.
    texts::TranslateForm(this);
    m_versionLabel->setText(texts::LangText(1319) + QLatin1Char(' ') + datastore::ProgramVersion);
    const QString language = texts::textTable().noLanguage ? QStringLiteral("Default English")
                                                           : datastore::current().LanguageName;
    // The number is Qt's language value for the system locale, so it need not agree with the
    // program language named before it.
    m_languageLabel->setText(QStringLiteral("Language: ") + language + QStringLiteral(" - ") +
                             QString::number(static_cast<int>(QLocale::system().language())));
    // Puts the keyboard on the icon from the start, so a word can be typed without clicking first.
    picIcon->setFocus();
}

void AboutBox::StartSysInfo()
{
    // The whole setting is taken as the program, with no arguments split off. With no setting, or
    // if the program cannot be started, the message below is shown.
    const QString program = setting("SysInfo", "");
    if (!program.isEmpty() && QProcess::startDetached(program, {}))
        return;
    platform::tell(texts::LangText(1661), platform::MsgIcon::None, texts::ProgramTitle);
}

bool AboutBox::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == picIcon && event->type() == QEvent::KeyPress) {
        const QString typed = static_cast<QKeyEvent*>(event)->text();
        // Keys without printable text, such as Shift, Enter or Esc, go on to the base class, so
        // Enter and Esc still work as in any dialog.
        if (!typed.isEmpty() && typed[0].isPrint()) {
            MagicWord += typed;
            // The whole collected text must equal the word, letter case included; one stray
            // character typed before the word keeps it from matching.
            if (MagicWord == setting("MemoryWord", "quorbag")) {
                // Emptied so that the word can be typed and recognised again while the window
                // stays open.
                MagicWord.clear();
                emit memoryDownloadRevealed();
            } else if (MagicWord == setting("JokeWord", "plaxovurne")) {
                platform::tell(QStringLiteral("Not You - That's for Sure..."),
                               platform::MsgIcon::Exclamation, texts::ProgramTitle);
                MagicWord.clear();
            }
            // Each printable key is consumed here, whether or not it completed a word, and goes no
            // further.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace shell
