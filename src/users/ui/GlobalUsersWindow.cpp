#include "users/ui/GlobalUsersWindow.h"

#include "accounts/LockTables.h"
#include "datastore/Binary.h"
#include "datastore/State.h"
#include "platform/Prompt.h"
#include "reader/Tagwell.h"
#include "shell/ui/MainWindow.h"
#include "texts/ErrorBox.h"
#include "texts/TextTable.h"
#include "texts/ui/ProgressWindow.h"
#include "texts/ui/TranslateForm.h"
#include "users/FormRules.h"
#include "users/GlobalUserWrites.h"
#include "users/HeldSlots.h"
#include "users/ui/LimitedTextEdit.h"
#include "users/ui/LockDataWindow.h"
#include "users/ui/NamesListModel.h"
#include "users/ui/RuleLineEdit.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDockWidget>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace users {

using platform::Database;
using platform::DbError;
using texts::LangText;

namespace {

constexpr int px(int twips)
{
    return twips / 15;
}

const QColor kNoLock(225, 225, 225);
const QColor kNotIn(255, 255, 255);
const QColor kEnabled(0, 255, 0);
const QColor kDisabled(255, 0, 0);

// The names list's headings, the same in every list mode and in the user's language.
QStringList namesHeadings()
{
    return {LangText(2339), LangText(2340), LangText(2341)};
}

QLabel* label(const char* name, const QString& caption, int textNo, QWidget* parent)
{
    auto* l = new QLabel(caption, parent);
    l->setObjectName(QString::fromLatin1(name));
    if (textNo > 0)
        texts::tagWidget(l, textNo);
    return l;
}

// Runs a change of the list's current row made by code without the row-change save and load.
class MovingGuard {
public:
    explicit MovingGuard(int& counter) : m_counter(counter) { ++m_counter; }
    ~MovingGuard() { --m_counter; }
    MovingGuard(const MovingGuard&) = delete;
    MovingGuard& operator=(const MovingGuard&) = delete;

private:
    int& m_counter;
};

} // namespace

GlobalUsersWindow::GlobalUsersWindow(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("GblUsers"));
    setAttribute(Qt::WA_DeleteOnClose, false);
    buildControls();
    buildAssignment();
    m_loaded = load();
}

GlobalUsersWindow::~GlobalUsersWindow()
{
    unload();
}

void GlobalUsersWindow::fitToFont()
{
    // Sizes that follow the text: the font is the one the translation gave the window.
    const QFontMetrics fm(font());
    m_namesList->verticalHeader()->setDefaultSectionSize(fm.height() + 4);
    m_stateBox->setMaximumWidth(fm.horizontalAdvance(QStringLiteral("WWW")) + 12);
    m_pinBox->setMaximumWidth(fm.horizontalAdvance(QStringLiteral("0000000")) + 16);
    const int cellWidth = qMax(px(250), fm.horizontalAdvance(QStringLiteral("96")) + 10);
    const int cellHeight = fm.height() + 6;
    m_doorGrid->horizontalHeader()->setMinimumSectionSize(1);
    m_doorGrid->verticalHeader()->setMinimumSectionSize(1);
    for (int i = 0; i < 10; ++i) {
        m_doorGrid->setColumnWidth(i, cellWidth);
        m_doorGrid->setRowHeight(i, cellHeight);
    }
    m_doorGrid->setFixedSize(m_doorGrid->horizontalHeader()->length() +
                                 2 * m_doorGrid->frameWidth(),
                             m_doorGrid->verticalHeader()->length() + 2 * m_doorGrid->frameWidth());
}

