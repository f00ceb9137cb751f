/*
 * Gives the user a window that reads raw lock or transfer device memory into a hex grid, edits
 * single cells, writes the grid back, saves it and prints a saved file. Commands that depend on
 * the boxes take them through readChoice, and those that use the link then go through run, which
 * marks the window as busy. The link commands get the window itself as their host, for the port,
 * the status texts and the report of a failure. Closing during a command only asks for a cancel
 * and hides the window; m_closeAfterRun then lets the command close it after run has returned.
 */
#include "memtool/ui/MemoryToolWindow.h"

#include "datastore/State.h"
#include "link/Link.h"
#include "link/LinkState.h"
#include "memtool/FixedTexts.h"
#include "memtool/MemoryFilePrint.h"
#include "memtool/MemoryGridModel.h"
#include "platform/Prompt.h"
#include "shell/ui/MainWindow.h"
#include "shell/ui/ReportPrinter.h"
#include "texts/TextTable.h"
#include "texts/ui/AccessKeys.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QStatusBar>
#include <QTableView>
#include <QVBoxLayout>

namespace memtool::ui {

namespace {

const QString FileFilter = QStringLiteral("Memory Log Files (*.log);;All Files (*)");

// Direct leaves the switch and takes the text at the end, which also serves a value outside the
// enumeration, so the write question has a mode to name whatever comes in.
QString modeName(MemoryMode mode)
{
    switch (mode) {
    case MemoryMode::Page:
        return QStringLiteral("page mode");
    case MemoryMode::Carrel:
        return QStringLiteral("transfer device blocks, Carrel");
    case MemoryMode::CarrelRevised:
        return QStringLiteral("transfer device blocks, Carrel revised");
    case MemoryMode::Carrel2:
        return QStringLiteral("second-generation device pages");
    case MemoryMode::Direct:
        break;
    }
    return QStringLiteral("family-1 lock blocks (direct cable)");
}

QPushButton* button(QWidget* parent, const char* name, const QString& caption)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

// A maxLength of 0 leaves the line edit at Qt's own limit. Only the two range boxes pass a length.
QLineEdit* box(QWidget* parent, const char* name, int maxLength = 0)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    if (maxLength > 0)
        e->setMaxLength(maxLength);
    return e;
}

QCheckBox* check(QWidget* parent, const char* name, const QString& caption)
{
    auto* c = new QCheckBox(caption, parent);
    c->setObjectName(QString::fromLatin1(name));
    return c;
}

} // namespace

