#include "platform/TextLineReader.h"

#include <QIODevice>

namespace platform {

namespace {

// Reads until max bytes came or the device has no more; -1 on a read error.
qint64 readFully(QIODevice& device, char* to, qint64 max)
{
    qint64 done = 0;
    while (done < max) {
        const qint64 got = device.read(to + done, max - done);
        if (got < 0)
            return -1;
        if (got == 0)
            break;
        done += got;
    }
    return done;
}

// The character unit at i: a byte of 8-bit text or a UTF-16 unit in its order.
inline unsigned unitAt(const unsigned char* b, qsizetype i, TextForm form)
{
    switch (form) {
    case TextForm::Utf16LE:
        return b[i] | (unsigned(b[i + 1]) << 8);
    case TextForm::Utf16BE:
        return (unsigned(b[i]) << 8) | b[i + 1];
    default:
        return b[i];
    }
}

inline bool isLineEnd(unsigned unit)
{
    return unit == '\r' || unit == '\n';
}

} // namespace

TextLineReader::TextLineReader(QIODevice& device, qsizetype maxLineBytes)
    : m_device(device), m_maxLineBytes(maxLineBytes)
{
    m_block.resize(BlockBytes);
    const qint64 got = readFully(m_device, m_block.data(), BlockBytes);
    if (got < 0) {
        m_failed = true;
        m_atEnd = true;
        m_block.clear();
        return;
    }
    m_block.resize(got);
    m_bytesRead = got;
    m_atEnd = got < BlockBytes;
    const TextStart start = textStartOf(m_block, m_atEnd);
    m_form = start.form;
    m_pos = qMin<qsizetype>(start.markLength, m_block.size());
}

bool TextLineReader::fill()
{
    if (m_atEnd || m_stopped || m_failed)
        return false;
    // A UTF-16 unit cut by the block's end keeps its first byte for the next block.
    const qsizetype rest = m_block.size() - m_pos;
    const char kept = rest > 0 ? m_block.at(m_pos) : '\0';
    m_block.resize(rest + BlockBytes);
    if (rest > 0)
        m_block[0] = kept;
    m_pos = 0;
    const qint64 got = readFully(m_device, m_block.data() + rest, BlockBytes);
    if (got < 0) {
        m_failed = true;
        m_atEnd = true;
        m_block.resize(rest);
        return false;
    }
    m_block.resize(rest + got);
    m_bytesRead += got;
    m_atEnd = got < BlockBytes;
    if (got == 0)
        return false;
    if (m_hook && m_hook(m_bytesRead)) {
        m_stopped = true;
        return false;
    }
    return true;
}

void TextLineReader::append(const char* bytes, qsizetype count)
{
    if (m_tooLong)
        return;
    if (m_line.size() + count > m_maxLineBytes) {
        m_tooLong = true;
        m_line.truncate(0);
        return;
    }
    m_line.append(bytes, count);
}

void TextLineReader::finishLine(Line& line)
{
    line.number = m_lineEnds;
    line.text.clear();
    line.fault = LineFault::None;
    if (m_tooLong) {
        line.fault = LineFault::TooLong;
    } else if (m_form == TextForm::EightBit) {
        line.text = decodeEightBit(m_line);
        if (holdsNonText(line.text)) {
            line.fault = LineFault::NotText;
            line.text.clear();
        }
    } else if (std::optional<QString> text =
                   decodeUtf16Exactly(m_line, m_form == TextForm::Utf16LE)) {
        line.text = std::move(*text);
    } else {
        line.fault = LineFault::NotText;
    }
    m_line.truncate(0);
    m_tooLong = false;
}

bool TextLineReader::next(Line& line)
{
    if (m_form == TextForm::NotText)
        return false;
    const qsizetype unit = m_form == TextForm::EightBit ? 1 : 2;
    for (;;) {
        if (m_stopped || m_failed)
            return false;
        const qsizetype end = m_block.size() - (m_block.size() - m_pos) % unit;
        if (m_pos >= end) {
            if (fill())
                continue;
            if (m_stopped || m_failed)
                return false;
            // The end of the file: an odd byte left over belongs to the last line (which then
            // does not decode), and a last line without its line end still counts.
            if (m_pos < m_block.size()) {
                append(m_block.constData() + m_pos, m_block.size() - m_pos);
                m_pos = m_block.size();
            }
            if (m_line.isEmpty() && !m_tooLong)
                return false;
            ++m_lineEnds;
            finishLine(line);
            return true;
        }
        const auto* b = reinterpret_cast<const unsigned char*>(m_block.constData());
        if (m_line.isEmpty() && !m_tooLong) {
            // At the start of a line: the ends of empty lines are counted in one sweep.
            qsizetype i = m_pos;
            for (; i < end; i += unit) {
                const unsigned c = unitAt(b, i, m_form);
                if (c == '\n' && m_crPending) {
                    m_crPending = false;
                } else if (isLineEnd(c)) {
                    ++m_lineEnds;
                    m_crPending = c == '\r';
                } else {
                    break;
                }
            }
            m_pos = i;
            if (m_pos >= end)
                continue;
        }
        // The line's text up to its end or the block's.
        qsizetype i = m_pos;
        if (unit == 1) {
            while (i < end && !isLineEnd(b[i]))
                ++i;
        } else {
            while (i < end && !isLineEnd(unitAt(b, i, m_form)))
                i += 2;
        }
        if (i > m_pos) {
            m_crPending = false;
            append(m_block.constData() + m_pos, i - m_pos);
        }
        m_pos = i;
        if (i >= end)
            continue;
        m_crPending = unitAt(b, i, m_form) == '\r';
        m_pos = i + unit;
        ++m_lineEnds;
        finishLine(line);
        return true;
    }
}

} // namespace platform
