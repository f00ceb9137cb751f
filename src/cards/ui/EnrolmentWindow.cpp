/*
 * Runs the dialog that turns typed values or a card held to the reader into the shared list
 * enrolment().EnrolledCards. Typed values go through buildCardData, which checks them, sizes the
 * list and has either a driver or a user-defined layout fill it. A reader read arrives in
 * CardRead, which has the driver decode the first card and encode the numbers after it. Both paths
 * end in CloseFC, which stores the choices, reports the result and accepts the dialog. A build or
 * read that fails empties the list and leaves the window open, while cancelling sets
 * EnrolCancelled.
 */
#include "cards/ui/EnrolmentWindow.h"

#include "cards/CardDriver.h"
#include "cards/CardRanges.h"
#include "cards/DriverAnswer.h"
#include "cards/Enrolment.h"
#include "cards/FixedTexts.h"
#include "datastore/IndexDb.h"
#include "datastore/State.h"
#include "platform/ProfileFile.h"
#include "platform/Prompt.h"
#include "reader/Tagwell.h"
#include "texts/TextTable.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace cards {

using platform::tell;

// These two texts are list entries and also the values selectedType is compared with. UnknownType
// is stored as the typeName of a card as well, and tellEnrolled looks for it there.
const QString EnrolmentWindow::UnknownType = QStringLiteral("Unknown");
const QString EnrolmentWindow::UserDefinedType = QStringLiteral("User Defined");

namespace {

const QString Zrw36 = QStringLiteral("ZRW36bit");

// The Generic.ini key of each layout box.
constexpr std::array<int, 11> BoxKey = {0, 1, 2, 3, 4, 5, 6, 8, 9, 11, 12};
// The number in each box's object name, which differs from its key: box 1 is named "Text1_3" but
// holds value 1. Keys 7 and 10 are absent from BoxKey because the two parity lists supply them.
constexpr std::array<int, 11> BoxIndex = {0, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};

// The first whole number of a profile value; fallback when it does not begin with a digit.
int storedIndex(const QString& value, int fallback)
{
    // Trimming matters because CloseFC writes numbers with a leading space, as in " 1". A stored
    // "-1" starts with a sign, not a digit, and so gives the fallback.
    const QString t = value.trimmed();
    if (t.isEmpty() || !t[0].isDigit())
        return fallback;
    // The cap is applied before narrowing to int, so a very large stored number stays a large
    // index, which load then replaces with 0.
    return static_cast<int>(std::min<qint64>(leadingNumber(t), 1000000));
}

} // namespace

EnrolmentWindow::EnrolmentWindow(QWidget* parent, int registrationWaitMs) : QDialog(parent)
{
    setObjectName(QStringLiteral("fConvert"));
    setWindowTitle(fixed::EnrolmentCaption);
    setModal(true);
    // The controls and their connections must exist before load, which fills them and relies on
    // their signals to bring the window into step.
    buildControls();
    load(registrationWaitMs);
}

EnrolmentWindow::~EnrolmentWindow() = default;

