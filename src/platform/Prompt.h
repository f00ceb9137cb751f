#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace platform {

enum class MsgIcon { None, Information, Exclamation, Critical, Question };
// YesNoDefaultNo: Yes and No with No as the default button, for questions before bulk changes.
enum class MsgButtons {
    Ok,
    OkCancel,
    YesNo,
    YesNoDefaultNo,
    YesNoCancel,
    RetryCancel,
    AbortRetryIgnore
};
enum class MsgAnswer { Ok, Cancel, Yes, No, Retry, Abort, Ignore };

// Where the printed output of a report goes: the system printer of that name, or a PDF file. With
// printToFile the user ticked "Print to file": the report is written as its text file instead, and
// the caller asks for that file's name.
struct PrinterChoice {
    QString printerName;
    QString pdfPath;
    bool printToFile = false;
    int copies = 1;
};

// Everything core code asks or tells the user goes through this interface. The window layer
// installs an implementation that shows real dialogs; tests install a scripted one.
class Prompt {
public:
    virtual ~Prompt() = default;
    virtual MsgAnswer message(const QString& text, MsgButtons buttons, MsgIcon icon,
                              const QString& title) = 0;
    // A message that lists many items: a short summary, and the details (one line per item) that
    // a window shows in a scrollable part. By default both go out as one message text, so a
    // prompt that only knows message() still sees every line.
    virtual MsgAnswer messageWithDetails(const QString& summary, const QString& details,
                                         MsgButtons buttons, MsgIcon icon, const QString& title)
    {
        return message(summary + QStringLiteral("\r\n") + details, buttons, icon, title);
    }
    // Nothing when the user cancels.
    virtual std::optional<QString> input(const QString& text, const QString& title,
                                         const QString& defaultText) = 0;
    // Empty when the user cancels. filter is Qt's "Name (*.ext);;Other (*.x)", or "Name|pattern"
    // pairs joined by '|', each shown by its name and matching by its pattern ("Mdb Files
    // (*.Mdb)|Acct*.mdb"). Names match without regard to case.
    virtual QString openFileName(const QString& title, const QString& startPath,
                                 const QString& filter) = 0;
    virtual QString saveFileName(const QString& title, const QString& startPath,
                                 const QString& filter) = 0;
    virtual QString folder(const QString& title, const QString& startPath) = 0;
    // Where a report goes. documentName is what is printed (a report's title, "Lock Users - Site -
    // Front"): a PDF file is offered under a name made from it.
    virtual std::optional<PrinterChoice> printer(const QString& title,
                                                 const QString& documentName) = 0;
    std::optional<PrinterChoice> printer(const QString& title) { return printer(title, title); }
    // The hourglass pointer while long work runs.
    virtual void setBusy(bool busy) = 0;
    // Lets the window system handle pending events (repaints, a Cancel click).
    virtual void processEvents() = 0;
    // Shows that the program waits (a window with title, text() and a Cancel button) until done()
    // holds. done() is asked at once and then again every little while, so it must not block;
    // text() is read again each time, as what is waited for may change. True once done() held;
    // false when the user cancelled. By default nothing is shown and the wait has no end but
    // done().
    virtual bool waitUntil(const QString& title, const std::function<QString()>& text,
                           const std::function<bool()>& done);
};

// A prompt that passes every call on to another one (a wait too, so its window and Cancel stay);
// a subclass overrides the calls it changes. A summary with details is left to the default, so it
// reaches the subclass's message().
class ForwardingPrompt : public Prompt {
public:
    explicit ForwardingPrompt(Prompt& inner) : m_inner(inner) {}

    MsgAnswer message(const QString& text, MsgButtons buttons, MsgIcon icon,
                      const QString& title) override;
    std::optional<QString> input(const QString& text, const QString& title,
                                 const QString& defaultText) override;
    QString openFileName(const QString& title, const QString& startPath,
                         const QString& filter) override;
    QString saveFileName(const QString& title, const QString& startPath,
                         const QString& filter) override;
    QString folder(const QString& title, const QString& startPath) override;
    std::optional<PrinterChoice> printer(const QString& title,
                                         const QString& documentName) override;
    using Prompt::printer;
    void setBusy(bool busy) override;
    void processEvents() override;
    bool waitUntil(const QString& title, const std::function<QString()>& text,
                   const std::function<bool()>& done) override;

protected:
    Prompt& inner() const { return m_inner; }

private:
    Prompt& m_inner;
};

Prompt& prompt();
// Installs p for the whole process (nullptr goes back to the built-in one, which answers every
// question with its default and shows nothing). The caller keeps ownership.
void setPrompt(Prompt* p);

// Shows the busy pointer for the life of the object, on every path.
class BusyPointer {
public:
    BusyPointer() { prompt().setBusy(true); }
    ~BusyPointer() { prompt().setBusy(false); }
    BusyPointer(const BusyPointer&) = delete;
    BusyPointer& operator=(const BusyPointer&) = delete;
};

// Shorthands for the common message boxes.
inline void tell(const QString& text, MsgIcon icon = MsgIcon::None, const QString& title = {})
{
    prompt().message(text, MsgButtons::Ok, icon, title);
}
inline void tellWithDetails(const QString& summary, const QString& details,
                            MsgIcon icon = MsgIcon::None, const QString& title = {})
{
    prompt().messageWithDetails(summary, details, MsgButtons::Ok, icon, title);
}
inline bool askYesNo(const QString& text, MsgIcon icon = MsgIcon::Question,
                     const QString& title = {})
{
    return prompt().message(text, MsgButtons::YesNo, icon, title) == MsgAnswer::Yes;
}

} // namespace platform