MemoryToolWindow::MemoryToolWindow(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Form15"));
    setWindowTitle(QStringLiteral("Memory Page Tool"));

    m_model = new MemoryGridModel(this);
    m_grid = new QTableView(this);
    m_grid->setObjectName(QStringLiteral("Grid1"));
    m_grid->setModel(m_model);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    // Three letters and 12 pixels of margin leave room for a two-digit hex byte in the grid's own
    // font.
    const int cellWidth = m_grid->fontMetrics().horizontalAdvance(QStringLiteral("DDI")) + 12;
    m_grid->horizontalHeader()->setDefaultSectionSize(cellWidth);
    m_grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_grid->verticalHeader()->setDefaultSectionSize(m_grid->fontMetrics().height() + 6);
    m_grid->verticalHeader()->setMinimumWidth(
        m_grid->fontMetrics().horizontalAdvance(QStringLiteral("DDDD")) + 12);
    // All 16 columns beside the row headings, as wide as the headings' own text needs.
    const int headings = qMax(m_grid->verticalHeader()->minimumWidth(),
                              m_grid->verticalHeader()->sizeHint().width());
    // A column is never narrower than its heading lets it be.
    const int columnWidth = qMax(cellWidth, m_grid->horizontalHeader()->minimumSectionSize());
    // Besides the columns and headings, the width counts the vertical scroll bar and the frame on
    // both sides. Leaving one out would push the last column out of view and bring up a horizontal
    // scroll bar.
    m_grid->setMinimumWidth(16 * columnWidth + headings +
                            m_grid->style()->pixelMetric(QStyle::PM_ScrollBarExtent) +
                            2 * m_grid->frameWidth() + 8);

    m_readButton = button(this, "Command1", QStringLiteral("&Read From Lock"));
    m_writeButton = button(this, "Command7", QStringLiteral("&Write To Lock"));
    m_saveButton = button(this, "Command2", QStringLiteral("&Save to File"));
    m_loadButton = button(this, "Command3", QStringLiteral("&Load From File"));
    m_loadButton->setEnabled(false); // memory page files are never read back into the grid
    m_printButton = button(this, "Command4", QStringLiteral("&Print from file"));
    m_clearButton = button(this, "Command5", QStringLiteral("&Clear Lock Page"));
    // Stays off until transferFailed turns it on; setRunning leaves it alone.
    m_clearButton->setEnabled(false);
    m_exitButton = button(this, "Command6", QStringLiteral("E&xit"));

    m_editBox = box(this, "Text3");
    m_functionBox = box(this, "Text1");
    m_doorBox = box(this, "Text2");
    m_bankBox = box(this, "Text6");
    // modeClicked turns the box on for Carrel2 only, the one mode for which readChoice parses a
    // bank.
    m_bankBox->setEnabled(false);
    // Four characters take a full hex page number such as 001A in page mode and a decimal number
    // in the other modes.
    m_startBox = box(this, "Text4", 4);
    m_endBox = box(this, "Text5", 4);

    m_loadGridBox = check(this, "Check1", QStringLiteral("Load &Grid on Read"));
    m_loadGridBox->setChecked(true);
    m_saveReadBox = check(this, "Check3", QStringLiteral("Save &to file"));
    m_carrelBox = check(this, "Check4", QStringLiteral("Carrel"));
    m_carrelRevisedBox = check(this, "Check6", QStringLiteral("Carrel revised"));
    m_carrel2Box = check(this, "Check2", QStringLiteral("Carrel 2 (decimal entry)"));
    m_pageModeBox = check(this, "Check5", QStringLiteral("Page &Mode (hex entry)"));
    // The device keeps one slot per door: the function byte a write carries does not choose
    // another slot, it is what the device does at that door.
    m_carrelRevisedBox->setToolTip(
        QStringLiteral("Blocks of a first-generation transfer device slot: Door # names the slot, "
                       "blocks Start Page to End Page (1 to 64)."));
    // The first-generation device answers only on the revised link: the older flavour's closing
    // EOTs never come, so its box stays off rather than fail every time.
    m_carrelBox->setEnabled(false);
    m_carrelBox->setToolTip(
        QStringLiteral("The transfer device answers on the revised link: use Carrel revised."));
    m_carrel2Box->setToolTip(
        QStringLiteral("Pages of a second-generation transfer device slot: Door # names the slot, "
                       "Bank the memory area (0 to 4), pages in decimal."));
    m_functionBox->setToolTip(
        QStringLiteral("The function byte a write gives the device's slot (empty: 1, the byte "
                       "every read sends)."));

    auto* fields = new QFormLayout;
    fields->addRow(QStringLiteral("&Edit"), m_editBox);
    fields->addRow(QStringLiteral("&Vorm Cmd"), m_functionBox);
    fields->addRow(QStringLiteral("&Door #"), m_doorBox);
    fields->addRow(QStringLiteral("&Bank"), m_bankBox);
    fields->addRow(QStringLiteral("Start &Page"), m_startBox);
    fields->addRow(QStringLiteral("E&nd Page"), m_endBox);

    auto* side = new QVBoxLayout;
    for (QPushButton* b :
         {m_readButton, m_writeButton, m_saveButton, m_loadButton, m_printButton, m_clearButton})
        side->addWidget(b);
    side->addLayout(fields);
    for (QCheckBox* c : {m_loadGridBox, m_saveReadBox, m_carrelBox, m_carrelRevisedBox,
                         m_carrel2Box, m_pageModeBox})
        side->addWidget(c);
    side->addStretch();
    side->addWidget(m_exitButton);

    auto* status = new QStatusBar(this);
    status->setObjectName(QStringLiteral("StatusBarUpDn"));
    status->setSizeGripEnabled(false);
    m_panel1 = new QLabel(status);
    m_panel1->setObjectName(QStringLiteral("Panel1"));
    m_panel2 = new QLabel(status);
    m_panel2->setObjectName(QStringLiteral("Panel2"));
    status->addWidget(m_panel1, 3);
    status->addWidget(m_panel2, 1);

    auto* top = new QHBoxLayout;
    top->addWidget(m_grid, 1);
    top->addLayout(side);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addWidget(status);

    // The clicked signal comes from the user alone. With toggled, the setChecked(false) calls in
    // modeClicked would call it again for each box they clear.
    for (QCheckBox* c : {m_carrelBox, m_carrelRevisedBox, m_carrel2Box, m_pageModeBox})
        connect(c, &QCheckBox::clicked, this, [this, c] { modeClicked(c); });
    connect(m_readButton, &QPushButton::clicked, this, &MemoryToolWindow::readFromLock);
    connect(m_writeButton, &QPushButton::clicked, this, &MemoryToolWindow::writeToLock);
    connect(m_saveButton, &QPushButton::clicked, this, &MemoryToolWindow::saveToFile);
    connect(m_printButton, &QPushButton::clicked, this, &MemoryToolWindow::printFromFile);
    connect(m_clearButton, &QPushButton::clicked, this, &MemoryToolWindow::clearLockPage);
    connect(m_exitButton, &QPushButton::clicked, this, &MemoryToolWindow::exitClicked);
    // eventFilter casts what it watches to QLineEdit and takes any box other than Edit and Door #
    // for Vorm Cmd, so a further widget given this filter needs its own case there.
    for (QLineEdit* e : {m_editBox, m_functionBox, m_doorBox})
        e->installEventFilter(this);

    // Its fixed captions give two controls the same access key.
    texts::uniqueAccessKeys(this);
    resize(sizeHint().expandedTo(QSize(610, 527)));
}