void EnrolmentWindow::buildControls()
{
    auto* digits =
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), this);
    // The validator limits what can be typed but not what setText puts in, so texts loaded from a
    // layout can hold something other than digits. The maximum length applies to both.
    auto lineBox = [&](const QString& name, int maxLength) {
        auto* b = new QLineEdit(this);
        b->setObjectName(name);
        b->setMaxLength(maxLength);
        b->setValidator(digits);
        return b;
    };

    auto* typeFrame = new QGroupBox(this);
    typeFrame->setObjectName(QStringLiteral("Frame1"));
    auto* grid = new QGridLayout(typeFrame);
    m_typeBox = new QComboBox(typeFrame);
    m_typeBox->setObjectName(QStringLiteral("cbType"));
    // Key presses of the type list pass through eventFilter first.
    m_typeBox->installEventFilter(this);
    m_layoutNameBox = new QComboBox(typeFrame);
    m_layoutNameBox->setObjectName(QStringLiteral("cbGenType"));
    m_layoutNameBox->setEditable(true);
    // A name typed here does not join the list by itself; SaveCard adds it once the layout has
    // been written.
    m_layoutNameBox->setInsertPolicy(QComboBox::NoInsert);
    grid->addWidget(new QLabel(QStringLiteral("Card Type:"), typeFrame), 0, 0);
    grid->addWidget(m_typeBox, 0, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Generic Name:"), typeFrame), 1, 0);
    grid->addWidget(m_layoutNameBox, 1, 1, 1, 2);
    for (int i = 0; i < 11; ++i) {
        m_layoutBoxes[i] = lineBox(QStringLiteral("Text1_%1").arg(BoxIndex[i]), 2);
        m_layoutBoxes[i]->setMaximumWidth(fontMetrics().horizontalAdvance(QStringLiteral("00000")) +
                                          16);
    }
    grid->addWidget(new QLabel(QStringLiteral("Bit Length:"), typeFrame), 2, 0);
    grid->addWidget(m_layoutBoxes[0], 2, 1);
    grid->addWidget(new QLabel(QStringLiteral("Offset"), typeFrame), 3, 2);
    grid->addWidget(new QLabel(QStringLiteral("Length"), typeFrame), 3, 3);
    m_cardBox = lineBox(QStringLiteral("txCard"), 20);
    m_facilityBox = lineBox(QStringLiteral("txFac"), 10);
    m_issueBox = lineBox(QStringLiteral("txIsu"), 1);
    m_leftParityBox = new QComboBox(typeFrame);
    m_leftParityBox->setObjectName(QStringLiteral("cbLParity"));
    m_rightParityBox = new QComboBox(typeFrame);
    m_rightParityBox->setObjectName(QStringLiteral("cbRParity"));
    const std::array<std::pair<const char*, QWidget*>, 5> rows = {
        std::pair{"Card No:", static_cast<QWidget*>(m_cardBox)},
        std::pair{"Facility:", static_cast<QWidget*>(m_facilityBox)},
        std::pair{"Issue:", static_cast<QWidget*>(m_issueBox)},
        std::pair{"Left Parity:", static_cast<QWidget*>(m_leftParityBox)},
        std::pair{"Right Parity:", static_cast<QWidget*>(m_rightParityBox)}};
    for (int r = 0; r < 5; ++r) {
        grid->addWidget(new QLabel(QString::fromLatin1(rows[r].first), typeFrame), 4 + r, 0);
        grid->addWidget(rows[r].second, 4 + r, 1);
        // Box 0 is the bit length, and each row takes the next two boxes as offset and length. Row
        // 3, the left parity, gets boxes 7 and 8, which BoxKey maps to values 8 and 9.
        grid->addWidget(m_layoutBoxes[1 + 2 * r], 4 + r, 2);
        grid->addWidget(m_layoutBoxes[2 + 2 * r], 4 + r, 3);
    }
    grid->setColumnStretch(1, 1);

    auto* readerFrame = new QGroupBox(this);
    readerFrame->setObjectName(QStringLiteral("Frame2"));
    auto* readerRow = new QHBoxLayout(readerFrame);
    auto* checks = new QVBoxLayout;
    m_readerBox = new QCheckBox(QStringLiteral("Enable Velder"), readerFrame);
    m_readerBox->setObjectName(QStringLiteral("cbProx"));
    m_sequentialBox = new QCheckBox(QStringLiteral("Sequential Add"), readerFrame);
    m_sequentialBox->setObjectName(QStringLiteral("ckSeqAdd"));
    checks->addWidget(m_readerBox);
    checks->addWidget(m_sequentialBox);
    readerRow->addLayout(checks);
    m_reader = new Tagwell(readerFrame);
    m_reader->setObjectName(QStringLiteral("Tagwell1"));
    readerRow->addWidget(m_reader, 1);

    m_cancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancelButton->setObjectName(QStringLiteral("cmdClose"));
    m_buildButton = new QPushButton(QStringLiteral("Build Card Data"), this);
    m_buildButton->setObjectName(QStringLiteral("cmdCompile"));
    // In a dialog, push buttons are auto-default unless told otherwise, and Enter pressed in a
    // line box would then click one of them.
    for (QPushButton* b : {m_cancelButton, m_buildButton})
        b->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_cancelButton);
    buttons->addStretch(1);
    buttons->addWidget(m_buildButton);

    auto* top = new QVBoxLayout(this);
    top->addWidget(typeFrame);
    top->addWidget(readerFrame);
    top->addStretch(1);
    top->addLayout(buttons);

    // currentIndexChanged is also sent when code changes the selection, so load can restore a type
    // and have applyType run. The layout list uses activated instead, which only a choice by the
    // user sends.
    connect(m_typeBox, &QComboBox::currentIndexChanged, this, [this] { applyType(); });
    connect(m_layoutNameBox, &QComboBox::activated, this, [this] {
        if (datastore::FileExists(genericIniPath()))
            LoadCard();
    });
    connect(m_readerBox, &QCheckBox::toggled, this, [this] { applyReaderBox(); });
    // askCount and CardRead read this shared flag rather than the box.
    connect(m_sequentialBox, &QCheckBox::toggled, this, [](bool on) { enrolment().SeqAddOn = on; });
    connect(m_buildButton, &QPushButton::clicked, this, &EnrolmentWindow::buildCardData);
    connect(m_cancelButton, &QPushButton::clicked, this, &EnrolmentWindow::cancel);
    connect(m_reader, &Tagwell::CardRead, this, &EnrolmentWindow::CardRead);
}

