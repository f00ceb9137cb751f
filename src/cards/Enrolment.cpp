/*
 * Holds the one set of enrolment values that the process shares, and reads a count as 1 unless it
 * is a whole number of at least 1.
 */
#include "cards/Enrolment.h"

namespace cards {

void EnrolmentState::reset()
{
    *this = EnrolmentState();
}

EnrolmentState& enrolment()
{
    static EnrolmentState state;
    return state;
}

int enrolCountNumber(const QString& count)
{
    bool ok = false;
    const int n = count.trimmed().toInt(&ok);
    return ok && n >= 1 ? n : 1;
}

} // namespace cards
