/*
 * Shows one lock's features in a tabbed window and passes the user's edits to a FeatureForm, which
 * holds the values. load() creates that form with a callback that stores columns, adapts the
 * widgets to the lock model, fills the lists and hands over the stored row. After that an edit
 * goes from widget to form, and sync() copies the form's state back to the widgets. m_syncing
 * keeps this copying from being taken for input, while m_form and m_hasRow tell whether there is
 * anything to edit. Form18Open, in the shared state, also decides whether the destructor still has
 * to save.
 */
#include "features/ui/FeaturesWindow.h"

#include "accounts/LockCommands.h"
#include "datastore/AccountDb.h"
#include "datastore/Binary.h"
#include "datastore/CurrentLock.h"
#include "datastore/DoorNumbers.h"
#include "datastore/State.h"
#include "datastore/WindowHelpers.h"
#include "features/DoorNumberChange.h"
#include "features/FeatureReports.h"
#include "platform/Database.h"
#include "platform/DbError.h"
#include "platform/Prompt.h"
#include "platform/TextFile.h"
#include "shell/ui/LockWindowMenus.h"
#include "shell/ui/MainWindow.h"
#include "shell/ui/ReportOutput.h"
#include "shell/ui/ReportPrinter.h"
#include "texts/ErrorBox.h"
#include "texts/TextTable.h"
#include "texts/ui/AccessKeys.h"
#include "texts/ui/TranslateForm.h"
#include "texts/ui/Twips.h"
#include "texts/ui/WindowTitle.h"
#include "users/LockDataState.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QScopedValueRollback>
#include <QSet>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace features::ui {

using C = FormControl;
using texts::px;

namespace {

// Not an owner: it points to the window constructed last. The destructor clears it only when it
// still points to the window being destroyed, so an older window that goes away does not hide a
// newer one.
FeaturesWindow* g_instance = nullptr;

} // namespace

FeaturesWindow* FeaturesWindow::instance()
{
    return g_instance;
}

// Creates widgets only; until load() there is no form, and the input handlers return early. The
// controls come before the menus because buildControls() creates the menu bar that buildMenus()
// fills.
FeaturesWindow::FeaturesWindow(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Form18"));
    g_instance = this;
    buildControls();
    buildMenus();
}

FeaturesWindow::~FeaturesWindow()
{
    datastore::State& s = datastore::current();
    // closeEvent() clears Form18Open after its own save, so a window closed in the usual way is
    // not saved a second time here. The answer of mayClose() is ignored, since destruction can no
    // longer be refused.
    if (s.Form18Open && m_form) {
        // Destroyed without a close (the program unloads it): pending values are still saved.
        m_form->mayClose(false);
        m_form->saveOnClose();
    }
    s.Form18Open = false;
    if (g_instance == this)
        g_instance = nullptr;
}

// ---- Building
// ------------------------------------------------------------------------------------