void EnrolmentWindow::load(int registrationWaitMs)
{
    // Adding the first item to the type list already changes its index and calls applyType. The
    // flag holds that back until all the controls are filled, and one call then sets them
    // together.
    m_loading = true;
    const QString folder = driverFolder();
    QStringList refused;
    const QStringList types = driverTypeNames(folder, &refused);
    for (const QString& problem : std::as_const(refused))
        tell(texts::LangText(3260) + QLatin1Char(' ') + problem, platform::MsgIcon::Exclamation);
    for (const QString& type : types) {
        const QString file = type + QStringLiteral(".so");
        // The first attempt shows its messages and the second is silent, so a failure is not
        // reported twice. The type is listed whether or not registration succeeded.
        if (!RegisterServer(folder + file, 0, true, registrationWaitMs)) {
            // RegisterInDir may rewrite the folder it is given, so it works on a copy and folder
            // stays as it was for the next type.
            QString dir = folder;
            RegisterInDir(dir, file, false, registrationWaitMs);
        }
        m_typeBox->addItem(type);
    }
    // The two fixed types follow the drivers, and the stored choice is a position in this list.
    // With HID26bit as the only driver, 1 is Unknown and 2 is User Defined; another driver moves
    // both down.
    m_typeBox->addItem(UnknownType);
    m_typeBox->addItem(UserDefinedType);
    m_typeBox->setCurrentIndex(0);
    m_reader->hide(); // shown while the reader box is checked

    for (QLineEdit* b : m_layoutBoxes)
        b->setText(QStringLiteral("0"));
    for (QComboBox* p : {m_leftParityBox, m_rightParityBox}) {
        p->addItems({QStringLiteral("Even"), QStringLiteral("Odd")});
        // With no entry selected, the parity text is empty until a layout is loaded or the user
        // chooses.
        p->setCurrentIndex(-1);
    }
    if (datastore::FileExists(genericIniPath()))
        LoadCardInfo(genericIniPath());
    m_loading = false;
    applyType();

    // The stored choices are restored after loading has ended, so that the handlers act on them:
    // checking the reader box here opens the port and shows the reader.
    const QString ini = proxIniPath();
    if (datastore::FileExists(ini)) {
        const int reader =
            storedIndex(platform::ProfileFile::read(ini, QStringLiteral("Reader"),
                                                    QStringLiteral("cbProx"), QStringLiteral("0")),
                        0);
        const int type =
            storedIndex(platform::ProfileFile::read(ini, QStringLiteral("Reader"),
                                                    QStringLiteral("cbType"), QStringLiteral("0")),
                        0);
        m_readerBox->setChecked(reader == 1);
        // A stored position beyond the list, as after a driver has been removed, falls back to the
        // first type. The type comes after the reader box because it has the last word: User
        // Defined unchecks the box again and Unknown checks it.
        m_typeBox->setCurrentIndex(type < m_typeBox->count() ? type : 0);
    }
    EnrolmentState& e = enrolment();
    e.EnrolCancelled = false;
    e.EnrolCount = QStringLiteral("1");
}

