#pragma once

#include "accounts/LockCommands.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QPushButton;

namespace accounts::ui {

// The default-mode window of a new VRX lock: four preset passage and privacy modes, the model's
// default written on opening, each pick written at once.
class DefaultModeDialog : public QDialog {
    Q_OBJECT
public:
    static void run(QWidget* parent = nullptr);
    explicit DefaultModeDialog(QWidget* parent = nullptr);
    bool loadFailed() const { return m_failed; }

    QLabel* m_questionIcon;
    QLabel* lblConfirm;
    QCheckBox* ckRes;
    QCheckBox* ckPrv;
    QCheckBox* ckPrvPass;
    QCheckBox* ckMan;
    QPushButton* cmdOK;

protected:
    void reject() override {} // no way out but OK

private:
    void boxClicked(QCheckBox* box, VrxMode mode);
    void pick(QCheckBox* box, VrxMode mode);
    bool write(VrxMode mode);
    QCheckBox* boxOf(VrxMode mode) const;
    VrxMode m_default;
    bool m_failed = false;
};

} // namespace accounts::ui
