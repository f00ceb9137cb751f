// The Global Users window itself: building its controls, its load and unload, the account
// connection its events share, and its registration with the main window. The names list, the
// record form with the door grid, user assignment and the card commands have files of their own.
#include "users/ui/GlobalUsersWindow.h"

#include "accounts/LockTables.h"
#include "datastore/AccountDb.h"
#include "datastore/State.h"
#include "platform/Prompt.h"
#include "reader/Tagwell.h"
#include "shell/ui/MainWindow.h"
#include "texts/ErrorBox.h"
#include "texts/TextTable.h"
#include "texts/ui/TranslateForm.h"
#include "users/FormRules.h"
#include "users/HeldSlots.h"
#include "users/ui/GlobalUsersWindowShared.h"
#include "users/ui/LimitedTextEdit.h"
#include "users/ui/LockDataWindow.h"
#include "users/ui/NamesListModel.h"
#include "users/ui/RuleLineEdit.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDockWidget>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QVBoxLayout>

namespace users {

using platform::Database;
using platform::DbError;
using texts::LangText;
using namespace globalusers;

namespace {

// Makes a caption label that its Qt parent owns. A text number above zero also tags it for the
// text table; with 0, as for the Card Type caption, the label keeps the caption given here.
QLabel* label(const char* name, const QString& caption, int textNo, QWidget* parent)
{
    auto* l = new QLabel(caption, parent);
    l->setObjectName(QString::fromLatin1(name));
    if (textNo > 0)
        texts::tagWidget(l, textNo);
    return l;
}

} // namespace

// The order matters: load() translates, sizes and fills controls that the two build steps must
// have created. m_loaded is still false while load() runs and takes its result only afterwards, so
// code reached from load() can't rely on loaded().
GlobalUsersWindow::GlobalUsersWindow(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("GblUsers"));
    // Closing only hides the widget; the object lives on until its owner deletes it. Pointers to
    // it therefore stay valid after closeEvent, and unload() has to cope with being reached twice.
    setAttribute(Qt::WA_DeleteOnClose, false);
    buildControls();
    buildAssignment();
    m_loaded = load();
}

// Covers a window deleted without having been closed. The child controls still exist here, because
// QWidget's destructor deletes them after this body, so unload() can still read the record form.
GlobalUsersWindow::~GlobalUsersWindow()
{
    unload();
}

// Must run after TranslateForm, since each size is measured from the font in force at that moment.
// A later font change needs another call, or the door numbers and the short boxes may be cut off.
void GlobalUsersWindow::fitToFont()
{
    // Sizes that follow the text: the font is the one the translation gave the window.
    const QFontMetrics fm(font());
    m_namesList->verticalHeader()->setDefaultSectionSize(fm.height() + 4);
    m_stateBox->setMaximumWidth(fm.horizontalAdvance(QStringLiteral("WWW")) + 12);
    m_pinBox->setMaximumWidth(fm.horizontalAdvance(QStringLiteral("0000000")) + 16);
    // 96 is the last door number, so its width plus a margin is the least a cell may have; the
    // scaled design width wins when it is larger.
    const int cellWidth = qMax(px(250), fm.horizontalAdvance(QStringLiteral("96")) + 10);
    // As low as the number lets it be: the window's height must fit a laptop's screen.
    const int cellHeight = fm.height() + 2;
    // Qt keeps sections from getting smaller than the header's minimum, which the style may set
    // above the cell size wanted here. Lowering it to 1 first lets the widths and heights below
    // take effect as given.
    m_doorGrid->horizontalHeader()->setMinimumSectionSize(1);
    m_doorGrid->verticalHeader()->setMinimumSectionSize(1);
    // One index serves for both columns and rows because the grid is ten by ten.
    for (int i = 0; i < 10; ++i) {
        m_doorGrid->setColumnWidth(i, cellWidth);
        m_doorGrid->setRowHeight(i, cellHeight);
    }
    // The comments open at their designed height and take what the window gives, at the least
    // three lines.
    m_commentsBox->setMinimumHeight(3 * m_commentsBox->fontMetrics().lineSpacing() +
                                    2 * m_commentsBox->frameWidth() + 8);
    // Reads the header lengths, so it has to follow the loop that sizes the sections. The grid's
    // scroll bars are switched off, so a frame smaller than these sums would cut off the outer
    // doors.
    m_doorGrid->setFixedSize(m_doorGrid->horizontalHeader()->length() +
                                 2 * m_doorGrid->frameWidth(),
                             m_doorGrid->verticalHeader()->length() + 2 * m_doorGrid->frameWidth());
}