bool EnrolmentWindow::eventFilter(QObject* watched, QEvent* event)
{
    // The type list takes only the arrow keys (and Esc, which cancels the window).
    if (watched == m_typeBox && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Returning true swallows the key, so typing a letter cannot jump to another type. Keys
        // let through continue to the normal handling.
        if (key != Qt::Key_Up && key != Qt::Key_Down && key != Qt::Key_Escape)
            return true;
    }
    return QDialog::eventFilter(watched, event);
}

QString EnrolmentWindow::selectedType() const
{
    return m_typeBox->currentText();
}

void EnrolmentWindow::setOpen(QWidget* box, bool open)
{
    box->setEnabled(open);
}

// Decides which inputs a type allows. Changing the reader box from here runs applyReaderBox at
// once, so the port, the build button and the value boxes follow along with it.
void EnrolmentWindow::applyType()
{
    if (m_loading)
        return;
    const QString type = selectedType();
    const bool userDefined = type == UserDefinedType;
    const bool unknown = type == UnknownType;
    for (QLineEdit* b : m_layoutBoxes)
        setOpen(b, userDefined);
    setOpen(m_leftParityBox, userDefined);
    setOpen(m_rightParityBox, userDefined);
    setOpen(m_layoutNameBox, userDefined);
    if (userDefined) {
        setOpen(m_cardBox, true);
        setOpen(m_facilityBox, true);
        setOpen(m_issueBox, true);
        // If the reader was on, this closes its port and enables building, since a user-defined
        // card is built from typed values only. The box is then locked so that it cannot be turned
        // back on for this type.
        m_readerBox->setChecked(false);
        m_readerBox->setEnabled(false);
        m_sequentialBox->setEnabled(true);
    } else if (unknown) {
        setOpen(m_cardBox, false);
        setOpen(m_facilityBox, false);
        setOpen(m_issueBox, false);
        // An unknown card can only come from the reader, so the reader is forced on and the box
        // locked. Sequential adding is closed too, as there is no card number to count up from.
        m_readerBox->setChecked(true);
        m_readerBox->setEnabled(false);
        m_sequentialBox->setEnabled(false);
    } else {
        // While the reader is on, the value boxes stay closed as applyReaderBox left them.
        // Otherwise they open, and the issue code starts at "0" and can be edited only for the
        // Zrw36 type.
        if (!m_readerBox->isChecked()) {
            setOpen(m_cardBox, true);
            setOpen(m_facilityBox, true);
            m_issueBox->setText(QStringLiteral("0"));
            setOpen(m_issueBox, type == Zrw36);
        }
        m_readerBox->setEnabled(true);
        m_sequentialBox->setEnabled(true);
    }
}

// Keeps reading and typing apart: while the port is open the value boxes and the build button are
// disabled, and unchecking the box closes the port and gives them back.
void EnrolmentWindow::applyReaderBox()
{
    if (m_readerBox->isChecked()) {
        m_reader->OpenPort(datastore::current().CommPortNo, 0, 1);
        m_buildButton->setEnabled(false);
        m_reader->show();
        m_reader->Waggle();
        setOpen(m_facilityBox, false);
        setOpen(m_cardBox, false);
        setOpen(m_issueBox, false);
    } else {
        m_reader->ClosePort();
        m_buildButton->setEnabled(true);
        m_reader->hide();
        m_sequentialBox->setEnabled(true);
        setOpen(m_facilityBox, true);
        setOpen(m_cardBox, true);
        // The issue box does not simply reopen with the others; it follows the same rule by type
        // as in applyType.
        setOpen(m_issueBox, selectedType() == Zrw36 || selectedType() == UserDefinedType);
    }
}

