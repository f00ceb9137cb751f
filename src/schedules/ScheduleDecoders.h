#pragma once

#include "datastore/LockFamily.h"
#include "platform/Database.h"
#include "schedules/ScheduleMessages.h"
#include "schedules/ScheduleViewRows.h"

#include <QByteArray>

// Decoders that turn schedule records read from a lock (or compiled for one) back into schedule
// view rows, one per model family. They read only their input and write only their result; the
// caller stores the rows (storeScheduleView). Any bytes are accepted: unknown actions, nibbles and
// digits show as "?" or as the action's hex digits, and short or oversized input is refused with a
// message and a failed result.
namespace schedules {

// Family 3: consecutive 10-byte records (the whole image or the records after the fixed ones).
// Records without schedule (zero, all FF, fixed, end marker) are passed over; a record that
// disables or enables user 1, the master code, is passed over with a message. Fewer than 10 bytes
// (text 1570) and more than 494 records with a schedule fail the decode.
DecodedSchedule ProcessSchedule(const QByteArray& schedule, ScheduleMessageSink& sink);

// Family 2: the records after the six fixed ones, up to 5001 bytes; the walk ends at the first
// record whose action is 0 or 0xFF. Fewer than 10 bytes fail with text 1570.
DecodedSchedule UnMakeSchedule4(const QByteArray& records, ScheduleMessageSink& sink);

// Family 1 memory image (also used on a family-2 schedule placed in a family-1 image buffer): the
// schedule area starts at byte 6352; the 144 (family 1) or 494 (otherwise) records after its fixed
// ones are read until the first action 0. An image of 7852 (11352) bytes or fewer fails with text
// 1570.
DecodedSchedule UnMakeSchedule(const QByteArray& image, datastore::LockFamily family,
                               ScheduleMessageSink& sink);

constexpr int Family1ScheduleOffset = 6352;

// The decoder of a family: 1 UnMakeSchedule, 2 UnMakeSchedule4, 3 ProcessSchedule.
DecodedSchedule DecodeSchedule(datastore::LockFamily family, const QByteArray& data,
                               ScheduleMessageSink& sink);

// Decodes data for the current lock's family and, when that succeeds, stores the rows into the
// current lock's Scheduleb table (datastore::current()), telling the user how many rows did not
// fit. A failed decode changes no table. Returns "" or "Error".
QString DecodeScheduleToView(const QByteArray& data, ScheduleMessageSink& sink = promptSink());
// The same on the caller's connection (inside its transaction when there is one); database errors
// are thrown to the caller.
QString DecodeScheduleToView(platform::Database& db, const QByteArray& data,
                             ScheduleMessageSink& sink = promptSink());

// Stores decoded rows into Scheduleb lockNo of the open account database db (see
// writeScheduleView); when rows are left out for want of table rows, says how many and which.
void storeScheduleView(platform::Database& db, int lockNo, const QVector<SchedViewRow>& rows,
                       ScheduleMessageSink& sink);

} // namespace schedules
