/*
 * Checks reading and writing of an INI-style settings file through ProfileFile's static functions,
 * with the bytes on disk as the measure. A case lays down exact bytes with put() or starts from no
 * file, calls read, write, removeKey or a listing function on path(), and compares the returned
 * value or the whole of contents(). The cases share one temporary folder and one file name, so
 * init() removes the file before each of them. Where a write must be refused, the case checks both
 * that the call reports failure and that the file is still what it was.
 */
#include "platform/ProfileFile.h"
#include "support/Utf16Bytes.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace platform;

class TestProfileFile : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    QString path() const { return dir.path() + QStringLiteral("/Brevik.ini"); }
    // Gives empty bytes for a missing file as well as for an empty one, so only a comparison with
    // non-empty bytes also shows that the file exists.
    QByteArray contents() const
    {
        QFile f(path());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Replaces the whole file. The QFile closes as it goes out of scope, so the bytes are there
    // for the ProfileFile call that follows. A failed open marks the case failed but returns from
    // this helper alone.
    void put(const QByteArray& bytes)
    {
        QFile f(path());
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }

private slots:
    // Runs before each case and each data row. The folder lives as long as the test object, so a
    // file left by one row would otherwise be read by the next.
    void init() { QFile::remove(path()); }

    void missingFileGivesDefault()
    {
        QCOMPARE(ProfileFile::read(path(), "Comm", "Comm Port", "None"), QString("None"));
        // A read must not create the file as a side effect.
        QVERIFY(!QFile::exists(path()));
    }

    void writeCreatesFileSectionsAndKeysInOrder()
    {
        QVERIFY(ProfileFile::write(path(), "Comm", "Comm Port", "1"));
        QVERIFY(ProfileFile::write(path(), "Options", "SVCompile", "False"));
        QVERIFY(ProfileFile::write(path(), "Options", "LogAutoLoad", "True"));
        // [Options] already follows [Comm] here, so this key has to go in before the blank line
        // that separates the two sections, not at the end of the file.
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
        // [Comm] exists but holds only Comm Port, so the search must stop at the next section
        // header and not go on to find Directory under [StartUp].
        QTest::newRow("key in other section") << "Comm"
                                              << "Directory"
                                              << "dflt";
    }
    void lookupIgnoresCaseAndBlanks()
    {
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, expected);
        // Blanks stand around the brackets, inside them, around the equals sign and after the
        // value, and lines end in LF alone; the value still has to come out as /data/x/.
        put("[Comm]\nComm Port = 2 \n  [ StartUp ]  \n  Directory  =   /data/x/   \n");
        QCOMPARE(ProfileFile::read(path(), section, key, "dflt"), expected);
    }

    void writeReplacesInPlaceKeepingOthers()
    {
        put("; comment\r\n[Comm]\r\ncomm port=2\r\nOther=a\r\n[Options]\r\nReader=False\r\n");
        // Section and key are looked up without regard to case. The header keeps the file's
        // spelling, [Comm], while the key line is written anew with the caller's: comm port=2
        // becomes Comm Port=4.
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
        // The new line z=3 goes after x=1 and before the blank line, so the gap still separates
        // [A] from [B].
        QVERIFY(ProfileFile::write(path(), "a", "z", "3"));
        QCOMPARE(contents(), QByteArray("[A]\r\nx=1\r\nz=3\r\n\r\n[B]\r\ny=2\r\n"));
    }

    void maxCharsCutsValue()
    {
        put("[Database]\nCounter=123456\n");
        QCOMPARE(ProfileFile::read(path(), "Database", "Counter", "0", 4), QString("1234"));
        // The limit holds for the default too: abcdef is cut to its first 4 characters, just like
        // a value from the file.
        QCOMPARE(ProfileFile::read(path(), "Database", "Missing", "abcdef", 4), QString("abcd"));
    }

    void windows1252FileReadsRight()
    {
        // The bytes are not valid UTF-8, as E7 is followed by a plain letter. In Windows-1252 it
        // is the c with cedilla, and 93 and 94 are the curly quotes. The literal is split after E7
        // because the next letter, a, is a hex digit and would be taken into the escape.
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
        QTest::newRow("utf-16 le without mark") << "UTF-16LE-bare";
        QTest::newRow("utf-16 be without mark") << "UTF-16BE-bare";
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
            // The marked and the bare name of an encoding begin alike, so this sets the byte order
            // for either; the -bare ending only leaves out the mark. utf16() takes true for
            // big-endian, hence !le.
            const bool le = encoding.startsWith("UTF-16LE");
            bytes = testsupport::utf16(text, !le);
            if (!encoding.endsWith("-bare"))
                bytes.prepend(le ? QByteArray("\xFF\xFE") : QByteArray("\xFE\xFF"));
        }
        put(bytes);
        QCOMPARE(ProfileFile::read(path(), "Settings", "Language", ""),
                 QString::fromUtf8("Fran\u00e7ais"));
        QCOMPARE(ProfileFile::read(path(), "StartUp", "Directory", ""),
                 QString::fromUtf8("/srv/d\u00e9p\u00f4t/"));
        QVERIFY(ProfileFile::write(path(), "Settings", "UserAdd", "True"));
        // The original text apart from UserAdd, in UTF-8 and with no mark in front, whatever
        // encoding it was read from.
        QCOMPARE(contents(),
                 QString::fromUtf8("[Settings]\r\nLanguage=Fran\u00e7ais\r\nUserAdd=True\r\n"
                                   "[StartUp]\r\nDirectory=/srv/d\u00e9p\u00f4t/\r\n")
                     .toUtf8());
    }

    // A file that holds no text in any form we read (UTF-16 that does not decode, binary bytes)
    // reads as empty and is never rewritten: a write would lose what it holds.
    void undecodableFileIsLeftAlone_data()
    {
        const QString text = QStringLiteral("[Settings]\r\nLanguage=English\r\n");
        QTest::addColumn<QByteArray>("bytes");
        // One byte follows the whole two-byte units, so the last unit is incomplete.
        QTest::newRow("marked utf-16, odd length")
            << QByteArray("\xFF\xFE" + testsupport::utf16(text, false) + "x");
        // Read big-endian, the tail is D800 and then 0041: a high surrogate followed by a plain
        // letter instead of its low half. The length 4 is given because the bytes hold NULs, at
        // which a plain C string would end.
        QTest::newRow("marked utf-16, lone surrogate") << QByteArray(
            "\xFE\xFF" + testsupport::utf16(text, true) + QByteArray("\xD8\x00\x00\x41", 4));
        // Little-endian this time: DC00, a low surrogate with no high one before it, and then
        // 0041.
        QTest::newRow("bare utf-16, lone surrogate")
            << QByteArray(testsupport::utf16(text, false) + QByteArray("\x00\xDC\x41\x00", 4));
        QTest::newRow("bare utf-16, odd length")
            << QByteArray(testsupport::utf16(text, false).chopped(1));
        // The two zero bytes fall on a unit boundary and so form one U+0000 between two texts that
        // would decode by themselves.
        QTest::newRow("bare utf-16 holding a NUL")
            << QByteArray(testsupport::utf16(text, false) + QByteArray(2, '\0') +
                          testsupport::utf16(text, false));
        QByteArray binary("SQLite format 3");
        binary.append(QByteArray(64, '\0')).append("\x10\x00\x01\x01[Settings]\n");
        QTest::newRow("binary") << binary;
    }
    void undecodableFileIsLeftAlone()
    {
        QFETCH(QByteArray, bytes);
        put(bytes);
        QVERIFY(!ProfileFile::isReadable(path()));
        QCOMPARE(ProfileFile::read(path(), "Settings", "Language", "dflt"), QString("dflt"));
        QVERIFY(ProfileFile::sectionNames(path()).isEmpty());
        QVERIFY(!ProfileFile::write(path(), "Settings", "UserAdd", "True"));
        QVERIFY(!ProfileFile::removeKey(path(), "Settings", "Language"));
        // Compared after both the write and the removal, so neither may have touched the file.
        QCOMPARE(contents(), bytes);
    }

    // A settings file that is not a regular file (a FIFO, directly or behind a link) is refused
    // without being opened: reading it would hold the start for ever. It reads as the defaults
    // and is never written over.
    void fifoIsRefusedWithoutBeingOpened_data()
    {
        QTest::addColumn<bool>("behindALink");
        QTest::newRow("FIFO") << false;
        QTest::newRow("link to a FIFO") << true;
    }
    void fifoIsRefusedWithoutBeingOpened()
    {
        QFETCH(bool, behindALink);
        // In the link row the FIFO has a name of its own and path() becomes the link to it. init()
        // clears only path(), so the FIFO's name is cleared here, as mkfifo fails on a name that
        // exists.
        const QString fifo = behindALink ? dir.path() + QStringLiteral("/pipe") : path();
        QFile::remove(fifo);
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        if (behindALink)
            QVERIFY(QFile::link(fifo, path()));
        QCOMPARE(ProfileFile::read(path(), "Settings", "Language", "dflt"), QString("dflt"));
        QVERIFY(!ProfileFile::isReadable(path()));
        QVERIFY(ProfileFile::sectionNames(path()).isEmpty());
        QVERIFY(!ProfileFile::write(path(), "Settings", "Language", "English"));
        QVERIFY(!ProfileFile::removeKey(path(), "Settings", "Language"));
        struct stat st {};
        // stat follows the link, so in both rows this looks at the FIFO itself. A write that put a
        // new file under the name would leave a regular file here.
        QCOMPARE(::stat(QFile::encodeName(path()).constData(), &st), 0);
        QVERIFY(S_ISFIFO(st.st_mode));
        QFile::remove(path());
        QFile::remove(fifo);
    }

    // A NUL byte here and there is part of the text, not a sign of UTF-16.
    void strayNulIsText()
    {
        // The length is spelled out because the text holds a NUL: lines of 11, 21, 8 and 13 bytes
        // make 53.
        put(QByteArray("[StartUp]\r\nDirectory=/srv/a\0b/\r\n[Comm]\r\nComm Port=1\r\n", 53));
        QVERIFY(ProfileFile::isReadable(path()));
        QCOMPARE(ProfileFile::read(path(), "StartUp", "Directory", ""),
                 QString::fromUtf8("/srv/a\0b/", 9));
        QVERIFY(ProfileFile::write(path(), "Comm", "Comm Port", "2"));
        QCOMPARE(contents(),
                 QByteArray("[StartUp]\r\nDirectory=/srv/a\0b/\r\n[Comm]\r\nComm Port=2\r\n", 53));
    }

    // Windows-1252 text with stray NULs balanced between even and odd places reads as text; saved
    // as UTF-8 its two-byte characters move the NULs after them to the other parity, and the file
    // would show the NUL pattern of UTF-16 and read as no text. Such a write is refused, and the
    // file stays as it was and reads as before.
    void writeThatWouldNotReadBackIsRefused_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        // The NULs stand at offsets 13, 15, 18 and 20, two odd and two even. As UTF-8 the byte E7
        // at offset 16 becomes two bytes, which moves the last two NULs to 19 and 21, and then all
        // four are at odd offsets.
        QTest::newRow("a value with NULs around a cedilla")
            << QByteArray("[S]\r\nN=1\r\nK=a\0b\0\xE7"
                          "c\0d\0\r\n",
                          23)
            << "S"
            << "N"
            << "2";
        QTest::newRow("found by fuzzing")
            << QByteArray::fromHex("5b5b5bfeff5b5b5b5b5b5b5b5b5b5b5b61006e00670075003d0a005b5b7300"
                                   "68ff000d000a45736e0067006c0069007373")
            << "Fuzz"
            << "DataDir"
            << "C:\\Quillon\\Data\\";
    }
    void writeThatWouldNotReadBackIsRefused()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, value);
        put(bytes);
        QVERIFY(ProfileFile::isReadable(path()));
        const QStringList sections = ProfileFile::sectionNames(path());
        const QString k = ProfileFile::read(path(), "S", "K", "none");
        QVERIFY(!ProfileFile::write(path(), section, key, value));
        QCOMPARE(contents(), bytes);
        QVERIFY(ProfileFile::isReadable(path()));
        QCOMPARE(ProfileFile::sectionNames(path()), sections);
        QCOMPARE(ProfileFile::read(path(), "S", "K", "none"), k);
    }

    void valueWithEqualsSignKeepsIt()
    {
        // The stored line is K=a=b: the key ends at the first equals sign and everything after it
        // is the value.
        QVERIFY(ProfileFile::write(path(), "S", "K", "a=b"));
        QCOMPARE(ProfileFile::read(path(), "S", "K", ""), QString("a=b"));
    }

    // A value is stored as given, blanks at its ends included (some files carry meaning in
    // them: a card layout's "Odd ", a four-blank field, " 1"); a read gives it without them, as a
    // read drops them from any file. Quotes are ordinary characters.
    void valueWrittenAndReadBack_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("readBack");
        QTest::newRow("plain") << "Even" << QByteArray("K=Even") << "Even";
        QTest::newRow("trailing blank") << "Odd " << QByteArray("K=Odd ") << "Odd";
        QTest::newRow("leading blank") << " 0" << QByteArray("K= 0") << "0";
        // The key is there, so the read gives an empty value and not the default dflt.
        QTest::newRow("only blanks") << "    " << QByteArray("K=    ") << "";
        QTest::newRow("tabs") << "\t1\t" << QByteArray("K=\t1\t") << "1";
        QTest::newRow("inner blanks")
            << "Comm Port 1" << QByteArray("K=Comm Port 1") << "Comm Port 1";
        // The blanks next to x are inside the quotes and so not at the ends of the value, and the
        // read keeps them.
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
        // Written as given, this value would add a [Comm] section with a port of 9 to the file.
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
        // Permission bits do not hold root back, so the write would succeed and the case could
        // show nothing.
        if (::geteuid() == 0)
            QSKIP("root writes anywhere");
        // A folder of its own, as taking the write permission from the shared one would make later
        // cases fail.
        QTemporaryDir ro;
        QFile::setPermissions(ro.path(), QFile::ReadOwner | QFile::ExeOwner);
        QVERIFY(!ProfileFile::write(ro.path() + "/Brevik.ini", "Comm", "Comm Port", "1"));
        QVERIFY(!QFile::exists(ro.path() + "/Brevik.ini"));
    }

    void removeKeyAndNames()
    {
        put("[A]\nx=1\ny=2\n[B]\nz=3\n");
        // Names match in any case here too: a and X remove x=1 from [A], and y stays.
        QVERIFY(ProfileFile::removeKey(path(), "a", "X"));
        QCOMPARE(ProfileFile::keyNames(path(), "A"), QStringList{"y"});
        QCOMPARE(ProfileFile::sectionNames(path()), (QStringList{"A", "B"}));
    }
};

QTEST_GUILESS_MAIN(TestProfileFile)
#include "tst_profilefile.moc"
