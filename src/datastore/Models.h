#pragma once

#include <QString>
#include <QStringList>

namespace datastore {

struct ModelInfo {
    const char* name;
    int family;
    bool vrx;
    bool vr1;
    bool keypadOnly;
    bool vk4;
    bool vs2;
};

// The sixteen lock models in the order the New Lock dialog offers them.
const QVector<ModelInfo>& modelTable();
QStringList modelNames();
// The models of one family, in table order.
QStringList modelNamesOfFamily(int family);
// The family of a model name (exact match), or 0 for an unknown name.
int familyOfModel(const QString& model);

// The model written into Accounts.Model where that column is empty.
inline const QString DefaultModel = QStringLiteral("VR2");

// Sets ModelFamily and the model flags from CurModel. While KeepModelFlags is set only ModelFamily
// and ModelIsVRX change. An unknown model leaves the family as it was and clears the four flags.
void SetModelFlags();

} // namespace datastore
