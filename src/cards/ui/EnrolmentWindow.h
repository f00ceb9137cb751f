#pragma once

#include "cards/CardLayout.h"
#include "cards/DriverRegistration.h"

#include <QDialog>

#include <array>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class Tagwell;

namespace cards {

// The card enrolment window: one enrolment per opening, by a driver plug-in, a user-defined
// layout or the desk reader. Its result is left in enrolment().EnrolledCards; it hides itself
// (accepted) after a build or a read and is rejected by Cancel (or Esc), which marks the
// enrolment cancelled. A reader read that enrols nothing (a spoiled read, a card its driver cannot
// decode) says why and leaves the window open for the next read. Its texts are fixed English.
class EnrolmentWindow : public QDialog {
    Q_OBJECT
public:
    explicit EnrolmentWindow(QWidget* parent = nullptr,
                             int registrationWaitMs = RegistrationWaitMs);
    ~EnrolmentWindow() override;

    // Lists the layouts of the profile file and loads the first.
    void LoadCardInfo(const QString& iniFile);
    void LoadCard();
    bool SaveCard();
    // Writes the reader and type choices to ProxIni.ini and hides the window.
    void CloseFC();
    void tellEnrolled();

    void buildCardData();
    void cancel();
    void CardRead(const QString& iRawCardData, const QString& CardType, const QString& ValidRead);

    static const QString UnknownType;
    static const QString UserDefinedType;

public slots:
    void reject() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    void load(int registrationWaitMs);
    void applyType();
    void applyReaderBox();
    void setOpen(QWidget* box, bool open);
    QString selectedType() const;
    LayoutTexts layoutTexts() const;
    // The count of a run: "1" unless Sequential Add is on; nothing when the answer is refused.
    std::optional<int> askCount(bool fromReader);
    bool buildWithDriver(int count);
    bool buildWithLayout(int count);

    QComboBox* m_typeBox = nullptr;
    QComboBox* m_layoutNameBox = nullptr;
    // Bit length, then the positions and lengths in Generic.ini key order ("Text1" 0, 3 to 12).
    std::array<QLineEdit*, 11> m_layoutBoxes{};
    QComboBox* m_leftParityBox = nullptr;
    QComboBox* m_rightParityBox = nullptr;
    QLineEdit* m_cardBox = nullptr;
    QLineEdit* m_facilityBox = nullptr;
    QLineEdit* m_issueBox = nullptr;
    QCheckBox* m_readerBox = nullptr;
    QCheckBox* m_sequentialBox = nullptr;
    Tagwell* m_reader = nullptr;
    QPushButton* m_buildButton = nullptr;
    QPushButton* m_cancelButton = nullptr;
    bool m_loading = false;
};

} // namespace cards