// Covers a window destroyed without a close event. A destructor must not let an exception out,
// since that would end the program, so a CommError is dropped here.
MemoryToolWindow::~MemoryToolWindow()
{
    if (m_comm1.portOpen()) {
        try {
            m_comm1.setPortOpen(false);
        } catch (const platform::CommError&) {
        }
    }
}

// Asks for the mode the command was started with, not the check boxes, because these stay
// clickable during a run and may already show another mode.
void MemoryToolWindow::transferFailed()
{
    // Only the second-generation link's time-out gives Clear Lock Page to the user.
    if (m_running && m_runningMode == MemoryMode::Carrel2)
        m_clearButton->setEnabled(true);
}

// Panel 2 is the narrow label at the right; any other number goes to panel 1.
void MemoryToolWindow::setStatusText(int panel, const QString& text)
{
    (panel == 2 ? m_panel2 : m_panel1)->setText(text);
}

// A total of 0 or less gives no figure to show, so the panel keeps its last text.
void MemoryToolWindow::setProgress(locklink::ProgressUnit unit, int done, int total)
{
    if (total > 0)
        m_panel2->setText(locklink::progressFigure(unit, done, total));
}

// Handles Enter in the three watched boxes and returns true to keep the key from going further;
// other events take the normal way. The commands don't rely on Enter having been pressed in Door #
// or Vorm Cmd, as readChoice parses both boxes again.
bool MemoryToolWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (watched == m_editBox) {
                // The text goes to the grid's current cell. With no current cell nothing is
                // stored, but the focus still moves to the grid, where the arrow keys can choose
                // the next one.
                const QModelIndex i = m_grid->currentIndex();
                if (i.isValid())
                    m_model->setData(i, m_editBox->text());
                m_grid->setFocus();
                return true;
            }
            auto* e = static_cast<QLineEdit*>(watched);
            const QString name =
                e == m_doorBox ? QStringLiteral("Door #") : QStringLiteral("Vorm Cmd");
            QString why;
            const auto v = parseCommandByte(e->text(), name, &why);
            if (!v) {
                platform::tell(why, platform::MsgIcon::Exclamation);
                return true;
            }
            // The door number is kept as decimal text in the data store, the function byte as a
            // number in the link state.
            if (e == m_doorBox)
                datastore::current().SlotDoorNo = QString::number(*v);
            else
                locklink::current().SlotFunction = *v;
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Keeps at most one mode box ticked. Unlike radio buttons, the ticked box can be clicked off
// again, which leaves none and so selects Direct.
void MemoryToolWindow::modeClicked(QCheckBox* box)
{
    // Must be taken before m_lastMode is overwritten, since the defaults to remove are those of
    // the mode being left.
    const MemoryMode before = m_lastMode;
    if (box->isChecked()) {
        for (QCheckBox* c : {m_carrelBox, m_carrelRevisedBox, m_carrel2Box, m_pageModeBox})
            if (c != box)
                c->setChecked(false);
    }
    m_lastMode = mode();
    m_bankBox->setEnabled(m_lastMode == MemoryMode::Carrel2);
    // Range boxes that still hold the defaults the last command put there follow the new mode;
    // what the user typed stays.
    if (m_lastMode == before)
        return;
    // Leaving page mode clears a Start Page of 0000, leaving another mode clears a 1. The End Page
    // is cleared only after a non-page mode and only if it equals that mode's default, because
    // readChoice writes no End Page in page mode.
    const bool pageBefore = before == MemoryMode::Page;
    if (m_startBox->text() == (pageBefore ? QStringLiteral("0000") : QStringLiteral("1")))
        m_startBox->clear();
    if (!pageBefore && m_endBox->text() == QString::number(defaultEndBlock(before)))
        m_endBox->clear();
}