// Creates the controls with built-in captions and ties text numbers to many of them; load() runs
// the translation over them later. Signals are connected after the first texts are set, and the
// event filter and tab order come last because they need the finished controls.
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
    // One tab stop: the arrows move inside the list, Tab leaves it.
    m_namesList->setTabKeyNavigation(false);
    m_namesList->verticalHeader()->hide();
    m_namesList->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_namesList->horizontalHeader()->setSectionsClickable(false);
    // Addresses column 1 by number, so the model must already be set and supply that column; the
    // stretch then gives it the width the other columns leave.
    m_namesList->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    m_namesList->setMinimumWidth(px(3615));
    // Mouse events of an item view arrive at its viewport, not at the view itself, so the filter
    // has to sit there to see clicks on rows.
    m_namesList->viewport()->installEventFilter(this);
    // setModel gives the view a new selection model, so this connection must follow it, and
    // replacing the model later would lose it. While m_moving is above zero the code itself is
    // moving or rebuilding the list, and the row change neither saves nor loads a record.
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
    // Close spacing throughout: the window's height must fit a laptop's screen.
    formLayout->setSpacing(4);
    auto* names = new QGridLayout;
    names->setVerticalSpacing(4);
    // Each box gets its typing rule and length limit here, so a field's limit is changed in the
    // calls below. The object name is separate from the member name.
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
    place->setVerticalSpacing(2);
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
    // Without this, Tab would type a tab character into the comments and the keyboard could not
    // leave the field, which is the moment its edit is validated and saved.
    m_commentsBox->setTabChangesFocus(true);
    m_commentsBox->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    formLayout->addWidget(m_commentsBox, 1);

    auto* groups = new QGroupBox(QStringLiteral("Groups and Levels"), form);
    groups->setObjectName(QStringLiteral("frGroups"));
    auto* groupsGrid = new QGridLayout(groups);
    groupsGrid->setVerticalSpacing(2);
    groupsGrid->setContentsMargins(6, 2, 6, 2);
    // Index 0 stands for Group 1 and Level 1: the arrays count from zero, while captions and
    // object names count from one.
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
    right->setSpacing(4);
    m_locksFrame = new QGroupBox(QStringLiteral("Locks"), this);
    m_locksFrame->setObjectName(QStringLiteral("frLocks"));
    texts::tagWidget(m_locksFrame, 2348);
    auto* locks = new QVBoxLayout(m_locksFrame);
    locks->setSpacing(2);
    locks->setContentsMargins(6, 2, 6, 2);
    m_doorGrid = new QTableWidget(10, 10, m_locksFrame);
    m_doorGrid->setObjectName(QStringLiteral("fgLocks"));
    m_doorGrid->horizontalHeader()->hide();
    m_doorGrid->verticalHeader()->hide();
    m_doorGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_doorGrid->setSelectionMode(QAbstractItemView::NoSelection);
    // One tab stop: the arrows move from door to door, Return or Space on a door does what a
    // double-click does, and the menu key opens the door's menu.
    m_doorGrid->setTabKeyNavigation(false);
    m_doorGrid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_doorGrid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Doors count from 1 and fill the grid row by row: door 11 goes to row 1, column 0, and door
    // 96 to row 9, column 5. The last four cells of that row get no item, so code that looks up an
    // item by position must expect null there.
    for (int d = 1; d <= 96; ++d) {
        auto* cell = new QTableWidgetItem(QString::number(d));
        cell->setTextAlignment(Qt::AlignCenter);
        // Enabled but neither selectable nor editable: a door can still become the current cell
        // for the arrow keys, while its colour is never covered by a selection.
        cell->setFlags(Qt::ItemIsEnabled);
        cell->setBackground(kNoLock);
        cell->setForeground(Qt::black);
        m_doorGrid->setItem((d - 1) / 10, (d - 1) % 10, cell);
    }
    locks->addWidget(m_doorGrid, 0, Qt::AlignHCenter);
    // Adds each box to the layout as it is made, so the order of the calls below is the order on
    // screen under the door grid.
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
    cards->setVerticalSpacing(2);
    cards->setContentsMargins(6, 2, 6, 4);
    auto cardBox = [&](const char* name) {
        auto* b = new QLineEdit(m_cardFrame);
        b->setObjectName(QString::fromLatin1(name));
        b->setReadOnly(true); // the card procedures fill these; no key changes them
        return b;
    };
    m_cardTypeBox = cardBox("txCard");
    m_facilityBox = cardBox("txFac");
    m_cardCodeBox = cardBox("txCardC");
    // Unlike its neighbours this box is not read-only: the card ID can be typed, within its limit
    // of nine.
    m_cardIdBox = new RuleLineEdit(TypingRule::Free, 9, m_cardFrame);
    m_cardIdBox->setObjectName(QStringLiteral("txCid"));
    m_rawDataBox = cardBox("txRawData");
    // The box has no place in the layout, so if shown it would lie over the frame's corner.
    // Hidden, it can still hold text for the code.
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
    search->setVerticalSpacing(4);
    search->setContentsMargins(6, 2, 6, 4);
    m_searchKindBox = new QComboBox(searchFrame);
    m_searchKindBox->setObjectName(QStringLiteral("cbSearch"));
    m_searchBox = new RuleLineEdit(TypingRule::Search, 0, searchFrame);
    m_searchBox->setObjectName(QStringLiteral("txSearch"));
    m_searchBox->setSwallowOtherKeys(true);
    // Set before textChanged is connected, so this first text starts no search. Later texts set by
    // code need m_settingSearch for the same effect.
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
    buttons->setSpacing(4);
    buttons->setContentsMargins(6, 4, 6, 4);
    m_deleteUserButton = new QPushButton(QStringLiteral("&Delete User"), buttonFrame);
    m_deleteUserButton->setObjectName(QStringLiteral("cmdDelete"));
    texts::tagWidget(m_deleteUserButton, 2359);
    m_closeButton = new QPushButton(QStringLiteral("&Close"), buttonFrame);
    m_closeButton->setObjectName(QStringLiteral("cmdClose"));
    texts::tagWidget(m_closeButton, 2360);
    buttons->addWidget(m_deleteUserButton);
    buttons->addWidget(m_closeButton);
    grid->addWidget(buttonFrame, 1, 2);

    // Extra width is shared by the names list and the record form, while the door and card column
    // keeps its own. Extra height goes to the upper row, which lets the comments grow.
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(0, 1);

    for (QPushButton* b : findChildren<QPushButton*>())
        b->setAutoDefault(false);
    // In the MDI area the parent is the subwindow frame, so the frame is closed; it passes the
    // close on to this widget, whose closeEvent then saves. Without a frame the window closes
    // itself.
    connect(m_closeButton, &QPushButton::clicked, this, [this] {
        if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget()))
            sub->close();
        else
            close();
    });
    connect(m_resetSearchButton, &QPushButton::clicked, this, &GlobalUsersWindow::resetNamesSearch);
    // textChanged also fires for setText, unlike textEdited, so the flag is what keeps a prompt
    // set by code from being searched for as a name.
    connect(m_searchBox, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (!m_settingSearch)
            searchNames(text);
    });
    // activated fires only when the user picks an entry, so load() can fill the box and set its
    // index without starting a change of search kind.
    connect(m_searchKindBox, &QComboBox::activated, this, &GlobalUsersWindow::chooseSearchKind);
    connectCardCommands();

    // The validators run when the focus leaves a field; every control is watched so that a press
    // elsewhere can be held back while a refused field keeps the focus.
    for (QWidget* w : findChildren<QWidget*>())
        w->installEventFilter(this);
    // Some platforms give check boxes focus by Tab only. With click focus as well, pressing one
    // takes the focus from the edited field, so that field's validator runs first.
    for (QCheckBox* c : m_groupBoxes)
        c->setFocusPolicy(Qt::StrongFocus);
    for (QCheckBox* c : m_levelBoxes)
        c->setFocusPolicy(Qt::StrongFocus);

    // Each call puts its second widget directly after its first, so the calls must form an
    // unbroken chain in this order. A new field has to be linked in at its place, with the
    // following call starting from it.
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
    // All four groups come before the four levels, so Tab runs down one column and then the other,
    // not across the rows.
    for (int i = 0; i < 4; ++i) {
        setTabOrder(previous, m_groupBoxes[i]);
        previous = m_groupBoxes[i];
    }
    for (int i = 0; i < 4; ++i) {
        setTabOrder(previous, m_levelBoxes[i]);
        previous = m_levelBoxes[i];
    }
    // Then the door grid with its placement boxes, the card data, the search, and the buttons at
    // the bottom, as they stand in the window.
    for (QWidget* w : std::initializer_list<QWidget*>{
             m_doorGrid, m_allLocksBox, m_firstSlotBox, m_supervisorBox, m_cardTypeBox,
             m_facilityBox, m_cardCodeBox, m_cardIdBox, m_addCardsButton, m_removeCardButton,
             m_searchKindBox, m_searchBox, m_resetSearchButton, m_deleteUserButton,
             m_closeButton}) {
        setTabOrder(previous, w);
        previous = w;
    }
}

