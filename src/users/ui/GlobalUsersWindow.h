#pragma once

#include "users/GlobalUsers.h"
#include "users/GlobalUsersState.h"

#include <QColor>
#include <QSet>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class QTableWidget;
class Tagwell;

namespace users {

class LimitedTextEdit;
class NamesListModel;
class RuleLineEdit;

// The Global Users window: the account's global users in a names list, the record form of the
// user shown, and the door grid of the locks the user is in. Every accepted edit is written at once
// into the user's Users row and the slots the user holds. Constructing it runs its load; loaded()
// is false when the account database could not be opened (the user has been told).
class GlobalUsersWindow : public QWidget {
    Q_OBJECT
public:
    explicit GlobalUsersWindow(QWidget* parent = nullptr);
    ~GlobalUsersWindow() override;

    bool loaded() const { return m_loaded; }

    // Shows the user (record form, user number line, the user's list cells) or reports why not.
    void LoadGlobal(int userId);
    // Colours the door grid for the user; 0 paints it for the user shown.
    void LoadLocks(int userId);
    void ClearGbl();
    void ClrLck();
    // Saves the record form into the user's Users row (Code too unless a code run is busy).
    void UpdateGlobal(int userId);
    // The PIN box's rules on leaving it; true when the PIN was refused.
    bool PinValidate();
    // The write-through of a field on leaving it: saves the record, then writes the slot columns
    // (HeldSlots' SlotField bits) into every slot the user holds. False when a name the rule
    // refuses was kept out (the user has been told; the rest of the record was saved).
    bool fieldValidate(unsigned slotFields);

    // The names list's pop-up commands.
    Q_INVOKABLE void GenCodes(int all);
    Q_INVOKABLE void DelCodes();
    Q_INVOKABLE void AddUserSlot();
    // Places the selected users into consecutive slots of a lock the user picks.
    Q_INVOKABLE void SelUsersToLock();

    // One step of the door grid's cycle on door d (white: add, green: disable, red: remove).
    void doorDoubleClicked(int door);

    // The name search for a text (what typing into the search box runs) and its reset.
    void searchNames(const QString& text);
    void resetNamesSearch();

    // The card commands (GlobalUsersCards.cpp): Add Cards runs one enrolment and assigns its
    // cards, Remove Card takes the shown user's card away, and in card search a read from the
    // window's reader shows the user holding the card.
    void AddCards();
    void RemoveCard();
    void chooseSearchKind(int index);
    void CardRead(const QString& iRawCardData, const QString& CardType, const QString& ValidRead);
    // Shows the enrolment window modally over parent; tests put in their own.
    static void setEnrolmentRunner(std::function<void(QWidget* parent)> runner);

