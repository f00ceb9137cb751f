#include "reader/Tagwell.h"

Tagwell::Tagwell(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Tagwell"));
}
