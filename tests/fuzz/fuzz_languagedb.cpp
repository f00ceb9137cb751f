// The language database as the start-up loads it: the input is written as Language.mdb in a
// program folder of its own and the text table is filled from it, for English and for a
// translation. Whatever the file holds, the loader ends with a table of every text number
// in which no text read is blank.
#include "FuzzRequire.h"
#include "platform/Prompt.h"
#include "texts/TextTable.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QTemporaryDir folder;
    require(folder.isValid());
    const QString programDir = folder.path() + QLatin1Char('/');
    {
        QFile f(programDir + texts::LanguageDbName);
        require(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        require(f.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size)) ==
                static_cast<qint64>(size));
    }
    for (const QString& language : {QStringLiteral("English"), QStringLiteral("Deutsch")}) {
        texts::resetTextTable();
        const bool loaded = texts::LoadLang(programDir, language);
        const texts::TextTableState& table = texts::textTable();
        require(table.loaded == loaded && !table.noLanguage);
        require(table.texts.size() == texts::LastTextNumber - texts::FirstTextNumber + 1);
        // A row read is its text or "<n> Undefined", never blanks; a text with no row is empty.
        for (int n = texts::FirstTextNumber; n <= texts::LastTextNumber; ++n) {
            const QString text = texts::LangText(n);
            require(text.isEmpty() || !text.trimmed().isEmpty());
        }
    }
    // Anything the engine left beside the file goes, so that each input starts alike.
    for (const char* extra : {"-journal", "-wal", "-shm"})
        QFile::remove(programDir + texts::LanguageDbName + QLatin1String(extra));
    return 0;
}
