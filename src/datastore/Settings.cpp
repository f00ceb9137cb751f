#include "datastore/Settings.h"

#include "datastore/IndexDb.h"
#include "datastore/State.h"
#include "platform/ProfileFile.h"
#include "platform/Prompt.h"
#include "texts/ErrorBox.h"
#include "texts/TextTable.h"

#include <QDir>
#include <QFileInfo>

#include <cmath>
#include <optional>

namespace datastore {
namespace {

// The number at the start of a text (blanks, a sign, digits and one decimal point), as a
// numeric conversion of the text's start would read it; nothing when the text has none.
std::optional<double> leadingNumber(const QString& text)
{
    const QString t = text.trimmed();
    qsizetype i = 0;
    if (i < t.size() && (t[i] == QLatin1Char('+') || t[i] == QLatin1Char('-')))
        ++i;
    const qsizetype digitsFrom = i;
    bool point = false;
    while (i < t.size() && (t[i].isDigit() || (!point && t[i] == QLatin1Char('.')))) {
        point = point || t[i] == QLatin1Char('.');
        ++i;
    }
    const QString number = t.left(i);
    if (i == digitsFrom || number == QLatin1String(".") || number.endsWith(QLatin1String("-.")))
        return std::nullopt;
    bool ok = false;
    const double value = number.toDouble(&ok);
    return ok ? std::optional<double>(value) : std::nullopt;
}

QString read(const QString& section, const QString& key, const QString& dflt, int maxChars)
{
    return platform::ProfileFile::read(settingsPath(), section, key, dflt, maxChars);
}

// flag: True exactly when the text is "True" in this letter case.
bool readFlag(const QString& section, const QString& key, const QString& dflt)
{
    return read(section, key, dflt, 4) == QLatin1String("True");
}

// Boolean: "True"/"False" in any case or a number; anything else leaves the variable.
void readBoolean(const QString& section, const QString& key, const QString& dflt, bool& variable)
{
    const QString t = read(section, key, dflt, 5).trimmed();
    if (t.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0) {
        variable = true;
        return;
    }
    if (t.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0) {
        variable = false;
        return;
    }
    bool ok = false;
    const double n = t.toDouble(&ok);
    if (ok)
        variable = n != 0;
}

} // namespace

QString ReadSetting(const QString& section, const QString& key, const QString& defaultValue,
                    int maxChars)
{
    return read(section, key, defaultValue, maxChars);
}

bool WriteSetting(const QString& section, const QString& key, const QString& value)
{
    return platform::ProfileFile::write(settingsPath(), section, key, value);
}

QString serialDevicePath(int portNo)
{
    const QString mapped = platform::ProfileFile::read(
        settingsPath(), QStringLiteral("Ports"), QStringLiteral("Com%1").arg(portNo), QString());
    if (!mapped.isEmpty())
        return mapped;
    return QStringLiteral("/dev/ttyS%1").arg(portNo - 1);
}

void LoadIniSettings()
{
    State& s = current();
    const QString T = QStringLiteral("True");
    const QString F = QStringLiteral("False");

    // A file that is there but does not decode (saved in a form we do not read) is neither read
    // nor rewritten: the user is told which file it is, and the defaults hold meanwhile.
    if (FileExists(settingsPath()) && !platform::ProfileFile::isReadable(settingsPath()))
        platform::prompt().message(
            texts::LangText(2990).arg(QDir::toNativeSeparators(settingsPath())),
            platform::MsgButtons::Ok, platform::MsgIcon::Exclamation, texts::ProgramTitle);
    if (!FileExists(settingsPath())) {
        if (s.CommPortNo == 0)
            s.CommPortNo = 1;
        // A failing write is skipped; the reads below then take their defaults.
        const std::pair<const char*, std::pair<const char*, QString>> defaults[] = {
            {"Comm", {"Comm Port", QString::number(s.CommPortNo)}},
            {"Options", {"SVCompile", F}},
            {"Options", {"LogAutoLoad", T}},
            {"Options", {"TimeDatePrompt", F}},
            {"Options", {"Security", QStringLiteral("2")}},
            {"Options", {"Reader", F}},
            {"StartUp", {"Schedule", T}},
            {"StartUp", {"TimeZone", T}},
            {"StartUp", {"ScheduleView", F}},
            {"StartUp", {"Features", F}},
            {"StartUp", {"EventLog", F}},
            {"StartUp", {"Carrel", F}},
            {"StartUp", {"Directory", s.DataDir}},
            {"Carrel", {"Security", QStringLiteral("0")}},
            {"Carrel", {"Carrel2", F}},
            {"Database", {"Counter", QStringLiteral("0")}},
            {"Settings", {"UserAdd", F}},
            {"Settings", {"UserDelete", F}},
            {"Settings", {"AutoLang", T}},
            {"Settings", {"Language", QStringLiteral("English")}},
        };
        for (const auto& [section, entry] : defaults)
            WriteSetting(QString::fromLatin1(section), QString::fromLatin1(entry.first),
                         entry.second);
    }

    const QString port =
        read(QStringLiteral("Comm"), QStringLiteral("Comm Port"), QStringLiteral("None"), 4);
    const auto portNo = leadingNumber(port);
    s.CommPortNo = portNo && *portNo > 0 ? static_cast<int>(*portNo) : 0;

    s.OptionROFlag = true;
    s.OptSVCompile = readFlag(QStringLiteral("Options"), QStringLiteral("SVCompile"), F);
    s.OptLogAutoLoad = readFlag(QStringLiteral("Options"), QStringLiteral("LogAutoLoad"), T);
    s.OptTimeDatePrompt = readFlag(QStringLiteral("Options"), QStringLiteral("TimeDatePrompt"), T);
    s.MasterSecurityLevel = 0;
    readBoolean(QStringLiteral("Options"), QStringLiteral("Reader"), F, s.OptReader);
    s.StartSchedule = readFlag(QStringLiteral("StartUp"), QStringLiteral("Schedule"), T);
    s.StartTimeZone = readFlag(QStringLiteral("StartUp"), QStringLiteral("TimeZone"), T);
    s.StartScheduleView = readFlag(QStringLiteral("StartUp"), QStringLiteral("ScheduleView"), F);
    s.StartFeatures = readFlag(QStringLiteral("StartUp"), QStringLiteral("Features"), F);
    s.StartEventLog = readFlag(QStringLiteral("StartUp"), QStringLiteral("EventLog"), F);
    s.StartCarrel = false;

    const QString dir =
        read(QStringLiteral("StartUp"), QStringLiteral("Directory"), s.DataDir, 255);
    if (!dir.isEmpty())
        s.DataDir = dir;
    // A folder typed without its trailing separator is still that folder. Any other value keeps the
    // file name glued to it, and start-up says which index file it makes there.
    if (!s.DataDir.endsWith(QLatin1Char('/')) && QFileInfo(s.DataDir).isDir())
        s.DataDir += QLatin1Char('/');

    const auto security = leadingNumber(
        read(QStringLiteral("Carrel"), QStringLiteral("Security"), QStringLiteral("0"), 4));
    const double securityValue = security ? std::nearbyint(*security) : 0.0;
    if (securityValue >= 0 && securityValue <= 255)
        s.CarrelSecurity = static_cast<uint8_t>(securityValue);

    readBoolean(QStringLiteral("Carrel"), QStringLiteral("Carrel2"), F, s.Carrel2Mode);
    s.AcctOpenCount =
        read(QStringLiteral("Database"), QStringLiteral("Counter"), QStringLiteral("0"), 4);

    // Read and not used, as the file's readers always have.
    read(QStringLiteral("Settings"), QStringLiteral("UserAdd"), F, 5);
    read(QStringLiteral("Settings"), QStringLiteral("UserDelete"), F, 5);
    read(QStringLiteral("Settings"), QStringLiteral("AutoLang"), T, 5);
}

} // namespace datastore