void FeaturesWindow::buildControls()
{
    setWindowTitle(texts::LangText(1490));
    texts::tagWidget(this, 1017);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(4, 4, 4, 4);
    m_menuBar = new QMenuBar(this);
    m_menuBar->setObjectName(QStringLiteral("menuBar"));
    outer->setMenuBar(m_menuBar);

    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("SSTab1"));
    outer->addWidget(m_tabs);

    // Creates the widget for one control, connects it and enters it in m_controls under its enum
    // value. control() and the loops in applyShape() and sync() depend on that entry, so a control
    // has to be made here before it is looked up.
    auto make = [this](C c, QWidget* parentWidget) -> QWidget* {
        const ControlInfo& info = controlInfo(c);
        QWidget* w = nullptr;
        switch (info.kind) {
        case ControlKind::Check: {
            auto* box = new QCheckBox(QString::fromLatin1(info.caption), parentWidget);
            // clicked is emitted for the user's clicks but not for setChecked(), so sync() can
            // tick boxes without coming back here.
            connect(box, &QCheckBox::clicked, this, [this, c](bool on) { onBoxClicked(c, on); });
            w = box;
            break;
        }
        case ControlKind::List: {
            auto* list = new QComboBox(parentWidget);
            if (c == C::Combo6) {
                // currentIndexChanged also fires when the program changes the index, hence the
                // m_syncing test. The index is -1 when the list is cleared or nothing is selected,
                // which is not a choice to pass on.
                connect(list, &QComboBox::currentIndexChanged, this, [this](int i) {
                    if (m_syncing || !m_form || i < 0)
                        return;
                    m_form->selectDaylight(i);
                    sync();
                });
            } else {
                // The lists take no typing: their values come from the list, but a stored value
                // outside it is still shown as it is.
                list->setEditable(true);
                list->lineEdit()->setReadOnly(true);
                list->setInsertPolicy(QComboBox::NoInsert);
                // activated fires for a choice made by the user, even when the same entry is
                // chosen again, and not for setEditText() in sync().
                connect(list, &QComboBox::activated, this, [this, c, list](int i) {
                    if (m_syncing || !m_form)
                        return;
                    if (c == C::cbDoorNo)
                        onDoorChosen(list->itemText(i));
                    else
                        onListActivated(c, list->itemText(i));
                });
            }
            list->setSizeAdjustPolicy(QComboBox::AdjustToContents);
            w = list;
            break;
        }
        case ControlKind::Text: {
            auto* edit = new QLineEdit(parentWidget);
            edit->setMaxLength(2);
            edit->installEventFilter(this);
            // textEdited reports the user's changes, pasted text included, but not setText(), so
            // the sync() that follows does not lead back into typeDuress().
            connect(edit, &QLineEdit::textEdited, this, [this](const QString& text) {
                if (!m_form)
                    return;
                m_form->typeDuress(text);
                sync();
            });
            w = edit;
            break;
        }
        case ControlKind::Label:
            w = new QLabel(QString::fromLatin1(info.caption), parentWidget);
            break;
        case ControlKind::Frame:
            w = new QGroupBox(QString::fromLatin1(info.caption), parentWidget);
            break;
        }
        w->setObjectName(QString::fromLatin1(info.name));
        if (info.tag > 0)
            texts::tagWidget(w, info.tag);
        m_controls[static_cast<int>(c)] = w;
        return w;
    };
    // Places a label and its field side by side, the field one column to the right. The buddy link
    // lets the label's access key move the focus to the field.
    auto labelled = [&](QGridLayout* grid, int row, int col, C label, C field, QWidget* parentW) {
        QWidget* l = make(label, parentW);
        QWidget* f = make(field, parentW);
        if (auto* lab = qobject_cast<QLabel*>(l))
            lab->setBuddy(f);
        grid->addWidget(l, row, col);
        grid->addWidget(f, row, col + 1, Qt::AlignLeft);
    };

    // Options
    auto* options = new QWidget(m_tabs);
    options->setObjectName(QStringLiteral("frOptions"));
    auto* og = new QGridLayout(options);
    og->addWidget(make(C::Check2, options), 0, 0, 1, 2);
    og->addWidget(make(C::Check3, options), 1, 0, 1, 2);
    labelled(og, 2, 0, C::Label5, C::Combo1, options);
    labelled(og, 3, 0, C::Label17, C::Combo3, options);
    labelled(og, 4, 0, C::Label6, C::Combo2, options);
    labelled(og, 5, 0, C::Label3, C::cbDoorNo, options);
    labelled(og, 6, 0, C::Label18, C::Text1, options);
    labelled(og, 7, 0, C::Label2, C::Combo4, options);
    og->addWidget(make(C::lbVR2DrNo, options), 8, 0, 1, 2);
    static_cast<QLabel*>(control(C::lbVR2DrNo))->setWordWrap(true);
    og->addWidget(make(C::Check16, options), 0, 2, 1, 2);
    og->addWidget(make(C::Check25, options), 1, 2, 1, 2);
    og->addWidget(make(C::Check26, options), 2, 2, 1, 2);
    og->addWidget(make(C::ckGrp3Users, options), 3, 2, 1, 2);
    // The doorbell and entry-sounder boxes are kept for their fields but never shown.
    og->addWidget(make(C::Check22, options), 4, 2, 1, 2);
    og->addWidget(make(C::Check23, options), 4, 2, 1, 2);
    control(C::Check22)->hide();
    control(C::Check23)->hide();
    labelled(og, 5, 2, C::Label4, C::Combo6, options);
    auto* ajar = static_cast<QGroupBox*>(make(C::frDoorAjar, options));
    auto* ag = new QGridLayout(ajar);
    ag->addWidget(make(C::ckEnbDoorAjar, ajar), 0, 0, 1, 2);
    labelled(ag, 1, 0, C::Label1, C::cbDoorAjarTime, ajar);
    ag->addWidget(make(C::ckAjarSnd, ajar), 2, 0, 1, 2);
    og->addWidget(ajar, 6, 2, 3, 2);
    og->setColumnStretch(1, 1);
    og->setColumnStretch(3, 1);
    og->setRowStretch(9, 1);
    m_tabs->addTab(options, QStringLiteral("Options"));

    // Relay
    auto* relay = new QWidget(m_tabs);
    relay->setObjectName(QStringLiteral("frRelay"));
    auto* rg = new QGridLayout(relay);
    // Filled column by column, seven to a column: boxes 0 to 6 go down the first column, and box 7
    // starts the second at row 0. The thirteen boxes thus end at row 5 of the second column.
    const C relayBoxes[] = {C::Check4,  C::Check5,  C::Check6,       C::Check7,  C::Check8,
                            C::Check9,  C::Check10, C::Check11,      C::Check12, C::Check13,
                            C::Check14, C::Check15, C::ckRelayOnAjar};
    int i = 0;
    for (C c : relayBoxes) {
        rg->addWidget(make(c, relay), i % 7, i / 7);
        ++i;
    }
    rg->setRowStretch(7, 1);
    m_tabs->addTab(relay, QStringLiteral("Relay"));

    // Remote
    auto* remoteTab = new QWidget(m_tabs);
    auto* remoteLayout = new QVBoxLayout(remoteTab);
    auto* remote = static_cast<QGroupBox*>(make(C::frRemote, remoteTab));
    auto* remoteBoxes = new QVBoxLayout(remote);
    for (C c : {C::ckRemRel, C::ckRemTogPas, C::ckRemDisLock, C::ckForcedLock, C::ckfrcLckRem,
                C::ckRemPCcom})
        remoteBoxes->addWidget(make(c, remote));
    remoteLayout->addWidget(remote);
    remoteLayout->addStretch(1);
    m_tabs->addTab(remoteTab, QStringLiteral("Remote"));

    // VRX
    auto* vrxTab = new QWidget(m_tabs);
    auto* vrxLayout = new QVBoxLayout(vrxTab);
    auto* vrx = static_cast<QGroupBox*>(make(C::frVRX, vrxTab));
    auto* vg = new QGridLayout(vrx);
    vg->addWidget(make(C::ckEntPass, vrx), 0, 0, 1, 2);
    vg->addWidget(make(C::ckExtPass, vrx), 1, 0, 1, 2);
    vg->addWidget(make(C::ckPrvEnbl, vrx), 2, 0, 1, 2);
    labelled(vg, 3, 0, C::lbPRV, C::cbPRVDur, vrx);
    vg->setColumnStretch(1, 1);
    vrxLayout->addWidget(vrx);
    vrxLayout->addStretch(1);
    m_tabs->addTab(vrxTab, QStringLiteral("VRX"));

    resize(px(8430), px(5580));
}