void EnrolmentWindow::LoadCardInfo(const QString& iniFile)
{
    const QStringList names = platform::ProfileFile::sectionNames(iniFile);
    for (const QString& name : names)
        m_layoutNameBox->addItem(name);
    if (names.isEmpty())
        return;
    m_layoutNameBox->setCurrentIndex(0);
    // Selecting an entry in code does not send activated, so the values of the first layout have
    // to be loaded explicitly.
    LoadCard();
}

void EnrolmentWindow::LoadCard()
{
    const LayoutTexts t = loadLayout(genericIniPath(), m_layoutNameBox->currentText().trimmed());
    // Box i takes the value at BoxKey[i], so box 7 shows value 8. Values 7 and 10 are the parity
    // texts set below.
    for (int i = 0; i < 11; ++i)
        m_layoutBoxes[i]->setText(t.values[BoxKey[i]]);
    // The match ignores case, so "even" selects Even. A text that matches neither entry gives -1,
    // which leaves the list with nothing selected.
    m_leftParityBox->setCurrentIndex(
        m_leftParityBox->findText(t.values[7].trimmed(), Qt::MatchFixedString));
    m_rightParityBox->setCurrentIndex(
        m_rightParityBox->findText(t.values[10].trimmed(), Qt::MatchFixedString));
}

// The reverse of LoadCard, using the same BoxKey table so that a saved layout comes back into the
// same boxes. A parity list with no selection yields an empty text.
LayoutTexts EnrolmentWindow::layoutTexts() const
{
    LayoutTexts t;
    for (int i = 0; i < 11; ++i)
        t.values[BoxKey[i]] = m_layoutBoxes[i]->text();
    t.values[7] = m_leftParityBox->currentText();
    t.values[10] = m_rightParityBox->currentText();
    return t;
}

bool EnrolmentWindow::SaveCard()
{
    const QString name = m_layoutNameBox->currentText().trimmed();
    if (!saveLayout(genericIniPath(), name, layoutTexts()))
        return false;
    // Saving under a name already in the list must not add it a second time. The comparison is
    // case-sensitive.
    if (m_layoutNameBox->findText(name) < 0)
        m_layoutNameBox->addItem(name);
    return true;
}

// The common end of every successful run. EnrolledCards must be complete by now, because
// tellEnrolled reads it before accept ends the dialog.
void EnrolmentWindow::CloseFC()
{
    const QString ini = proxIniPath();
    // A number that is not negative is written with a space in front, so 1 becomes " 1" and -1
    // stays "-1". storedIndex trims the space when the window next loads.
    auto number = [](int n) { return n >= 0 ? QStringLiteral(" %1").arg(n) : QString::number(n); };
    platform::ProfileFile::write(ini, QStringLiteral("Reader"), QStringLiteral("cbProx"),
                                 number(m_readerBox->isChecked() ? 1 : 0));
    platform::ProfileFile::write(ini, QStringLiteral("Reader"), QStringLiteral("cbType"),
                                 number(m_typeBox->currentIndex()));
    if (m_readerBox->isChecked())
        m_reader->ClosePort();
    tellEnrolled();
    accept();
}

// What the run put into the enrolled-card list, so that the window never closes in silence. An
// empty list says nothing here: whoever emptied it has said why.
void EnrolmentWindow::tellEnrolled()
{
    const QVector<EnrolledCard>& cards = enrolment().EnrolledCards;
    if (cards.isEmpty())
        return;
    const EnrolledCard& first = cards.first();
    QString text;
    // An entry without raw data comes from buildWithLayout when the bit length was blank: the list
    // has entries, but nothing was built. This is tested first because the other texts would show
    // empty values.
    if (first.rawCardData.isEmpty())
        text = texts::LangText(3064);
    else if (first.typeName == UnknownType)
        text = texts::LangText(3062).arg(first.bitLength, first.rawCardData);
    else if (cards.size() == 1)
        text = texts::LangText(3060).arg(first.typeName, first.facility, first.cardNumber);
    else
        text = texts::LangText(3061).arg(QString::number(cards.size()), first.typeName,
                                         first.facility, first.cardNumber, cards.last().cardNumber);
    tell(text, platform::MsgIcon::Information);
}

