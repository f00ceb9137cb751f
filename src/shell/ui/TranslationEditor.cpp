/*
 * Lets the user walk through the numbered texts of a language database, edit one translation
 * column, and add or remove such columns. readLists() fills the language lists and m_numbers,
 * whose indexes are the rows that m_row, showRow() and step() count in. m_language names the
 * column being translated; while it is empty, nothing is shown or stored. Stepping stores the box
 * first, in edit mode only, and then shows the next row. Each database operation opens the
 * database anew and reports a DbError in a message.
 */
#include "shell/ui/TranslationEditor.h"

#include "platform/Database.h"
#include "platform/Paths.h"
#include "platform/Prompt.h"
#include "texts/ErrorBox.h"
#include "texts/LanguageDb.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

namespace shell {

using platform::Database;
using platform::DbError;

namespace {

// Goes into cbLang as an ordinary item when there is no translation language; m_language stays
// empty then, which is how the code tells it from a real name.
const QString kNoLanguage = QStringLiteral("Please add a Language");
// Inclusive bounds of the number search alone: 1000 and 2372 are looked up, 2373 is refused.
// Previous and Next go by m_numbers and are not held to them.
constexpr int kFirstText = 1000;
constexpr int kLastSearchable = 2372;

// Hands the same pointer back, so that creating, naming and storing a widget fit one expression.
// The widget's owner is the parent passed to its constructor.
template <typename T> T* named(QWidget*, const QString& name, T* w)
{
    w->setObjectName(name);
    return w;
}

} // namespace

TranslationEditor::TranslationEditor(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TransLang"));
    setWindowTitle(QStringLiteral("Language Translation"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    // No separator is added here, so programFolder() has to end with one.
    m_path = platform::programFolder() + QStringLiteral("Language.mdb");

    m_phraseCaption =
        named(this, QStringLiteral("Label1"), new QLabel(QStringLiteral("English Phrase :"), this));
    lbString = named(this, QStringLiteral("lbString"), new QLabel(QStringLiteral("Phrase"), this));
    lbStrNo =
        named(this, QStringLiteral("lbStrNo"), new QLabel(QStringLiteral("Phrase Number"), this));
    lbString->setFrameShape(QFrame::Box);
    lbStrNo->setFrameShape(QFrame::Box);
    lbString->setWordWrap(true);
    m_findCaption =
        named(this, QStringLiteral("Label2"), new QLabel(QStringLiteral("Find Phrase No.:"), this));
    txString = named(this, QStringLiteral("txString"), new QLineEdit(this));
    m_languageCaption = named(this, QStringLiteral("Label3"),
                              new QLabel(QStringLiteral("Select Language To Translate to:"), this));
    cbLang = named(this, QStringLiteral("cbLang"), new QComboBox(this));
    cmdEditMode = named(this, QStringLiteral("cmdEditMode"),
                        new QPushButton(QStringLiteral("Edit Mode:"), this));
    txMode = named(this, QStringLiteral("txMode"), new QLineEdit(this));
    txMode->setReadOnly(true);
    m_translationCaption = named(this, QStringLiteral("Label4"),
                                 new QLabel(QStringLiteral("Type Translated Phrase below:"), this));
    txTranslate = named(this, QStringLiteral("txTranslate"), new QLineEdit(this));
    // The column holds 255 characters: the box takes no more, so nothing typed is dropped later.
    txTranslate->setMaxLength(texts::LanguageDb::MaxTextLength);
    cmdPrev = named(this, QStringLiteral("cmdPrev"),
                    new QPushButton(QStringLiteral("Previous Phrase"), this));
    cmdNext = named(this, QStringLiteral("cmdNext"),
                    new QPushButton(QStringLiteral("Next Phrase"), this));
    auto* frame = new QGroupBox(QStringLiteral("Add Language"), this);
    frame->setObjectName(QStringLiteral("Frame1"));
    lsLang = named(this, QStringLiteral("lsLang"), new QListWidget(frame));
    m_newLanguageCaption = named(this, QStringLiteral("Label5"),
                                 new QLabel(QStringLiteral("Type in Language Below:"), frame));
    txLang = named(this, QStringLiteral("txLang"), new QLineEdit(frame));
    // The same limit that the message for a bad name in addLanguage() states.
    txLang->setMaxLength(30);
    cmdLang = named(this, QStringLiteral("cmdLang"),
                    new QPushButton(QStringLiteral("Add Language"), frame));
    cmdRemLang = named(this, QStringLiteral("cmdRemLang"),
                       new QPushButton(QStringLiteral("Remove Language"), frame));
    cmdClose =
        named(this, QStringLiteral("cmdClose"), new QPushButton(QStringLiteral("Close"), this));
    // In a QDialog, Return typed in a line edit presses an auto-default button; with that off,
    // Return in the translation or language box starts nothing.
    for (QPushButton* b : {cmdEditMode, cmdPrev, cmdNext, cmdLang, cmdRemLang, cmdClose})
        b->setAutoDefault(false);

    auto* f = new QVBoxLayout(frame);
    f->addWidget(lsLang);
    f->addWidget(m_newLanguageCaption);
    f->addWidget(txLang);
    f->addWidget(cmdLang);
    f->addWidget(cmdRemLang);
    auto* g = new QGridLayout;
    // r++ stands at the last widget of a row: the caption and the phrase take rows 0 and 1, then
    // lbStrNo, m_findCaption and txString share row 2 and r becomes 3.
    int r = 0;
    g->addWidget(m_phraseCaption, r++, 0, 1, 2);
    g->addWidget(lbString, r++, 0, 1, 2);
    g->addWidget(lbStrNo, r, 0);
    g->addWidget(m_findCaption, r, 1);
    g->addWidget(txString, r++, 2);
    g->addWidget(m_languageCaption, r++, 0, 1, 2);
    g->addWidget(cbLang, r, 0);
    g->addWidget(cmdEditMode, r, 1);
    g->addWidget(txMode, r++, 2);
    g->addWidget(m_translationCaption, r++, 0, 1, 2);
    g->addWidget(txTranslate, r++, 0, 1, 3);
    g->addWidget(cmdPrev, r, 0);
    g->addWidget(cmdNext, r++, 1);
    auto* all = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    left->addLayout(g);
    left->addWidget(cmdClose, 0, Qt::AlignRight);
    all->addLayout(left, 2);
    all->addWidget(frame, 1);

    txString->installEventFilter(this);
    // activated is sent for the user's choice only, so the clear() and setCurrentIndex() calls in
    // readLists() do not set off languageChosen().
    connect(cbLang, &QComboBox::activated, this, &TranslationEditor::languageChosen);
    connect(cmdNext, &QPushButton::clicked, this, [this]() { step(1); });
    connect(cmdPrev, &QPushButton::clicked, this, [this]() { step(-1); });
    connect(cmdEditMode, &QPushButton::clicked, this, [this]() { setEditMode(!m_edit); });
    connect(cmdLang, &QPushButton::clicked, this, &TranslationEditor::addLanguage);
    connect(cmdRemLang, &QPushButton::clicked, this, &TranslationEditor::removeLanguage);
    connect(cmdClose, &QPushButton::clicked, this, &QDialog::close);

    txString->clear();
    setEditMode(false);
    readLists();
    if (!m_language.isEmpty())
        showRow(0, true);
}

TranslationEditor::~TranslationEditor() = default;

void TranslationEditor::fail(const QString& what)
{
    platform::tell(what, platform::MsgIcon::Exclamation, texts::ProgramTitle);
}

// m_edit is what storeCurrent() tests; the read-only txMode box just shows it, green for on and
// red for off.
void TranslationEditor::setEditMode(bool on)
{
    m_edit = on;
    txMode->setText(on ? QStringLiteral("ON") : QStringLiteral("OFF"));
    txMode->setStyleSheet(on ? QStringLiteral("background-color: rgb(0, 255, 0);")
                             : QStringLiteral("background-color: rgb(255, 0, 0);"));
}

// Goes back to the first translation language, whatever was chosen before. m_row is left as it
// was, so the callers follow with showRow(0, ...) when there is a language.
void TranslationEditor::readLists()
{
    lsLang->clear();
    cbLang->clear();
    m_numbers.clear();
    m_language.clear();
    try {
        Database db = Database::open(m_path);
        lsLang->addItems(texts::LanguageDb::languages(db));
        const QStringList translations = texts::LanguageDb::translationLanguages(db);
        cbLang->addItems(translations);
        platform::Recordset rs =
            db.query(QStringLiteral("SELECT %1 FROM %2 ORDER BY %1")
                         .arg(Database::quoteIdentifier(texts::LanguageDb::NumberColumn),
                              Database::quoteIdentifier(texts::LanguageDb::TableName)));
        // The ascending order makes an index in m_numbers the position that Previous and Next move
        // by: with texts 1000, 1001 and 1005, row 2 is text 1005, and the gap does not matter.
        for (; !rs.isEOF(); rs.moveNext())
            m_numbers.append(static_cast<int>(rs.number(texts::LanguageDb::NumberColumn)));
        // Set last: when reading throws, m_language stays empty, and showRow() and storeCurrent()
        // leave the database alone.
        if (!translations.isEmpty())
            m_language = translations.first();
    } catch (const DbError& e) {
        fail(QString::number(e.number()) + QLatin1Char(' ') + e.description());
    }
    if (m_language.isEmpty()) {
        cbLang->addItem(kNoLanguage);
    }
    cbLang->setCurrentIndex(0);
}

// Reads one text afresh and makes it the current row; a row out of range changes nothing.
// nullAsBlank chooses how a missing translation looks: a single blank on opening and stepping, an
// empty box after a search, a language choice, or an add or remove.
void TranslationEditor::showRow(int row, bool nullAsBlank)
{
    if (m_language.isEmpty() || row < 0 || row >= m_numbers.size())
        return;
    m_row = row;
    const int number = m_numbers[row];
    try {
        Database db = Database::open(m_path);
        const std::optional<QString> column = texts::LanguageDb::findLanguage(db, m_language);
        // Column names cannot be bound as parameters, so they are quoted into the statement, while
        // the number is bound. If the language has no column, the English one is read twice, which
        // keeps value 1 present.
        platform::Recordset rs = db.query(
            QStringLiteral("SELECT %1, %2 FROM %3 WHERE %4 = ?")
                .arg(Database::quoteIdentifier(texts::LanguageDb::EnglishColumn),
                     Database::quoteIdentifier(column.value_or(texts::LanguageDb::EnglishColumn)),
                     Database::quoteIdentifier(texts::LanguageDb::TableName),
                     Database::quoteIdentifier(texts::LanguageDb::NumberColumn)),
            {number});
        if (rs.isEOF())
            return;
        lbString->setText(rs.value(0).toString());
        lbStrNo->setText(QString::number(number));
        const QVariant text = rs.value(1);
        txTranslate->setText(text.isNull() ? (nullAsBlank ? QStringLiteral(" ") : QString())
                                           : text.toString());
    } catch (const DbError& e) {
        fail(QString::number(e.number()) + QLatin1Char(' ') + e.description());
    }
}

// Called by step() alone: a language choice, a number search, or an add or remove replaces the box
// without storing it.
void TranslationEditor::storeCurrent()
{
    // Done before the edit mode test, so an empty box turns into one blank even when nothing is
    // stored, and storeText() is not given an empty string.
    if (txTranslate->text().isEmpty())
        txTranslate->setText(QStringLiteral(" "));
    // With a language but no texts, m_row is 0 and m_numbers is empty, so there is no number to
    // store under.
    if (!m_edit || m_language.isEmpty() || m_row >= m_numbers.size())
        return;
    try {
        Database db = Database::open(m_path);
        texts::LanguageDb::storeText(db, m_language, m_numbers[m_row], txTranslate->text());
    } catch (const DbError& e) {
        fail(QStringLiteral("The translation of text ") + QString::number(m_numbers[m_row]) +
             QStringLiteral(" was not stored: ") + e.description());
    }
}

// A failed store is reported and the move still goes on. With three texts, Next on row 2 gives
// target 3: the text is stored and the row stays.
void TranslationEditor::step(int delta)
{
    storeCurrent();
    if (m_language.isEmpty())
        return;
    const int target = m_row + delta;
    if (target >= 0 && target < m_numbers.size())
        showRow(target, true);
    else if (delta < 0)
        showRow(m_row, true); // the first row shows its stored text again
}

void TranslationEditor::languageChosen(int index)
{
    // Without a language the list offers the placeholder, which must not become m_language, or
    // showRow() would look for a column of that name.
    if (!m_language.isEmpty() && index >= 0) {
        m_language = cbLang->itemText(index);
        showRow(0, false);
    }
    txLang->clear();
}

bool TranslationEditor::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == txString && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // True from an event filter swallows the key before the line edit sees it, hence the
        // negation.
        return !numberKey(key->key(), key->text());
    }
    return QDialog::eventFilter(watched, event);
}

// The number search: true lets the key through.
bool TranslationEditor::numberKey(int key, const QString& typed)
{
    const QString box = txString->text();
    // Typing 1245, all four digits pass further down, as the box holds only three when the last
    // one arrives. Return then finds four characters, shows the row of text 1245 and clears the
    // box; other keys are dropped.
    if (box.size() >= 4) {
        const int value = box.toInt();
        // Four digits outside the bounds, such as 0999, stay until the next key, which clears the
        // box and is itself dropped.
        if (value < kFirstText || value > kLastSearchable) {
            txString->clear();
            return false;
        }
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // A number within the bounds may still have no text: indexOf() gives -1 then, and the
            // box is just cleared.
            const int row = static_cast<int>(m_numbers.indexOf(value));
            if (row >= 0)
                showRow(row, false);
            txString->clear();
        }
        return false;
    }
    if (key == Qt::Key_Backspace)
        return true;
    // isDigit() also takes the digits of other scripts; the limit of 128 leaves 0 to 9. Return
    // pressed before the fourth digit ends here and is dropped.
    return typed.size() == 1 && typed.at(0).isDigit() && typed.at(0).unicode() < 128;
}