void FeaturesWindow::buildMenus()
{
    auto action = [](QMenu* menu, const char* name, int textNo, const QString& english) {
        QAction* a = menu->addAction(english);
        a->setObjectName(QString::fromLatin1(name));
        if (textNo > 0)
            texts::tagAction(a, textNo, english);
        return a;
    };
    auto menu = [this](const char* name, int textNo, const QString& english) {
        QMenu* m = m_menuBar->addMenu(english);
        m->setObjectName(QString::fromLatin1(name));
        if (textNo > 0)
            texts::tagAction(m->menuAction(), textNo, english);
        return m;
    };
    // The main window is looked up when the action is triggered, not when the menu is built,
    // because the widget may be placed in it later. Outside a main window the action does nothing.
    auto withMain = [this](auto call) {
        return [this, call]() {
            if (auto* m = qobject_cast<shell::MainWindow*>(window()))
                call(m);
        };
    };
    QMenu* file = menu("MnuFile", 1000, QStringLiteral("&File"));
    m_printAction = action(file, "MnuPrint", 1011, QStringLiteral("&Print"));
    connect(m_printAction, &QAction::triggered, this, [this] { printReport(); });
    connect(action(file, "MnuClose", 1012, QStringLiteral("&Close")), &QAction::triggered, this,
            [this] {
                // Inside the MDI area the surrounding subwindow is closed, so that frame and
                // contents go together; its close is passed on to this widget and so reaches
                // closeEvent().
                if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget()))
                    sub->close();
                else
                    close();
            });
    file->addSeparator();
    connect(action(file, "MnuLockExit", 1013, QStringLiteral("E&xit")), &QAction::triggered, this,
            withMain([](shell::MainWindow* m) { m->ExitProgram(); }));

    shell::addStandardLockMenus(m_menuBar, this);
}

