#pragma once

#include <QDialog>
#include <QList>

#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace shell {

// The translation editor over the language database of the program folder: adds and removes
// language columns and goes through the texts one by one, storing translations in edit mode.
// Its captions are fixed English texts.
class TranslationEditor : public QDialog {
    Q_OBJECT
public:
    explicit TranslationEditor(QWidget* parent = nullptr);
    ~TranslationEditor() override;

    QLabel* m_phraseCaption = nullptr;
    QLabel* lbString = nullptr;
    QLabel* lbStrNo = nullptr;
    QLabel* m_findCaption = nullptr;
    QLineEdit* txString = nullptr;
    QLabel* m_languageCaption = nullptr;
    QComboBox* cbLang = nullptr;
    QPushButton* cmdEditMode = nullptr;
    QLineEdit* txMode = nullptr;
    QLabel* m_translationCaption = nullptr;
    QLineEdit* txTranslate = nullptr;
    QPushButton* cmdPrev = nullptr;
    QPushButton* cmdNext = nullptr;
    QListWidget* lsLang = nullptr;
    QLabel* m_newLanguageCaption = nullptr;
    QLineEdit* txLang = nullptr;
    QPushButton* cmdLang = nullptr;
    QPushButton* cmdRemLang = nullptr;
    QPushButton* cmdClose = nullptr;

    bool editMode() const { return m_edit; }
    QString currentLanguage() const { return m_language; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void readLists();
    void showRow(int row, bool nullAsBlank);
    void step(int delta);
    void storeCurrent();
    void setEditMode(bool on);
    void addLanguage();
    void removeLanguage();
    void languageChosen(int index);
    bool numberKey(int key, const QString& typed);
    void fail(const QString& what);

    QString m_path;
    QList<int> m_numbers;
    int m_row = 0;
    QString m_language; // empty: no translation language
    bool m_edit = false;
};

} // namespace shell