void GlobalUsersWindow::buildControls()
{
    texts::tagWidget(this, 2370);
    setWindowTitle(QStringLiteral("Global Users"));
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(4, 4, 4, 4);

    // Names list.
    m_namesModel = new NamesListModel(this);
    m_namesList = new QTableView(this);
    m_namesList->setObjectName(QStringLiteral("fgNames"));
    m_namesList->setModel(m_namesModel);
    m_namesList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_namesList->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_namesList->setSelectionMode(QAbstractItemView::ContiguousSelection);
    m_namesList->setWordWrap(false);
    m_namesList->verticalHeader()->hide();
    m_namesList->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_namesList->horizontalHeader()->setSectionsClickable(false);
    m_namesList->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    m_namesList->setMinimumWidth(px(3615));
    m_namesList->viewport()->installEventFilter(this);
    connect(m_namesList->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                if (m_moving == 0)
                    currentRowChanged(current.row());
            });
    grid->addWidget(m_namesList, 0, 0, 2, 1);

    // Record form.
    auto* form = new QWidget(this);
    form->setObjectName(QStringLiteral("recordForm"));
    auto* formLayout = new QVBoxLayout(form);
    formLayout->setContentsMargins(0, 0, 0, 0);
    auto* names = new QGridLayout;
    auto box = [&](const char* name, TypingRule rule, int limit) {
        auto* b = new RuleLineEdit(rule, limit, form);
        b->setObjectName(QString::fromLatin1(name));
        return b;
    };
    m_firstNameBox = box("txFirst", TypingRule::FirstName, 14);
    m_lastNameBox = box("txLast", TypingRule::LastName, 15);
    m_addressBox = box("txAdd", TypingRule::Free, 50);
    m_cityBox = box("txCity", TypingRule::Free, 25);
    names->addWidget(label("Label11", QStringLiteral("First Name:"), 2344, form), 0, 0);
    names->addWidget(m_firstNameBox, 0, 1);
    names->addWidget(label("Label12", QStringLiteral("Last Name:"), 2345, form), 1, 0);
    names->addWidget(m_lastNameBox, 1, 1);
    names->addWidget(label("Label10", QStringLiteral("Address:"), 2346, form), 2, 0);
    names->addWidget(m_addressBox, 2, 1);
    names->addWidget(label("Label9", QStringLiteral("City:"), 2347, form), 3, 0);
    names->addWidget(m_cityBox, 3, 1);
    formLayout->addLayout(names);

    auto* place = new QGridLayout;
    m_stateBox = box("txSt", TypingRule::State, 2);
    m_zipBox = box("txZip", TypingRule::Zip, 10);
    m_socialBox = box("txSS", TypingRule::Social, 11);
    place->addWidget(label("Label6", QStringLiteral("State"), 2363, form), 0, 0);
    place->addWidget(label("Label7", QStringLiteral("Zip"), 2364, form), 0, 1);
    place->addWidget(label("Label8", QStringLiteral("Social Security"), 2365, form), 0, 2);
    place->addWidget(m_stateBox, 1, 0);
    place->addWidget(m_zipBox, 1, 1);
    place->addWidget(m_socialBox, 1, 2);
    place->setColumnStretch(1, 1);
    place->setColumnStretch(2, 1);
    formLayout->addLayout(place);

    auto* phone = new QHBoxLayout;
    m_phoneBox = box("txPhone", TypingRule::Phone, 14);
    phone->addWidget(label("Label5", QStringLiteral("Telephone Number:"), 2366, form));
    phone->addWidget(m_phoneBox, 1);
    formLayout->addLayout(phone);

    auto* pin = new QHBoxLayout;
    m_userNumberLabel = label("lbUserNo", QStringLiteral("User No:"), 2367, form);
    m_pinBox = box("txPin", TypingRule::Pin, 6);
    pin->addWidget(m_userNumberLabel, 1);
    pin->addWidget(label("Label13", QStringLiteral("Pin No"), 2368, form));
    pin->addWidget(m_pinBox);
    formLayout->addLayout(pin);

    formLayout->addWidget(label("Label14", QStringLiteral("Comments"), 2369, form));
    m_commentsBox = new LimitedTextEdit(255, form);
    m_commentsBox->setObjectName(QStringLiteral("txCom"));
    m_commentsBox->setPlainText(QStringLiteral("Comments"));
    m_commentsBox->setTabChangesFocus(true);
    m_commentsBox->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_commentsBox->setMinimumHeight(px(1485));
    formLayout->addWidget(m_commentsBox, 1);

    auto* groups = new QGroupBox(QStringLiteral("Groups and Levels"), form);
    groups->setObjectName(QStringLiteral("frGroups"));
    auto* groupsGrid = new QGridLayout(groups);
    for (int i = 0; i < 4; ++i) {
        m_groupBoxes[i] = new QCheckBox(QStringLiteral("Group %1").arg(i + 1), groups);
        m_groupBoxes[i]->setObjectName(QStringLiteral("ckGp%1").arg(i + 1));
        m_levelBoxes[i] = new QCheckBox(QStringLiteral("Level %1").arg(i + 1), groups);
        m_levelBoxes[i]->setObjectName(QStringLiteral("ckLv%1").arg(i + 1));
        groupsGrid->addWidget(m_groupBoxes[i], i, 0);
        groupsGrid->addWidget(m_levelBoxes[i], i, 1);
    }
    formLayout->addWidget(groups);
    grid->addWidget(form, 0, 1);

    // Door grid and its placement boxes.
    auto* right = new QVBoxLayout;
    m_locksFrame = new QGroupBox(QStringLiteral("Locks"), this);
    m_locksFrame->setObjectName(QStringLiteral("frLocks"));
    texts::tagWidget(m_locksFrame, 2348);
    auto* locks = new QVBoxLayout(m_locksFrame);
    m_doorGrid = new QTableWidget(10, 10, m_locksFrame);
    m_doorGrid->setObjectName(QStringLiteral("fgLocks"));
    m_doorGrid->horizontalHeader()->hide();
    m_doorGrid->verticalHeader()->hide();
    m_doorGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_doorGrid->setSelectionMode(QAbstractItemView::NoSelection);
    m_doorGrid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_doorGrid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    for (int d = 1; d <= 96; ++d) {
        auto* cell = new QTableWidgetItem(QString::number(d));
        cell->setTextAlignment(Qt::AlignCenter);
        cell->setFlags(Qt::ItemIsEnabled);
        cell->setBackground(kNoLock);
        cell->setForeground(Qt::black);
        m_doorGrid->setItem((d - 1) / 10, (d - 1) % 10, cell);
    }
    locks->addWidget(m_doorGrid, 0, Qt::AlignHCenter);
    auto check = [&](const char* name, const QString& caption, int textNo) {
        auto* c = new QCheckBox(caption, m_locksFrame);
        c->setObjectName(QString::fromLatin1(name));
        texts::tagWidget(c, textNo);
        locks->addWidget(c);
        return c;
    };
    m_allLocksBox = check("ckAdd2All", QStringLiteral("All Locks"), 2349);
    m_firstSlotBox = check("ckFirstSlot", QStringLiteral(" First Empty Slot"), 2350);
    m_supervisorBox = check("ckSuper", QStringLiteral("supervisor"), 2351);
    right->addWidget(m_locksFrame);

    // Card data.
    m_cardFrame = new QGroupBox(QStringLiteral("Prox Data"), this);
    m_cardFrame->setObjectName(QStringLiteral("frProx"));
    texts::tagWidget(m_cardFrame, 2352);
    auto* cards = new QGridLayout(m_cardFrame);
    auto cardBox = [&](const char* name) {
        auto* b = new QLineEdit(m_cardFrame);
        b->setObjectName(QString::fromLatin1(name));
        b->setReadOnly(true); // the card procedures fill these; no key changes them
        return b;
    };
    m_cardTypeBox = cardBox("txCard");
    m_facilityBox = cardBox("txFac");
    m_cardCodeBox = cardBox("txCardC");
    m_cardIdBox = new RuleLineEdit(TypingRule::Free, 9, m_cardFrame);
    m_cardIdBox->setObjectName(QStringLiteral("txCid"));
    m_rawDataBox = cardBox("txRawData");
    m_rawDataBox->hide();
    cards->addWidget(label("Label1", QStringLiteral("Card Type"), 0, m_cardFrame), 0, 0, 1, 2);
    cards->addWidget(m_cardTypeBox, 1, 0, 1, 2);
    cards->addWidget(label("Label2", QStringLiteral("Facility"), 2354, m_cardFrame), 2, 0);
    cards->addWidget(label("Label3", QStringLiteral("Card Code"), 2355, m_cardFrame), 2, 1);
    cards->addWidget(m_facilityBox, 3, 0);
    cards->addWidget(m_cardCodeBox, 3, 1);
    cards->addWidget(label("Label4", QStringLiteral("Card ID:"), 2356, m_cardFrame), 4, 0);
    cards->addWidget(m_cardIdBox, 4, 1);
    m_addCardsButton = new QPushButton(QStringLiteral("&Add Cards"), m_cardFrame);
    m_addCardsButton->setObjectName(QStringLiteral("cmdAddCards"));
    texts::tagWidget(m_addCardsButton, 2357);
    m_removeCardButton = new QPushButton(QStringLiteral("Remove Car&d"), m_cardFrame);
    m_removeCardButton->setObjectName(QStringLiteral("cmdDelProx"));
    texts::tagWidget(m_removeCardButton, 2358);
    cards->addWidget(m_addCardsButton, 5, 0);
    cards->addWidget(m_removeCardButton, 5, 1);
    right->addWidget(m_cardFrame);
    right->addStretch(1);
    grid->addLayout(right, 0, 2);

    // Search.
    auto* searchFrame = new QGroupBox(QStringLiteral("Search"), this);
    searchFrame->setObjectName(QStringLiteral("frSearch"));
    texts::tagWidget(searchFrame, 2362);
    auto* search = new QGridLayout(searchFrame);
    m_searchKindBox = new QComboBox(searchFrame);
    m_searchKindBox->setObjectName(QStringLiteral("cbSearch"));
    m_searchBox = new RuleLineEdit(TypingRule::Search, 0, searchFrame);
    m_searchBox->setObjectName(QStringLiteral("txSearch"));
    m_searchBox->setSwallowOtherKeys(true);
    m_searchBox->setText(QStringLiteral("Name Search"));
    m_reader = new Tagwell(searchFrame);
    m_reader->setObjectName(QStringLiteral("Tagwell1"));
    m_reader->setMinimumSize(px(1950), px(375));
    m_resetSearchButton = new QPushButton(QStringLiteral("Reset Names Search"), searchFrame);
    m_resetSearchButton->setObjectName(QStringLiteral("cmdRest"));
    texts::tagWidget(m_resetSearchButton, 2361);
    search->addWidget(m_searchKindBox, 0, 0);
    search->addWidget(m_searchBox, 0, 1);
    search->addWidget(m_reader, 1, 0);
    search->addWidget(m_resetSearchButton, 1, 1);
    search->setColumnStretch(0, 1);
    search->setColumnStretch(1, 1);
    grid->addWidget(searchFrame, 1, 1);

    auto* buttonFrame = new QGroupBox(this);
    buttonFrame->setObjectName(QStringLiteral("frButtons"));
    auto* buttons = new QVBoxLayout(buttonFrame);
    m_deleteUserButton = new QPushButton(QStringLiteral("&Delete User"), buttonFrame);
    m_deleteUserButton->setObjectName(QStringLiteral("cmdDelete"));
    texts::tagWidget(m_deleteUserButton, 2359);
    m_closeButton = new QPushButton(QStringLiteral("&Close"), buttonFrame);
    m_closeButton->setObjectName(QStringLiteral("cmdClose"));
    texts::tagWidget(m_closeButton, 2360);
    buttons->addWidget(m_deleteUserButton);
    buttons->addWidget(m_closeButton);
    grid->addWidget(buttonFrame, 1, 2);

    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(0, 1);

    for (QPushButton* b : findChildren<QPushButton*>())
        b->setAutoDefault(false);
    connect(m_closeButton, &QPushButton::clicked, this, [this] {
        if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget()))
            sub->close();
        else
            close();
    });
    connect(m_resetSearchButton, &QPushButton::clicked, this, &GlobalUsersWindow::resetNamesSearch);
    connect(m_searchBox, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (!m_settingSearch)
            searchNames(text);
    });
    connect(m_searchKindBox, &QComboBox::activated, this, &GlobalUsersWindow::chooseSearchKind);
    connectCardCommands();

    // The validators run when the focus leaves a field; every control is watched so that a press
    // elsewhere can be held back while a refused field keeps the focus.
    for (QWidget* w : findChildren<QWidget*>())
        w->installEventFilter(this);
    for (QCheckBox* c : m_groupBoxes)
        c->setFocusPolicy(Qt::StrongFocus);
    for (QCheckBox* c : m_levelBoxes)
        c->setFocusPolicy(Qt::StrongFocus);

    setTabOrder(m_namesList, m_firstNameBox);
    setTabOrder(m_firstNameBox, m_lastNameBox);
    setTabOrder(m_lastNameBox, m_addressBox);
    setTabOrder(m_addressBox, m_cityBox);
    setTabOrder(m_cityBox, m_stateBox);
    setTabOrder(m_stateBox, m_zipBox);
    setTabOrder(m_zipBox, m_socialBox);
    setTabOrder(m_socialBox, m_phoneBox);
    setTabOrder(m_phoneBox, m_pinBox);
    setTabOrder(m_pinBox, m_commentsBox);
    QWidget* previous = m_commentsBox;
    for (int i = 0; i < 4; ++i) {
        setTabOrder(previous, m_groupBoxes[i]);
        previous = m_groupBoxes[i];
    }
    for (int i = 0; i < 4; ++i) {
        setTabOrder(previous, m_levelBoxes[i]);
        previous = m_levelBoxes[i];
    }
    for (QWidget* w :
         {static_cast<QWidget*>(m_doorGrid), static_cast<QWidget*>(m_cardIdBox),
          static_cast<QWidget*>(m_searchKindBox), static_cast<QWidget*>(m_searchBox),
          static_cast<QWidget*>(m_resetSearchButton), static_cast<QWidget*>(m_closeButton)}) {
        setTabOrder(previous, w);
        previous = w;
    }
}

