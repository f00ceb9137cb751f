#pragma once

#include "link/LinkHost.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace memtool {

// How Read From Lock and Write To Lock reach the memory.
enum class MemoryMode {
    Direct,        // blocks of a family-1 lock on the direct cable
    Page,          // one page of a family-2 or family-3 lock
    Carrel,        // blocks of a first-generation transfer device, direct block framing
    CarrelRevised, // the same over the revised device link (header answered with the first page)
    Carrel2,       // pages of a memory area (bank) of a second-generation transfer device
};

// The range a command works on: in page mode the page (start), in the block modes blocks start
// to end.
struct MemoryRange {
    int start = 0;
    int end = 0;
    int bank = 0; // Carrel 2: the device's memory area (0 to 4)
};

// Reads the Start Page and End Page texts for the mode; empty texts take the mode's defaults
// (page 0000; blocks 1 and defaultEndBlock). A page is 1 to 4 hex digits; a block 0 to 255 in
// decimal. Nothing, with the box named in error, for any other text.
std::optional<MemoryRange> parseRange(MemoryMode mode, const QString& startText,
                                      const QString& endText, QString* error);
// The End Page a block mode takes when the box is empty: 103 direct (blocks 1 to 102 come), 65 for
// "Carrel" (blocks 1 to 64), 64 for "Carrel revised" and "Carrel 2" (read first to last).
int defaultEndBlock(MemoryMode mode);
// The Bank box of Carrel 2: empty gives 0; otherwise 0 to 4 in decimal.
std::optional<int> parseBank(const QString& text, QString* error);
// A Door # or Vorm Cmd value: empty gives 1; otherwise the decimal number the text begins with
// (0 when it begins with none), refused above 255.
std::optional<int> parseCommandByte(const QString& text, const QString& boxName, QString* error);

// The grid cells a write and Save to File take: page mode cells 2 to 264 (from 0: 1, 263 cells
// for the file; the write takes 262 of them); block modes cells 1 to 128 x (end - start + 1).
struct CellSpan {
    int first = 0;
    int count = 0;
};
CellSpan fileCells(MemoryMode mode, const MemoryRange& range);

// The outcome of a command: the bytes read (reads), or the failure to show.
struct MemoryResult {
    bool ok = false;
    QByteArray bytes;
    QString message;
};

// The commands over the host's port. Each starts by clearing CommCancel and RetryTotal and gives
// ModelFamily and CurModel back at every end. doorNo and function go into the block commands.
MemoryResult readFromLock(locklink::LinkHost& host, MemoryMode mode, const MemoryRange& range,
                          int doorNo);
// image: the bytes to write (page mode: the 262 page bytes; block modes: 128 a block).
MemoryResult writeToLock(locklink::LinkHost& host, MemoryMode mode, const MemoryRange& range,
                         const QByteArray& image, int doorNo, int function);

// Overwrites one page of a family-2 or family-3 lock with the cleared page (200 bytes 00, 63 bytes
// FF). Only the lock's ACK clears: a NAK or no answer is a failed attempt, and the command gives up
// after 101 of them ("Command not Received"). A cancel ends it ("Communication Aborted").
MemoryResult clearLockPage(locklink::LinkHost& host, int page);

} // namespace memtool