// ---- Load
// ----------------------------------------------------------------------------------------

QString FeaturesWindow::caption() const
{
    const datastore::State& s = datastore::current();
    QString acct = s.CurAcctDesc;
    // Only blanks at the end are dropped: account "North  " with lock "Gate" ends the caption as
    // "(North-Gate)".
    while (!acct.isEmpty() && acct.back().isSpace())
        acct.chop(1);
    return texts::LangText(1490) + QLatin1Char(' ') + s.OpenLockModel + QStringLiteral(" (") +
           acct + QLatin1Char('-') + s.CurLockDesc + QLatin1Char(')');
}

// False means that the table exists but has no row, and out is then unchanged. Other database
// errors are thrown on, so the caller can show them.
bool FeaturesWindow::readRow(StoredFeatureRow& out)
{
    const datastore::State& s = datastore::current();
    platform::Database db = datastore::openAccountDb();
    try {
        out = loadFeatureRow(db, s.CurLockNo);
        return true;
    } catch (const platform::DbError& e) {
        if (e.number() == platform::DbErrorNo::NoCurrentRecord)
            return false; // an empty table: the window opens empty
        throw;
    }
}

bool FeaturesWindow::load()
{
    datastore::State& s = datastore::current();
    // The general translation runs before applyShape(), which then replaces the captions that
    // depend on the lock model. In the other order the model's captions could be overwritten.
    texts::TranslateForm(this);
    const int tabTexts[] = {1017, 1180, 1179, 2488};
    for (int t = 0; t < 4; ++t)
        m_tabs->setTabText(t, texts::LangText(tabTexts[t]));
    // The tabs' texts share the window's access keys with its menus.
    texts::uniqueAccessKeys(this);
    // Cleared while loading, so a window destroyed before the load is through does not try to save
    // from its destructor.
    s.Form18Open = false;
    setWindowTitle(texts::withoutMnemonics(caption()));

    try {
        const datastore::State& cs = datastore::current();
        // Lock number, path and password are copied into the store callback. It keeps writing to
        // the lock this window was opened for, even if the current lock in the shared state
        // changes, and it opens the database afresh for each store.
        const int lockNo = cs.CurLockNo;
        const QString path = datastore::accountDbPath();
        const QString password = cs.CurPassword;
        FormShape shape = shapeFor(cs.ModelFamily, cs.CurModel, cs.ModelIsVR1);
        // Either source is enough: the shape may already know the model as a VRX, or the shared
        // state may say so.
        shape.isVRX = shape.isVRX || cs.ModelIsVRX;
        m_form = std::make_unique<FeatureForm>(
            shape,
            [lockNo, path, password](const FeatureRow& row, const QStringList& columns) {
                platform::Database db = platform::Database::open(path, password);
                storeFeatureColumns(db, lockNo, row, columns);
            },
            [](const QString& code) { return datastore::CheckCodePrefix(code); });
        // Both calls read the form's shape, so the form has to exist. The lists are filled before
        // sync(), because the daylight entry can only be selected once it is in its list.
        applyShape();
        fillLists();

        StoredFeatureRow stored;
        m_hasRow = readRow(stored);
        if (m_hasRow) {
            // Gathers the columns that the controls of this shape use, each once; an empty field
            // name means that the control has no column. They are checked together before the row
            // reaches the form.
            QStringList needed;
            for (int i = 0; i < FormControlCount; ++i) {
                const QString& f = shape.controls[i].field;
                if (!f.isEmpty() && !needed.contains(f))
                    needed.append(f);
            }
            // DayLight is added for the same families whose daylight list fillLists() fills.
            if (datastore::pagedFamily(shape.family))
                needed.append(QStringLiteral("DayLight"));
            for (const QString& f : needed) {
                if (!stored.hasColumn(f)) {
                    // A row of an older layout: the window counts as loaded, as far as it got.
                    platform::tell(texts::LangText(1575), platform::MsgIcon::None, QString());
                    // Without a form, sync() disables the controls other than labels, and closing
                    // the window finds nothing to save.
                    m_form.reset();
                    sync();
                    s.Form18Open = true;
                    return true;
                }
            }
            // The row is handed over first and loading is finished after that; only then does
            // sync() show the values. With an empty table both steps are skipped, m_hasRow stays
            // false and the edit handlers ignore input.
            m_form->arrive(stored);
            m_form->finishLoad();
        }
        sync();
        m_tabs->setCurrentIndex(0);
        s.Form18Open = true;
        return true;
    } catch (const platform::DbError& e) {
        texts::ShowErrorBox(e, QStringLiteral("Feature Load"));
    } catch (const datastore::HexFormatError& e) {
        texts::ShowErrorBox(e.number(), QStringLiteral("Feature Load"), e.description());
    }
    users::lockData().DoorChangeReload = false;
    s.Form18Open = true;
    sync();
    return false;
}

