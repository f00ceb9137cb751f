#pragma once

// The lock link: port use, the page link of families 2 and 3, the family-1 block link,
// identification, the lock commands and the memory tool's link operations. Everything runs on the
// user-interface thread; every wait is bounded, measured on the monotonic clock, and sleeps until
// bytes, its time-out, a cancel or a lost line wake it (LineWait.h); the waits for the lock let
// window events run meanwhile.

#include "link/LinkHost.h"
#include "link/LinkState.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

namespace locklink {

// What a receive hands back: the received bytes, or one of the link's failure results.
struct LinkReply {
    enum class Kind { Data, TimeOut, CommFailed, Error };
    Kind kind = Kind::Data;
    QByteArray bytes; // only for Data; may be empty ("nothing usable")

    static LinkReply data(const QByteArray& b) { return {Kind::Data, b}; }
    static LinkReply timeOut() { return {Kind::TimeOut, {}}; }
    static LinkReply commFailed() { return {Kind::CommFailed, {}}; }
    static LinkReply error() { return {Kind::Error, {}}; }
    bool isData() const { return kind == Kind::Data; }
    // The link's text form: the bytes, "TimeOut", "Comm Failed" or "Error".
    QString text() const;
};

// ---- Port use and waits -------------------------------------------------------------------------

// The text shown when the port's device went away during a transfer (cable pulled, adapter
// unplugged).
inline constexpr int LineLostText = 1417;

// Prepares the host's port at the speed of ModelFamily (9600 for family 1, else 28800) or at the
// given speed ("9600", "28800") and opens it when closed, then waits 250 ms. False when the port
// cannot be opened, after a message box (text 1425 for an absent port, the system's reason for a
// busy or forbidden one, each followed by the port number and its device path as text 3181;
// LineLostText for a port whose device went away), titled text 1303. No port error escapes it.
bool OpenCommPort(LinkHost& host, const QString& speed = {});
// The same without the message box: for a port opened ahead of the user's command, whose own open
// then says what is wrong.
bool OpenCommPortQuietly(LinkHost& host, const QString& speed = {});
// Releases the port (RTS off, input emptied, closed, 250 ms). False after the message box when the
// port reports an error on closing.
bool CloseCommPort(LinkHost& host);
// Waits without letting window events run.
void DelayMs(int ms);
// One reply byte within 800 ms: one byte, an empty array when none came, nothing on cancel.
std::optional<QByteArray> GetByte(LinkHost& host);

// What status panel 2 shows while a transfer runs, each named so that a figure on its own is never
// shown: a step of the transfer (text 3477), a page of a family-2 or family-3 lock (text 3478), a
// family-1 block (text 1427 and the number).
QString stepCaption(int step);
QString pageCaption(int page);
QString blockCaption(int block);
// The progress figure of a transfer's running part: "Page 3 of 12" (texts 1418, 1419, 1420 by the
// unit counted); a translation without the places gets the figures after it.
QString progressFigure(ProgressUnit unit, int done, int total);

// ---- Page link, families 2 and 3 ---------------------------------------------------------------

// What differs between the callers of SendDataRev10: the panel-1 text while the lock's NAK is
// overdue (empty: text 1398) and what the error box puts between text 1488 and the number.
struct SendDataStyle {
    QString nakOverdueText;
    QString errorNumberLead;
};
// Sends entry 0 and, unless HeaderOnly is set, entry index; true when the lock acknowledged.
bool SendDataRev10(LinkHost& host, int index, const SendDataStyle& style = {});
// Sends entry 0 and returns what followed the command's echo (at most PacketLength + 8 bytes).
LinkReply GetDataRev10(LinkHost& host);
// Reads one page: an intact page frame, CommFailed, or empty data after five bad replies.
LinkReply ReceivePage(LinkHost& host, int page);
// Writes the page whose frame MakePageRev10 put into entry page + 1.
bool SendPage(LinkHost& host, int page);
// The end of session of families 2 and 3 (08 00 00 00 00 08).
bool EndCommandRev10(LinkHost& host);

// ---- Block link, family 1
// ------------------------------------------------------------------------

// Sends entries first..last (none when last < first) and the two EOTs; true when all were
// acknowledged.
bool UpLdVR2(LinkHost& host, int first, int last);
// Receives blocks first..LastBlock; their data bytes in block order, or Error.
LinkReply DnLdVR2(LinkHost& host, int firstBlock);

// ---- Identification and door number ------------------------------------------------------------

// "1", "2", "3", "" (a model code outside the table) or "False".
QString IdentifyLock(LinkHost& host);
// The door number stored in the lock, 0 when the read failed or was cancelled.
int GetLockDoorNo(LinkHost& host);
// The model name of a model code (1 to 14), empty for any other code.
QString ModelOfCode(int code);

// ---- Lock commands, family 1
// ---------------------------------------------------------------------

// The family-1 end of session; normalEnd chooses the status text (1422 or 1423).
bool EndCommand(LinkHost& host, bool normalEnd = true);
// One family-1 command; doneText on success, doneText + " " + text 1401 on failure.
bool SendCommandPacket(LinkHost& host, const QByteArray& payload, const QString& doneText);
// The family-1 clock commands, built from the given reading of the PC clock.
bool UpDateDateKey(LinkHost& host, const QDateTime& now);
bool UpdateDayKey(LinkHost& host, const QDateTime& now);
bool UpdateTimeKey(LinkHost& host, const QDateTime& now);

// ---- Memory tool
// ---------------------------------------------------------------------------------

// Sends entry n to a page-protocol lock and takes its echo off the line, leaving any reply that
// came with it for GetByte. True when sent, false on time-out or cancel; nothing (and nothing sent)
// when ModelFamily is 3.
std::optional<bool> UpLdPacket(LinkHost& host, int n);
// Writes data as the whole content of the file; an empty data shows text 1699 and writes nothing.
// False when the file cannot be written. A new file is readable by its owner only.
bool SaveBytesToFile(const QString& path, const QByteArray& data);

} // namespace locklink
