#pragma once

#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>

// Grid printing: a data grid as a ruled table with a title box and a grey caption row on every
// page, cells that wrap over as many lines as they need, and records that continue on the next
// page. This builds the pages as drawing operations in twips (1440 per inch, measured from the top
// left of the printable area); the window layer's ReportPrinter draws them on a printer or a PDF.
namespace shell::gridprint {

struct Column {
    QString caption;
    QString field; // record field shown; empty: the record's "#<index>" entry (a computed cell)
    double width = 1440;  // twips
    QString numberFormat; // e.g. "0", "0.00"; empty: the value's own text
    bool visible = true;
};

enum class Painter {
    Row,   // every value as its text
    Log,   // a record whose key field is Null, empty or "None" prints as an empty row
    Sched, // time zone grids: month numbers by name, 15 in the month column and 0 in the day column
           // "All"
};

struct Grid {
    QString caption; // empty: no title box
    QList<Column> columns;
    int firstSelectedColumn = -1; // a selected column range prints only its visible columns
    int lastSelectedColumn = -1;
    QString fontName = QStringLiteral("Arial");
    double fontSize = 8;
    Painter painter = Painter::Row;
    QString logKeyField; // Log: the field whose emptiness blanks a record
    QString monthField;  // Sched: the month column
    QString dayField;    // Sched: the day column
};

// Text sizes in twips in the grid's font; the printer supplies them.
class TextMeasure {
public:
    virtual ~TextMeasure() = default;
    virtual double width(const QString& text) const = 0;
    virtual double height(const QString& text) const = 0;
    // The width in the bold face of the same font (report titles).
    virtual double boldWidth(const QString& text) const { return width(text); }
};

struct Op {
    enum Kind { Line, Box, GreyBox, Text };
    Kind kind = Line;
    int x1 = 0, y1 = 0, x2 = 0,
        y2 = 0; // a line's ends, a box's corners, a text's top left in x1/y1
    QString text;
    bool bold = false; // a text's face
    bool underline = false;
};
struct Page {
    QList<Op> ops;
};

// A print job: its pages and the current position. Several grids may print into one document;
// each begins at the current position, never above the top margin.
struct Document {
    int pageWidth = 0; // twips of the printable area
    int pageHeight = 0;
    QString fontName = QStringLiteral("Arial");
    double fontSize = 8;
    QList<Page> pages{Page{}};
    double x = 0;
    double y = 0;
};

enum class Result {
    Printed,
    NoRecords, // text 1594 was shown; nothing printed
    NoColumns, // no visible column to print; nothing printed
    Overflow,  // a position outside the printer's whole-twip range; the pages built so far stay
};
// Prints records (each a map from field name to value; for rows selected in the grid, only
// those rows in the selection's order) as grid into doc.
Result PrintGrid(Document& doc, const Grid& grid, const QList<QVariantMap>& records,
                 const TextMeasure& measure);

// The text a cell shows for a value (Null empty, True "X ", False empty, dates in the system's
// short form, numbers in the column's number format).
QString CellText(const QVariant& value, const QString& numberFormat);

// A whole number of twips: the nearest, halves to even; throws std::overflow_error outside
// -32768 to 32767.
int twips(double value);

} // namespace shell::gridprint
