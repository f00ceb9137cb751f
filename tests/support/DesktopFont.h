#pragma once

#include <QFontInfo>
#include <QGuiApplication>
#include <QString>

namespace testsupport {

// For a test registered once per font family (add_quillon_test ... FONTS): empty when the
// desktop's font is the family the run was made for (QUILLON_TEST_FONT), or when the run names
// none; otherwise what is wrong, so a machine without the family fails rather than testing the
// layout under another font.
inline QString desktopFontProblem()
{
    const QString wanted = qEnvironmentVariable("QUILLON_TEST_FONT");
    // Without the foundry some families carry: "Nimbus Sans [urw]".
    const QString got =
        QFontInfo(QGuiApplication::font()).family().section(QStringLiteral(" ["), 0, 0);
    if (wanted.isEmpty() || got == wanted)
        return {};
    return QStringLiteral("this run is for the font \"%1\" but the desktop's font is \"%2\": "
                          "install the font's package (scripts/install-deps)")
        .arg(wanted, got);
}

} // namespace testsupport