bool GlobalUsersWindow::load()
{
    datastore::State& s = datastore::current();
    GlobalUsersState& g = globalUsers();
    texts::TranslateForm(this);
    fitToFont();
    m_doorGrid->setToolTip(LangText(2332));
    g.DoorSlotNo = 0;
    g.GblUsersLoading = true;
    s.GblUsersOpen = true;
    platform::BusyPointer busy;
    platform::prompt().processEvents();

    QVector<NameRow> rows;
    try {
        ConnectionScope scope(*this);
        Database& db = connection();
        rows = readNamesList(db);
        const DoorLocks locks = readDoorLocks(db);
        for (int d = 1; d <= 96; ++d)
            m_doorModel[d] = locks.model[d];
    } catch (const DbError& e) {
        texts::ShowDbFailure(e);
        g.GblUsersLoading = false;
        s.GblUsersOpen = false;
        return false;
    }
    fillNamesList(std::move(rows), ListMode::Full, namesHeadings());

    m_searchKindBox->clear();
    m_searchKindBox->addItem(LangText(2334));
    m_searchKindBox->addItem(LangText(2335));
    m_searchKindBox->setCurrentIndex(0);
    m_searchBox->setEnabled(true);
    m_settingSearch = true;
    m_searchBox->setText(LangText(2336));
    m_settingSearch = false;
    m_searchBox->setToolTip(LangText(2333));
    m_firstSlotBox->setToolTip(LangText(2453));

    showFirstRow();

    g.AddUserPrompt.clear();
    g.AddUserCaption.clear();
    g.GblUsersLoading = false;
    g.listMode = ListMode::Full;
    g.SupervisorOn = false;
    g.AddUserResult = 0;
    g.SeqAddOn = false;
    g.CodesBusy = false;
    g.RemovalRefused = false;
    setWindowTitle(windowTitle() + QLatin1Char(' ') + LangText(2338) + QLatin1Char(' ') +
                   s.CurAcctDesc.trimmed());
    resize(qMax(sizeHint().width(), px(9510)), qMax(sizeHint().height(), px(6975)));
    return true;
}

