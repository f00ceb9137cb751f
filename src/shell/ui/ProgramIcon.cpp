/*
 * Paints a padlock at six pixel sizes and gathers the pictures in one icon, which is drawn at the
 * first call and shared by later ones.
 */
#include "shell/ui/ProgramIcon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace shell {

namespace {

QPixmap padlock(int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // Every shape is a fraction of s, so the picture scales as a whole: at 32 the body is 23.04
    // wide.
    const qreal s = size;
    // Shackle: a thick arc above the body.
    QPen shackle(QColor(0x5a, 0x63, 0x6e), s * 0.11, Qt::SolidLine, Qt::FlatCap);
    p.setPen(shackle);
    p.setBrush(Qt::NoBrush);
    const QRectF arc(s * 0.28, s * 0.08, s * 0.44, s * 0.50);
    QPainterPath path;
    // Up the left leg, clockwise over the top, down the right leg. The legs end at 0.50, below the
    // body's top at 0.42, so the body painted later covers their ends.
    path.moveTo(arc.left(), s * 0.50);
    path.lineTo(arc.left(), arc.center().y());
    path.arcTo(arc, 180, -180);
    path.lineTo(arc.right(), s * 0.50);
    p.drawPath(path);
    // Body with a keyhole.
    const QRectF body(s * 0.14, s * 0.42, s * 0.72, s * 0.52);
    // The outline is never thinner than one pixel: size 16 would give 0.5, size 128 gives 4.
    p.setPen(QPen(QColor(0x0b, 0x4f, 0x6c), qMax(1.0, s / 32)));
    p.setBrush(QColor(0x14, 0x7a, 0xa3));
    p.drawRoundedRect(body, s * 0.08, s * 0.08);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xf4, 0xf1, 0xe8));
    const QPointF hole(s * 0.5, s * 0.62);
    p.drawEllipse(hole, s * 0.07, s * 0.07);
    p.drawRect(QRectF(s * 0.465, s * 0.62, s * 0.07, s * 0.18));
    return pixmap;
}

} // namespace

QIcon programIcon()
{
    // Pixmaps need a running QGuiApplication, so the first call must come after it is created.
    static const QIcon icon = [] {
        QIcon i;
        for (int size : {16, 24, 32, 48, 64, 128})
            i.addPixmap(padlock(size));
        return i;
    }();
    return icon;
}

} // namespace shell
