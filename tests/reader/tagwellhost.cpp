// A window holding one reader control and the list of its card reads, for trying the control by
// hand: start quillon-readersim, then tagwell-host with the device path it printed.
#include "reader/Tagwell.h"

#include <QApplication>
#include <QDateTime>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    // QApplication has already taken the options it knows out of argc and argv, so index 1 is the
    // device path even when Qt options stand before it.
    if (argc < 2) {
        std::fprintf(stderr, "usage: tagwell-host DEVICE\n");
        return 2;
    }
    const QString device = QString::fromLocal8Bit(argv[1]);
    // The mapping ignores the port number, so port 1 below leads to this device. It has to be in
    // place before OpenPort needs the path.
    Tagwell::setDevicePathMapping([device](int) { return device; });

    QWidget window;
    window.setWindowTitle(QStringLiteral("Card reader - %1").arg(device));
    auto* column = new QVBoxLayout(&window);
    auto* control = new Tagwell(&window);
    column->addWidget(control);
    column->addWidget(new QLabel(QStringLiteral("Cards read:"), &window));
    auto* reads = new QListWidget(&window);
    column->addWidget(reads, 1);
    QObject::connect(control, &Tagwell::CardRead, reads,
                     [reads](const QString& raw, const QString& type, const QString& valid) {
                         // A read that fails its check comes with empty raw and type texts; a dash
                         // keeps their places in the row.
                         reads->addItem(QStringLiteral("%1  raw %2  type %3  valid %4")
                                            .arg(QTime::currentTime().toString(u"HH:mm:ss"),
                                                 raw.isEmpty() ? QStringLiteral("-") : raw,
                                                 type.isEmpty() ? QStringLiteral("-") : type,
                                                 valid));
                         reads->scrollToBottom();
                     });
    window.resize(420, 260);
    window.show();
    // The hosts' calling order.
    control->ClosePort();
    // The threshold of 1 makes the control handle received bytes by itself; with 0 it would wait
    // for a call of ProcessData.
    control->OpenPort(1, 0, 1);
    control->Waggle();
    if (!control->isPortOpen())
        reads->addItem(QStringLiteral("%1 cannot be opened").arg(device));
    return app.exec();
}