void EnrolmentWindow::cancel()
{
    enrolment().EnrolCancelled = true;
    if (m_readerBox->isChecked())
        m_reader->ClosePort();
    // The base class is named explicitly, since a plain reject() would come back here through the
    // override and never end.
    QDialog::reject();
}

// Esc and the window's close button arrive here, so they also set EnrolCancelled and close the
// port, just as the Cancel button does.
void EnrolmentWindow::reject()
{
    cancel();
}

// Returns the number of cards to enrol, or nothing when the answer was refused and the user has
// been told. Without sequential adding no question is put and the stored count is used.
std::optional<int> EnrolmentWindow::askCount(bool fromReader)
{
    EnrolmentState& e = enrolment();
    if (!e.SeqAddOn)
        return enrolCountNumber(e.EnrolCount);
    const QString text = fromReader ? fixed::CountPromptFromReader : fixed::CountPrompt;
    const std::optional<QString> answer =
        platform::prompt().input(text, fixed::CountTitle, QStringLiteral("50"));
    // A cancelled prompt and a blank answer are treated alike: both mean one card, not an
    // abandoned run.
    const QString a = answer.value_or(QString()).trimmed();
    if (a.isEmpty()) {
        e.EnrolCount = QStringLiteral("1");
        return 1;
    }
    bool ok = false;
    // Text that is not a whole number, or one too large for an int such as 3000000000, is refused
    // in the same way as 0 or a negative number.
    const int n = a.toInt(&ok);
    if (!ok || n < 1) {
        tell(texts::LangText(3261), platform::MsgIcon::Exclamation);
        return std::nullopt;
    }
    // Only reader runs are capped: an answer of 250 becomes 100 there but stays 250 for typed
    // cards.
    e.EnrolCount = QString::number(fromReader ? std::min(n, 100) : n);
    return enrolCountNumber(e.EnrolCount);
}

void EnrolmentWindow::buildCardData()
{
    if (m_facilityBox->text().trimmed().isEmpty() || m_cardBox->text().trimmed().isEmpty()) {
        tell(fixed::CardOrFacilityBlank);
        return;
    }
    const std::optional<int> count = askCount(false);
    if (!count)
        return;
    const qint64 first = leadingNumber(m_cardBox->text());
    const qint64 facility = leadingNumber(m_facilityBox->text());
    // The highest number used is first + count - 1, so 50 cards from 100 end at 149. Checking it
    // here stops a run before any card has been built.
    if (first + *count - 1 > MaxCardValue || facility > MaxCardValue) {
        tell(texts::LangText(3262), platform::MsgIcon::Exclamation);
        return;
    }
    // A driver refuses a value its card cannot hold without saying which; where the type's
    // ranges are known, the field at fault is named before the driver is asked.
    if (selectedType() != UserDefinedType) {
        // For HID26bit, 50 cards from 65500 would end at 65549, above the 65535 its card number
        // can hold. A user-defined card has its own layout and skips this check.
        if (const QString why = fieldRangeProblem(selectedType(), facility, first, *count);
            !why.isEmpty()) {
            tell(why, platform::MsgIcon::Exclamation);
            return;
        }
    }
    EnrolmentState& e = enrolment();
    // The list gets its full size first because both builders assign entries by index and do not
    // append.
    e.EnrolledCards = QVector<EnrolledCard>(*count);
    e.CardRawData.clear();
    const bool built =
        selectedType() == UserDefinedType ? buildWithLayout(*count) : buildWithDriver(*count);
    if (!built) {
        // A run that fails partway keeps nothing: if the third of 50 cards is refused, the two
        // already built go as well.
        e.EnrolledCards.clear();
        return;
    }
    CloseFC();
}

