#pragma once

#include "platform/CommPort.h"

#include <QString>

namespace locklink {

// The labels of the window that runs a transfer which the link writes (the model, firmware and
// retry labels of the Communications window).
enum class LinkLabel { Model, Firmware, Retries };

// What a transfer's progress counts.
enum class ProgressUnit { Page, Block, LogPage };

// What the link needs of the window that runs an exchange: its serial port and its status bar
// (panel 1 the state texts, panel 2 the block or page number), and the labels and buttons that the
// failure exits touch. The Communications window, the memory page tool and the transfer device
// window implement it.
class LinkHost {
public:
    virtual ~LinkHost() = default;
    virtual platform::CommPort& Comm1() = 0;
    virtual void setStatusText(int panel, const QString& text) = 0;
    // Sets a label's caption; makeVisible also shows it.
    virtual void setLabel(LinkLabel label, const QString& caption, bool makeVisible)
    {
        Q_UNUSED(label);
        Q_UNUSED(caption);
        Q_UNUSED(makeVisible);
    }
    // A failed transfer gives the user the Start button back and the Close button its caption.
    virtual void transferFailed() {}
    // Hides a label (a retry count that was reset has nothing to show).
    virtual void hideLabel(LinkLabel label) { Q_UNUSED(label); }
    // done of total units of the running part have gone over the line; a total of 0 says no part
    // is running (nothing to show).
    virtual void setProgress(ProgressUnit unit, int done, int total)
    {
        Q_UNUSED(unit);
        Q_UNUSED(done);
        Q_UNUSED(total);
    }
};

// A host with a port of its own that keeps what it was shown: for tools without a window of their
// own, the stand-alone exercisers and tests.
class PortHost : public LinkHost {
public:
    platform::CommPort& Comm1() override { return m_port; }
    void setStatusText(int panel, const QString& text) override
    {
        (panel == 2 ? m_panel2 : m_panel1) = text;
        if (panel != 2)
            m_history.append(text);
    }
    void setLabel(LinkLabel label, const QString& caption, bool makeVisible) override
    {
        m_labels[static_cast<int>(label)] = caption;
        if (makeVisible)
            m_visible[static_cast<int>(label)] = true;
    }
    void transferFailed() override { ++m_failures; }
    void hideLabel(LinkLabel l) override { m_visible[static_cast<int>(l)] = false; }
    void setProgress(ProgressUnit, int done, int total) override
    {
        m_progressDone = done;
        m_progressTotal = total;
    }
    int progressDone() const { return m_progressDone; }
    int progressTotal() const { return m_progressTotal; }

    QString panel1() const { return m_panel1; }
    QString panel2() const { return m_panel2; }
    // Every text panel 1 was given, in order.
    const QStringList& panel1History() const { return m_history; }
    QString label(LinkLabel l) const { return m_labels[static_cast<int>(l)]; }
    bool labelVisible(LinkLabel l) const { return m_visible[static_cast<int>(l)]; }
    int failures() const { return m_failures; }
    void clearShown()
    {
        m_panel1.clear();
        m_panel2.clear();
        m_history.clear();
        for (int i = 0; i < 3; ++i) {
            m_labels[i].clear();
            m_visible[i] = false;
        }
        m_failures = 0;
    }

private:
    platform::CommPort m_port;
    QString m_panel1;
    QString m_panel2;
    QStringList m_history;
    QString m_labels[3];
    bool m_visible[3] = {false, false, false};
    int m_failures = 0;
    int m_progressDone = 0;
    int m_progressTotal = 0;
};

} // namespace locklink