    int shownUserId() const { return m_shownUserId; }
    // True while a refused field takes the focus back and presses elsewhere are held back.
    bool focusHeld() const { return m_refused != nullptr; }
    NamesListModel* namesModel() const { return m_namesModel; }
    // The reader control, which the device window borrows the shared serial port from.
    Tagwell* reader() const { return m_reader; }
    // The door grid's colour and the model of the lock of door d (1 to 96).
    QColor doorColour(int door) const;
    QString doorModel(int door) const
    {
        return door >= 1 && door <= 96 ? m_doorModel[door] : QString();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // The account database, opened by the first operation of an event that needs it and closed
    // when the outermost one ends: a row change saves, reads the user and paints the doors over
    // one connection, and no connection outlives the event.
    class ConnectionScope {
    public:
        explicit ConnectionScope(GlobalUsersWindow& w);
        ~ConnectionScope();
        ConnectionScope(const ConnectionScope&) = delete;
        ConnectionScope& operator=(const ConnectionScope&) = delete;

    private:
        GlobalUsersWindow& m_window;
    };
    platform::Database& connection();

    void buildControls();
    void fitToFont();
    bool load();
    void unload();
    void currentRowChanged(int row);
    void moveToRow(int row);
    int currentRow() const;
    QPair<int, int> selectedRowRange() const;
    void fillNamesList(QVector<NameRow> rows, ListMode mode, const QStringList& headings);
    void showFirstRow();
    GlobalUserRecord formRecord() const;
    // The record form as a save stores it: a name the rule refuses is replaced by the name the
    // user has now (so only that name stays unsaved), and refusal says why.
    GlobalUserRecord recordToStore(std::optional<NameRefusal>& refusal) const;
    void fillForm(const GlobalUserRecord& r);
    void refreshListCells(int userId, const GlobalUserRecord& stored, bool withCode);
    // Runs a write of the shown record; a failure is reported as "Global Update" and the shown
    // user read again. The saving and code-run busy states end on every path.
    bool runSave(const std::function<void()>& write);
    // Saves the form, a name the rule refuses excepted: the user is told, and the result is false
    // (a failed save is reported as such and gives true: it refuses no move).
    bool storeRecord(int userId, unsigned slotFields);
    void reloadShownUser();
    void saveShownUser();
    void paintDoors(const std::array<DoorColour, 97>& colours);
    // Runs the validator of the field that holds the focus; false when it refused.
    bool validateFocusedField();
    bool pinValidate(bool closing);
    void runCodes(bool generate, std::optional<std::pair<int, int>> range);
    bool runValidator(QWidget* field);
    void refuseFocusLeave(QWidget* field);
    void namesListRightClick(const QPoint& globalPos);
    void connectCardCommands();

    // User assignment (GlobalUsersWindowAssignment.cpp).
    void buildAssignment();
    void placementBoxClicked(QCheckBox* box, bool checked);
    void endDoorStep(bool allLocksWasOn);
    // The pop-up of the door under the mouse (pos in the grid's viewport).
    void doorGridRightClick(const QPoint& pos, const QPoint& globalPos);
    void doorGridKey(const QString& text);
    // Return, Space and the menu keys on the door grid; true when the key was used.
    bool doorGridKeyPressed(QKeyEvent* key);
    // The pop-up menu of the door grid's current door or the names list's current row, opened
    // from the keyboard.
    void openMenuByKey(QWidget* view);
    void deleteUser();

    std::optional<platform::Database> m_db;
    int m_connectionUsers = 0;
    bool m_loaded = false;
    bool m_unloaded = false;
    int m_moving = 0;                // the list is moved or rebuilt by code: no save, no load
    int m_shownUserId = 0;           // the user whose record the form shows, 0 for none
    QString m_pinOnEntry;            // the PIN before the edit
    GlobalUserRecord m_loadedRecord; // the shown user's record as last read or saved
    bool m_settingSearch = false;    // the search box's text is set by code
    QWidget* m_refused = nullptr;    // the field a refused validator keeps the focus in
    bool m_validating = false;
    std::array<QString, 97> m_doorModel;
    QSet<int> m_badDoorsReported;
    int m_lastRemovedLockNo = 0; // the lock of the slot in DoorSlotNo
    QString m_typedKeys;         // the characters typed into the door grid

    NamesListModel* m_namesModel = nullptr;
    QTableView* m_namesList = nullptr;
    RuleLineEdit* m_firstNameBox = nullptr;
    RuleLineEdit* m_lastNameBox = nullptr;
    RuleLineEdit* m_addressBox = nullptr;
    RuleLineEdit* m_cityBox = nullptr;
    RuleLineEdit* m_stateBox = nullptr;
    RuleLineEdit* m_zipBox = nullptr;
    RuleLineEdit* m_socialBox = nullptr;
    RuleLineEdit* m_phoneBox = nullptr;
    QLabel* m_userNumberLabel = nullptr;
    RuleLineEdit* m_pinBox = nullptr;
    LimitedTextEdit* m_commentsBox = nullptr;
    std::array<QCheckBox*, 4> m_groupBoxes{};
    std::array<QCheckBox*, 4> m_levelBoxes{};
    QGroupBox* m_locksFrame = nullptr;
    QTableWidget* m_doorGrid = nullptr;
    QCheckBox* m_allLocksBox = nullptr;
    QCheckBox* m_firstSlotBox = nullptr;
    QCheckBox* m_supervisorBox = nullptr;
    QGroupBox* m_cardFrame = nullptr;
    QLineEdit* m_cardTypeBox = nullptr;
    QLineEdit* m_facilityBox = nullptr;
    QLineEdit* m_cardCodeBox = nullptr;
    RuleLineEdit* m_cardIdBox = nullptr;
    QLineEdit* m_rawDataBox = nullptr;
    QPushButton* m_addCardsButton = nullptr;
    QPushButton* m_removeCardButton = nullptr;
    QComboBox* m_searchKindBox = nullptr;
    RuleLineEdit* m_searchBox = nullptr;
    Tagwell* m_reader = nullptr;
    QPushButton* m_resetSearchButton = nullptr;
    QPushButton* m_deleteUserButton = nullptr;
    QPushButton* m_closeButton = nullptr;
};

// The import of the Lock Data window's selected slots (lockData().ImportSlots) into global users,
// run while neither window is shown; it then opens the Global Users window after a last OK in the
// chooser, else the Lock Data window again.
void ImportUsers();

// Makes the window available to the main window under its name "GblUsers".
void registerGlobalUsersWindow();

} // namespace users
