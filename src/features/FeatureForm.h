#pragma once

// The Programmable Features window's logic without its widgets: which controls the open lock's
// model offers and binds, the values the controls hold, and the rules that run when one of them
// changes (exclusive groups, mirrors, clamps, the daylight list, the duress code). The window shows
// what this holds and hands every change to it; tests drive it directly.

#include "datastore/LockFamily.h"
#include "features/FeatureRow.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <array>
#include <functional>

namespace features {

// The window's controls. The first block is in the order a row reaches them (tab by tab, as the
// window lays them out), which decides which box of an exclusive group wins when a row holds two.
enum class FormControl : int {
    // Options tab
    Check2,
    Check3,
    Combo1,
    Combo3,
    Combo2,
    cbDoorNo,
    Text1,
    Combo4,
    Check16,
    Check25,
    Check26,
    ckGrp3Users,
    Check22,
    Check23,
    Combo6,
    ckEnbDoorAjar,
    cbDoorAjarTime,
    ckAjarSnd,
    // Relay tab
    Check4,
    Check5,
    Check6,
    Check7,
    Check8,
    Check9,
    Check10,
    Check11,
    Check12,
    Check13,
    Check14,
    Check15,
    ckRelayOnAjar,
    // Remote tab
    ckRemRel,
    ckRemTogPas,
    ckRemDisLock,
    ckForcedLock,
    ckfrcLckRem,
    ckRemPCcom,
    // VRX tab
    ckEntPass,
    ckExtPass,
    ckPrvEnbl,
    cbPRVDur,
    // Labels and frames the load enables, shows or retitles
    Label5,
    Label17,
    Label6,
    Label3,
    Label18,
    Label2,
    Label4,
    lbVR2DrNo,
    Label1,
    lbPRV,
    frVRX,
    frDoorAjar,
    frRemote,
    Count
};
constexpr int FormControlCount = static_cast<int>(FormControl::Count);

enum class ControlKind { Check, List, Text, Label, Frame };

struct ControlInfo {
    const char* name; // the control's name, kept as its object name
    ControlKind kind;
    int tab;             // 0 to 3
    const char* caption; // English caption as the window is drawn
    int tag;             // text number of its caption; 0 for none
    const char* field;   // the column it is bound to as drawn; empty for none
};
const ControlInfo& controlInfo(FormControl c);

// How the load shapes one control for the open lock.
struct ControlShape {
    bool enabled = true;
    bool visible = true;
    QString field;                 // bound column, empty when unbound
    int captionText = 0;           // text number replacing the tag's caption; 0 keeps it
    bool captionFromTexts = false; // lbVR2DrNo: texts 2285 and 2286 joined by a blank
};

struct FormShape {
    datastore::LockFamily family = datastore::LockFamily::One;
    QString model;
    bool isVRX = false;
    bool isVK4 = false;
    std::array<ControlShape, FormControlCount> controls{};
    std::array<bool, 4> tabEnabled{true, true, true, false};
    const ControlShape& operator[](FormControl c) const { return controls[static_cast<int>(c)]; }
    ControlShape& operator[](FormControl c) { return controls[static_cast<int>(c)]; }
};

// The shape of the window for a lock of the given family and model (VR1 by its flag, VK4 and the
// VRX models by name).
FormShape shapeFor(datastore::LockFamily family, const QString& model, bool isVR1);

// The value lists the load fills (texts of the entries), apart from the door and daylight lists.
QStringList listEntries(FormControl list, datastore::LockFamily family);

// The value a list's text is clamped to when it changes without a choice from the list; the text
// itself when it is acceptable. Lists without a clamp give the text unchanged.
QString clampListText(FormControl list, datastore::LockFamily family, const QString& text);

// Result of a duress-code check.
enum class DuressCheck { Accepted, Refused, DatabaseFailed, NotChecked };

class FeatureForm {
public:
    // Writes the named columns of row into the lock's Feature row; throws platform::DbError.
    using Store = std::function<void(const FeatureRow& row, const QStringList& columns)>;
    // CheckCodePrefix: "Good ", "Error" or the list of clashing slots.
    using PrefixCheck = std::function<QString(const QString& code)>;

