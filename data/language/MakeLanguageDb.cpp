// Builds the language database from the English texts: one row per text number 1000 to 3000,
// column English. Usage: MakeLanguageDb English.tsv Language.mdb
#include "platform/Database.h"
#include "texts/LanguageDb.h"
#include "texts/TextList.h"
#include "texts/TextTable.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: MakeLanguageDb English.tsv Language.mdb\n");
        return 2;
    }
    QFile source(args[1]);
    if (!source.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "MakeLanguageDb: cannot read %s\n", qPrintable(args[1]));
        return 1;
    }
    QString error;
    const QMap<int, QString> texts = texts::parseTextList(source.readAll(), &error);
    if (!error.isEmpty()) {
        std::fprintf(stderr, "MakeLanguageDb: %s\n", qPrintable(error));
        return 1;
    }
    // Written beside the target and moved into place, so a failed run never leaves half a file.
    const QString target = args[2];
    const QString temp = target + QStringLiteral(".new");
    QFile::remove(temp);
    try {
        platform::Database db = platform::Database::create(temp);
        texts::LanguageDb::createSchema(db);
        platform::Transaction trans(db);
        for (int n = texts::FirstTextNumber; n <= texts::LastTextNumber; ++n)
            db.execute(QStringLiteral(
                           "INSERT INTO \"Languages\" (\"StringNo\", \"English\") VALUES (?, ?)"),
                       {n, texts.contains(n) ? QVariant(texts.value(n)) : QVariant()});
        trans.commit();
        db.close();
    } catch (const platform::DbError& e) {
        std::fprintf(stderr, "MakeLanguageDb: %s\n", qPrintable(e.description()));
        QFile::remove(temp);
        return 1;
    }
    // New databases are their owner's alone; the shipped texts are read by every user.
    QFile::setPermissions(temp, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                    QFileDevice::ReadGroup | QFileDevice::ReadOther);
    QFile::remove(target);
    if (!QFile::rename(temp, target)) {
        std::fprintf(stderr, "MakeLanguageDb: cannot write %s\n", qPrintable(target));
        return 1;
    }
    return 0;
}