// After a Yes the lists are reread even when the name was refused or an error came, so they show
// what the database holds. The editor then stands on the first translation language, not
// necessarily the new one. After a No the language stays, but the first text is shown again.
void TranslationEditor::addLanguage()
{
    const QString name = txLang->text().trimmed();
    if (name.isEmpty())
        return;
    if (platform::askYesNo(QStringLiteral("Are you sure you want to add the ") + name +
                               QStringLiteral(" to the database?"),
                           platform::MsgIcon::None)) {
        try {
            Database db = Database::open(m_path);
            switch (texts::LanguageDb::addLanguage(db, name)) {
            case texts::LanguageDb::AddResult::Added:
                break;
            case texts::LanguageDb::AddResult::AlreadyExists:
                platform::tell(QStringLiteral("Language ") + name +
                               QStringLiteral(" already exists."));
                break;
            case texts::LanguageDb::AddResult::BadName:
                platform::tell(QStringLiteral(
                    "A language name takes letters, digits, blanks, '-' and '_' only, "
                    "begins with a letter and has at most 30 characters."));
                break;
            }
        } catch (const DbError& e) {
            platform::tell(QString::number(e.number()) + QLatin1Char(' ') + e.description());
        }
        readLists();
    }
    if (!m_language.isEmpty())
        showRow(0, false);
    txLang->clear();
}

// Takes the name from the txLang box, not from the row marked in lsLang.
void TranslationEditor::removeLanguage()
{
    const QString name = txLang->text().trimmed();
    if (name.isEmpty())
        return;
    // Compared without regard to case, so "english" is refused too: showRow() reads the phrase to
    // translate from the English column.
    if (name.toUpper() == QStringLiteral("ENGLISH")) {
        platform::tell(QStringLiteral("You can not remove the English language."),
                       platform::MsgIcon::Information);
        return;
    }
    if (platform::askYesNo(QStringLiteral("Are you sure you want to Remove the ") + name +
                               QStringLiteral(" Language from the database?"),
                           platform::MsgIcon::None)) {
        try {
            Database db = Database::open(m_path);
            texts::LanguageDb::removeLanguage(db, name);
        } catch (const DbError& e) {
            fail(QStringLiteral("The language ") + name + QStringLiteral(" was not removed: ") +
                 e.description());
        }
        // The removed language may have been m_language; rereading picks the first that remains,
        // or the placeholder when none does.
        readLists();
    }
    if (!m_language.isEmpty())
        showRow(0, false);
    txLang->clear();
}

} // namespace shell
