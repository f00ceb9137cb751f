#pragma once

#include <QGuiApplication>
#include <QScreen>
#include <QString>

namespace testsupport {

// For a test registered once per screen (add_quillon_test ... SCREENS): empty when the screen is
// the one the run was made for (QUILLON_TEST_SCREEN, "1366x768" or "2560x1440@2" for a scale of
// 2), or when the run names none; otherwise what is wrong, so that a run whose platform ignored
// the screen it was given fails instead of testing on another.
inline QString testScreenProblem()
{
    const QString wanted = qEnvironmentVariable("QUILLON_TEST_SCREEN");
    if (wanted.isEmpty())
        return {};
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return QStringLiteral("no screen");
    const qreal scale = screen->devicePixelRatio();
    const QSize pixels = screen->geometry().size() * scale;
    QString got = QStringLiteral("%1x%2").arg(pixels.width()).arg(pixels.height());
    if (scale != 1.0)
        got += QStringLiteral("@%1").arg(scale);
    if (got == wanted)
        return {};
    return QStringLiteral("this run is for the screen %1 but the screen is %2").arg(wanted, got);
}

} // namespace testsupport