// Asks one loaded driver for the raw data of each card in turn. It fills entries of a list that
// buildCardData has already sized to at least count.
bool EnrolmentWindow::buildWithDriver(int count)
{
    const QString type = selectedType();
    QString error;
    const std::unique_ptr<CardDriver> driver = CardDriver::load(driverFolder(), type, &error);
    if (!driver) {
        tell(error, platform::MsgIcon::Exclamation);
        return false;
    }
    const QString facility = m_facilityBox->text().trimmed();
    const QString issue = m_issueBox->text().trimmed();
    QString number = m_cardBox->text().trimmed();
    for (int i = 0; i < count; ++i) {
        const std::optional<QString> answer =
            driver->process(encodeRequest(type, facility, number, issue));
        // A refusal and an answer that is not 12 to 48 upper-case hex digits both end the run,
        // naming the card number that failed.
        if (!answer || !validRawCardData(*answer)) {
            tell(texts::LangText(3263).arg(type, number), platform::MsgIcon::Exclamation);
            return false;
        }
        EnrolledCard& card = enrolment().EnrolledCards[i];
        // The bit length is cut from the type name: characters 3 and 4 of "HID26bit" give "26". A
        // driver name of another shape would give a wrong value here.
        card = {type, facility, number, issue, {}, *answer, type.mid(3, 2)};
        // The first card keeps its number as typed, leading zeros included, while later ones are
        // plain: "00100" is followed by "101".
        number = QString::number(leadingNumber(number) + 1);
    }
    return true;
}

bool EnrolmentWindow::buildWithLayout(int count)
{
    EnrolmentState& e = enrolment();
    // Returning true still leads to CloseFC, so the window closes and tellEnrolled reports that
    // the entries are empty.
    if (m_layoutBoxes[0]->text().trimmed().isEmpty())
        return true; // nothing to build: the entries stay empty
    bool save = false;
    // Saving the layout is offered only for a single card. The answer is kept until the layout and
    // its name have passed their checks, so that a layout failing them is not written.
    if (e.EnrolCount == QLatin1String("1"))
        save = platform::prompt().message(fixed::SaveNewCardType, platform::MsgButtons::YesNo,
                                          platform::MsgIcon::None,
                                          fixed::NewCardTypeTitle) == platform::MsgAnswer::Yes;
    const CardLayout layout = layoutFromTexts(layoutTexts());
    if (const LayoutProblem problem = checkLayout(layout); problem != LayoutProblem::None) {
        tell(layoutProblemText(problem));
        return false;
    }
    const QString name = m_layoutNameBox->currentText().trimmed();
    // The name is needed even when the layout is not saved, because it becomes the typeName of
    // every card built here.
    if (!validLayoutName(name)) {
        tell(texts::LangText(3264), platform::MsgIcon::Exclamation);
        return false;
    }
    // The layout is written before any card is built, so it stays saved even if a value then
    // proves too large for it.
    if (save && !SaveCard()) {
        tell(texts::LangText(3265) + QLatin1Char(' ') + genericIniPath(),
             platform::MsgIcon::Exclamation);
        return false;
    }
    const qint64 facility = leadingNumber(m_facilityBox->text());
    const qint64 issue = leadingNumber(m_issueBox->text());
    // The number is kept twice: as a value for building and as text for the list. A typed "007" is
    // stored unchanged, and the next card is "8".
    qint64 number = leadingNumber(m_cardBox->text());
    QString numberText = m_cardBox->text().trimmed();
    for (int i = 0; i < count; ++i) {
        const BuildResult r = buildGenCard(layout, number, facility, issue);
        if (!r.rawCardData) {
            tell(r.valueTooLarge ? texts::LangText(3262) : layoutProblemText(r.problem),
                 platform::MsgIcon::Exclamation);
            return false;
        }
        // Overwritten on each pass, so after a run it holds the raw data of the last card.
        e.CardRawData = *r.rawCardData;
        e.EnrolledCards[i] = {name,
                              m_facilityBox->text().trimmed(),
                              numberText,
                              m_issueBox->text().trimmed(),
                              {},
                              *r.rawCardData,
                              QString::number(layout.BitLength)};
        ++number;
        numberText = QString::number(number);
    }
    return true;
}

