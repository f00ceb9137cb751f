#include "datastore/Models.h"

#include "datastore/State.h"

#include <QVector>

namespace datastore {

const QVector<ModelInfo>& modelTable()
{
    static const QVector<ModelInfo> table = {
        {"VR1", 1, false, true, false, false, false},  {"VR2", 1, false, false, false, false, false},
        {"VR5", 2, false, false, false, false, false}, {"VQ1", 3, false, false, true, false, false},
        {"VQ2", 3, false, false, false, false, false}, {"VK2", 3, false, false, false, false, false},
        {"VK5", 3, false, false, false, false, false}, {"VR7", 3, true, false, true, false, false},
        {"VK7", 3, true, false, false, false, false},  {"VR6", 3, true, false, true, false, false},
        {"VK6", 3, true, false, false, false, false},  {"VM2", 3, false, false, true, false, false},
        {"VN2", 3, false, false, false, false, false}, {"VR3", 3, false, false, true, false, false},
        {"VK4", 3, false, false, false, true, false},  {"VS2", 3, false, false, false, false, true},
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

QStringList modelNamesOfFamily(int family)
{
    QStringList names;
    for (const ModelInfo& m : modelTable()) {
        if (m.family == family)
            names.append(QString::fromLatin1(m.name));
    }
    return names;
}

static const ModelInfo* findModel(const QString& model)
{
    for (const ModelInfo& m : modelTable()) {
        if (model == QLatin1String(m.name))
            return &m;
    }
    return nullptr;
}

int familyOfModel(const QString& model)
{
    const ModelInfo* m = findModel(model);
    return m ? m->family : 0;
}

void SetModelFlags()
{
    State& s = current();
    const ModelInfo* m = findModel(s.CurModel);
    if (m) {
        s.ModelFamily = m->family;
        s.ModelIsVRX = m->vrx;
    }
    if (!s.KeepModelFlags) {
        s.ModelIsVR1 = m && m->vr1;
        s.KeypadOnlyModel = m && m->keypadOnly;
        s.ModelIsVK4 = m && m->vk4;
        s.ModelIsVS2 = m && m->vs2;
    }
}

} // namespace datastore
