#pragma once

// The lock models: one row each, read by everything that tells models apart (identification, the
// reply parser, the series checks, the upgrade of old databases, the New Lock dialog's list). A
// new model is one row here, plus the simulated lock of the tests.

#include "datastore/LockFamily.h"

#include <QString>
#include <QStringList>
#include <QVector>

namespace datastore {

// The series of a VRX model, which picks its residency/privacy texts and its default mode.
enum class VrxSeries { None, Six, Seven };

struct ModelInfo {
    const char* name = "";
    LockFamily family = LockFamily::None;
    // The model code a family-2 or family-3 lock reports on its feature page (1 to 99, BCD on the
    // line); 0 for family 1, whose model is told by its firmware.
    int code = 0;
    VrxSeries vrx = VrxSeries::None; // a VRX model (residency/privacy features) and its series
    bool vr1 = false;
    bool keypadOnly = false;
    bool vk4 = false;
    bool vs2 = false;
    // A lock of this model whose firmware number is below this sends its NAK again after the
    // feature page has been read, so the link waits for it; 0 for none.
    int naksAgainBelowFirmware = 0;
    // The name earlier releases stored for this model in the Model columns, when it differs.
    const char* formerName = nullptr;

    bool isVrx() const { return vrx != VrxSeries::None; }
};

// The sixteen lock models in the order the New Lock dialog offers them.
const QVector<ModelInfo>& modelTable();
QStringList modelNames();
// The models of one family, in table order.
QStringList modelNamesOfFamily(LockFamily family);
// The row of a model name (exact match), or null.
const ModelInfo* findModel(const QString& model);
// The row of a feature page's model code, or null.
const ModelInfo* modelOfCode(int code);
// The family of a model name (exact match), or None for an unknown name.
LockFamily familyOfModel(const QString& model);
// The VRX series of a model name (exact match); None for another or an unknown name.
VrxSeries vrxSeriesOf(const QString& model);

// The model written into Accounts.Model where that column is empty.
inline const QString DefaultModel = QStringLiteral("VR2");

// Sets ModelFamily and the model flags from CurModel. While KeepModelFlags is set only ModelFamily
// and ModelIsVRX change. An unknown model leaves the family as it was and clears the four flags.
void SetModelFlags();

} // namespace datastore