// Translates and sizes the window, reads the names and door models, fills the list and shows the
// first row. A database failure is reported and gives false, with both open and loading flags
// taken back; the names list is then still unfilled.
bool GlobalUsersWindow::load()
{
    datastore::State& s = datastore::current();
    GlobalUsersState& g = globalUsers();
    texts::TranslateForm(this);
    fitToFont();
    m_doorGrid->setToolTip(LangText(2332));
    g.DoorSlotNo = 0;
    // Both flags are set before processEvents, because events handled there may reach other code
    // while the list is still empty. Each way out of this method has to clear GblUsersLoading
    // again.
    g.GblUsersLoading = true;
    s.GblUsersOpen = true;
    platform::BusyPointer busy;
    platform::prompt().processEvents();

    QVector<NameRow> rows;
    try {
        // Holds one connection for both reads. The scope ends with the try block, so on a failure
        // the connection is closed before the handler shows its message, and on success before the
        // list is filled.
        ConnectionScope scope(*this);
        Database& db = connection();
        rows = readNamesList(db);
        const DoorLocks locks = readDoorLocks(db);
        // Index 0 of the model array stays unused, so door numbers serve as indexes directly.
        for (int d = 1; d <= 96; ++d)
            m_doorModel[d] = locks.model[d];
    } catch (const DbError& e) {
        texts::ShowDbFailure(e);
        g.GblUsersLoading = false;
        s.GblUsersOpen = false;
        return false;
    }
    // The list is filled only after both reads have succeeded, so it never shows names without the
    // door models that belong to them. The rows are moved, and the local vector must not be used
    // after this.
    fillNamesList(std::move(rows), ListMode::Full, namesHeadings());

    m_searchKindBox->clear();
    m_searchKindBox->addItem(LangText(2334));
    m_searchKindBox->addItem(LangText(2335));
    m_searchKindBox->setCurrentIndex(0);
    m_searchBox->setEnabled(true);
    // Setting the prompt emits textChanged; without the flag the prompt itself would be searched
    // for and the freshly filled list replaced.
    m_settingSearch = true;
    m_searchBox->setText(LangText(2336));
    m_settingSearch = false;
    m_searchBox->setToolTip(LangText(2333));
    m_firstSlotBox->setToolTip(LangText(2453));

    // Runs while GblUsersLoading is still true and after the scope above has ended, so database
    // work it starts needs a scope of its own.
    showFirstRow();

    // This state lies outside the window object, so what an earlier window left in it has to be
    // reset before the user can act.
    g.AddUserPrompt.clear();
    g.AddUserCaption.clear();
    g.GblUsersLoading = false;
    g.listMode = ListMode::Full;
    g.SupervisorOn = false;
    g.AddUserResult = 0;
    g.SeqAddOn = false;
    g.CodesBusy = false;
    g.RemovalRefused = false;
    // Appends to the title as translated, so it must follow TranslateForm. The result is the
    // title, text 2338 and the trimmed account description, separated by blanks.
    setWindowTitle(windowTitle() + QLatin1Char(' ') + LangText(2338) + QLatin1Char(' ') +
                   s.CurAcctDesc.trimmed());
    // The size hint depends on the translated texts and the font, so this comes last. Long texts
    // can widen the window beyond its design size, and short ones don't shrink it below that.
    resize(qMax(sizeHint().width(), px(9510)), qMax(sizeHint().height(), px(6975)));
    return true;
}