void GlobalUsersWindow::unload()
{
    if (m_unloaded)
        return;
    m_unloaded = true;
    GlobalUsersState& g = globalUsers();
    if (m_loaded && m_namesModel->rowCount() > 0 && m_shownUserId > 0) {
        // The boxes' own rules on leaving them, then the PIN, which may refuse: the stored code
        // is put back, so a refused PIN never reaches Users; then the record and every field the
        // slots carry.
        m_stateBox->setText(m_stateBox->text().toUpper());
        m_socialBox->setText(formatSocial(m_socialBox->text()));
        m_phoneBox->setText(formatPhone(m_phoneBox->text()));
        m_validating = true;
        if (pinValidate(true))
            m_pinBox->setText(m_pinOnEntry);
        storeRecord(m_shownUserId, AllSlotFields);
        m_validating = false;
    }
    g.DoorSlotNo = 0;
    g.FirstEmptySlotOn = false;
    g.AddUserResult = 0;
    g.listMode = ListMode::Full;
    g.CodesBusy = false;
    g.SupervisorOn = false;
    if (m_loaded)
        datastore::current().GblUsersOpen = false;
}

void GlobalUsersWindow::closeEvent(QCloseEvent* event)
{
    unload();
    event->accept();
}

Database& GlobalUsersWindow::connection()
{
    if (!m_db)
        m_db = Database::open(datastore::accountDbPath(), datastore::current().CurPassword);
    return *m_db;
}

GlobalUsersWindow::ConnectionScope::ConnectionScope(GlobalUsersWindow& w) : m_window(w)
{
    ++m_window.m_connectionUsers;
}

GlobalUsersWindow::ConnectionScope::~ConnectionScope()
{
    if (--m_window.m_connectionUsers == 0)
        m_window.m_db.reset();
}

// ---- names list --------------------------------------------------------------------------------

int GlobalUsersWindow::currentRow() const
{
    return m_namesList->currentIndex().isValid() ? m_namesList->currentIndex().row() : -1;
}

QPair<int, int> GlobalUsersWindow::selectedRowRange() const
{
    const QModelIndexList rows = m_namesList->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return {currentRow(), currentRow()};
    int low = rows.first().row();
    int high = low;
    for (const QModelIndex& i : rows) {
        low = qMin(low, i.row());
        high = qMax(high, i.row());
    }
    return {low, high};
}

void GlobalUsersWindow::moveToRow(int row)
{
    MovingGuard guard(m_moving);
    if (row < 0 || row >= m_namesModel->rowCount()) {
        m_namesList->selectionModel()->clear();
        return;
    }
    const QModelIndex index = m_namesModel->index(row, 0);
    m_namesList->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                              QItemSelectionModel::Rows);
    m_namesList->scrollTo(index);
}

void GlobalUsersWindow::fillNamesList(QVector<NameRow> rows, ListMode mode,
                                      const QStringList& headings)
{
    MovingGuard guard(m_moving);
    globalUsers().listMode = mode;
    m_namesModel->setRows(std::move(rows), headings);
    QHeaderView* header = m_namesList->horizontalHeader();
    const QFontMetrics fm(m_namesList->font());
    const QFontMetrics hm(header->font());
    auto fit = [&](int column, int twips, const QString& widest) {
        return std::max({px(twips), hm.horizontalAdvance(headings.value(column)) + 16,
                         fm.horizontalAdvance(widest) + 12});
    };
    header->setSectionResizeMode(0, QHeaderView::Fixed);
    header->setSectionResizeMode(2, QHeaderView::Fixed);
    m_namesList->setColumnWidth(0, fit(0, 725, QStringLiteral("32767")));
    m_namesList->setColumnWidth(2, fit(2, 905, QStringLiteral("000000")));
}

void GlobalUsersWindow::showFirstRow()
{
    if (m_namesModel->rowCount() == 0) {
        moveToRow(-1);
        ClearGbl();
        ClrLck();
        m_shownUserId = 0;
        return;
    }
    moveToRow(0);
    const int userId = m_namesModel->userIdAt(0);
    ConnectionScope scope(*this);
    LoadGlobal(userId);
    LoadLocks(userId);
}