// Adapts visibility, captions and tabs to the lock model. It reads m_form without a test, so it
// may only be called once the form exists.
void FeaturesWindow::applyShape()
{
    const FormShape& shape = m_form->shape();
    for (int i = 0; i < FormControlCount; ++i) {
        const ControlShape& cs = shape.controls[i];
        QWidget* w = m_controls[i];
        if (!w)
            continue;
        w->setVisible(cs.visible);
        // An empty text means that the shape asks for no caption of its own, and the one the
        // widget already has stays. Check boxes, labels and frames take a caption; lists and edit
        // fields fall through.
        QString text;
        if (cs.captionFromTexts)
            text = texts::LangText(2285) + QLatin1Char(' ') + texts::LangText(2286);
        else if (cs.captionText > 0)
            text = texts::LangText(cs.captionText);
        if (text.isEmpty())
            continue;
        if (auto* box = qobject_cast<QCheckBox*>(w))
            box->setText(text);
        else if (auto* label = qobject_cast<QLabel*>(w))
            label->setText(text);
        else if (auto* group = qobject_cast<QGroupBox*>(w))
            group->setTitle(text);
    }
    // The index follows the order of the addTab() calls: Options, Relay, Remote, VRX. Moving a tab
    // there means changing the shape's flags and the text numbers in load() too.
    for (int t = 0; t < 4; ++t)
        m_tabs->setTabEnabled(t, shape.tabEnabled[t]);
}

void FeaturesWindow::fillLists()
{
    // Filling a list selects its first entry; that is no choice of the user's.
    const QScopedValueRollback<bool> quiet(m_syncing, true);
    const datastore::LockFamily family = m_form->shape().family;
    // The lists are cleared first, so loading again does not add the entries a second time.
    for (C c : {C::Combo1, C::Combo2, C::Combo3, C::Combo4, C::cbPRVDur, C::cbDoorAjarTime}) {
        auto* list = static_cast<QComboBox*>(control(c));
        list->clear();
        list->addItems(listEntries(c, family));
    }
    // The lock's own door first, then every door no lock of the account uses.
    const datastore::State& s = datastore::current();
    auto* doors = static_cast<QComboBox*>(control(C::cbDoorNo));
    doors->clear();
    doors->addItem(QString::number(s.CurDoorNo));
    {
        platform::Database db = datastore::openAccountDb();
        // The lock's own door is normally among the used numbers, which keeps it from appearing
        // twice. With own door 3 and doors 3 and 7 in use, the list reads 3, 1, 2, 4, 5, 6, 8 and
        // so on up to 96.
        QSet<int> used;
        platform::Recordset rs =
            db.query(QStringLiteral("SELECT DoorNo FROM Accounts WHERE DoorNo BETWEEN 1 AND 96"));
        for (; !rs.isEOF(); rs.moveNext())
            used.insert(int(rs.number(QStringLiteral("DoorNo"))));
        for (int d = 1; d <= 96; ++d) {
            if (!used.contains(d))
                doors->addItem(QString::number(d));
        }
    }
    auto* daylight = static_cast<QComboBox*>(control(C::Combo6));
    daylight->clear();
    // Paged families get 24 entries, texts 1181 to 1204. For the others the list stays empty, and
    // sync() then selects nothing.
    if (datastore::pagedFamily(family)) {
        for (int t = 1181; t <= 1204; ++t)
            daylight->addItem(texts::LangText(t));
    }
}