    FeatureForm(FormShape shape, Store store, PrefixCheck prefixCheck);

    const FormShape& shape() const { return m_shape; }
    bool enabled(FormControl c) const { return m_enabled[index(c)]; }

    // A row arrives in the controls (load or refresh): values in control order, and the rules that
    // act on a value whatever its origin. Nothing counts as changed by the user.
    void arrive(const StoredFeatureRow& stored);
    // The load's closing steps: the daylight entry (families 2 and 3) and the door-ajar defaults.
    void finishLoad();
    // A refresh after a receive: the row again, then the daylight entry of the stored value.
    void refreshAfterReceive(const StoredFeatureRow& stored);

    const StoredFeatureRow& stored() const { return m_stored; }
    bool checked(FormControl c) const { return m_value[index(c)].toBool(); }
    QString text(FormControl c) const { return m_value[index(c)].toString(); }
    // The daylight list's selected entry, -1 for none.
    int daylightIndex() const { return m_daylightIndex; }
    // True when some control's value differs from what the row delivered and is not written yet.
    bool hasPendingChanges() const;

    // The user (or the window) ticks or unticks a box: its rules run.
    void setChecked(FormControl c, bool ticked);
    // A choice from a list.
    void chooseFromList(FormControl c, const QString& text);
    // A list's text changed without a choice (pasted text): the clamp runs.
    void setListText(FormControl c, const QString& text);
    // The daylight list's selection; writes DayLight at once.
    void selectDaylight(int entry);

    // Duress code: whether a typed character is taken (digits and backspace only), the box's text
    // as typed, and the checks on key release, on leaving the box and on closing.
    static bool acceptsDuressChar(QChar c);
    void typeDuress(const QString& text);
    DuressCheck duressKeyReleased(int keyCode);
    // False when the focus must stay in the box.
    bool leaveDuress();
    // Whether the window may close. A close the user asks for is refused while a typed code has one
    // digit; a close by the program always succeeds and drops that edit.
    bool mayClose(bool byUser);

    // Writes every changed bound value; throws platform::DbError.
    void commit();
    // What the window's close saves; failures are reported, never thrown.
    void saveOnClose();
    // Takes a door number that failed its check back to the stored one.
    void restoreDoorNumber();
    // The row as the controls hold it now (changed values included).
    FeatureRow currentRow() const;
    // The columns whose controls hold values not written yet.
    QStringList pendingColumns() const;
    // After the window wrote the pending values itself (the door-number change).
    void markWritten(const FeatureRow& row);

private:
    static int index(FormControl c) { return static_cast<int>(c); }
    void setValue(FormControl c, const QVariant& value, bool fromRow);
    void click(FormControl c);
    void listChanged(FormControl c);
    void untick(std::initializer_list<FormControl> controls);
    void requestCommit(bool ignoreErrors = false);
    void runPendingCommit();
    bool isBound(FormControl c) const { return !m_shape[c].field.isEmpty(); }
    QVariant rowValueOf(FormControl c) const;
    void showDuressClash(const QString& code, const QString& answer);

    FormShape m_shape;
    Store m_store;
    PrefixCheck m_prefixCheck;
    StoredFeatureRow m_stored;
    std::array<QVariant, FormControlCount> m_value{};
    std::array<bool, FormControlCount> m_dirty{};
    std::array<bool, FormControlCount> m_enabled{};
    int m_daylightIndex = -1;
    bool m_duressTyped = false;
    int m_depth = 0;             // rules running inside rules
    bool m_commitWanted = false; // a rule asked for a commit while others were still running
    bool m_commitStrict = false; // ... and not only the rule that ignores its commit's errors
};

} // namespace features
