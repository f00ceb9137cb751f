/*
 * Answers questions about lock models from one constant table and copies the current model's
 * traits into the shared State. Lookups scan the table by name or by code and hand out pointers to
 * its rows, with null for no match; the family and series queries turn that null into None.
 * SetModelFlags has to run after CurModel changes, since the flags in State do not follow it by
 * themselves.
 */
#include "datastore/Models.h"

#include "datastore/State.h"

namespace datastore {

const QVector<ModelInfo>& modelTable()
{
    using enum VrxSeries;
    // Built once on the first call and never changed, so row pointers from the lookups stay valid
    // while the program runs. The designated initializers must follow the member order of
    // ModelInfo. Codes above 0 must stay unique, because a lookup stops at the first match.
    static const QVector<ModelInfo> table = {
        {.name = "VR1", .family = LockFamily::One, .vr1 = true},
        {.name = "VR2", .family = LockFamily::One},
        {.name = "VR5", .family = LockFamily::Two, .code = 1, .naksAgainBelowFirmware = 10},
        {.name = "VQ1", .family = LockFamily::Three, .code = 2, .keypadOnly = true},
        {.name = "VQ2", .family = LockFamily::Three, .code = 6},
        {.name = "VK2", .family = LockFamily::Three, .code = 3, .formerName = "VK Series"},
        {.name = "VK5", .family = LockFamily::Three, .code = 5},
        {.name = "VR7", .family = LockFamily::Three, .code = 11, .vrx = Seven, .keypadOnly = true},
        {.name = "VK7", .family = LockFamily::Three, .code = 12, .vrx = Seven},
        {.name = "VR6", .family = LockFamily::Three, .code = 9, .vrx = Six, .keypadOnly = true},
        {.name = "VK6", .family = LockFamily::Three, .code = 10, .vrx = Six},
        {.name = "VM2", .family = LockFamily::Three, .code = 7, .keypadOnly = true},
        {.name = "VN2", .family = LockFamily::Three, .code = 8},
        {.name = "VR3", .family = LockFamily::Three, .code = 13, .keypadOnly = true},
        {.name = "VK4", .family = LockFamily::Three, .code = 14, .vk4 = true},
        {.name = "VS2", .family = LockFamily::Three, .code = 4, .vs2 = true},
    };
    return table;
}

QStringList modelNames()
{
    QStringList names;
    for (const ModelInfo& m : modelTable())
        names.append(QString::fromLatin1(m.name));
    return names;
}

QStringList modelNamesOfFamily(LockFamily family)
{
    QStringList names;
    for (const ModelInfo& m : modelTable()) {
        if (m.family == family)
            names.append(QString::fromLatin1(m.name));
    }
    return names;
}

const ModelInfo* findModel(const QString& model)
{
    for (const ModelInfo& m : modelTable()) {
        if (model == QLatin1String(m.name))
            return &m;
    }
    return nullptr;
}

const ModelInfo* modelOfCode(int code)
{
    // Both family One rows carry code 0, so without this test a code of 0 would find VR1. Code 11
    // finds VR7.
    if (code <= 0)
        return nullptr;
    for (const ModelInfo& m : modelTable()) {
        if (m.code == code)
            return &m;
    }
    return nullptr;
}

LockFamily familyOfModel(const QString& model)
{
    const ModelInfo* m = findModel(model);
    return m ? m->family : LockFamily::None;
}

VrxSeries vrxSeriesOf(const QString& model)
{
    const ModelInfo* m = findModel(model);
    return m ? m->vrx : VrxSeries::None;
}

void SetModelFlags()
{
    State& s = current();
    const ModelInfo* m = findModel(s.CurModel);
    // An unknown name keeps both the family and ModelIsVRX of the model set before it.
    if (m) {
        s.ModelFamily = m->family;
        s.ModelIsVRX = m->isVrx();
    }
    // Here an unknown name does count: a null row makes each of these flags false. VM2, for
    // example, sets KeypadOnlyModel and clears the other three.
    if (!s.KeepModelFlags) {
        s.ModelIsVR1 = m && m->vr1;
        s.KeypadOnlyModel = m && m->keypadOnly;
        s.ModelIsVK4 = m && m->vk4;
        s.ModelIsVS2 = m && m->vs2;
    }
}

} // namespace datastore