// Saves the record still being edited and resets the shared state, once per window: both closing
// and destruction lead here, and the second call returns at once. An edit made after the first
// call would not be saved.
void GlobalUsersWindow::unload()
{
    if (m_unloaded)
        return;
    m_unloaded = true;
    GlobalUsersState& g = globalUsers();
    // After a failed load, with an empty list or with no user shown, the form belongs to no
    // record, and saving it could write blank fields.
    if (m_loaded && m_namesModel->rowCount() > 0 && m_shownUserId > 0) {
        // The boxes' own rules on leaving them, then the PIN, which may refuse: the stored code
        // is put back, so a refused PIN never reaches Users; then the record and every field the
        // slots carry.
        m_stateBox->setText(m_stateBox->text().toUpper());
        m_socialBox->setText(formatSocial(m_socialBox->text()));
        m_phoneBox->setText(formatPhone(m_phoneBox->text()));
        m_validating = true;
        // True means refused here, the reverse of validateFocusedField, which gives false for a
        // refusal. The old PIN must be back in the box before storeRecord reads the form.
        if (pinValidate(true))
            m_pinBox->setText(m_pinOnEntry);
        // The result is ignored on purpose of closing: a refused name stays unsaved while the rest
        // of the record is stored, and the window closes either way.
        storeRecord(m_shownUserId, AllSlotFields);
        m_validating = false;
    }
    // These resets also run for a window whose load failed, so no door slot or running mode is
    // left for the next one.
    g.DoorSlotNo = 0;
    g.FirstEmptySlotOn = false;
    g.AddUserResult = 0;
    g.listMode = ListMode::Full;
    g.CodesBusy = false;
    g.SupervisorOn = false;
    // A failed load has already cleared this flag, so the destructor of such a window leaves it
    // alone.
    if (m_loaded)
        datastore::current().GblUsersOpen = false;
}