// The order of the tests would count only with several boxes ticked, which modeClicked prevents.
// No tick at all means the direct cable.
MemoryMode MemoryToolWindow::mode() const
{
    if (m_pageModeBox->isChecked())
        return MemoryMode::Page;
    if (m_carrel2Box->isChecked())
        return MemoryMode::Carrel2;
    if (m_carrelBox->isChecked())
        return MemoryMode::Carrel;
    if (m_carrelRevisedBox->isChecked())
        return MemoryMode::CarrelRevised;
    return MemoryMode::Direct;
}

// Parses the boxes in the order range, door, function, each only if the one before was good, so
// why holds the first fault and the user gets a single message. Both writing and saving depend on
// the same result, so they agree on the cells meant.
std::optional<MemoryToolWindow::Choice> MemoryToolWindow::readChoice()
{
    Choice c;
    c.mode = mode();
    QString why;
    const auto range = parseRange(c.mode, m_startBox->text(), m_endBox->text(), &why);
    const auto door =
        range ? parseCommandByte(m_doorBox->text(), QStringLiteral("Door #"), &why) : std::nullopt;
    const auto function =
        door ? parseCommandByte(m_functionBox->text(), QStringLiteral("Vorm Cmd"), &why)
             : std::nullopt;
    // An empty function also stands for a bad range or door, since it is parsed only after both.
    // Past this test all three values may be dereferenced.
    if (!function) {
        platform::tell(why, platform::MsgIcon::Exclamation);
        return std::nullopt;
    }
    c.range = *range;
    // The bank is parsed only here because the other modes have its box turned off, and old text
    // in it must not stop their commands.
    if (c.mode == MemoryMode::Carrel2) {
        const auto bank = parseBank(m_bankBox->text(), &why);
        if (!bank) {
            platform::tell(why, platform::MsgIcon::Exclamation);
            return std::nullopt;
        }
        c.range.bank = *bank;
        m_bankBox->setText(QString::number(*bank));
    }
    c.doorNo = *door;
    c.function = *function;
    // The boxes show the range the command uses.
    if (c.mode == MemoryMode::Page) {
        // Only an empty Start Page is filled in. A typed page number stays as written, and the End
        // Page is left untouched.
        if (m_startBox->text().trimmed().isEmpty())
            m_startBox->setText(QStringLiteral("0000"));
    } else {
        m_startBox->setText(QString::number(c.range.start));
        m_endBox->setText(QString::number(c.range.end));
    }
    return c;
}

