/*
 * Drives the loading of an ini file from the program folder into the shared State behind
 * current(), and the lookup of serial device paths. A case puts exact bytes on disk with
 * writeIni(), calls LoadIniSettings(), then compares State fields and, where the file itself
 * matters, its bytes through readIni(). Because the State outlives a test case, init() resets it
 * and points it at new temporary folders before anything is loaded.
 */
#include "datastore/Settings.h"
#include "datastore/State.h"
#include "platform/Prompt.h"
#include "support/ScriptedPrompt.h"
#include "support/TempFolders.h"
#include "texts/TextTable.h"

#include <QFile>
#include <QTest>

using namespace datastore;

class TestSettings : public QObject {
    Q_OBJECT
    std::unique_ptr<testsupport::TempFolders> folders;

    // The name is appended directly, so programDir() has to end in a slash.
    QString iniPath() const { return folders->programDir() + "Brevik.ini"; }
    // Bytes go out untranslated because the Text flag is absent, which lets tests control line
    // ends and encodings. A failing QVERIFY leaves only this helper; the calling test runs on,
    // already marked as failed.
    void writeIni(const QByteArray& text)
    {
        QFile f(iniPath());
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }
    // A file that cannot be opened gives an empty array, so a missing file and an empty one look
    // the same here.
    QByteArray readIni() const
    {
        QFile f(iniPath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private slots:
    // Qt Test runs this before every test function and data row. The folders are set after
    // reset(), which would otherwise discard them. DataDir starts out equal to ProgramDir, which
    // is how valueKinds() recognises a Directory that was not taken over.
    void init()
    {
        folders = std::make_unique<testsupport::TempFolders>();
        reset();
        current().ProgramDir = folders->programDir();
        current().DataDir = folders->programDir();
    }

    void missingFileWritesTheDefaultFile()
    {
        LoadIniSettings();
        // Compared byte for byte, so section order, the blank lines between sections and the CRLF
        // line ends are all part of the expectation.
        const QByteArray expected =
            "[Comm]\r\nComm Port=1\r\n\r\n"
            "[Options]\r\nSVCompile=False\r\nLogAutoLoad=True\r\nTimeDatePrompt=False\r\n"
            "Security=2\r\nReader=False\r\n\r\n"
            "[StartUp]\r\nSchedule=True\r\nTimeZone=True\r\nScheduleView=False\r\n"
            "Features=False\r\nEventLog=False\r\nCarrel=False\r\nDirectory=" +
            folders->programDir().toUtf8() +
            "\r\n\r\n[Carrel]\r\nSecurity=0\r\nCarrel2=False\r\n\r\n"
            "[Database]\r\nCounter=0\r\n\r\n"
            "[Settings]\r\nUserAdd=False\r\nUserDelete=False\r\nAutoLang=True\r\nLanguage="
            "English\r\n";
        QCOMPARE(readIni(), expected);
        const State& s = current();
        QCOMPARE(s.CommPortNo, 1);
        QVERIFY(s.OptLogAutoLoad);
        QVERIFY(!s.OptTimeDatePrompt);
        QVERIFY(s.StartSchedule && s.StartTimeZone);
        QVERIFY(!s.OptSVCompile && !s.OptReader && !s.StartScheduleView && !s.StartFeatures &&
                !s.StartEventLog);
        QVERIFY(!s.StartCarrel && !s.Carrel2Mode);
        QCOMPARE(int(s.CarrelSecurity), 0);
        QCOMPARE(s.AcctOpenCount, QString("0"));
        QCOMPARE(s.DataDir, folders->programDir());
        QVERIFY(s.OptionROFlag);
    }

    // The outcome depends on whether a file exists: with none, the written default says False and
    // the flag is false; an existing file lacking the key gives true.
    void missingTimeDatePromptAsksAndIsNotAdded()
    {
        writeIni("[Options]\nSVCompile=False\n");
        LoadIniSettings();
        QVERIFY(current().OptTimeDatePrompt);
        QVERIFY(!readIni().contains("TimeDatePrompt"));
    }

    void valueKinds_data()
    {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("expected");
        // This flag is case-sensitive and looks at the start of the value: "true" and "1" give 0,
        // while "Trueish" still counts as True.
        QTest::newRow("flag lower case")
            << QByteArray("[Options]\nLogAutoLoad=true\n") << "LogAutoLoad"
            << "0";
        QTest::newRow("flag longer")
            << QByteArray("[Options]\nLogAutoLoad=Trueish\n") << "LogAutoLoad"
            << "1";
        QTest::newRow("flag digit") << QByteArray("[Options]\nLogAutoLoad=1\n") << "LogAutoLoad"
                                    << "0";
        // Reader follows looser rules than LogAutoLoad: "true" in lower case and -1 both count as
        // set, and an unknown word counts as false.
        QTest::newRow("boolean lower") << QByteArray("[Options]\nReader=true\n") << "Reader"
                                       << "1";
        QTest::newRow("boolean -1") << QByteArray("[Options]\nReader=-1\n") << "Reader"
                                    << "1";
        QTest::newRow("boolean 0") << QByteArray("[Options]\nReader=0\n") << "Reader"
                                   << "0";
        QTest::newRow("boolean word") << QByteArray("[Options]\nReader=maybe\n") << "Reader"
                                      << "0";
        // Text that does not start with a number gives port 0, so COM3 does not become 3. A
        // missing key also gives 0, although the default file writes 1.
        QTest::newRow("port None") << QByteArray("[Comm]\nComm Port=None\n") << "Port"
                                   << "0";
        QTest::newRow("port missing") << QByteArray("[Comm]\n") << "Port"
                                      << "0";
        QTest::newRow("port letters") << QByteArray("[Comm]\nComm Port=COM3\n") << "Port"
                                      << "0";
        QTest::newRow("port digit") << QByteArray("[Comm]\nComm Port=3\n") << "Port"
                                    << "3";
        // The counter is text cut to its first four characters: 12345 becomes 1234, not 2345.
        QTest::newRow("counter five digits")
            << QByteArray("[Database]\nCounter=12345\n") << "Counter"
            << "1234";
        // 256 is one more than a byte holds. The expected 0 fits both wrapping round and rejecting
        // the value.
        QTest::newRow("security 256") << QByteArray("[Carrel]\nSecurity=256\n") << "Security"
                                      << "0";
        QTest::newRow("security 7") << QByteArray("[Carrel]\nSecurity=7\n") << "Security"
                                    << "7";
        QTest::newRow("carrel2 blanks") << QByteArray("[Carrel]\nCarrel2 =  TRUE \n") << "Carrel2"
                                        << "1";
        // An empty value must not clear DataDir.
        QTest::newRow("directory empty") << QByteArray("[StartUp]\nDirectory=\n") << "Directory"
                                         << "(unchanged)";
        QTest::newRow("directory with slash")
            << QByteArray("[StartUp]\nDirectory=/srv/q/\n") << "Directory"
            << "/srv/q/";
        QTest::newRow("directory without slash")
            << QByteArray("[StartUp]\nDirectory=/srv/q\n") << "Directory"
            << "/srv/q";
        // @DATA@ stands for the test's data folder, without its trailing slash.
        QTest::newRow("existing folder without slash")
            << QByteArray("[StartUp]\nDirectory=@DATA@\n") << "Directory"
            << "@DATA@/";
        // The path begins with an existing folder's name but is not that folder, so no slash may
        // be added; matching by prefix would fail here.
        QTest::newRow("existing folder's sibling name")
            << QByteArray("[StartUp]\nDirectory=@DATA@2\n") << "Directory"
            << "@DATA@2";
    }
    void valueKinds()
    {
        QFETCH(QByteArray, ini);
        QFETCH(QString, what);
        QFETCH(QString, expected);
        // Qt Test calls the _data function before init(), so the rows cannot know this run's
        // folder and carry a placeholder. Dropping the trailing slash lets "@DATA@/" expand to
        // exactly dataDir().
        const QString data = folders->dataDir().chopped(1);
        ini.replace("@DATA@", data.toUtf8());
        expected.replace("@DATA@", data);
        writeIni(ini);
        LoadIniSettings();
        const State& s = current();
        // Flags become "1" or "0" as numbers. A name no branch knows leaves this empty, which
        // matches no row.
        QString got;
        if (what == "LogAutoLoad")
            got = QString::number(s.OptLogAutoLoad);
        else if (what == "Reader")
            got = QString::number(s.OptReader);
        else if (what == "Port")
            got = QString::number(s.CommPortNo);
        else if (what == "Counter")
            got = s.AcctOpenCount;
        else if (what == "Security")
            got = QString::number(s.CarrelSecurity);
        else if (what == "Carrel2")
            got = QString::number(s.Carrel2Mode);
        else if (what == "Directory")
            got = s.DataDir == folders->programDir() ? QString("(unchanged)") : s.DataDir;
        QCOMPARE(got, expected);
    }

    // A settings file saved as UTF-16 without its byte-order mark is read whole and is not
    // replaced by a default file.
    void bareUtf16FileIsRead_data()
    {
        QTest::addColumn<bool>("littleEndian");
        QTest::newRow("little-endian") << true;
        QTest::newRow("big-endian") << false;
    }
    void bareUtf16FileIsRead()
    {
        QFETCH(bool, littleEndian);
        const QString text = QStringLiteral("[Comm]\r\nComm Port=3\r\n[StartUp]\r\nDirectory=") +
                             folders->dataDir() + QStringLiteral("\r\n");
        QByteArray bytes;
        for (QChar c : text) {
            // Splits each code unit into two bytes: "[" is 0x005B, written as 5B 00 in
            // little-endian and 00 5B in big-endian order.
            const char lo = static_cast<char>(c.unicode() & 0xFF);
            const char hi = static_cast<char>(c.unicode() >> 8);
            bytes.append(littleEndian ? lo : hi).append(littleEndian ? hi : lo);
        }
        writeIni(bytes);
        LoadIniSettings();
        // Port 3 and the data folder both differ from what a default file would give, port 1 and
        // the program folder.
        QCOMPARE(current().CommPortNo, 3);
        QCOMPARE(current().DataDir, folders->dataDir());
        QCOMPARE(readIni(), bytes);
    }

    // A settings file that holds no text we can read is named to the user and left as it is;
    // the defaults hold, and no setting is written over it.
    void undecodableFileIsNamedAndKept()
    {
        testsupport::ScriptedPrompt prompt;
        platform::setPrompt(&prompt);
        texts::resetTextTable();
        texts::setLangText(2990, QStringLiteral("T2990 %1"));
        // "[Comm]\r\n" as UTF-16 behind its byte-order mark: the literal without its final NUL.
        static constexpr char kMarked[] = "\xFF\xFE[\0C\0o\0m\0m\0]\0\r\0\n\0";
        QByteArray bytes(kMarked, sizeof kMarked - 1);
        // The length is given because the first byte is zero, and a plain C string would end
        // there. In little-endian order the pair is 0xDC00, invalid without a high surrogate
        // before it.
        bytes.append("\x00\xDC", 2); // a lone low surrogate
        writeIni(bytes);
        prompt.expectMessage(QStringLiteral("T2990 ") + iniPath());
        LoadIniSettings();
        // The prompt is a local object, so it is unhooked before the checks: a failing check
        // returns at once and would leave a dangling pointer.
        platform::setPrompt(nullptr);
        QVERIFY(prompt.allAnswered());
        QCOMPARE(current().CommPortNo, 0);
        QCOMPARE(current().DataDir, folders->programDir());
        // The refusal must last beyond the load: a later write reports failure and the bytes stay
        // as they were.
        QVERIFY(!WriteSetting(QStringLiteral("Comm"), QStringLiteral("Comm Port"),
                              QStringLiteral("2")));
        QCOMPARE(readIni(), bytes);
    }

    // When no default file can be written, the defaults for missing keys hold: port 0 and the time
    // prompt on, against port 1 and prompt off after a successful write.
    void unwritableProgramFolderUsesReadDefaults()
    {
        if (::geteuid() == 0) {
            // root can write anywhere; make the settings path a folder so the write fails instead.
            QDir(folders->programDir()).mkdir("Brevik.ini");
        } else {
            // Without write permission the folder can still be entered and read, but no file can
            // be created in it.
            QFile::setPermissions(folders->programDir(), QFile::ReadOwner | QFile::ExeOwner);
        }
        current().CommPortNo = 0;
        LoadIniSettings();
        const State& s = current();
        QCOMPARE(s.CommPortNo, 0);
        QVERIFY(s.OptTimeDatePrompt);
        QVERIFY(s.OptLogAutoLoad);
        QVERIFY(s.StartSchedule);
        QCOMPARE(s.AcctOpenCount, QString("0"));
        // Gives back write permission so that the folder's contents can be removed again.
        QFile::setPermissions(folders->programDir(),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // A [Ports] entry wins over the built-in name. Without one, port n maps to ttyS(n-1), so 1
    // gives ttyS0 and 4 gives ttyS3. No load is needed first.
    void serialPortMapping()
    {
        writeIni("[Ports]\nCom2=/dev/ttyUSB0\n");
        QCOMPARE(serialDevicePath(2), QString("/dev/ttyUSB0"));
        QCOMPARE(serialDevicePath(1), QString("/dev/ttyS0"));
        QCOMPARE(serialDevicePath(4), QString("/dev/ttyS3"));
    }
};

// Runs on a QCoreApplication, so no display is needed. The moc output is included below because
// the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
