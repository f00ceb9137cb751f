#pragma once

#include "platform/TextCodec.h"

#include <QByteArray>
#include <QString>

#include <functional>

class QIODevice;

namespace platform {

// Reads a text file a line at a time, holding one block of the file and one line in memory
// whatever the file's size. The form of the text (textStartOf) is judged from the first block; in
// 8-bit text each line is UTF-8 when it is valid UTF-8, else Windows-1252. A line ends at CR LF,
// CR or LF. Empty lines are counted and passed over, so a file of nothing but line ends costs a
// quick pass and no lines.
class TextLineReader {
public:
    static constexpr qsizetype BlockBytes = 64 * 1024;

    enum class LineFault {
        None,
        TooLong, // longer than the reader's limit: its text is not kept
        NotText, // a NUL, a byte no code page assigns, or UTF-16 that does not decode
    };
    struct Line {
        qint64 number = 0; // counted from 1, empty lines included
        QString text;
        LineFault fault = LineFault::None;
    };

    // Reads device (open for reading) from where it stands. A line of more than maxLineBytes bytes
    // of the file comes as TooLong without its text.
    TextLineReader(QIODevice& device, qsizetype maxLineBytes);

    // The form found in the first block; a file that is NotText gives no line.
    TextForm form() const { return m_form; }
    // The next line that is not empty. False at the end of the file, after a read error (failed())
    // or when the block hook asked to stop (stopped()).
    bool next(Line& line);
    // Called with bytesRead() after each further block is read; when it returns true, reading
    // stops there.
    void setBlockHook(std::function<bool(qint64)> hook) { m_hook = std::move(hook); }

    qint64 bytesRead() const { return m_bytesRead; }
    // Lines passed so far (the empty ones and those given out).
    qint64 linesPassed() const { return m_lineEnds; }
    bool stopped() const { return m_stopped; }
    bool failed() const { return m_failed; }

private:
    bool fill();
    void append(const char* bytes, qsizetype count);
    void finishLine(Line& line);

    QIODevice& m_device;
    const qsizetype m_maxLineBytes;
    TextForm m_form = TextForm::EightBit;
    QByteArray m_block;
    qsizetype m_pos = 0;
    QByteArray m_line;
    bool m_tooLong = false;
    bool m_crPending = false; // the last line end was a CR: a LF right after it is part of it
    qint64 m_lineEnds = 0;
    qint64 m_bytesRead = 0;
    bool m_atEnd = false;
    bool m_stopped = false;
    bool m_failed = false;
    std::function<bool(qint64)> m_hook;
};

} // namespace platform
