#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

namespace texts {

// The English texts kept as data: UTF-8 lines "<number><TAB><text>", '#' lines are comments. In a
// text, "\n" stands for a line break (CR LF), "\t" for a tab and "\\" for a backslash. Numbers must
// be text numbers (isTextNumber), each at most once; otherwise error names the line.
QMap<int, QString> parseTextList(const QByteArray& data, QString* error);

} // namespace texts