void GlobalUsersWindow::currentRowChanged(int row)
{
    const GlobalUsersState& g = globalUsers();
    if (g.GblUsersLoading || g.SavingRecord || g.CodesBusy || g.SeqAddOn || row < 0)
        return;
    ConnectionScope scope(*this);
    // The user left is saved; a form that still holds what was read writes nothing, so a row
    // change never puts back values another window changed meanwhile.
    saveShownUser();
    const int userId = m_namesModel->userIdAt(row);
    LoadGlobal(userId);
    LoadLocks(userId);
}

void GlobalUsersWindow::namesListRightClick(const QPoint& globalPos)
{
    if (globalUsers().listMode == ListMode::NameSearch)
        return;
    if (!validateFocusedField())
        return;
    if (auto* main = qobject_cast<shell::MainWindow*>(window()))
        main->codesMenu()->popup(globalPos);
}

// ---- record form -------------------------------------------------------------------------------

GlobalUserRecord GlobalUsersWindow::formRecord() const
{
    GlobalUserRecord r;
    r.firstName = m_firstNameBox->text();
    r.lastName = m_lastNameBox->text();
    r.address = m_addressBox->text();
    r.city = m_cityBox->text();
    r.state = m_stateBox->text();
    r.zip = m_zipBox->text();
    r.social = m_socialBox->text();
    r.phone = m_phoneBox->text();
    r.comments = m_commentsBox->toPlainText();
    r.code = m_pinBox->text();
    r.cardType = m_cardTypeBox->text();
    r.facility = m_facilityBox->text();
    r.cardCode = m_cardCodeBox->text();
    r.cardId = m_cardIdBox->text();
    r.rawCardData = m_rawDataBox->text();
    for (int i = 0; i < 4; ++i) {
        r.groups[i] = m_groupBoxes[i]->isChecked();
        r.levels[i] = m_levelBoxes[i]->isChecked();
    }
    return r;
}

void GlobalUsersWindow::fillForm(const GlobalUserRecord& r)
{
    m_firstNameBox->setText(r.firstName);
    m_lastNameBox->setText(r.lastName);
    m_addressBox->setText(r.address);
    m_cityBox->setText(r.city);
    m_stateBox->setText(r.state);
    m_zipBox->setText(r.zip);
    m_socialBox->setText(r.social);
    m_phoneBox->setText(r.phone);
    m_commentsBox->setPlainText(r.comments);
    m_pinBox->setText(r.code);
    for (int i = 0; i < 4; ++i) {
        m_groupBoxes[i]->setChecked(r.groups[i]);
        m_levelBoxes[i]->setChecked(r.levels[i]);
    }
    m_cardTypeBox->setText(r.cardType);
    m_facilityBox->setText(r.facility);
    m_cardCodeBox->setText(r.cardCode);
    m_cardIdBox->setText(r.cardId);
    m_rawDataBox->setText(r.rawCardData);
}

void GlobalUsersWindow::ClearGbl()
{
    fillForm(GlobalUserRecord{});
}

void GlobalUsersWindow::LoadGlobal(int userId)
{
    ClearGbl();
    setUpdatesEnabled(false);
    try {
        ConnectionScope scope(*this);
        Database& db = connection();
        const std::optional<GlobalUserRecord> record = readGlobalUser(db, userId);
        if (!record)
            throw DbError(platform::DbErrorNo::NoCurrentRecord,
                          QStringLiteral("No current record."));
        fillForm(*record);
        m_userNumberLabel->setText(LangText(2367) + QLatin1Char(' ') + QString::number(userId));
        m_shownUserId = userId;
        m_loadedRecord = *record;
        m_pinOnEntry = record->code;
        const int row = m_namesModel->rowOfUser(userId);
        m_namesModel->setName(row, record->user);
        m_namesModel->setCode(row, record->code);
    } catch (const DbError& e) {
        m_shownUserId = 0;
        setUpdatesEnabled(true);
        texts::ShowErrorBox(e, QStringLiteral("Load Global"), texts::ErrorName::Alone);
        return;
    }
    setUpdatesEnabled(true);
}

void GlobalUsersWindow::refreshListCells(int userId, bool withCode)
{
    const int row = m_namesModel->rowOfUser(userId);
    m_namesModel->setName(row, m_firstNameBox->text().trimmed() + QLatin1Char(' ') +
                                   m_lastNameBox->text().trimmed());
    if (withCode)
        m_namesModel->setCode(row, m_pinBox->text().trimmed());
}

bool GlobalUsersWindow::runSave(const std::function<void()>& write)
{
    GlobalUsersState& g = globalUsers();
    g.SavingRecord = true;
    bool stored = true;
    try {
        write();
    } catch (const DbError& e) {
        texts::ShowErrorBox(e, QStringLiteral("Global Update"), texts::ErrorName::Alone);
        stored = false;
    }
    // The busy state ends on every path, so that a failed save leaves no list move or save
    // blocked; after a failure the form shows again what is stored.
    g.SavingRecord = false;
    g.CodesBusy = false;
    if (!stored)
        reloadShownUser();
    return stored;
}

bool GlobalUsersWindow::storeRecord(int userId, unsigned slotFields)
{
    const GlobalUsersState& g = globalUsers();
    const bool withCode = !g.CodesBusy;
    const bool save = !g.GblUsersLoading;
    return runSave([&] {
        ConnectionScope scope(*this);
        const GlobalUserRecord record = formRecord();
        writeThroughFields(connection(), userId, record, save, withCode, slotFields);
        if (!save)
            return;
        refreshListCells(userId, withCode);
        if (userId == m_shownUserId) {
            GlobalUserRecord saved = record;
            saved.user = m_loadedRecord.user;
            if (!withCode)
                saved.code = m_loadedRecord.code;
            m_loadedRecord = saved;
        }
    });
}

void GlobalUsersWindow::UpdateGlobal(int userId)
{
    GlobalUsersState& g = globalUsers();
    if (m_namesModel->rowCount() == 0) {
        g.SavingRecord = false;
        g.CodesBusy = false;
        return;
    }
    if (g.GblUsersLoading || userId <= 0)
        return;
    storeRecord(userId, 0);
}

