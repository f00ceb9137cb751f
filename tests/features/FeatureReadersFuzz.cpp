/*
 * Feeds arbitrary bytes to the feature page and register block readers and aborts on the first
 * broken rule. The first input byte chooses the reader and its options, and the rest is the data.
 * Each case checks that the reader accepts data by length alone, that the values it stores are in
 * range, and that writing the row back and reading it again gives the same row. Both cases start
 * from an empty row, so a field without a value afterwards is one the reader did not set.
 */
#include "FeatureReadersFuzz.h"

#include "features/FeaturePage.h"
#include "features/RegisterBlock.h"

#include <QByteArray>

#include <cstdio>
#include <cstdlib>

namespace featuretest {

using features::FeatureRow;

namespace {

// Aborting, not returning an error, is what makes a fuzz driver record the input as a crash.
[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "feature reader fuzz: %s\n", what);
    std::abort();
}

// Returns only when the rule holds, so code after a check may rely on it, for example when it
// dereferences an optional.
void check(bool ok, const char* what)
{
    if (!ok)
        fail(what);
}

// A field without a value fails, so this also demands that the reader has set it.
bool inRange(const FeatureRow::Number& n, int lo, int hi)
{
    return n && *n >= lo && *n <= hi;
}

bool oneOf(const FeatureRow::Number& n, std::initializer_list<int> values)
{
    if (!n)
        return false;
    for (int v : values) {
        if (*n == v)
            return true;
    }
    return false;
}

// An empty text passes, a missing one does not.
bool prefixText(const FeatureRow::Text& t)
{
    if (!t || t->size() > 2)
        return false;
    for (QChar c : *t) {
        if (!QStringLiteral("0123456789ACDEF").contains(c)) // B is read as 0
            return false;
    }
    return true;
}

// Comparing with the number printed again rejects other spellings of a valid value, such as "007"
// or "+7".
bool byteText(const FeatureRow::Text& t)
{
    bool ok = false;
    const int v = t ? t->toInt(&ok) : -1;
    return ok && v >= 0 && v <= 255 && QString::number(v) == *t;
}

void pageCase(uint8_t selector, const QByteArray& page)
{
    features::FeaturePageReadOptions ro;
    // Bit 0 picks family 3 or 2; bits 1 and 2 set the read options and bit 3 the write option
    // further down.
    ro.ModelFamily = datastore::familyOfNumber((selector & 1) ? 3 : 2);
    ro.UpdateGroupStatus = selector & 2;
    ro.SaveAsNewLock = selector & 4;
    ro.DoorNoText = QStringLiteral("12");
    const FeatureRow before;
    const std::optional<FeatureRow> row = features::readFeaturePage(page, before, ro);
    check(row.has_value() == (page.size() >= features::FeaturePage::MinLength), "page length rule");
    if (!row)
        return;
    check(inRange(row->DayLight, 0, 24), "DayLight out of range");
    check(!row->Feature2, "the page set Feature2");
    check(inRange(row->DoorNo, 1, 96), "DoorNo out of range");
    check(inRange(row->Feature4, 0, 9), "Feature4 out of range");
    check(inRange(row->Feature5, 0, 60), "Feature5 out of range");
    check(oneOf(row->Feature16, {3, 10, 15}), "Feature16 not a pass time");
    check(oneOf(row->EntryDelay, {0, 5, 15, 45}), "EntryDelay not a delay");
    check(prefixText(row->Ambush), "Ambush not a prefix");
    check(byteText(row->PRVDur) && byteText(row->DoorAjarDur), "duration text");
    check(!(*row->G2Pass && *row->G23Pass), "two passage modes");

    features::FeaturePageWriteOptions wo;
    wo.ModelFamily = ro.ModelFamily;
    wo.UpdateGroupStatus = ro.UpdateGroupStatus;
    wo.Carrel2Mode = selector & 8;
    const std::optional<features::FeaturePageWrite> w = features::writeFeaturePage(page, *row, wo);
    check(w.has_value(), "writer refused a page the reader took");
    // Longer input is cut to the page length. The stored page is one byte shorter than what is
    // sent, which ends with the closing FF.
    const int expectedSize = std::min<int>(page.size(), features::FeaturePage::Length);
    check(w->toSend.size() == expectedSize && w->page.size() == expectedSize - 1, "written size");
    check(static_cast<uint8_t>(w->toSend.back()) == 0xFF, "closing byte");

    // What was read, written and read again is what was read (the second-generation device path
    // clears the lock's passage bit).
    if (w->toSend.size() >= features::FeaturePage::MinLength) {
        // The second read leaves this option off whatever the selector said; family and group
        // status stay as they were.
        ro.SaveAsNewLock = false;
        const std::optional<FeatureRow> again =
            features::readFeaturePage(QByteArray(1, '\x06') + w->toSend, before, ro);
        check(again.has_value(), "re-read refused");
        FeatureRow expected = *row;
        if (wo.Carrel2Mode)
            expected.PassOn = false;
        check(features::changedColumns(expected, *again).isEmpty(),
              "page read-write-read changed the row");
    }
}

void blockCase(uint8_t selector, const QByteArray& block)
{
    const FeatureRow before;
    const std::optional<FeatureRow> row = features::readRegisterBlock(block, before);
    check(row.has_value() == (block.size() >= features::RegisterBlock::MinLength),
          "block length rule");
    if (!row)
        return;
    check(inRange(row->Feature4, 0, 255) && inRange(row->Feature5, 0, 255), "byte fields");
    check(oneOf(row->Feature16, {5, 10, 15}), "Feature16 not a pass time");
    check(row->Ambush && row->Ambush->size() <= 2, "Ambush longer than its column");
    // The starting row was empty, so a value here could only come from the reader.
    check(!row->DoorNo && !row->DayLight, "reader touched fields it does not own");

    const bool daylight = selector & 16;
    const std::optional<QByteArray> patched = features::patchRegisterBlock(block, *row, daylight);
    check(patched && patched->size() == block.size(), "patched size");
    const std::optional<FeatureRow> again = features::readRegisterBlock(*patched, before);
    check(again && features::changedColumns(*row, *again).isEmpty(),
          "block read-write-read changed the row");
    // Only the feature bits may differ.
    static const int owned[][2] = {{97, 0xFF},  {98, 0x07},  {100, 0xFF}, {105, 0x02}, {106, 0x18},
                                   {107, 0x01}, {120, 0xFF}, {121, 0xFF}, {123, 0xFF}};
    for (int n = 1; n <= block.size(); ++n) {
        int mask = 0xFF;
        // Clears the owned bits from the mask. For byte 98 it becomes FF without 07, which is F8,
        // so the upper five bits must stay the same.
        for (const auto& o : owned) {
            if (o[0] == n)
                mask &= ~o[1];
        }
        check((block[n - 1] & mask) == ((*patched)[n - 1] & mask), "patch changed a kept bit");
    }
}

} // namespace

void fuzzFeatureReaders(const uint8_t* data, size_t size)
{
    // Without a first byte there is nothing to choose a case by. A single byte is still a valid
    // case, with empty data that the readers must refuse.
    if (size == 0)
        return;
    const uint8_t selector = data[0];
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1),
                           static_cast<qsizetype>(size - 1));
    // The top bit chooses the reader, which leaves the lower bits free for the options of either
    // case.
    if (selector & 0x80)
        blockCase(selector, bytes);
    else
        pageCase(selector, bytes);
}

} // namespace featuretest
