#pragma once

// The reports of a lock's programmable features: the text file "Features.Log" (one layout for every
// family) and the two printed layouts (family 1; families 2 and 3), built as page descriptions that
// the window layer's printer draws.

#include "features/FeatureRow.h"
#include "shell/GridPrint.h"

#include <QString>
#include <QStringList>

namespace features {

// The lines of Features.Log for the row. The account description loses its trailing blanks, the
// lock description keeps them. Lines are complete; the file writer ends each with CR LF.
// A column the table lacks stops the report there (as writing it would): the lines finished so far
// are in lines, the unfinished one in partial, and the result is false with missingColumn named.
struct FeaturesFileText {
    QStringList lines;
    QString partial;
    QString missingColumn;
    bool complete() const { return missingColumn.isEmpty(); }
};
FeaturesFileText featuresFileLines(const StoredFeatureRow& stored, const QString& acctDesc,
                                   const QString& lockDesc);

// Geometry every printed layout shares, in twips, measured in the window's font.
struct FeatureReportGeometry {
    double leftX = 1440;
    double rightX = 0;      // half the page width
    double sampleWidth = 0; // width of "Remote Release While Disabled"
    double cell = 0;        // a check square's side: the height of "X"
    double lineHeight = 0;
    double leftBoxX() const { return leftX + sampleWidth + 720; }
    double rightBoxX() const { return rightX + sampleWidth + 720; }
};
FeatureReportGeometry reportGeometry(const shell::gridprint::Document& doc,
                                     const shell::gridprint::TextMeasure& measure);

// The title line: six blanks, text 1363, the account in parentheses (trailing blanks removed), a
// dash, the lock and one more closing parenthesis, then five blanks.
QString featureReportTitle(const QString& acctDesc, const QString& lockDesc);

// Prints the row into doc in the layout of the family (1; 2 or 3). A layout that would pass the
// page's end continues on a new page. Columns the table lacks print as Null.
void printFeaturesFamily1(shell::gridprint::Document& doc,
                          const shell::gridprint::TextMeasure& measure, const FeatureRow& row,
                          const QString& acctDesc, const QString& lockDesc);
void printFeaturesFamily23(shell::gridprint::Document& doc,
                           const shell::gridprint::TextMeasure& measure, const FeatureRow& row,
                           const QString& acctDesc, const QString& lockDesc);

} // namespace features
