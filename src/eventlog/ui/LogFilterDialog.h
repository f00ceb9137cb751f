#pragma once

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace eventlog::ui {

class EventLogWindow;

// The filter dialog: narrows the viewer's rows to those whose chosen field matches a value.
class LogFilterDialog : public QDialog {
    Q_OBJECT
public:
    explicit LogFilterDialog(EventLogWindow* viewer);

    // Fills the field list and chooses its empty entry.
    void LoadComboLog();
    void ok();
    void defaultView();

    QComboBox* fieldBox() const { return m_fieldBox; }
    QLineEdit* valueBox() const { return m_valueBox; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyLength(bool clear);

    EventLogWindow* m_viewer;
    QComboBox* m_fieldBox = nullptr;
    QLabel* m_equals = nullptr;
    QLineEdit* m_valueBox = nullptr;
    QPushButton* m_defaultViewButton = nullptr;
    QPushButton* m_okButton = nullptr;
    QPushButton* m_cancelButton = nullptr;
};

} // namespace eventlog::ui
