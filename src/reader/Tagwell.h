#pragma once

#include <QWidget>

// The desk card-reader control. It listens on a serial port for the reader's card frames and
// announces each card read.
class Q_DECL_EXPORT Tagwell : public QWidget {
    Q_OBJECT
public:
    explicit Tagwell(QWidget* parent = nullptr);
};
