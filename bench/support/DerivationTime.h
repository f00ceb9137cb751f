#pragma once

#include "platform/KeyDerivation.h"

#include <QByteArray>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <limits>

namespace benchsupport {

// One derivation of a file key alone, timed once in this run: the best of a few, as the machine
// may be busy. The measure benchmarks of keyed work are set against.
inline double derivationMs()
{
    static const double ms = [] {
        const QByteArray salt = QByteArray::fromHex("0314253647586970818a9bacbdcedfe0");
        qint64 best = std::numeric_limits<qint64>::max();
        for (int i = 0; i < 5; ++i) {
            QElapsedTimer timer;
            timer.start();
            benchmark::DoNotOptimize(platform::pbkdf2Sha1("Secret 1", salt, 64000, 32));
            best = std::min(best, timer.nsecsElapsed());
        }
        return static_cast<double>(best) / 1e6;
    }();
    return ms;
}

} // namespace benchsupport
