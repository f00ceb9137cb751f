#include "platform/ProfileFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace platform;

class TestProfileFile : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    QString path() const { return dir.path() + QStringLiteral("/Brevik.ini"); }
    QByteArray contents() const
    {
        QFile f(path());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    void put(const QByteArray& bytes)
    {
        QFile f(path());
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }

private slots:
    void init() { QFile::remove(path()); }

    void missingFileGivesDefault()
    {
        QCOMPARE(ProfileFile::read(path(), "Comm", "Comm Port", "None"), QString("None"));
        QVERIFY(!QFile::exists(path()));
    }

    void writeCreatesFileSectionsAndKeysInOrder()
    {
        QVERIFY(ProfileFile::write(path(), "Comm", "Comm Port", "1"));
        QVERIFY(ProfileFile::write(path(), "Options", "SVCompile", "False"));
        QVERIFY(ProfileFile::write(path(), "Options", "LogAutoLoad", "True"));
        QVERIFY(ProfileFile::write(path(), "Comm", "Speed", "9600"));
        QCOMPARE(contents(), QByteArray("[Comm]\r\nComm Port=1\r\nSpeed=9600\r\n\r\n"
                                        "[Options]\r\nSVCompile=False\r\nLogAutoLoad=True\r\n"));
    }

    void lookupIgnoresCaseAndBlanks_data()
    {
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");
        QTest::newRow("exact") << "StartUp"
                               << "Directory"
                               << "/data/x/";
        QTest::newRow("lower section") << "startup"
                                       << "Directory"
                                       << "/data/x/";
        QTest::newRow("upper key") << "STARTUP"
                                   << "DIRECTORY"
                                   << "/data/x/";
        QTest::newRow("missing key") << "StartUp"
                                     << "Schedule"
                                     << "dflt";
        QTest::newRow("missing section") << "Carrel"
                                         << "Directory"
                                         << "dflt";
        QTest::newRow("key in other section") << "Comm"
                                              << "Directory"
                                              << "dflt";
    }
    void lookupIgnoresCaseAndBlanks()
    {
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, expected);
        put("[Comm]\nComm Port = 2 \n  [ StartUp ]  \n  Directory  =   /data/x/   \n");
        QCOMPARE(ProfileFile::read(path(), section, key, "dflt"), expected);
    }

    void writeReplacesInPlaceKeepingOthers()
    {
        put("; comment\r\n[Comm]\r\ncomm port=2\r\nOther=a\r\n[Options]\r\nReader=False\r\n");
        QVERIFY(ProfileFile::write(path(), "COMM", "Comm Port", "4"));
        QCOMPARE(
            contents(),
            QByteArray(
                "; comment\r\n[Comm]\r\nComm Port=4\r\nOther=a\r\n[Options]\r\nReader=False\r\n"));
        QCOMPARE(ProfileFile::read(path(), "comm", "COMM PORT", ""), QString("4"));
    }

    void newKeyGoesToEndOfItsSection()
    {
        put("[A]\r\nx=1\r\n\r\n[B]\r\ny=2\r\n");
        QVERIFY(ProfileFile::write(path(), "a", "z", "3"));
        QCOMPARE(contents(), QByteArray("[A]\r\nx=1\r\nz=3\r\n\r\n[B]\r\ny=2\r\n"));
    }

    void maxCharsCutsValue()
    {
        put("[Database]\nCounter=123456\n");
        QCOMPARE(ProfileFile::read(path(), "Database", "Counter", "0", 4), QString("1234"));
        QCOMPARE(ProfileFile::read(path(), "Database", "Missing", "abcdef", 4), QString("abcd"));
    }

    void windows1252FileReadsRight()
    {
        put("[Settings]\nLanguage=Fran\xE7"
            "ais\nQuote=\x93x\x94\n");
        QCOMPARE(ProfileFile::read(path(), "Settings", "Language", ""),
                 QString::fromUtf8("Français"));
        QCOMPARE(ProfileFile::read(path(), "Settings", "Quote", ""),
                 QString::fromUtf8("\u201Cx\u201D"));
        // A write keeps the other values and stores them as UTF-8.
        QVERIFY(ProfileFile::write(path(), "Settings", "Index", "1"));
        QVERIFY(contents().contains(QByteArray("Language=Fran\xC3\xA7"
                                               "ais")));
    }

    // A settings file saved as "Unicode" (UTF-16 with its mark) or as UTF-8 with a mark reads
    // whole, and a write stores every key back as UTF-8 without a mark.
    void fileWithByteOrderMarkReadsAndKeepsEveryKey_data()
    {
        QTest::addColumn<QString>("encoding");
        QTest::newRow("utf-16 le") << "UTF-16LE";
        QTest::newRow("utf-16 be") << "UTF-16BE";
        QTest::newRow("utf-8 with mark") << "UTF-8";
    }
    void fileWithByteOrderMarkReadsAndKeepsEveryKey()
    {
        QFETCH(QString, encoding);
        const QString text =
            QString::fromUtf8("[Settings]\r\nLanguage=Fran\u00e7ais\r\nUserAdd=False\r\n[StartUp]"
                              "\r\nDirectory=/srv/d\u00e9p\u00f4t/\r\n");
        QByteArray bytes;
        if (encoding == "UTF-8") {
            bytes = "\xEF\xBB\xBF" + text.toUtf8();
        } else {
            const bool le = encoding == "UTF-16LE";
            bytes = le ? QByteArray("\xFF\xFE") : QByteArray("\xFE\xFF");
            for (QChar c : text) {
                const char lo = static_cast<char>(c.unicode() & 0xFF);
                const char hi = static_cast<char>(c.unicode() >> 8);
                bytes.append(le ? lo : hi).append(le ? hi : lo);
            }
        }
        put(bytes);
        QCOMPARE(ProfileFile::read(path(), "Settings", "Language", ""),
                 QString::fromUtf8("Fran\u00e7ais"));
        QCOMPARE(ProfileFile::read(path(), "StartUp", "Directory", ""),
                 QString::fromUtf8("/srv/d\u00e9p\u00f4t/"));
        QVERIFY(ProfileFile::write(path(), "Settings", "UserAdd", "True"));
        QCOMPARE(contents(),
                 QString::fromUtf8("[Settings]\r\nLanguage=Fran\u00e7ais\r\nUserAdd=True\r\n"
                                   "[StartUp]\r\nDirectory=/srv/d\u00e9p\u00f4t/\r\n")
                     .toUtf8());
    }

    void valueWithEqualsSignKeepsIt()
    {
        QVERIFY(ProfileFile::write(path(), "S", "K", "a=b"));
        QCOMPARE(ProfileFile::read(path(), "S", "K", ""), QString("a=b"));
    }

    // Blanks at a value's ends are not kept: the file holds the value trimmed and a read gives
    // it so, as a read would drop them from any file. Quotes are ordinary characters.
    void valueWrittenAndReadBack_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("readBack");
        QTest::newRow("plain") << "Even" << QByteArray("K=Even") << "Even";
        QTest::newRow("trailing blank") << "Odd " << QByteArray("K=Odd") << "Odd";
        QTest::newRow("leading blank") << " 0" << QByteArray("K=0") << "0";
        QTest::newRow("only blanks") << "    " << QByteArray("K=") << "";
        QTest::newRow("tabs") << "\t1\t" << QByteArray("K=1") << "1";
        QTest::newRow("inner blanks")
            << "Comm Port 1" << QByteArray("K=Comm Port 1") << "Comm Port 1";
        QTest::newRow("quoted") << "\" x \"" << QByteArray("K=\" x \"") << "\" x \"";
        QTest::newRow("folder") << "/srv/data /" << QByteArray("K=/srv/data /") << "/srv/data /";
    }
    void valueWrittenAndReadBack()
    {
        QFETCH(QString, value);
        QFETCH(QByteArray, line);
        QFETCH(QString, readBack);
        QVERIFY(ProfileFile::write(path(), "S", "K", value));
        QCOMPARE(contents(), "[S]\r\n" + line + "\r\n");
        QCOMPARE(ProfileFile::read(path(), "S", "K", "dflt"), readBack);
    }

    // A line break would split the line and add lines of its own (a key, a section): the write
    // is refused and the file stays as it was.
    void lineBreakRefused_data()
    {
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::newRow("value LF") << "S"
                                  << "K"
                                  << "/srv/a\n[Comm]\nComm Port=9";
        QTest::newRow("value CR") << "S"
                                  << "K"
                                  << "a\rb";
        QTest::newRow("key") << "S"
                             << "K\nX"
                             << "1";
        QTest::newRow("section") << "S\r\nT"
                                 << "K"
                                 << "1";
    }
    void lineBreakRefused()
    {
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, value);
        put("[S]\r\nK=old\r\n");
        QVERIFY(!ProfileFile::write(path(), section, key, value));
        QCOMPARE(contents(), QByteArray("[S]\r\nK=old\r\n"));
    }

    void unwritableFolderFailsWithoutFile()
    {
        if (::geteuid() == 0)
            QSKIP("root writes anywhere");
        QTemporaryDir ro;
        QFile::setPermissions(ro.path(), QFile::ReadOwner | QFile::ExeOwner);
        QVERIFY(!ProfileFile::write(ro.path() + "/Brevik.ini", "Comm", "Comm Port", "1"));
        QVERIFY(!QFile::exists(ro.path() + "/Brevik.ini"));
    }

    void removeKeyAndNames()
    {
        put("[A]\nx=1\ny=2\n[B]\nz=3\n");
        QVERIFY(ProfileFile::removeKey(path(), "a", "X"));
        QCOMPARE(ProfileFile::keyNames(path(), "A"), QStringList{"y"});
        QCOMPARE(ProfileFile::sectionNames(path()), (QStringList{"A", "B"}));
    }
};

QTEST_GUILESS_MAIN(TestProfileFile)
#include "tst_profilefile.moc"