// Handles one read while the window waits. Checks that can refuse it come before the boxes are
// filled, and the driver is loaded only for a type other than Unknown.
void EnrolmentWindow::CardRead(const QString& iRawCardData, const QString& CardType,
                               const QString& ValidRead)
{
    EnrolmentState& e = enrolment();
    // A read that enrols nothing says why and leaves the window open, with the reader still
    // listening, so that the card held again (or after another choice) is enrolled.
    auto failed = [&](const QString& text) {
        e.EnrolledCards.clear();
        tell(text, platform::MsgIcon::Exclamation);
    };
    if (ValidRead != QLatin1String("True"))
        return failed(texts::LangText(3063));
    const QString type = selectedType();
    const bool unknown = type.toUpper() == QLatin1String("UNKNOWN");
    if (e.SeqAddOn && unknown) {
        platform::prompt().message(fixed::UnknownNotSequential, platform::MsgButtons::Ok,
                                   platform::MsgIcon::Exclamation, {});
        // With the flag off, askCount puts no question and the unknown card goes on with the
        // stored count.
        e.SeqAddOn = false;
    }
    const std::optional<int> count = askCount(true);
    if (!count) {
        e.EnrolledCards.clear(); // askCount has said why
        return;
    }
    e.EnrolledCards = QVector<EnrolledCard>(*count);
    if (unknown) {
        e.CardRawData = iRawCardData;
        // No driver is asked for an unknown card: the read is stored as it came, with facility,
        // number and issue left empty. CardType goes into the bitLength field, which tellEnrolled
        // shows.
        e.EnrolledCards[0] = {UnknownType, {}, {}, {}, {}, iRawCardData, CardType};
        CloseFC();
        return;
    }
    QString error;
    const std::unique_ptr<CardDriver> driver = CardDriver::load(driverFolder(), type, &error);
    if (!driver)
        return failed(error);
    const std::optional<QString> answer = driver->process(decodeRequest(iRawCardData));
    const std::optional<DecodedCard> decoded = answer ? parseDecodeAnswer(*answer) : std::nullopt;
    // No answer from the driver and an answer that fails parseDecodeAnswer are reported alike,
    // under the selected type.
    if (!decoded)
        return failed(texts::LangText(3266).arg(type));
    if (leadingNumber(decoded->cardNumber) + *count - 1 > MaxCardValue)
        return failed(texts::LangText(3267));
    // From here on the type is the one the driver named in its answer, not the selection; the
    // ranges, the later requests and the entries all use it.
    if (const QString why = fieldRangeProblem(decoded->typeName, leadingNumber(decoded->facility),
                                              leadingNumber(decoded->cardNumber), *count);
        !why.isEmpty())
        return failed(why);
    m_cardBox->setText(decoded->cardNumber);
    m_facilityBox->setText(decoded->facility);
    m_issueBox->setText(decoded->issueCode);
    // In a reader run this stays the raw data of the card that was read, not that of the last
    // card.
    e.CardRawData = decoded->rawCardData;
    e.EnrolledCards[0] = {
        decoded->typeName,    decoded->facility, decoded->cardNumber, decoded->issueCode, {},
        decoded->rawCardData, CardType};
    qint64 number = leadingNumber(decoded->cardNumber);
    // Entry 0 is the card itself, so encoding starts at 1: a read of 345 with a count of 3 adds
    // 346 and 347.
    for (int i = 1; i < *count; ++i) {
        ++number;
        const QString n = QString::number(number);
        const std::optional<QString> raw = driver->process(
            encodeRequest(decoded->typeName, decoded->facility, n, decoded->issueCode));
        // A refusal here also discards the card that was read, since failed empties the whole
        // list.
        if (!raw || !validRawCardData(*raw))
            return failed(texts::LangText(3263).arg(type, n));
        e.EnrolledCards[i] = {decoded->typeName, decoded->facility, n, decoded->issueCode, {}, *raw,
                              CardType};
    }
    CloseFC();
}

} // namespace cards
