#pragma once

#include "platform/Prompt.h"

#include <QString>

#include <optional>

namespace testsupport {

// Shows nothing: every box answers Ok, every question and chooser is cancelled, busy and event
// calls do nothing. A test or benchmark overrides the calls it answers otherwise.
class QuietPrompt : public platform::Prompt {
public:
    platform::MsgAnswer message(const QString&, platform::MsgButtons, platform::MsgIcon,
                                const QString&) override
    {
        return platform::MsgAnswer::Ok;
    }
    std::optional<QString> input(const QString&, const QString&, const QString&) override
    {
        return std::nullopt;
    }
    QString openFileName(const QString&, const QString&, const QString&) override { return {}; }
    QString saveFileName(const QString&, const QString&, const QString&) override { return {}; }
    QString folder(const QString&, const QString&) override { return {}; }
    std::optional<platform::PrinterChoice> printer(const QString&, const QString&) override
    {
        return std::nullopt;
    }
    void setBusy(bool) override {}
    void processEvents() override {}
};

// Passes every call on to another prompt; a test overrides the calls it watches. Summaries with
// details and waits are left to the defaults, so they reach the overridden message().
class ForwardingPrompt : public platform::Prompt {
public:
    explicit ForwardingPrompt(platform::Prompt& inner) : m_inner(inner) {}

    platform::MsgAnswer message(const QString& text, platform::MsgButtons buttons,
                                platform::MsgIcon icon, const QString& title) override
    {
        return m_inner.message(text, buttons, icon, title);
    }
    std::optional<QString> input(const QString& text, const QString& title,
                                 const QString& defaultText) override
    {
        return m_inner.input(text, title, defaultText);
    }
    QString openFileName(const QString& title, const QString& start, const QString& filter) override
    {
        return m_inner.openFileName(title, start, filter);
    }
    QString saveFileName(const QString& title, const QString& start, const QString& filter) override
    {
        return m_inner.saveFileName(title, start, filter);
    }
    QString folder(const QString& title, const QString& start) override
    {
        return m_inner.folder(title, start);
    }
    std::optional<platform::PrinterChoice> printer(const QString& title,
                                                   const QString& documentName) override
    {
        return m_inner.printer(title, documentName);
    }
    void setBusy(bool busy) override { m_inner.setBusy(busy); }
    void processEvents() override { m_inner.processEvents(); }

protected:
    platform::Prompt& inner() { return m_inner; }

private:
    platform::Prompt& m_inner;
};

} // namespace testsupport
