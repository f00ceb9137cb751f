/*
 * Offers four modes as check boxes that behave like one choice and stores the mode through
 * WriteVrxMode at every change, so OK only closes the window. The constructor finds the model's
 * default, builds the boxes and ends by picking that default, which means the row is written
 * before the window is seen. Clicks go through boxClicked to pick or write, and a database error
 * in write marks the dialog as failed and closes it. run relies on that mark to decide whether to
 * show the window at all.
 */
#include "accounts/ui/DefaultModeDialog.h"

#include "accounts/ui/DialogText.h"
#include "datastore/State.h"
#include "texts/ErrorBox.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>

namespace accounts::ui {

DefaultModeDialog::DefaultModeDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmConfirm"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    const QString model = datastore::current().CurModel;
    // Found first because the title, the opening pick and the unticking of ckMan all depend on it.
    m_default = defaultVrxMode(model);
    m_questionIcon = new QLabel(this);
    m_questionIcon->setObjectName(QStringLiteral("Image1"));
    m_questionIcon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(32, 32));
    lblConfirm = new QLabel(texts::LangText(2480) + QLatin1Char(' ') + model + QLatin1Char(' ') +
                                texts::LangText(2482),
                            this);
    lblConfirm->setObjectName(QStringLiteral("lblConfirm"));
    lblConfirm->setWordWrap(true);
    auto box = [this](const char* name, int textNo) {
        auto* b = new QCheckBox(texts::LangText(textNo), this);
        b->setObjectName(QString::fromLatin1(name));
        return b;
    };
    ckRes = box("ckRes", 2484);
    ckPrv = box("ckPrv", 2485);
    ckPrvPass = box("ckPrvPass", 2486);
    ckMan = box("ckMan", 2487);
    cmdOK = new QPushButton(textOr(2479, QStringLiteral("OK")), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setDefault(true);
    auto* grid = new QGridLayout(this);
    grid->addWidget(m_questionIcon, 0, 0);
    grid->addWidget(lblConfirm, 0, 1);
    grid->addWidget(ckRes, 1, 1);
    grid->addWidget(ckPrv, 2, 1);
    grid->addWidget(ckPrvPass, 3, 1);
    grid->addWidget(ckMan, 4, 1);
    grid->addWidget(cmdOK, 5, 1);
    setWindowTitle(m_default == VrxMode::Prv ? texts::LangText(2483) : texts::LangText(2481));

    const QVector<QPair<QCheckBox*, VrxMode>> boxes = {{ckRes, VrxMode::Res},
                                                       {ckPrv, VrxMode::Prv},
                                                       {ckPrvPass, VrxMode::PrvPass},
                                                       {ckMan, VrxMode::Man}};
    for (const auto& [b, mode] : boxes) {
        // Plain copies for the lambda, since C++17 does not let a lambda capture the names of a
        // structured binding.
        QCheckBox* target = b;
        const VrxMode m = mode;
        // Only user clicks emit clicked. The setChecked calls in pick do not, so ticking one box
        // and clearing the others cannot call boxClicked again.
        connect(b, &QCheckBox::clicked, this, [this, target, m] { boxClicked(target, m); });
    }
    connect(cmdOK, &QPushButton::clicked, this, &QDialog::accept);
    // Must come after the boxes exist, as pick touches all four.
    pick(boxOf(m_default), m_default);
}

QCheckBox* DefaultModeDialog::boxOf(VrxMode mode) const
{
    switch (mode) {
    case VrxMode::Res:
        return ckRes;
    case VrxMode::Prv:
        return ckPrv;
    case VrxMode::PrvPass:
        return ckPrvPass;
    case VrxMode::Man:
        break;
    }
    return ckMan;
}

bool DefaultModeDialog::write(VrxMode mode)
{
    try {
        WriteVrxMode(mode);
        return true;
    } catch (const platform::DbError& e) {
        texts::ShowErrorBox(e, QStringLiteral("frmConfirm"));
        m_failed = true;
        // During construction there is no running exec to end, so accept alone would not keep the
        // window from showing; m_failed does that.
        QDialog::accept();
        return false;
    }
}

void DefaultModeDialog::pick(QCheckBox* box, VrxMode mode)
{
    for (QCheckBox* b : {ckRes, ckPrv, ckPrvPass, ckMan})
        b->setChecked(b == box);
    write(mode);
}

// The box's check state has already toggled when clicked arrives.
void DefaultModeDialog::boxClicked(QCheckBox* box, VrxMode mode)
{
    if (box->isChecked()) {
        pick(box, mode);
    } else if (box == ckMan) {
        // ckMan falls back to the default: with Prv as default, unticking it ticks ckPrv and
        // writes Prv. With Man as default, the same click ticks ckMan again.
        pick(boxOf(m_default), m_default);
    } else {
        // Unticked: no box shows a mode, and the row keeps this one.
        write(mode);
    }
}

void DefaultModeDialog::run(QWidget* parent)
{
    DefaultModeDialog dialog(parent);
    if (!dialog.loadFailed())
        dialog.exec();
}

} // namespace accounts::ui
