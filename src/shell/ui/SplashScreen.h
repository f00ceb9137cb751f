#pragma once

#include <QDialog>

namespace shell {

// The splash window shown while the program loads.
class SplashScreen : public QDialog {
    Q_OBJECT
public:
    explicit SplashScreen(QWidget* parent = nullptr);
    // Shows the splash for ms milliseconds while events run, then closes it.
    static void LoadSplash(int ms = 2000);
};

} // namespace shell