// ---- Keeping the widgets in step with the form
// -----------------------------------------------------

void FeaturesWindow::sync()
{
    // Raised for the whole copy, because the daylight list reports index changes made by the
    // program as well. Without it, showing a value would count as choosing it.
    m_syncing = true;
    for (int i = 0; i < FormControlCount; ++i) {
        const C c = static_cast<C>(i);
        QWidget* w = m_controls[i];
        if (!w)
            continue;
        // No form means that nothing was loaded or the table has an older layout. Labels keep
        // their normal look; the other controls are disabled.
        if (!m_form) {
            if (controlInfo(c).kind != ControlKind::Label)
                w->setEnabled(false);
            continue;
        }
        w->setEnabled(m_form->enabled(c));
        // Without a row just the enabled state is set; the values in the widgets are left alone.
        if (!m_hasRow)
            continue;
        if (auto* box = qobject_cast<QCheckBox*>(w)) {
            box->setChecked(m_form->checked(c));
        } else if (auto* list = qobject_cast<QComboBox*>(w)) {
            // This list is not editable, so it is set by index. An index past its end becomes -1:
            // with an empty list even 0 fails the test and nothing is selected.
            if (c == C::Combo6)
                list->setCurrentIndex(
                    m_form->daylightIndex() < list->count() ? m_form->daylightIndex() : -1);
            else
                list->setEditText(m_form->text(c));
        } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
            // setText() moves the cursor to the end, so it is called only when the text differs.
            // Otherwise typing in the middle of the code would throw the cursor to the end after
            // each key.
            if (edit->text() != m_form->text(c))
                edit->setText(m_form->text(c));
        }
    }
    // Printing stays available even without a form, as printReport() tells the user itself when
    // there is no data.
    m_printAction->setEnabled(true);
    m_syncing = false;
}

void FeaturesWindow::onBoxClicked(FormControl c, bool ticked)
{
    if (m_syncing || !m_form || !m_hasRow)
        return;
    // The box has already changed on screen by now. The sync() that follows shows what the form
    // holds, so the box and any controls that depend on it end up in step with the form.
    m_form->setChecked(c, ticked);
    sync();
}

void FeaturesWindow::onListActivated(FormControl c, const QString& text)
{
    // Tests the row only; the lambda that calls this has already checked m_syncing and m_form, and
    // another caller would have to do the same.
    if (!m_hasRow)
        return;
    m_form->chooseFromList(c, text);
    sync();
}

void FeaturesWindow::onDoorChosen(const QString& text)
{
    if (!m_hasRow)
        return;
    // The form is shown again before the result is looked at, so after a refusal the list goes
    // back to the door number the form holds. Other windows are reloaded only when the number has
    // really changed.
    const DoorChange result = ChangeDoorNumber(*m_form, text);
    sync();
    if (result == DoorChange::Refused)
        control(C::cbDoorNo)->setFocus();
    if (result == DoorChange::Changed)
        reloadUserWindowsAfterDoorChange();
}

// Brings the other open windows in line with a new door number: the account tree is loaded again,
// the global users window is unloaded, and Form1 is unloaded and shown afresh.
void FeaturesWindow::reloadUserWindowsAfterDoorChange()
{
    datastore::State& s = datastore::current();
    if (accounts::MainWindowHost* host = accounts::mainWindowHost())
        host->loadAccountTree(false);
    auto* main = qobject_cast<shell::MainWindow*>(window());
    if (s.GblUsersOpen) {
        if (datastore::LockWindowHost* host = datastore::lockWindowHost())
            host->unloadGlobalUsers();
    }
    if (s.Form1Open && main) {
        // The flag is raised just for the unload and show of Form1, so code running in that span
        // can tell this reload from an ordinary opening.
        users::lockData().DoorChangeReload = true;
        main->unloadChild(QStringLiteral("Form1"));
        main->showChild(QStringLiteral("Form1"));
        users::lockData().DoorChangeReload = false;
        // Showing Form1 can put it in front, so this window is made active again and the user
        // stays where the door was chosen.
        if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget())) {
            main->mdiArea()->setActiveSubWindow(sub);
            sub->raise();
        }
    }
}