// Exit stays enabled because it is the user's way to cancel a running command. The flag is set
// along with the buttons, as the commands can also be called without them.
void MemoryToolWindow::setRunning(bool running)
{
    m_running = running;
    for (QPushButton* b : {m_readButton, m_writeButton, m_saveButton})
        b->setEnabled(!running);
}

// An empty path means that the user cancelled; both callers test for it.
QString MemoryToolWindow::askFile()
{
    return platform::prompt().saveFileName(QStringLiteral("Memory page file"),
                                           QStringLiteral("Memory.log"), FileFilter);
}

// Reads the range from the lock or device, then saves and shows it as the two check boxes ask.
// With neither ticked, only the byte count in panel 2 is left of the read.
void MemoryToolWindow::readFromLock()
{
    if (m_running)
        return;
    const auto c = readChoice();
    if (!c)
        return;
    QString path;
    // The file name is asked for before the link starts, so cancelling costs no transfer and the
    // bytes can be saved as soon as they arrive.
    if (m_saveReadBox->isChecked()) {
        path = askFile();
        if (path.isEmpty()) {
            platform::tell(fixed::FileSaveCancelled);
            return;
        }
    }
    // The lambda may hold c by reference because run calls it at once and returns only when it is
    // done.
    MemoryResult r =
        run(c->mode, [&] { return memtool::readFromLock(*this, c->mode, c->range, c->doorNo); });
    // More bytes than the grid has cells are turned into a failure here, before the save and the
    // load, so neither gets a part of them.
    if (r.ok && r.bytes.size() > MemoryGridModel::Cells) {
        r.ok = false;
        r.message = texts::LangText(3291).arg(r.bytes.size());
    }
    // No message is shown once the window is closing: it is already hidden, and the user has asked
    // for the cancel.
    if (!r.ok) {
        if (!m_closeAfterRun)
            platform::tell(r.message.isEmpty() ? fixed::NoInformationDownloaded : r.message,
                           platform::MsgIcon::Exclamation);
    } else {
        // A failed save is reported but does not stop the load, so the bytes can still reach the
        // grid and be saved from there.
        if (!path.isEmpty() && !locklink::SaveBytesToFile(path, r.bytes))
            platform::tell(texts::LangText(3292), platform::MsgIcon::Exclamation);
        // Panel 2 says where the bytes went, whatever the link's last exchange left there.
        const bool intoGrid = m_loadGridBox->isChecked();
        if (intoGrid)
            m_model->load(r.bytes);
        setStatusText(2,
                      texts::LangTextWith(intoGrid ? 3620 : 3621, QString::number(r.bytes.size())));
    }
    // closeEvent set this during the run. m_running is false again by now, so this second close is
    // accepted.
    if (m_closeAfterRun)
        closeWindow();
}

