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

} // namespace testsupport
