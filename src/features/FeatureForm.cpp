/*
 * Holds the state of the features window: a value, an enabled flag and a dirty flag for each
 * control, the row as last stored, and the rules that tie the controls together. shapeFor()
 * decides which controls are usable and which column each one is bound to; arrive() fills them
 * from a row and finishLoad() completes the load. Edits pass through setValue(), which marks them
 * dirty and runs the control's rules, and these may change further controls. A commit asked for on
 * the way waits until the outermost call ends, so one click and its side effects reach the store
 * together.
 */
#include "features/FeatureForm.h"

#include "datastore/Models.h"
#include "platform/DbError.h"
#include "platform/Prompt.h"
#include "texts/ErrorBox.h"
#include "texts/TextTable.h"

#include <QRegularExpression>

namespace features {

using C = FormControl;
using datastore::LockFamily;
using K = ControlKind;

namespace {

// The table is indexed by the integer value of FormControl, so its rows must stay in the order of
// the enum. The last entry of a row is the bound column. Feature1 stands there twice, for
// ckEnbDoorAjar and ckRemRel; click() keeps the two equal.
const std::array<ControlInfo, FormControlCount>& infoTable()
{
    static const std::array<ControlInfo, FormControlCount> table = {{
        {"Check2", K::Check, 0, "Daylight Savings", 1146, "Feature2"},
        {"Check3", K::Check, 0, "Star Key as Enter Key", 1147, "Feature3"},
        {"Combo1", K::List, 0, "", 0, "Feature4"},
        {"Combo3", K::List, 0, "", 0, "Feature16"},
        {"Combo2", K::List, 0, "", 0, "Feature5"},
        {"cbDoorNo", K::List, 0, "", 0, "DoorNo"},
        {"Text1", K::Text, 0, "", 0, "Ambush"},
        {"Combo4", K::List, 0, "", 0, "EntryDelay"},
        {"Check16", K::Check, 0, "Disable Sounder", 1154, "SounderOff"},
        {"Check25", K::Check, 0, "Group 2 Toggles Passage Mode", 1155, "G2Pass"},
        {"Check26", K::Check, 0, "Groups 2 Enables and 3 Disables Passage Mode ", 1156, "G23Pass"},
        {"ckGrp3Users", K::Check, 0, " Group3 Users", 2500, "Grp3Once"},
        {"Check22", K::Check, 0, "Enable Star Key as Doorbell", 1157, "Doorbell"},
        {"Check23", K::Check, 0, "Enable Entry Sounder", 1158, "EntrySound"},
        {"Combo6", K::List, 0, "", 0, ""},
        {"ckEnbDoorAjar", K::Check, 0, "Enable Door Ajar Monitoring", 0, "Feature1"},
        {"cbDoorAjarTime", K::List, 0, "", 0, ""},
        {"ckAjarSnd", K::Check, 0, "Use Sounder on Door Ajar", 0, "AjarSound"},
        {"Check4", K::Check, 1, "Remote Input While Enabled", 1161, "Feature6"},
        {"Check5", K::Check, 1, "Remote Input While Disabled", 1162, "Feature7"},
        {"Check6", K::Check, 1, "Failed Entry Attempt", 1163, "Feature8"},
        {"Check7", K::Check, 1, "Disabled User Entered Code", 1164, "Feature9"},
        {"Check8", K::Check, 1, "Authorized Entry", 1165, "Feature10"},
        {"Check9", K::Check, 1, "Scheduled (Group1 Activated)", 1166, "Feature11"},
        {"Check10", K::Check, 1, "Locked by Schedule", 1167, "Feature12"},
        {"Check11", K::Check, 1, "Unlocked by Schedule", 1168, "Feature13"},
        {"Check12", K::Check, 1, "Keypad Locked Out", 1169, "Feature14"},
        {"Check13", K::Check, 1, "Ambush Function Activated", 1170, "Feature15"},
        {"Check14", K::Check, 1, "Any Key Press", 1171, "Feature17"},
        {"Check15", K::Check, 1, "Relay follows Lock/Unlock Status", 1172, "StatusRelay"},
        {"ckRelayOnAjar", K::Check, 1, "Activate Relay on Door Ajar", 0, ""},
        {"ckRemRel", K::Check, 2, "Enable Remote Release", 1173, "Feature1"},
        {"ckRemTogPas", K::Check, 2, "Remote Toggles Passage Mode", 1174, "PassToggle"},
        {"ckRemDisLock", K::Check, 2, "Remote Disables Lock", 1175, "DisableUnit"},
        {"ckForcedLock", K::Check, 2, "Forced Lock Follows Remote", 1176, "ForceLock"},
        {"ckfrcLckRem", K::Check, 2, "Forced Unlock Follows Remote", 1177, "ForceUnlock"},
        {"ckRemPCcom", K::Check, 2, "Remote Puts Lock In  Pc Comm Mode", 1178, "CommMode"},
        {"ckEntPass", K::Check, 3, "Leave Unlocked on Exit (Passage)", 0, ""},
        {"ckExtPass", K::Check, 3, "Cancel Passage", 0, ""},
        {"ckPrvEnbl", K::Check, 3, "Disable Keypad and lock", 0, ""},
        {"cbPRVDur", K::List, 3, "", 0, ""},
        {"Label5", K::Label, 0, "Lockout # of Attempts 1-9", 1148, ""},
        {"Label17", K::Label, 0, "Pass Time", 1149, ""},
        {"Label6", K::Label, 0, "Lockout Time In Seconds", 1150, ""},
        {"Label3", K::Label, 0, "Door Number", 1151, ""},
        {"Label18", K::Label, 0, "Ambush Code (2 Digits)", 1152, ""},
        {"Label2", K::Label, 0, "Entry Delay", 1153, ""},
        {"Label4", K::Label, 0, "Daylight Savings:", 1146, ""},
        {"lbVR2DrNo", K::Label, 0, "", 0, ""},
        {"Label1", K::Label, 0, "Door Ajar Trip Time ", 0, ""},
        {"lbPRV", K::Label, 3, "Keypad Disable Duration in Min.", 2451, ""},
        {"frVRX", K::Frame, 3, "VRX - Residency/Privacy  Feature Set", 0, ""},
        {"frDoorAjar", K::Frame, 0, "Door Ajar", 0, ""},
        {"frRemote", K::Frame, 2, "Remote Release Feature Set", 0, ""},
    }};
    return table;
}

// A model that findModel() does not know counts as not VRX.
bool isVrxModel(const QString& model)
{
    const datastore::ModelInfo* m = datastore::findModel(model);
    return m && m->isVrx();
}

// The numeric value of the number a text begins with; none counts as 0.
int leadingNumber(const QString& text)
{
    static const QRegularExpression number(QStringLiteral("^\\s*([-+]?\\d+)"));
    const auto m = number.match(text);
    if (!m.hasMatch())
        return 0;
    // "12 sec" gives 12; a run of digits too long for an int gives 0, as text without a number
    // does.
    bool ok = false;
    const int v = m.captured(1).toInt(&ok);
    return ok ? v : 0;
}

// These boxes exclude one another: click() lets a newly ticked one untick the other five.
const std::initializer_list<C> remoteBoxes = {C::ckRemRel,    C::ckRemTogPas,  C::ckRemDisLock,
                                              C::ckfrcLckRem, C::ckForcedLock, C::ckRemPCcom};
// These may be ticked together, but as a group they exclude Check15: ticking one clears it, and
// ticking Check15 clears them all.
const std::initializer_list<C> relayTriggers = {C::Check4,  C::Check5,  C::Check6,  C::Check7,
                                                C::Check8,  C::Check9,  C::Check10, C::Check11,
                                                C::Check12, C::Check13, C::Check14};

bool inList(C c, std::initializer_list<C> list)
{
    for (C x : list) {
        if (x == c)
            return true;
    }
    return false;
}

} // namespace

const ControlInfo& controlInfo(FormControl c)
{
    return infoTable()[static_cast<int>(c)];
}

// Builds the shape in layers: the column table, the defaults as drawn, the family, then the model.
// A later layer overrides an earlier one, so the order of the blocks matters.
FormShape shapeFor(LockFamily family, const QString& model, bool isVR1)
{
    FormShape s;
    s.family = family;
    s.model = model;
    s.isVRX = isVrxModel(model);
    const datastore::ModelInfo* row = datastore::findModel(model);
    s.isVK4 = row && row->vk4;
    for (int i = 0; i < FormControlCount; ++i)
        s.controls[i].field = QString::fromLatin1(infoTable()[i].field);

    // As drawn: the VRX frame and its controls, the door-ajar frame and the relay-on-ajar box are
    // disabled; the doorbell and entry-sounder boxes are never visible.
    for (C c : {C::frVRX, C::ckEntPass, C::ckExtPass, C::ckPrvEnbl, C::lbPRV, C::cbPRVDur,
                C::ckEnbDoorAjar, C::Label1, C::cbDoorAjarTime, C::ckAjarSnd, C::frDoorAjar,
                C::ckRelayOnAjar})
        s[c].enabled = false;
    s[C::Check22].visible = s[C::Check23].visible = false;

    // Disabling a control does not stop its column from being loaded and stored; clearing the
    // field does, because arrive(), pendingColumns() and currentRow() pass over unbound controls.
    auto unbind = [&](std::initializer_list<C> list) {
        for (C c : list)
            s[c].field.clear();
    };
    auto enable = [&](std::initializer_list<C> list, bool on) {
        for (C c : list)
            s[c].enabled = on;
    };
    const std::initializer_list<C> remoteFive = {C::ckRemTogPas, C::ckRemDisLock, C::ckfrcLckRem,
                                                 C::ckForcedLock, C::ckRemPCcom};
    switch (family) {
    case LockFamily::One:
        s[C::lbVR2DrNo].visible = true;
        s[C::lbVR2DrNo].captionFromTexts = true;
        enable({C::Label4, C::Combo6, C::Label2, C::Combo4, C::Check15, C::Check16}, false);
        unbind({C::Combo4, C::Check15, C::Check16});
        enable(remoteFive, false);
        unbind(remoteFive);
        enable({C::Check22, C::Check23, C::Check25, C::Check26, C::ckGrp3Users}, false);
        unbind({C::Check22, C::Check23, C::Check25, C::Check26});
        unbind({C::ckEntPass, C::ckExtPass, C::ckPrvEnbl, C::cbPRVDur, C::cbDoorAjarTime,
                C::ckRelayOnAjar});
        s[C::ckEnbDoorAjar].field = QStringLiteral("Feature1");
        break;
    // A lock without a family is shaped like families Two and Three.
    case LockFamily::None:
    case LockFamily::Two:
    case LockFamily::Three:
        s[C::lbVR2DrNo].visible = false;
        // The daylight box is used in family One alone; the paged families keep the setting in
        // DayLight, which selectDaylight() writes.
        s[C::Check2].enabled = false;
        unbind({C::Check2});
        enable({C::Label4, C::Combo6, C::Label2, C::Combo4, C::Check15, C::Check16}, true);
        enable(remoteFive, true);
        enable({C::Check22, C::Check23}, false);
        unbind({C::Check22, C::Check23});
        enable({C::Check25, C::Check26, C::ckGrp3Users}, true);
        // The table gives the first six of these controls no column; they are bound only in this
        // branch.
        s[C::ckEntPass].field = QStringLiteral("EntPass");
        s[C::ckExtPass].field = QStringLiteral("ExtPass");
        s[C::ckPrvEnbl].field = QStringLiteral("PrvEnbl");
        s[C::cbPRVDur].field = QStringLiteral("PRVDur");
        s[C::cbDoorAjarTime].field = QStringLiteral("DoorAjarDur");
        s[C::ckRelayOnAjar].field = QStringLiteral("RelayOnAjar");
        s[C::ckEnbDoorAjar].field = QStringLiteral("Feature1");
        break;
    }
    enable({C::Label3, C::cbDoorNo}, true);
    if (family == LockFamily::Three) {
        s[C::Check22].enabled = false;
        s[C::Check12].captionText = 1299;
        s[C::Check14].captionText = 1298;
    }
    if (family == LockFamily::One && isVR1) {
        s.tabEnabled[1] = false;
        enable({C::Label18, C::Text1}, false);
    }
    // Tabs 2 and 3 are alternatives: 2 is the default and a VRX model swaps them. The VK4 block
    // runs last and turns both off.
    s.tabEnabled[2] = true;
    s.tabEnabled[3] = false;
    if (s.isVRX) {
        s.tabEnabled[2] = false;
        s.tabEnabled[3] = true;
        enable({C::frVRX, C::ckEntPass, C::ckExtPass, C::ckPrvEnbl, C::lbPRV, C::cbPRVDur}, true);
        enable({C::Check4, C::Check5}, false);
        s[C::ckEntPass].captionText = 2489;
        const bool six = datastore::vrxSeriesOf(model) == datastore::VrxSeries::Six;
        s[C::frVRX].captionText = six ? 2490 : 2494;
        s[C::ckEntPass].captionText = six ? 2491 : 2495;
        s[C::ckExtPass].captionText = six ? 2492 : 2496;
        s[C::ckPrvEnbl].captionText = six ? 2493 : 2497;
    }
    if (s.isVK4) {
        enable({C::frDoorAjar, C::ckEnbDoorAjar, C::Label1, C::cbDoorAjarTime, C::ckAjarSnd,
                C::ckRelayOnAjar},
               true);
        s.tabEnabled[2] = false;
        s.tabEnabled[3] = false;
        enable({C::Check4, C::Check5}, false);
    }
    return s;
}

// The entries offered must be values that clampListText() accepts for the same family, or a chosen
// entry would be replaced at once. A list without a case here, such as cbDoorNo, gives no entries.
QStringList listEntries(FormControl list, LockFamily family)
{
    QStringList out;
    auto range = [&](int from, int to) {
        for (int i = from; i <= to; ++i)
            out.append(QString::number(i));
    };
    switch (list) {
    case C::Combo1:
        range(1, 9);
        break;
    case C::Combo2:
        range(1, 60);
        break;
    case C::Combo3:
        out = family == LockFamily::One
                  ? QStringList{QStringLiteral("5"), QStringLiteral("10"), QStringLiteral("15")}
                  : QStringList{QStringLiteral("3"), QStringLiteral("10"), QStringLiteral("15")};
        break;
    case C::Combo4:
        out = {QStringLiteral("0"), QStringLiteral("5"), QStringLiteral("15"),
               QStringLiteral("45")};
        break;
    case C::cbPRVDur:
        range(1, 250);
        break;
    case C::cbDoorAjarTime:
        range(2, 250);
        break;
    default:
        break;
    }
    return out;
}

// Only the leading number is judged, and an accepted text is kept whole. In Combo2 "75" becomes
// "20"; in Combo3 "3" stands, except in family One, where it becomes "5". Empty text counts as 0,
// so Combo1 turns it into "6" while Combo4, which allows 0, leaves it empty.
QString clampListText(FormControl list, LockFamily family, const QString& text)
{
    const int v = leadingNumber(text);
    switch (list) {
    case C::Combo1:
        return v >= 1 && v <= 9 ? text : QStringLiteral("6");
    case C::Combo2:
        return v >= 1 && v <= 60 ? text : QStringLiteral("20");
    case C::Combo3:
        if (family == LockFamily::One)
            return v == 5 || v == 10 || v == 15 ? text : QStringLiteral("5");
        return v == 3 || v == 10 || v == 15 ? text : QStringLiteral("3");
    case C::Combo4:
        return v == 0 || v == 5 || v == 15 || v == 45 ? text : QStringLiteral("0");
    case C::cbDoorNo:
        return v >= 1 && v <= 96 ? text : QStringLiteral("1");
    default:
        return text;
    }
}

// ---- FeatureForm
// ---------------------------------------------------------------------------------

FeatureForm::FeatureForm(FormShape shape, Store store, PrefixCheck prefixCheck)
    : m_shape(std::move(shape)), m_store(std::move(store)), m_prefixCheck(std::move(prefixCheck))
{
    for (int i = 0; i < FormControlCount; ++i) {
        m_enabled[i] = m_shape.controls[i].enabled;
        // Boxes start as false and the other controls as empty text, the same types arrive()
        // delivers. On the first arrival an unticked box therefore does not count as a change.
        m_value[i] = infoTable()[i].kind == K::Check || infoTable()[i].kind == K::Frame
                         ? QVariant(false)
                         : QVariant(QString());
    }
}

QVariant FeatureForm::rowValueOf(FormControl c) const
{
    return columnValue(m_stored.row, m_shape[c].field);
}

// Loads every bound control from the row. The raised depth holds commits back until all are set,
// since a rule can untick a box loaded earlier: with PassToggle and PrvEnbl both set, ckPrvEnbl
// unticks ckRemTogPas, and that change is stored after the loop. Loading can therefore write to
// the database.
void FeatureForm::arrive(const StoredFeatureRow& stored)
{
    m_stored = stored;
    m_duressTyped = false;
    ++m_depth;
    for (int i = 0; i < FormControlCount; ++i) {
        const C c = static_cast<C>(i);
        const ControlInfo& info = infoTable()[i];
        if (!isBound(c) || info.kind == K::Label)
            continue;
        const QVariant v = rowValueOf(c);
        if (info.kind == K::Check || info.kind == K::Frame)
            setValue(c, v.isValid() && v.toBool(), true);
        else
            setValue(c, v.isValid() ? v.toString() : QString(), true);
    }
    --m_depth;
    runPendingCommit();
}

// Must follow arrive(), because it reads the stored row and the loaded boxes. In the paged
// families a Null DayLight selects entry 0, and selectDaylight() stores it as 1; a stored 13
// selects entry 12.
void FeatureForm::finishLoad()
{
    if (datastore::pagedFamily(m_shape.family)) {
        const QVariant day = columnValue(m_stored.row, QStringLiteral("DayLight"));
        if (!day.isValid())
            selectDaylight(0);
        else if (day.toInt() >= 1 && day.toInt() <= 24)
            selectDaylight(day.toInt() - 1);
        else
            m_daylightIndex = -1; // a value outside the list: no entry, the value kept
    }
    // An unbound ckPrvEnbl is skipped by arrive(), so its rule has not run; this sets the duration
    // controls for that case as well.
    if (!checked(C::ckPrvEnbl))
        m_enabled[index(C::lbPRV)] = m_enabled[index(C::cbPRVDur)] = false;
    // Without door-ajar monitoring the dependent controls go to fixed values. These count as
    // edits: a bound time other than 10 becomes pending and goes out with the next commit.
    if (!checked(C::ckEnbDoorAjar)) {
        setChecked(C::ckAjarSnd, false);
        ++m_depth;
        setValue(C::cbDoorAjarTime, QStringLiteral("10"), false);
        --m_depth;
        setChecked(C::ckRelayOnAjar, false);
    }
}

void FeatureForm::refreshAfterReceive(const StoredFeatureRow& stored)
{
    // Uncommitted edits are dropped: the row as the receive stored it is what the window shows.
    m_dirty.fill(false);
    arrive(stored);
    if (datastore::pagedFamily(m_shape.family)) {
        const QVariant day = columnValue(m_stored.row, QStringLiteral("DayLight"));
        // A Null day counts as 1 here too. The door-ajar defaults of finishLoad() are not applied
        // again on this path.
        const int d = day.isValid() ? day.toInt() : 1;
        if (d >= 1 && d <= 24)
            selectDaylight(d - 1);
        else
            m_daylightIndex = -1;
    }
}

bool FeatureForm::hasPendingChanges() const
{
    return !pendingColumns().isEmpty();
}

// Dirty controls without a column are passed over, and a column shared by two controls is listed
// once.
QStringList FeatureForm::pendingColumns() const
{
    QStringList columns;
    for (int i = 0; i < FormControlCount; ++i) {
        const C c = static_cast<C>(i);
        if (!m_dirty[i] || !isBound(c))
            continue;
        if (!columns.contains(m_shape[c].field, Qt::CaseInsensitive))
            columns.append(m_shape[c].field);
    }
    return columns;
}

// Lays the dirty values over the stored row in control order. Where both Feature1 boxes are dirty,
// ckRemRel comes later and its value stands.
FeatureRow FeatureForm::currentRow() const
{
    FeatureRow row = m_stored.row;
    for (int i = 0; i < FormControlCount; ++i) {
        const C c = static_cast<C>(i);
        if (!m_dirty[i] || !isBound(c))
            continue;
        const QVariant& v = m_value[i];
        // Only lists turn empty text into Null; an emptied Ambush is passed on as an empty string.
        if (v.typeId() == QMetaType::QString && v.toString().isEmpty() &&
            infoTable()[i].kind == K::List)
            setColumnValue(row, m_shape[c].field, QVariant()); // an emptied list stores Null
        else
            setColumnValue(row, m_shape[c].field, v);
    }
    return row;
}

// To be called only once the row is really stored, because m_stored is what later undo steps go
// back to. The values shown are not touched.
void FeatureForm::markWritten(const FeatureRow& row)
{
    m_stored.row = row;
    m_dirty.fill(false);
}

void FeatureForm::commit()
{
    const QStringList columns = pendingColumns();
    if (columns.isEmpty()) {
        // Flags can remain on unbound controls, which have nothing to store; they are cleared
        // here.
        m_dirty.fill(false);
        return;
    }
    const FeatureRow row = currentRow();
    // If the store throws, markWritten() is not reached, so the edits stay dirty and go out with
    // the next commit.
    m_store(row, columns);
    markWritten(row);
}

// A database failure is shown and not passed on, so it does not interrupt the closing of the
// window.
void FeatureForm::saveOnClose()
{
    try {
        commit();
    } catch (const platform::DbError& e) {
        texts::ShowDbFailure(e);
    }
}

// Only notes the wish; runPendingCommit() does the work. One strict request is enough to have a
// failure of the whole batch shown.
void FeatureForm::requestCommit(bool ignoreErrors)
{
    m_commitWanted = true;
    if (!ignoreErrors)
        m_commitStrict = true;
}

void FeatureForm::runPendingCommit()
{
    // While a call is still nested its rules may change more controls, so nothing is stored before
    // the depth is back at zero.
    if (m_depth > 0 || !m_commitWanted)
        return;
    const bool strict = m_commitStrict;
    // Cleared before the attempt, so a failed commit is not repeated by itself; the dirty flags
    // still hold the edits.
    m_commitWanted = m_commitStrict = false;
    try {
        commit();
    } catch (const platform::DbError& e) {
        if (strict)
            texts::ShowDbFailure(e);
    }
}

// The common way in for values from the row, the user and the rules. An edit marks the control
// dirty only if the value differs, and setting it back later does not clear the mark. A value from
// the row clears it.
void FeatureForm::setValue(FormControl c, const QVariant& value, bool fromRow)
{
    const int i = index(c);
    const bool differs = m_value[i] != value;
    m_value[i] = value;
    if (!fromRow && differs)
        m_dirty[i] = true;
    // This has to come before listChanged(), which may set the flag again for a row value it had
    // to replace.
    if (fromRow)
        m_dirty[i] = false;
    const K kind = infoTable()[i].kind;
    if (kind == K::List) {
        if (differs)
            listChanged(c);
        return;
    }
    // A box's rules run whenever its value changes; the ones that act whatever the origin of the
    // value run on every arrival of a row too.
    const bool always = c == C::Check4 || c == C::ckExtPass || c == C::ckPrvEnbl;
    if ((kind == K::Check || kind == K::Frame) && (differs || (fromRow && always)))
        click(c);
}

// Each box goes through setValue(), so one that was ticked runs its own rules in turn. A box
// already unticked does nothing, which ends the chains between boxes that exclude each other.
void FeatureForm::untick(std::initializer_list<FormControl> controls)
{
    for (C c : controls)
        setValue(c, false, false);
}

// The raised depth keeps all follow-up changes in one batch, stored after the last rule has run.
void FeatureForm::setChecked(FormControl c, bool ticked)
{
    ++m_depth;
    setValue(c, ticked, false);
    --m_depth;
    runPendingCommit();
}

// Applies the rules of one box after its value was set. "changed" is the dirty flag, so a value
// that came from the row normally neither unticks others nor asks for a commit. The rules placed
// outside that test run for row values as well.
void FeatureForm::click(FormControl c)
{
    ++m_depth;
    const bool changed = m_dirty[index(c)];
    const bool on = checked(c);
    if (inList(c, {C::Check2, C::Check3, C::Check16, C::Check22, C::Check23, C::ckEntPass,
                   C::ckGrp3Users, C::ckRelayOnAjar})) {
        if (changed)
            requestCommit();
    } else if (c == C::ckAjarSnd) {
        // On a VRX model the change stays pending until another commit or the closing of the
        // window takes it along.
        if (changed && !m_shape.isVRX)
            requestCommit();
    } else if (c == C::Check4) {
        if (changed) {
            if (on)
                untick({C::Check15});
            requestCommit();
        }
        // Outside the test for a change, so a row that arrives with Check4 ticked clears
        // ckfrcLckRem too.
        if (checked(C::Check4))
            untick({C::ckfrcLckRem});
    } else if (inList(c, relayTriggers)) {
        if (changed) {
            if (on)
                untick({C::Check15});
            requestCommit();
        }
    } else if (c == C::Check15) {
        if (changed) {
            // Each trigger unticked here runs its own rule with "on" false and so does not touch
            // Check15 again.
            if (on)
                untick(relayTriggers);
            requestCommit();
        }
    } else if (c == C::Check25 || c == C::Check26) {
        if (changed) {
            // Ticking one of the pair clears the other; both may be off.
            if (on)
                untick({c == C::Check25 ? C::Check26 : C::Check25});
            requestCommit();
        }
    } else if (c == C::ckRemRel) {
        if (changed) {
            if (on)
                untick({C::ckRemTogPas, C::ckRemDisLock, C::ckfrcLckRem, C::ckForcedLock,
                        C::ckRemPCcom});
            // Mirrors the value into ckEnbDoorAjar, whose rule sets ckRemRel in return. That value
            // no longer differs, so the exchange stops after one round.
            setValue(C::ckEnbDoorAjar, checked(C::ckRemRel), false);
            if (!m_shape.isVRX)
                requestCommit();
        }
    } else if (inList(c, {C::ckRemTogPas, C::ckRemDisLock, C::ckForcedLock, C::ckRemPCcom})) {
        if (changed) {
            if (on) {
                for (C other : remoteBoxes) {
                    if (other != c)
                        untick({other});
                }
            }
            requestCommit();
        }
    } else if (c == C::ckfrcLckRem) {
        if (changed) {
            if (on) {
                for (C other : remoteBoxes) {
                    if (other != c)
                        untick({other});
                }
                // The other half of the rule under Check4: the two boxes must not be ticked
                // together.
                untick({C::Check4});
            }
            // A failure stays unshown only if no other rule in the batch asked strictly; unticking
            // Check4, for one, does.
            requestCommit(true);
        }
    } else if (c == C::ckEnbDoorAjar) {
        // Runs for row values too, so ckRemRel follows even when the tick was loaded and not
        // clicked.
        setValue(C::ckRemRel, on, false);
    } else if (c == C::ckExtPass) {
        // Not tied to a change, so a tick loaded from the row also clears the remote boxes and
        // ckPrvEnbl.
        if (on) {
            untick(remoteBoxes);
            untick({C::ckPrvEnbl});
        }
        if (changed)
            requestCommit();
    } else if (c == C::ckPrvEnbl) {
        if (on) {
            untick(remoteBoxes);
            untick({C::ckExtPass});
        }
        const bool enable = checked(C::ckPrvEnbl);
        // The duration and its label can be used only while ckPrvEnbl is ticked.
        m_enabled[index(C::lbPRV)] = m_enabled[index(C::cbPRVDur)] = enable;
        if (changed)
            requestCommit();
    }
    // Lowers the depth without running the commit; the outermost caller, such as setChecked() or
    // arrive(), does that after its own decrement.
    --m_depth;
}

// Replaces a value outside the list's range directly and not through setValue(), so no second
// round starts. This holds for row values too: a stored Feature4 of 12 shows as 6 and is pending
// at once.
void FeatureForm::listChanged(FormControl c)
{
    const QString clamped = clampListText(c, m_shape.family, text(c));
    if (clamped != text(c)) {
        m_value[index(c)] = clamped;
        m_dirty[index(c)] = true; // saved with the next commit or when the window closes
    }
}

// Sets the entry and asks for a commit for the lists named here. cbDoorNo is not among them:
// ChangeDoorNumber() stores it, because other tables change with it.
void FeatureForm::chooseFromList(FormControl c, const QString& value)
{
    ++m_depth;
    setValue(c, value, false);
    const bool changed = m_dirty[index(c)];
    if (inList(c, {C::Combo1, C::Combo4, C::cbPRVDur, C::cbDoorAjarTime})) {
        if (changed)
            requestCommit();
    } else if (c == C::Combo2 || c == C::Combo3) {
        if (changed && !text(c).isEmpty())
            requestCommit();
    }
    --m_depth;
    runPendingCommit();
}

// Clamps and marks the text like a chosen entry but asks for no commit, so the value waits for the
// next one or for saveOnClose().
void FeatureForm::setListText(FormControl c, const QString& value)
{
    ++m_depth;
    setValue(c, value, false);
    --m_depth;
    runPendingCommit();
}

// Writes the value directly: through setValue() a Null door number would be clamped to "1" and
// marked as an edit. Other pending edits are left alone.
void FeatureForm::restoreDoorNumber()
{
    const QVariant v = rowValueOf(C::cbDoorNo);
    m_value[index(C::cbDoorNo)] = v.isValid() ? v.toString() : QString();
    m_dirty[index(C::cbDoorNo)] = false;
}

// Stores at once, outside the dirty flags. The row is the stored one with only DayLight replaced,
// so pending edits are neither written nor lost. Entry 0 is stored as 1 and entry 23 as 24; a
// negative entry only clears the choice.
void FeatureForm::selectDaylight(int entry)
{
    m_daylightIndex = entry;
    if (entry < 0)
        return;
    FeatureRow row = m_stored.row;
    row.DayLight = entry + 1;
    try {
        m_store(row, {QStringLiteral("DayLight")});
        m_stored.row.DayLight = entry + 1;
    } catch (const platform::DbError& e) {
        texts::ShowDbFailure(e);
    }
}

// ---- Duress code
// ---------------------------------------------------------------------------------

bool FeatureForm::acceptsDuressChar(QChar c)
{
    // Character 8 is the backspace, which must pass for the code to be edited.
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QChar(8);
}

// Reduces any input to at most two ASCII digits, so "1a234" becomes "12"; the test below 128 is
// needed because isDigit() also accepts digits of other scripts. The code becomes pending, and
// m_duressTyped marks it as the user's own for leaveDuress() and mayClose().
void FeatureForm::typeDuress(const QString& value)
{
    QString digits;
    for (QChar ch : value) {
        if (ch.isDigit() && ch.unicode() < 128)
            digits += ch;
    }
    digits.truncate(2);
    m_duressTyped = true;
    setValue(C::Text1, digits, false);
}

void FeatureForm::showDuressClash(const QString& code, const QString& answer)
{
    platform::tell(texts::LangText(1301) + QLatin1Char(' ') + code + QLatin1Char(' ') +
                       texts::LangText(1302) + QStringLiteral("\r\n") + answer,
                   platform::MsgIcon::None, texts::LangText(1303));
}

// Checks the code as soon as it has two characters. An accepted code is committed together with
// the other pending edits; a refused one is explained and the box emptied.
DuressCheck FeatureForm::duressKeyReleased(int keyCode)
{
    const QString code = text(C::Text1);
    if (code.size() != 2 || keyCode < 48 || keyCode > 69)
        return DuressCheck::NotChecked;
    if (code == QLatin1String("  "))
        setValue(C::Text1, QString(), false);
    const QString answer = m_prefixCheck(code);
    // The accepting answer ends in a space, and the comparison is exact.
    if (answer == QLatin1String("Good ")) {
        ++m_depth;
        requestCommit();
        --m_depth;
        runPendingCommit();
        // The code now counts as settled, so leaving the box does not check it again.
        m_duressTyped = false;
        return DuressCheck::Accepted;
    }
    if (answer == QLatin1String("Error"))
        return DuressCheck::DatabaseFailed;
    showDuressClash(code, answer);
    setValue(C::Text1, QString(), false);
    return DuressCheck::Refused;
}

// Returns whether the user may leave the box. Of the codes typed, an empty one or one of two
// characters goes to the prefix check, while a single digit is turned back with text 1300.
bool FeatureForm::leaveDuress()
{
    QString code = text(C::Text1);
    if (code == QLatin1String("  ")) {
        code.clear();
    } else if (!code.isEmpty()) {
        const int v = leadingNumber(code);
        if (v < 0 || v > 99)
            code.clear();
    }
    if (code != text(C::Text1))
        setValue(C::Text1, code, false);
    if (!m_duressTyped)
        return true; // a code the lock or the row brought is not the user's to correct
    if (code.size() == 2 || code.isEmpty()) {
        const QString answer = m_prefixCheck(code);
        // A database error also lets the user go, since a failing database would otherwise hold
        // the focus in the box.
        if (answer == QLatin1String("Good ") || answer == QLatin1String("Error"))
            return true;
        showDuressClash(code, answer);
        // The stored code comes back; changes not committed are dropped.
        m_dirty.fill(false);
        // Also resets m_duressTyped, so the restored code is not checked when the box is left
        // next.
        arrive(m_stored);
        return false;
    }
    platform::tell(texts::LangText(1300), platform::MsgIcon::None, QString());
    return false;
}

// Only a single typed digit can hold up the close. This must be asked before saveOnClose(), which
// would store the half-typed code with the other pending edits.
bool FeatureForm::mayClose(bool byUser)
{
    if (m_duressTyped && text(C::Text1).size() == 1) {
        if (byUser) {
            platform::tell(texts::LangText(1300), platform::MsgIcon::None, QString());
            return false;
        }
        // The program closes the window: the half-typed code is dropped, never stored.
        const QVariant stored = rowValueOf(C::Text1);
        m_value[index(C::Text1)] = stored.isValid() ? stored.toString() : QString();
        m_dirty[index(C::Text1)] = false;
        m_duressTyped = false;
    }
    return true;
}

} // namespace features