// Writes the cells of the chosen range after a question that names the target, the mode and what
// is replaced. A successful write gives no message of its own here; only a failure does.
void MemoryToolWindow::writeToLock()
{
    if (m_running)
        return;
    const auto c = readChoice();
    if (!c)
        return;
    // In page mode the grid supplies 262 bytes and the write adds one, which makes the 263 bytes
    // of a page that clearLockPage also names.
    CellSpan span = fileCells(c->mode, c->range);
    if (c->mode == MemoryMode::Page)
        span.count = 262; // the page bytes; the write adds the closing FF
    QString why;
    // The image is taken before the question is shown, so the bytes written and the size quoted
    // both come from the grid as it was at that moment.
    const auto image = m_model->bytes(span.first, span.count, &why);
    if (!image) {
        platform::tell(why, platform::MsgIcon::Exclamation);
        return;
    }
    // Pages in page mode are named in hex as they are typed: 26 shows as page 1A. The other modes
    // count in decimal.
    const QString what =
        c->mode == MemoryMode::Page
            ? QStringLiteral("page %1").arg(QString::number(c->range.start, 16).toUpper())
        : c->mode == MemoryMode::Carrel2
            ? QStringLiteral("pages %1 to %2").arg(c->range.start).arg(c->range.end)
            : QStringLiteral("blocks %1 to %2").arg(c->range.start).arg(c->range.end);
    const bool device = c->mode == MemoryMode::Carrel || c->mode == MemoryMode::CarrelRevised ||
                        c->mode == MemoryMode::Carrel2;
    QString replaced =
        device ? QStringLiteral("The device's slot for door %1, Vorm Cmd %2 is replaced there.")
                     .arg(c->doorNo)
                     .arg(c->function)
               : QStringLiteral("The lock's memory there is replaced.");
    // Slips the bank into the finished sentence. For door 3, Vorm Cmd 1 and bank 2 it reads: The
    // device's slot for door 3, Vorm Cmd 1, bank 2, is replaced there. The search text must match
    // the sentence built above, or the bank goes missing.
    if (c->mode == MemoryMode::Carrel2)
        replaced.replace(QStringLiteral(" is replaced"),
                         QStringLiteral(", bank %1, is replaced").arg(c->range.bank));
    // The size shown includes the closing FF, so a page reads 263 bytes and not the 262 taken from
    // the grid.
    if (!platform::askYesNo(QStringLiteral("Write %1 bytes to %2 (%3)? %4")
                                .arg(image->size() + (c->mode == MemoryMode::Page ? 1 : 0))
                                .arg(what, modeName(c->mode), replaced),
                            platform::MsgIcon::Question))
        return;
    const MemoryResult r = run(c->mode, [&] {
        return memtool::writeToLock(*this, c->mode, c->range, *image, c->doorNo, c->function);
    });
    if (!r.ok && !m_closeAfterRun)
        platform::tell(r.message, platform::MsgIcon::Exclamation);
    if (m_closeAfterRun)
        closeWindow();
}

// The mode is stored before the command starts, as transferFailed needs it during the run. The
// inner block ends the busy pointer before the caller can show a message.
MemoryResult MemoryToolWindow::run(MemoryMode mode, const std::function<MemoryResult()>& command)
{
    m_runningMode = mode;
    setRunning(true);
    MemoryResult r;
    {
        platform::BusyPointer busy;
        r = command();
    }
    setRunning(false);
    return r;
}

// The button comes on after a failed second-generation transfer, but the clear works in page mode
// only, so the user must tick Page Mode first. In another mode the click does nothing.
void MemoryToolWindow::clearLockPage()
{
    if (m_running || mode() != MemoryMode::Page)
        return;
    const auto c = readChoice();
    if (!c)
        return;
    // Pads to four hex digits: page 26 is shown as 001A, page 0 as 0000.
    const QString page = QString::number(c->range.start, 16).toUpper().rightJustified(4, '0');
    if (!platform::askYesNo(QStringLiteral("Clear page %1 (page mode)? Its 263 bytes are replaced "
                                           "by 200 bytes 00 and 63 bytes FF.")
                                .arg(page),
                            platform::MsgIcon::Question))
        return;
    const MemoryResult r =
        run(c->mode, [&] { return memtool::clearLockPage(*this, c->range.start); });
    if (!r.ok && !m_closeAfterRun)
        platform::tell(r.message, platform::MsgIcon::Exclamation);
    if (m_closeAfterRun)
        closeWindow();
}

// Saves what the grid holds, edits included, without using the link. The span is used just as
// fileCells gives it, while writeToLock cuts it to 262 for a page.
void MemoryToolWindow::saveToFile()
{
    const auto c = readChoice();
    if (!c)
        return;
    const CellSpan span = fileCells(c->mode, c->range);
    QString why;
    const auto bytes = m_model->bytes(span.first, span.count, &why);
    if (!bytes) {
        platform::tell(why, platform::MsgIcon::Exclamation);
        return;
    }
    const QString path = askFile();
    if (path.isEmpty()) {
        platform::tell(QStringLiteral("Cancelled"));
        return;
    }
    if (!locklink::SaveBytesToFile(path, *bytes))
        platform::tell(texts::LangText(3292), platform::MsgIcon::Exclamation);
}