void GlobalUsersWindow::reloadShownUser()
{
    const int userId = m_shownUserId;
    if (userId <= 0)
        return;
    ConnectionScope scope(*this);
    LoadGlobal(userId);
    LoadLocks(userId);
}

void GlobalUsersWindow::saveShownUser()
{
    if (m_shownUserId <= 0 || m_namesModel->rowCount() == 0)
        return;
    GlobalUserRecord form = formRecord();
    form.user = m_loadedRecord.user;
    if (form == m_loadedRecord)
        return;
    UpdateGlobal(m_shownUserId);
}

void GlobalUsersWindow::fieldValidate(unsigned slotFields)
{
    if (m_namesModel->rowCount() == 0 || m_shownUserId <= 0)
        return;
    storeRecord(m_shownUserId, slotFields);
}

bool GlobalUsersWindow::PinValidate()
{
    return pinValidate(false);
}

bool GlobalUsersWindow::pinValidate(bool closing)
{
    if (m_namesModel->rowCount() == 0 || m_shownUserId <= 0)
        return false;
    platform::BusyPointer busy;
    const int userId = m_shownUserId;
    const QString pin = m_pinBox->text().trimmed();
    auto restore = [this, closing] {
        m_pinBox->setText(m_pinOnEntry);
        if (!closing) {
            m_pinBox->selectAll();
            m_pinBox->setFocus();
        }
    };
    ConnectionScope scope(*this);
    PinVerdict verdict;
    try {
        Database& db = connection();
        verdict = checkPin(db, userId, pin, accounts::lockCodesFromSettings().masterCode);
    } catch (const DbError& e) {
        texts::ShowDbFailure(e);
        restore();
        return true;
    }
    switch (verdict.kind) {
    case PinVerdict::TooShort:
        platform::tell(LangText(2420), platform::MsgIcon::Exclamation);
        return true;
    case PinVerdict::CodeRule:
        platform::tell(LangText(2417) + QLatin1Char(' ') + verdict.verdict,
                       platform::MsgIcon::Exclamation);
        restore();
        return true;
    case PinVerdict::MasterSlot:
        platform::tell(LangText(2418) + QLatin1Char(' ') + QString::number(verdict.door) +
                           QStringLiteral("\r\n") + LangText(2419),
                       platform::MsgIcon::Exclamation);
        restore();
        return true;
    case PinVerdict::Accepted:
        break;
    }
    QVector<int> doorsLeft;
    const bool stored = runSave([&] {
        GlobalUserRecord record = formRecord();
        doorsLeft = writePin(connection(), userId, record, pin, pin != m_pinOnEntry);
        refreshListCells(userId, true);
        record.code = pin;
        record.user = m_loadedRecord.user;
        m_loadedRecord = record;
        m_pinOnEntry = pin;
    });
    if (!stored)
        return false;
    if (!doorsLeft.isEmpty() && !closing)
        LoadLocks(userId); // the doors the user left show as such at once
    return false;
}

// ---- focus and validators ----------------------------------------------------------------------

bool GlobalUsersWindow::runValidator(QWidget* field)
{
    if (field == m_firstNameBox || field == m_lastNameBox) {
        fieldValidate(SlotName);
    } else if (field == m_cardIdBox) {
        fieldValidate(SlotCardId);
    } else if (field == m_stateBox) {
        m_stateBox->setText(m_stateBox->text().toUpper());
    } else if (field == m_socialBox) {
        m_socialBox->setText(formatSocial(m_socialBox->text()));
    } else if (field == m_phoneBox) {
        m_phoneBox->setText(formatPhone(m_phoneBox->text()));
    } else if (field == m_pinBox) {
        return !PinValidate();
    } else {
        for (int i = 0; i < 4; ++i) {
            if (field == m_groupBoxes[i])
                fieldValidate(SlotGroup1 << i);
            else if (field == m_levelBoxes[i])
                fieldValidate(SlotLevel1 << i);
        }
    }
    return true;
}

bool GlobalUsersWindow::validateFocusedField()
{
    if (m_refused)
        return false;
    QWidget* focused = QApplication::focusWidget();
    if (!focused || !isAncestorOf(focused) || m_validating)
        return true;
    m_validating = true;
    const bool accepted = runValidator(focused);
    m_validating = false;
    if (!accepted)
        refuseFocusLeave(focused);
    return accepted;
}

void GlobalUsersWindow::refuseFocusLeave(QWidget* field)
{
    m_refused = field;
    QTimer::singleShot(0, this, [this, field] {
        field->setFocus(Qt::OtherFocusReason);
        if (auto* edit = qobject_cast<QLineEdit*>(field))
            edit->selectAll();
        m_refused = nullptr;
    });
}

bool GlobalUsersWindow::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    auto* widget = qobject_cast<QWidget*>(watched);
    // While a refused field takes the focus back, a press or key elsewhere is held back: the row
    // change, button or command it would start is cancelled.
    if (m_refused && widget && widget != m_refused &&
        (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick ||
         type == QEvent::MouseButtonRelease || type == QEvent::KeyPress))
        return true;

    if (type == QEvent::FocusOut && widget && !m_validating && !m_unloaded) {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (widget == m_namesList && reason != Qt::ActiveWindowFocusReason &&
            reason != Qt::PopupFocusReason) {
            // Leaving the list keeps only its current row selected.
            const QModelIndex current = m_namesList->currentIndex();
            if (current.isValid())
                m_namesList->selectionModel()->select(current, QItemSelectionModel::ClearAndSelect |
                                                                   QItemSelectionModel::Rows);
        } else if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
            m_validating = true;
            const bool accepted = runValidator(widget);
            m_validating = false;
            if (!accepted)
                refuseFocusLeave(widget);
        }
    } else if (type == QEvent::FocusIn && widget) {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (widget == m_pinBox) {
            m_pinOnEntry = m_pinBox->text().trimmed();
        } else if ((widget == m_socialBox || widget == m_phoneBox) &&
                   reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
            QTimer::singleShot(0, widget,
                               [edit = static_cast<QLineEdit*>(widget)] { edit->selectAll(); });
        } else if (widget == m_searchBox && !m_refused && reason != Qt::ActiveWindowFocusReason &&
                   reason != Qt::PopupFocusReason && m_searchBox->isEnabled()) {
            // Entering the search box shows the whole list and then searches for nothing.
            resetNamesSearch();
            m_settingSearch = true;
            m_searchBox->clear();
            m_settingSearch = false;
            searchNames(QString());
        }
    } else if (watched == m_doorGrid->viewport() && type == QEvent::MouseButtonRelease &&
               static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
        doorGridRightClick(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
        return true;
    } else if (watched == m_doorGrid->viewport() && type == QEvent::MouseButtonPress &&
               static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
        return true; // a right press does not move the current cell
    } else if (watched == m_doorGrid && type == QEvent::KeyPress &&
               !static_cast<QKeyEvent*>(event)->text().isEmpty()) {
        doorGridKey(static_cast<QKeyEvent*>(event)->text());
    } else if (watched == m_namesList->viewport() && type == QEvent::MouseButtonPress) {
        auto* press = static_cast<QMouseEvent*>(event);
        if (press->button() == Qt::RightButton) {
            namesListRightClick(press->globalPosition().toPoint());
            return true; // a right press does not move the list
        }
    }
    return QWidget::eventFilter(watched, event);
}