// The close is always accepted: unload() settles refused fields by itself and gives no result that
// could keep the window open.
void GlobalUsersWindow::closeEvent(QCloseEvent* event)
{
    unload();
    event->accept();
}

// Opens the database on first use and hands out the same connection until the outermost
// ConnectionScope ends. Call it only inside a scope, since nothing else here closes it, and don't
// keep the reference beyond that scope. If opening throws, m_db stays empty and the next call
// tries again.
Database& GlobalUsersWindow::connection()
{
    if (!m_db)
        m_db = datastore::openAccountDb();
    return *m_db;
}

// Only counts; nothing is opened until connection() is called, so a scope around code that may not
// need the database costs next to nothing.
GlobalUsersWindow::ConnectionScope::ConnectionScope(GlobalUsersWindow& w) : m_window(w)
{
    ++m_window.m_connectionUsers;
}

GlobalUsersWindow::ConnectionScope::~ConnectionScope()
{
    // With two nested scopes the count goes 1, 2, then back to 1, where the connection stays, and
    // to 0, where it closes. Resetting an empty m_db does nothing, so a scope that never asked for
    // the connection ends cleanly, and an exception closes it too.
    if (--m_window.m_connectionUsers == 0)
        m_window.m_db.reset();
}
// Must run before the window is asked for by name or an import is started from the Lock Data
// window. The factory gives null when the load fails, so its caller has to accept that.
void registerGlobalUsersWindow()
{
    LockDataWindow::setImportUsersHook(&ImportUsers);
    shell::MainWindow::registerWindow(QStringLiteral("GblUsers"), [](QWidget* parent) -> QWidget* {
        auto* main = qobject_cast<shell::MainWindow*>(parent);
        // The Lock Data window and this one are never open together.
        if (main)
            main->unloadChild(QStringLiteral("Form1"));
        auto* w = new GlobalUsersWindow(parent);
        // The parent would otherwise keep the failed window as a child. Its destructor saves
        // nothing, because m_loaded is false.
        if (!w->loaded()) {
            delete w;
            return nullptr;
        }
        // A maximized main window is left as it is. The size needed starts from the one load()
        // gave the new window, so this can only follow construction.
        if (main && !main->isMaximized()) {
            // Room for the window beside the tree, when it shows.
            const QSize need = w->size() + QSize(main->treePanel()->isVisible()
                                                     ? main->treePanel()->width() + px(300)
                                                     : px(200),
                                                 px(1700));
            // expandedTo takes the larger value for width and height separately, so the main
            // window grows but never shrinks: 1200 by 700 with a need of 1000 by 800 becomes 1200
            // by 800.
            main->resize(main->size().expandedTo(need));
        }
        return w;
    });
}

} // namespace users