// Prints a file chosen by the user, not the grid, so cells edited since the last save are not on
// paper.
void MemoryToolWindow::printFromFile()
{
    const QString path = platform::prompt().openFileName(QStringLiteral("Memory page file"),
                                                         QStringLiteral("Memory.log"), FileFilter);
    if (path.isEmpty())
        return;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        platform::tell(texts::LangText(3293).arg(file.errorString()),
                       platform::MsgIcon::Exclamation);
        return;
    }
    const QByteArray bytes = file.readAll();
    if (bytes.isEmpty()) {
        platform::tell(fixed::FileEmpty, platform::MsgIcon::Exclamation);
        return;
    }
    // The name without its last suffix is offered for the print job: Memory.log gives Memory.
    auto choice = platform::prompt().printer(QStringLiteral("Print memory page file"),
                                             QFileInfo(file.fileName()).completeBaseName());
    if (!choice)
        return;
    // The file is its own text form: printed to a file, it becomes a PDF the user names now.
    if (choice->printToFile) {
        const QString pdf = platform::prompt().saveFileName(
            QStringLiteral("Print memory page file to PDF"), QStringLiteral("Memory.pdf"),
            QStringLiteral("PDF Files (*.pdf);;All Files (*)"));
        if (pdf.isEmpty())
            return;
        // With printToFile off and no printer name, the PDF path is the one target left in the
        // choice.
        choice->printToFile = false;
        choice->printerName.clear();
        choice->pdfPath = pdf;
    }
    platform::BusyPointer busy;
    // The printout holds the lock's raw memory, user codes included; the report printer makes its
    // PDF its owner's alone, as every report's.
    shell::ReportPrinter printer(*choice);
    // The document comes from the same printer object that lays it out and prints it, so that
    // object must outlive all three steps.
    shell::gridprint::Document doc = printer.newDocument(font().family(), 10);
    layOutMemoryFile(doc, bytes, printer);
    const bool printed = printer.print(doc);
    if (!printed)
        platform::tell(printer.error(), platform::MsgIcon::Exclamation);
}

// The link state is changed first, so that a command still running finds the cancel. closeWindow
// then either closes at once or, through closeEvent, hides the window until that command returns.
void MemoryToolWindow::exitClicked()
{
    locklink::current().LinkDeadline = 0;
    locklink::current().CommCancel = -1;
    closeWindow();
}

// Both ways end in closeEvent: a subwindow closes its inner widget first and stays open if that
// refuses.
void MemoryToolWindow::closeWindow()
{
    // In the main window the frame goes with the tool; a frame left behind would stay empty.
    if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget()))
        sub->close();
    else
        close();
}

// Refuses to close while a command runs, because that command is still on the stack and uses this
// window and its port. Deleting the window then would leave it working on freed memory.
void MemoryToolWindow::closeEvent(QCloseEvent* event)
{
    // A running command ends at its next look at the cancel; the window goes once it returned.
    if (m_running) {
        locklink::current().CommCancel = -1;
        m_closeAfterRun = true;
        if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget()))
            sub->hide();
        hide();
        event->ignore();
        return;
    }
    // A closed window is not necessarily destroyed, so the port is released here and not left to
    // the destructor.
    if (m_comm1.portOpen()) {
        try {
            m_comm1.setPortOpen(false);
        } catch (const platform::CommError&) {
        }
    }
    event->accept();
}

void registerMemoryTool()
{
    // The key is the same text the constructor sets as object name. The window is built only when
    // the main window calls the factory, and the parent passed in owns it.
    shell::MainWindow::registerWindow(QStringLiteral("Form15"), [](QWidget* parent) -> QWidget* {
        return new MemoryToolWindow(parent);
    });
}

} // namespace memtool::ui