// ---- Events
// --------------------------------------------------------------------------------------

bool FeaturesWindow::eventFilter(QObject* watched, QEvent* event)
{
    // Only the duress field is filtered, and only once a form exists to judge the input; other
    // events take the normal path.
    if (watched != control(C::Text1) || !m_form)
        return QWidget::eventFilter(watched, event);
    auto* edit = static_cast<QLineEdit*>(watched);
    switch (event->type()) {
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->matches(QKeySequence::Paste))
            return false; // pasted text goes through typeDuress, which keeps digits only
        const QString t = key->text();
        // Returning true swallows the key before the field sees it. Only printable characters are
        // judged, so Backspace, whose text is a control character, and the arrow keys, which have
        // no text, still work.
        if (!t.isEmpty() && t.at(0).isPrint() && !FeatureForm::acceptsDuressChar(t.at(0)))
            return true;
        return false;
    }
    case QEvent::KeyRelease: {
        auto* key = static_cast<QKeyEvent*>(event);
        // Qt gives keys such as Return and the arrows codes far above 127, and these are passed on
        // as 0. Digits and letters keep their character code, so the 5 key arrives as 53.
        const int code = key->key() < 128 ? key->key() : 0;
        // Checked on release, because by then the press has put the character into the field and
        // typeDuress() has seen the new text.
        if (m_form->duressKeyReleased(code) == DuressCheck::Refused) {
            sync();
            edit->setFocus();
        }
        return false;
    }
    case QEvent::FocusOut: {
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        // The code is checked only when the user leaves the field by Tab, Shift+Tab, mouse or
        // access key. Losing the focus to a popup menu or to another application's window does not
        // trigger the check.
        if (reason != Qt::TabFocusReason && reason != Qt::BacktabFocusReason &&
            reason != Qt::MouseFocusReason && reason != Qt::ShortcutFocusReason)
            return false;
        if (!m_form->leaveDuress()) {
            sync();
            // The focus is still moving while this event is handled, so it is fetched back on the
            // next pass of the event loop. Naming edit as the context drops the call if the field
            // is destroyed before then.
            QTimer::singleShot(0, edit, [edit] { edit->setFocus(); });
        } else {
            sync();
        }
        return false;
    }
    default:
        return QWidget::eventFilter(watched, event);
    }
}

void FeaturesWindow::closeEvent(QCloseEvent* event)
{
    // The main window marks a close that the program itself started with this property. mayClose()
    // is told whether the user is closing; if it refuses, the window stays open, Form18Open stays
    // set and the focus goes to the duress field.
    const bool byProgram = property(shell::MainWindow::ProgramCloseProperty).toBool();
    if (m_form && !m_form->mayClose(!byProgram)) {
        event->ignore();
        control(C::Text1)->setFocus();
        return;
    }
    // Without a row there is nothing to store, so the save is skipped. It has to come before
    // Form18Open is cleared, as the form's state is final only after it.
    if (m_form && m_hasRow)
        m_form->saveOnClose();
    datastore::current().Form18Open = false;
    event->accept();
}

// ---- Reports and refresh
// -------------------------------------------------------------------------

void FeaturesWindow::refreshAfterReceive()
{
    // Reads the row again after data has come in from the lock, but only if the window already
    // shows one. If the table has become empty, the form keeps its values; after a database error
    // the message is shown and sync() displays what the form still holds.
    if (!m_form || !m_hasRow)
        return;
    try {
        StoredFeatureRow stored;
        if (!readRow(stored))
            return;
        m_form->refreshAfterReceive(stored);
    } catch (const platform::DbError& e) {
        texts::ShowDbFailure(e);
    }
    sync();
}