// ---- door grid ---------------------------------------------------------------------------------

void GlobalUsersWindow::paintDoors(const std::array<DoorColour, 97>& colours)
{
    m_doorGrid->setUpdatesEnabled(false);
    for (int d = 1; d <= 96; ++d) {
        QColor c = kNoLock;
        switch (colours[d]) {
        case DoorColour::NoLock:
            break;
        case DoorColour::NotIn:
            c = kNotIn;
            break;
        case DoorColour::Enabled:
            c = kEnabled;
            break;
        case DoorColour::Disabled:
            c = kDisabled;
            break;
        }
        m_doorGrid->item((d - 1) / 10, (d - 1) % 10)->setBackground(c);
    }
    m_doorGrid->setUpdatesEnabled(true);
    globalUsers().DoorSlotNo = 0; // the grid keeps no slot of the previous user
}

QColor GlobalUsersWindow::doorColour(int door) const
{
    if (door < 1 || door > 96)
        return {};
    return m_doorGrid->item((door - 1) / 10, (door - 1) % 10)->background().color();
}

void GlobalUsersWindow::ClrLck()
{
    std::array<DoorColour, 97> grey{};
    grey.fill(DoorColour::NoLock);
    paintDoors(grey);
}

void GlobalUsersWindow::LoadLocks(int userId)
{
    if (userId == 0)
        userId = m_shownUserId;
    try {
        ConnectionScope scope(*this);
        Database& db = connection();
        const DoorLocks locks = readDoorLocks(db);
        for (int d = 1; d <= 96; ++d)
            m_doorModel[d] = locks.model[d];
        UserDoors doors = readUserDoors(db, userId);
        try {
            paintDoors(doorColours(locks, doors));
        } catch (const datastore::HexFormatError& e) {
            // The user shows in no door; the bad set is reported once per user.
            paintDoors(doorColours(locks, UserDoors{}));
            if (!m_badDoorsReported.contains(userId)) {
                m_badDoorsReported.insert(userId);
                texts::ShowErrorBox(e.number(), QStringLiteral("Load Locks"),
                                    e.description() + QStringLiteral(" (") + LangText(2367) +
                                        QLatin1Char(' ') + QString::number(userId) +
                                        QLatin1Char(')'));
            }
        }
    } catch (const DbError& e) {
        ClrLck();
        texts::ShowErrorBox(e, QStringLiteral("Load Locks"));
    }
}

// ---- search ------------------------------------------------------------------------------------

void GlobalUsersWindow::searchNames(const QString& text)
{
    const GlobalUsersState& g = globalUsers();
    if (g.GblUsersLoading || g.SavingRecord || m_searchKindBox->currentIndex() != 0)
        return;
    ConnectionScope outer(*this);
    saveShownUser();
    QVector<NameRow> found;
    try {
        ConnectionScope scope(*this);
        Database& db = connection();
        const QString pattern = nameSearchPattern(text);
        for (const NameRow& row : readNamesList(db))
            if (!row.nameIsNull && likeMatch(pattern, row.name))
                found.append(row);
    } catch (const DbError& e) {
        texts::ShowErrorBox(e, QStringLiteral("Name Search"));
        return;
    }
    fillNamesList(std::move(found), ListMode::NameSearch, namesHeadings());
    showFirstRow();
}

void GlobalUsersWindow::resetNamesSearch()
{
    GlobalUsersState& g = globalUsers();
    platform::BusyPointer busy;
    ConnectionScope outer(*this);
    saveShownUser();
    g.DoorSlotNo = 0;
    g.GblUsersLoading = true;
    QVector<NameRow> rows;
    try {
        ConnectionScope scope(*this);
        Database& db = connection();
        rows = readNamesList(db);
    } catch (const DbError& e) {
        g.GblUsersLoading = false;
        texts::ShowErrorBox(e, QStringLiteral("Reset Names Search"));
        return;
    }
    setUpdatesEnabled(false);
    fillNamesList(std::move(rows), ListMode::Full, namesHeadings());
    m_settingSearch = true;
    m_searchBox->setText(QStringLiteral("Type name here."));
    m_settingSearch = false;
    showFirstRow();
    g.GblUsersLoading = false;
    g.listMode = ListMode::Full;
    g.AddUserResult = 0;
    setUpdatesEnabled(true);
}

// ---- code runs and user rows -------------------------------------------------------------------

