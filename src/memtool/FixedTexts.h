#pragma once

#include <QString>

#include <array>

// The English wordings the system itself fixes for the memory tool and its port dialogs. They are
// part of what the program does and are shown exactly as written here: they are not in the text
// table and are never translated. The program's own messages, which a language can replace, are
// read through texts::LangText (data/language/English.tsv).
namespace memtool::fixed {

// Link and command status texts (status panel 1) and failure texts.
inline const QString StartTimeOut = QStringLiteral("Start Time out");
inline const QString WaitingForResponse = QStringLiteral("Waiting for response");
inline const QString Sending = QStringLiteral("Sending");
inline const QString NoAckReceived = QStringLiteral("No Acknowledgement Received");
inline const QString NoResponseTimeout = QStringLiteral(" No Response Timeout");
inline const QString NoAckRetryTimeout = QStringLiteral(" No ACK Retry Timeout");
inline const QString NoAckToEot = QStringLiteral("No Acknowledgement To EOT");
inline const QString BlockReceivedCount = QStringLiteral("Block received %1");
inline const QString EndOfTransmissionNak = QStringLiteral("End of transmission NAK");
inline const QString TransmissionCancelled = QStringLiteral("Transmission Cancelled");
inline const QString EndOfBlockNoAck = QStringLiteral("End of Block no ACK");
inline const QString CommunicationTimeOut = QStringLiteral("Communication TimeOut");
inline const QString CommunicationAborted = QStringLiteral("Communication Aborted");
inline const QString SendingEndCommand = QStringLiteral("Sending End Command");
inline const QString BlockReceivedSuccessfully = QStringLiteral("Block Received successfully");
inline const QString TransmissionFailed = QStringLiteral("Transmission Failed");
inline const QString EndCommandNotReceived = QStringLiteral("End Command not Received");
inline const QString CommunicationsFinished = QStringLiteral("Communications Finished");
inline const QString CouldNotOpenPort = QStringLiteral("Could not Open Comm Port");
inline const QString TransmittingDownload = QStringLiteral("Transmiting Download Command");
inline const QString CommandNotReceived = QStringLiteral("Command not Received");
inline const QString ReadyToReceiveAll = QStringLiteral("Ready To Receive All");
inline const QString CommunicatingClear = QStringLiteral("Communicating Clear Command");
// Message boxes.
inline const QString MaxRetryReached = QStringLiteral("Maximun retry count reached");
inline const QString NoInformationDownloaded = QStringLiteral("No information downloaded");
inline const QString FileSaveCancelled = QStringLiteral("File Save Cancelled");
inline const QString FileEmpty = QStringLiteral("File Empty");
inline const QString ComTestTitle = QStringLiteral("Com Test ");

// The port errors 8000 to 8020 of the port test (CommErrorText), by number - 8000.
inline constexpr std::array<const char*, 21> CommErrorWords = {
    "Operation not valid while the port is opened",
    "Timeout value must be greater than zero",
    "Invalid Port Number",
    "Property available only at run time",
    "Property is read only at runtime",
    "Port already open",
    "Unsupported Com Port",
    "The Device 's baud rate is unsupported",
    "The specified byte size is invalid",
    "The default parameters are in error",
    "Com Port in Use",
    "The function cannot allocate the queues",
    "The device is not open",
    "The Com port is already open",
    "Could not enable comm notification",
    "Could not set comm state",
    "Could not set comm event mask",
    "",
    "Operation valid only when the port is open",
    "Device busy",
    "Error reading comm device",
};

} // namespace memtool::fixed
