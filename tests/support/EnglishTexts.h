#pragma once

#include "texts/TextList.h"
#include "texts/TextTable.h"

#include <QFile>
#include <QTest>

namespace testsupport {

// The program's texts first to last in English, as data/language/English.tsv gives them to the
// language database, so that a test can match a message by its words. The file is read once per
// test program (fixtures load the texts for every case).
inline void loadEnglishTexts(int first = texts::FirstTextNumber, int last = texts::LastTextNumber)
{
    static QString error;
    static const QMap<int, QString> english = [] {
        QFile list(qEnvironmentVariable("QUILLON_SOURCE_DIR") +
                   QStringLiteral("/data/language/English.tsv"));
        if (!list.open(QIODevice::ReadOnly)) {
            error = list.fileName() + QStringLiteral(": ") + list.errorString();
            return QMap<int, QString>();
        }
        return texts::parseTextList(list.readAll(), &error);
    }();
    QVERIFY2(!english.isEmpty(), qPrintable(error));
    for (auto it = english.lowerBound(first); it != english.end() && it.key() <= last; ++it)
        texts::setLangText(it.key(), it.value());
}

// The program's own texts (the numbers after the design's), in English.
inline void loadOwnEnglishTexts()
{
    loadEnglishTexts(3001);
}

} // namespace testsupport