bool FeaturesWindow::FeaturesFile(const QString& path)
{
    const datastore::State& s = datastore::current();
    platform::BusyPointer busy;
    if (!m_form || !m_hasRow) {
        platform::tell(texts::LangText(1594), platform::MsgIcon::Exclamation, texts::ProgramTitle);
        return false;
    }
    const FeaturesFileText text = featuresFileLines(m_form->stored(), s.CurAcctDesc, s.CurLockDesc);
    // When a column is missing, the lines made so far and the begun line are still written. The
    // file then exists although the function returns false and names the missing column.
    QStringList lines = text.lines;
    if (!text.partial.isEmpty())
        lines.append(text.partial);
    // The file shows the duress code: a new one is its owner's alone.
    const QString failure = platform::writeTextLines(path, lines, platform::FileAccess::SiteData);
    // An empty string means success. A write error is reported first and ends the function, so a
    // missing column is mentioned only when the file was written.
    if (!failure.isEmpty()) {
        texts::ShowErrorBox(75, QStringLiteral("FeaturesFile"), failure);
        return false;
    }
    if (!text.complete()) {
        texts::ShowErrorBox(
            platform::DbErrorNo::ItemNotFound, QStringLiteral("FeaturesFile"),
            QStringLiteral("Item not found in this collection. (%1)").arg(text.missingColumn));
        return false;
    }
    return true;
}

void FeaturesWindow::printReport()
{
    const datastore::State& s = datastore::current();
    // The form's family is preferred, since it belongs to the lock shown here; the shared state is
    // used only when there is no form.
    const datastore::LockFamily family = m_form ? m_form->shape().family : s.ModelFamily;
    if (family == datastore::LockFamily::None)
        return;
    platform::BusyPointer busy;
    // Without a feature row there is nothing to print or to file: say so before asking where.
    if (!m_form || !m_hasRow) {
        platform::tell(texts::LangText(1594), platform::MsgIcon::Exclamation, texts::ProgramTitle);
        return;
    }
    // The callback writes the text file when that is the chosen output. Its result can be dropped
    // because FeaturesFile() reports its own errors. Without a printer choice there is nothing
    // left to do.
    const std::optional<platform::PrinterChoice> choice = shell::printerOrFile(
        shell::reportDocumentName(texts::LangText(1363)), QStringLiteral("Features.Log"),
        [this](const QString& path) { FeaturesFile(path); });
    if (!choice)
        return;
    try {
        shell::ReportPrinter printer(*choice);
        // The report is one page, on paper too: where the window's font would take the layout
        // past the page's end, it prints in a smaller size of that font.
        shell::gridprint::Document doc;
        // pointSizeF() is -1 for a font whose size was set in pixels, so 8 points are used
        // instead.
        double size = font().pointSizeF() > 0 ? font().pointSizeF() : 8;
        // Each attempt lays the report out in a new document, ten per cent smaller than the last
        // but not below 4 points. From 8 the sizes run 7.2, 6.48, 5.83, 5.25, 4.72, 4.25 and 4. At
        // 4 points, or after twelve attempts, the last layout is printed even if it takes more
        // than one page.
        for (int attempt = 0; attempt < 12; ++attempt) {
            doc = printer.newDocument(font().family(), size);
            switch (family) {
            case datastore::LockFamily::One:
                printFeaturesFamily1(doc, printer, m_form->stored().row, s.CurAcctDesc,
                                     s.CurLockDesc);
                break;
            case datastore::LockFamily::Two:
            case datastore::LockFamily::Three:
                printFeaturesFamily23(doc, printer, m_form->stored().row, s.CurAcctDesc,
                                      s.CurLockDesc);
                break;
            case datastore::LockFamily::None:
                return;
            }
            if (doc.pages.size() == 1 || size <= 4)
                break;
            size = std::max(4.0, size * 0.9);
        }
        // A failed print is reported through the return value and error(); exceptions thrown while
        // laying out or printing take the handler below instead.
        if (!printer.print(doc))
            texts::ShowErrorBox(482, QStringLiteral("FeaturesPrint"), printer.error());
    } catch (const std::exception& e) {
        texts::ShowErrorBox(6, QStringLiteral("FeaturesPrint"), QString::fromLocal8Bit(e.what()));
    }
}

// ---- Registration
// --------------------------------------------------------------------------------

void registerFeaturesWindow()
{
    // The name is the same as the object name set in the constructor.
    shell::registerLoadingWindow<FeaturesWindow>(QStringLiteral("Form18"));
}

void refreshFeaturesAfterReceive()
{
    // With no window open there is nothing to refresh, and the next load() reads the new row
    // anyway.
    if (FeaturesWindow* w = FeaturesWindow::instance())
        w->refreshAfterReceive();
}

} // namespace features::ui