void GlobalUsersWindow::GenCodes(int all)
{
    if (!validateFocusedField())
        return;
    std::optional<std::pair<int, int>> range;
    QString question;
    if (all == -1) {
        question = LangText(1527) + QLatin1Char('\r') + LangText(1528) + QLatin1Char(' ') +
                   LangText(2462) + QLatin1Char('\r') + LangText(2465);
    } else {
        const auto [low, high] = selectedRowRange();
        if (low < 0)
            return;
        range = std::pair{m_namesModel->userIdAt(low), m_namesModel->userIdAt(high)};
        question = LangText(2436) + QLatin1Char(' ') + QString::number(range->first) +
                   QLatin1Char(' ') + LangText(2435) + QLatin1Char(' ') +
                   QString::number(range->second) + QLatin1Char(' ') + LangText(2437);
    }
    if (platform::prompt().message(question, platform::MsgButtons::YesNoDefaultNo,
                                   platform::MsgIcon::Question,
                                   QString()) != platform::MsgAnswer::Yes)
        return;
    runCodes(true, range);
}

void GlobalUsersWindow::DelCodes()
{
    if (!validateFocusedField())
        return;
    globalUsers().CodesBusy = false;
    const auto [low, high] = selectedRowRange();
    std::optional<std::pair<int, int>> range;
    QString question;
    if (low == high) {
        // One row selected: the run takes every user.
        question = LangText(2433) + QStringLiteral("\r\n") + LangText(2471);
    } else {
        range = std::pair{m_namesModel->userIdAt(low), m_namesModel->userIdAt(high)};
        question = LangText(2434) + QLatin1Char(' ') + QString::number(range->first) +
                   QLatin1Char(' ') + LangText(2435) + QLatin1Char(' ') +
                   QString::number(range->second) + QStringLiteral(" ?\r\n") + LangText(2471);
    }
    if (platform::prompt().message(question, platform::MsgButtons::YesNoDefaultNo,
                                   platform::MsgIcon::Question,
                                   QString()) != platform::MsgAnswer::Yes)
        return;
    runCodes(false, range);
}

void GlobalUsersWindow::runCodes(bool generate, std::optional<std::pair<int, int>> range)
{
    saveShownUser();
    GlobalUsersState& g = globalUsers();
    g.CodesBusy = true;
    platform::BusyPointer busy;
    {
        // The run is one transaction: the progress window holds every other window's commands
        // off while the run lets the windows repaint.
        texts::ProgressWindow progress(this);
        progress.setWindowModality(Qt::ApplicationModal);
        progress.m_messageLabel->setText(LangText(generate ? 1385 : 2342));
        progress.show();
        platform::prompt().processEvents();
        const CodeRunProgress step = [&progress](int done, int total) {
            progress.m_progressBar->setMaximum(total + 1);
            progress.m_progressBar->setValue(done);
            platform::prompt().processEvents();
        };
        ConnectionScope scope(*this);
        QString report;
        try {
            connection();
        } catch (const DbError& e) {
            progress.hide();
            texts::ShowDbFailure(e);
            g.CodesBusy = false;
            return;
        }
        try {
            const CodeRunResult result =
                generate ? generateCodes(connection(), range, codeSource(), step)
                         : deleteCodes(connection(), range,
                                       accounts::lockCodesFromSettings().masterCode, step);
            for (const auto& [userId, code] : result.codes)
                m_namesModel->setCode(m_namesModel->rowOfUser(userId), code);
            report = result.report;
            progress.hide();
        } catch (const CodeRunStopped& stop) {
            progress.hide();
            platform::tell(LangText(3000).arg(stop.userId()).arg(kMaxDrawsPerUser),
                           platform::MsgIcon::Exclamation);
        } catch (const DbError& e) {
            progress.hide();
            texts::ShowErrorBox(e, generate ? QStringLiteral("Generate Codes")
                                            : QStringLiteral("Delete Codes"));
        }
        if (!report.isEmpty())
            platform::tell(report, platform::MsgIcon::Information);
    }
    // Row 1 is made current while the run still counts as busy; the form and the door grid then
    // show its user as stored now.
    moveToRow(0);
    const int first = m_namesModel->userIdAt(0);
    if (first > 0) {
        LoadGlobal(first);
        LoadLocks(first);
    }
    g.CodesBusy = false;
}

void GlobalUsersWindow::AddUserSlot()
{
    if (!validateFocusedField())
        return;
    if (platform::prompt().message(LangText(2299) + QStringLiteral("\r\n") + LangText(2300),
                                   platform::MsgButtons::OkCancel, platform::MsgIcon::None,
                                   QString()) != platform::MsgAnswer::Ok)
        return;
    int userId = 0;
    QVector<NameRow> rows;
    const bool fullList = globalUsers().listMode == ListMode::Full;
    try {
        ConnectionScope scope(*this);
        Database& db = connection();
        userId = appendUserRow(db);
        if (userId > 0 && !fullList)
            rows = readNamesList(db);
    } catch (const DbError& e) {
        texts::ShowErrorBox(e, QStringLiteral("Add User Slot"));
        return;
    }
    if (userId == 0) {
        platform::tell(LangText(3001).arg(kMaxUserId), platform::MsgIcon::Exclamation);
        return;
    }
    if (fullList) {
        NameRow row;
        row.userId = userId;
        row.nameIsNull = true;
        MovingGuard guard(m_moving);
        m_namesModel->appendRow(row);
    } else {
        // After a card search the list shows every user again, the shown user still current.
        saveShownUser();
        fillNamesList(std::move(rows), ListMode::Full, namesHeadings());
        moveToRow(m_namesModel->rowOfUser(m_shownUserId));
    }
    platform::prompt().processEvents();
}

void registerGlobalUsersWindow()
{
    LockDataWindow::setImportUsersHook(&ImportUsers);
    shell::MainWindow::registerWindow(QStringLiteral("GblUsers"), [](QWidget* parent) -> QWidget* {
        auto* main = qobject_cast<shell::MainWindow*>(parent);
        // The Lock Data window and this one are never open together.
        if (main)
            main->unloadChild(QStringLiteral("Form1"));
        auto* w = new GlobalUsersWindow(parent);
        if (!w->loaded()) {
            delete w;
            return nullptr;
        }
        if (main && !main->isMaximized()) {
            // Room for the window beside the tree, when it shows.
            const QSize need = w->size() + QSize(main->treePanel()->isVisible()
                                                     ? main->treePanel()->width() + px(300)
                                                     : px(200),
                                                 px(1700));
            main->resize(main->size().expandedTo(need));
        }
        return w;
    });
}

} // namespace users
