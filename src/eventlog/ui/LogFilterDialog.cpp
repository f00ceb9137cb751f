/*
 * Lets the user pick an event field and type a value, and hands the pair to the viewer that opened
 * the dialog. The item data of the chosen entry, a position from 0 to 5, drives the rest: the
 * length limit, the keys let through, the check of the value and the field name sent on. OK and
 * Default View leave the dialog open, so several filters can be tried in turn; Cancel closes it.
 */
#include "eventlog/ui/LogFilterDialog.h"

#include "eventlog/LogFilter.h"
#include "eventlog/ui/EventLogWindow.h"
#include "platform/DbError.h"
#include "platform/Prompt.h"
#include "texts/TextTable.h"
#include "texts/ui/TranslateForm.h"
#include "texts/ui/Twips.h"
#include "texts/ui/WindowTitle.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace eventlog::ui {

LogFilterDialog::LogFilterDialog(EventLogWindow* viewer) : QDialog(viewer), m_viewer(viewer)
{
    setObjectName(QStringLiteral("Form24"));
    // close() also deletes the object, so the dialog must live on the heap and no pointer to it
    // may be used after closing.
    setAttribute(Qt::WA_DeleteOnClose);
    // No close, minimise or maximise box: Cancel closes it.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    texts::tagWidget(this, 2215);
    auto* layout = new QGridLayout(this);
    m_fieldBox = new QComboBox(this);
    m_fieldBox->setObjectName(QStringLiteral("Combo1"));
    m_equals = new QLabel(QStringLiteral("="), this);
    m_equals->setObjectName(QStringLiteral("Label1"));
    m_equals->setAlignment(Qt::AlignCenter);
    m_valueBox = new QLineEdit(this);
    m_valueBox->setObjectName(QStringLiteral("Text1"));
    m_valueBox->installEventFilter(this);
    auto button = [this](const char* name, const QString& caption, int tag) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(QString::fromLatin1(name));
        // Push buttons in a QDialog are auto-default, so Enter could press one; with that off,
        // Enter in the value box is handled by eventFilter() alone.
        b->setAutoDefault(false);
        texts::tagWidget(b, tag);
        return b;
    };
    m_defaultViewButton = button("Command3", QStringLiteral("&Default View"), 1136);
    m_okButton = button("Command1", QStringLiteral("OK"), 1129);
    m_cancelButton = button("Command2", QStringLiteral("Cancel"), 1130);
    layout->addWidget(m_fieldBox, 0, 0);
    layout->addWidget(m_equals, 0, 1);
    layout->addWidget(m_valueBox, 0, 2);
    auto* row = new QHBoxLayout;
    row->addWidget(m_defaultViewButton);
    row->addStretch(1);
    row->addWidget(m_okButton);
    row->addWidget(m_cancelButton);
    layout->addLayout(row, 1, 0, 1, 3);
    layout->setColumnStretch(2, 1);
    resize(texts::px(4800), texts::px(1590));

    texts::TranslateForm(this);
    LoadComboLog();
    m_fieldBox->setToolTip(texts::LangText(2167));
    m_valueBox->setToolTip(texts::LangText(2168));
    // activated comes only from the user's own choice, so a new field empties the value, while
    // setting the index from code leaves it alone.
    connect(m_fieldBox, &QComboBox::activated, this, [this](int) { applyLength(true); });
    connect(m_valueBox, &QLineEdit::textChanged, this,
            [this](const QString&) { applyLength(false); });
    connect(m_okButton, &QPushButton::clicked, this, [this] { ok(); });
    connect(m_defaultViewButton, &QPushButton::clicked, this, [this] { defaultView(); });
    connect(m_cancelButton, &QPushButton::clicked, this, [this] { close(); });
}

void LogFilterDialog::LoadComboLog()
{
    m_fieldBox->clear();
    // The empty entry carries 0 and the fields 1 to 5, with captions from texts 1224 to 1228.
    m_fieldBox->addItem(QString(), 0);
    for (int p = 1; p <= 5; ++p)
        m_fieldBox->addItem(texts::LangText(1223 + p), p);
    m_fieldBox->setCurrentIndex(0);
    setWindowTitle(texts::withoutMnemonics(texts::LangText(1229)));
}

// Fits the value box to the chosen field. Without a limit for the field the box is kept empty: the
// clear() comes back here through textChanged, finds no text and stops.
void LogFilterDialog::applyLength(bool clear)
{
    if (clear)
        m_valueBox->clear();
    const int position = m_fieldBox->currentData().toInt();
    const int length = filterMaxLength(position);
    if (length == 0) {
        if (!m_valueBox->text().isEmpty())
            m_valueBox->clear();
        m_valueBox->setMaxLength(32767);
    } else {
        // Text already longer than the new limit is cut by QLineEdit.
        m_valueBox->setMaxLength(length);
    }
}

bool LogFilterDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_valueBox && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            ok();
            return true;
        }
        // Keys without text, such as the arrows, pass; for the others the first character decides.
        // Returning true swallows the key before the box sees it.
        const QString t = key->text();
        if (!t.isEmpty() && !filterKeyAccepted(m_fieldBox->currentData().toInt(), t.at(0)))
            return true;
    }
    return QDialog::eventFilter(watched, event);
}

void LogFilterDialog::ok()
{
    // The field comes from the chosen entry's position, whatever its caption reads.
    const int position = m_fieldBox->currentData().toInt();
    QString value = m_valueBox->text();
    if (value.isEmpty() || position == FilterNone)
        return;
    // The reset comes before the check, so a refused date or time leaves the plain rows and not
    // the previous filter.
    m_viewer->defaultView();
    switch (prepareFilterValue(position, value)) {
    case FilterCheck::Nothing:
        return;
    case FilterCheck::BadDate:
        platform::tell(texts::LangText(1656));
        return;
    case FilterCheck::BadTime:
        platform::tell(texts::LangText(1657));
        return;
    case FilterCheck::Ready:
        break;
    }
    // The box shows the value that is applied; the filter itself takes the local value, whatever
    // the length limit does to the box.
    m_valueBox->setText(value);
    try {
        m_viewer->applyFilter(filterFieldName(position), value);
    } catch (const platform::DbError& e) {
        platform::tell(QStringLiteral("Error: %1 %2").arg(e.number()).arg(e.description()));
    }
}

void LogFilterDialog::defaultView()
{
    m_viewer->defaultView();
}

} // namespace eventlog::ui
