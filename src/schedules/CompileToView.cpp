/*
 * Runs the compiler and a decoder back to back, so the stored view shows what the compiled image
 * says rather than what the tables say. The image must pass the error test, the size test and the
 * family's decoder before storeScheduleView is reached, so a return before that point leaves the
 * old view rows in place.
 */
#include "schedules/CompileToView.h"

#include "datastore/AccountDb.h"
#include "datastore/State.h"
#include "link/LinkState.h"
#include "schedules/ScheduleCompiler.h"
#include "schedules/ScheduleDecoders.h"
#include "texts/TextTable.h"

namespace schedules {

using datastore::LockFamily;

namespace {

// The family-1 memory image the decoder of families 1 and 2 reads the schedule area from.
constexpr int kMemoryImageSize = 13184;

} // namespace

CompileToViewOutcome compileToScheduleView(ScheduleMessageSink& sink)
{
    const datastore::State& s = datastore::current();
    const LockFamily family = s.ModelFamily;
    ScheduleSettings settings;
    settings.firmwareVersion = locklink::current().FirmwareVersion;
    QByteArray image;
    {
        // The inner scope ends the busy pointer as soon as the compile returns, before the size
        // message can appear.
        platform::BusyPointer busy;
        image = CompileSchedule(settings, sink);
    }
    if (isScheduleError(image))
        return CompileToViewOutcome::CompileFailed;
    const int size = ScheduleImageSize(family);
    // Only a short image is refused; from a longer one the decoders get the first size bytes.
    if (image.size() < size) {
        sink.tell(texts::LangText(1695));
        return CompileToViewOutcome::TooShort;
    }
    DecodedSchedule decoded;
    {
        platform::BusyPointer busy;
        switch (family) {
        case LockFamily::Three:
            decoded = ProcessSchedule(image.left(size), sink);
            if (decoded.failed) {
                sink.tell(texts::LangText(1694));
                return CompileToViewOutcome::DecodeFailed;
            }
            break;
        case LockFamily::One:
        case LockFamily::Two: {
            // UnMakeSchedule expects a whole memory image, so the schedule is laid over a zeroed
            // buffer at its offset. Removed and inserted lengths are equal, which keeps the bytes
            // behind it at their offsets.
            QByteArray memory(kMemoryImageSize, '\0');
            memory.replace(Family1ScheduleOffset, size, image.left(size));
            decoded = UnMakeSchedule(memory, family, sink);
            if (decoded.failed)
                return CompileToViewOutcome::DecodeFailed;
            break;
        }
        case LockFamily::None:
            sink.tell(texts::LangText(1694));
            return CompileToViewOutcome::DecodeFailed;
        }
    }
    try {
        platform::Database db = datastore::openAccountDb();
        platform::BusyPointer busy;
        storeScheduleView(db, s.CurLockNo, decoded.rows, sink);
    } catch (const platform::DbError& e) {
        sink.tell(e.description(), platform::MsgIcon::None, texts::LangText(1303));
        return CompileToViewOutcome::DatabaseFailed;
    }
    return CompileToViewOutcome::Written;
}

} // namespace schedules
