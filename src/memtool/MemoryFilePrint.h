#pragma once

#include "shell/GridPrint.h"

#include <QByteArray>

namespace memtool {

// Lays a memory page file out for printing: each byte as two upper-case hex digits, sixteen to a
// line at print columns 4, 8, ... 64 (a print column is the width of one digit), lines running on
// to the next page. No title, heading or address column.
void layOutMemoryFile(shell::gridprint::Document& doc, const QByteArray& bytes,
                      const shell::gridprint::TextMeasure& measure);

} // namespace memtool
