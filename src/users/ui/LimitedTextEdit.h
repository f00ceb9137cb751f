#pragma once

#include <QPlainTextEdit>

namespace users {

// A multi-line text box that takes typing and pasting up to a number of characters; a longer text
// set by code is shown whole.
class LimitedTextEdit : public QPlainTextEdit {
    Q_OBJECT
public:
    LimitedTextEdit(int maxLength, QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    int room() const;
    int m_maxLength;
};

} // namespace users
