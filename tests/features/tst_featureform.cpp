// The features window's rules on the form model alone: how each model shapes the window, the
// exclusive groups and mirrors, the list clamps, the daylight list and the duress code.
#include "features/FeatureForm.h"
#include "platform/DbError.h"
#include "support/ScriptedPrompt.h"
#include "texts/TextTable.h"

#include "FeatureTestRows.h"

#include <QTest>

using namespace features;
using C = FormControl;
using featuretest::newLockRow;

namespace {

// A form over an in-memory row: every store is recorded and applied, as the database would.
struct Harness {
    // Plays the part of the database. The form reaches it only through the store callback, so a
    // change that is still pending in the form is not visible here.
    StoredFeatureRow stored;
    QList<QStringList> stores;
    // Makes the next stores throw, before anything is recorded or applied, as a locked database
    // file would.
    bool failStores = false;
    // The answer of the prefix check for a free code. Another text is taken as the list of users
    // whose codes begin with it, and the text Error as a database failure.
    QString prefixAnswer = QStringLiteral("Good ");
    QStringList prefixAsked;
    std::unique_ptr<FeatureForm> form;

    // Goes through the loading steps in order: the row arrives, then finishLoad applies the rules
    // for loaded values. The callbacks capture this, so a Harness must stay where it was built and
    // outlive its form.
    Harness(int family, const QString& model, const FeatureRow& row, bool isVR1 = false)
    {
        stored.row = row;
        for (const FeatureColumn& c : featureColumns())
            stored.columns.append(QString::fromLatin1(c.name));
        form = std::make_unique<FeatureForm>(
            shapeFor(datastore::familyOfNumber(family), model, isVR1),
            [this](const FeatureRow& r, const QStringList& columns) {
                if (failStores)
                    throw platform::DbError(3051, QStringLiteral("The file is locked."));
                // Only the columns named by the form are copied. A field that the form changed but
                // forgot to name would stay old in the row, as it would in the real table.
                stores.append(columns);
                for (const QString& c : columns)
                    setColumnValue(stored.row, c, columnValue(r, c));
            },
            [this](const QString& code) {
                prefixAsked.append(code);
                return prefixAnswer;
            });
        form->arrive(stored);
        form->finishLoad();
        // Loading may itself write to the row. Clearing the record afterwards lets tests count
        // only the stores they cause, while stored.row keeps what the load wrote.
        stores.clear();
    }
    const FeatureRow& row() const { return stored.row; }
};

// Sets the eleven flags that trigger the relay. Feature16 is left out because it holds the pass
// time, a number and not a flag.
FeatureRow allRelaysOn(int family)
{
    FeatureRow r = newLockRow(family, 3);
    for (auto m : {&FeatureRow::Feature6, &FeatureRow::Feature7, &FeatureRow::Feature8,
                   &FeatureRow::Feature9, &FeatureRow::Feature10, &FeatureRow::Feature11,
                   &FeatureRow::Feature12, &FeatureRow::Feature13, &FeatureRow::Feature14,
                   &FeatureRow::Feature15, &FeatureRow::Feature17})
        r.*m = true;
    return r;
}

} // namespace

// Tests of behaviour build their own Harness, so they share no form or row. The shape and clamp
// tables call the free functions shapeFor and clampListText directly and need neither.
class TestFeatureForm : public QObject {
    Q_OBJECT
    std::unique_ptr<testsupport::ScriptedPrompt> prompt;

private slots:
    void init()
    {
        // Messages are put together from these texts, and the duress tests compare parts of them,
        // so the wording here and in those tests has to stay the same.
        texts::resetTextTable();
        texts::setLangText(1300, "The duress prefix must have two digits.");
        texts::setLangText(1301, "The duress code");
        texts::setLangText(1302, "starts the codes of:");
        texts::setLangText(1303, "Error");
        prompt = std::make_unique<testsupport::ScriptedPrompt>();
    }
    void cleanup()
    {
        // Fails the test if a message appeared that was not announced, or if an announced one is
        // missing. Tests without expectMessage thereby also prove that no message was shown.
        QVERIFY2(prompt->allAnswered(), qPrintable(prompt->unexpected().join(" / ")));
        prompt.reset();
    }

    void shapePerModel_data()
    {
        QTest::addColumn<int>("family");
        QTest::addColumn<QString>("model");
        QTest::addColumn<bool>("vr1");
        // The tab string has one character per tab, so 1010 means that the first and third are
        // usable. The other text columns are lists separated by blanks, and an empty one checks
        // nothing.
        QTest::addColumn<QString>("tabs");    // usable tabs, 1 per tab
        QTest::addColumn<QString>("enabled"); // controls that must be enabled
        QTest::addColumn<QString>("disabled");
        QTest::addColumn<QString>("bound"); // control=field pairs
        QTest::addColumn<QString>("unbound");
        QTest::addColumn<QString>("captions"); // control=text number
        QTest::newRow("family 1")
            << 1 << "VR2" << false << "1110"
            << "Check2 cbDoorNo Text1 Check4 ckRemRel"
            << "Combo6 Combo4 Check15 Check16 ckRemTogPas Check25 ckGrp3Users"
            << "Check2=Feature2 cbDoorNo=DoorNo ckEnbDoorAjar=Feature1 ckGrp3Users=Grp3Once"
            << "Combo4 Check15 ckRemTogPas ckEntPass cbDoorAjarTime ckRelayOnAjar"
            << "";
        // Same family as the row before. The VR1 flag alone takes away the second tab and the
        // duress box Text1 with its label.
        QTest::newRow("VR1") << 1 << "VR1" << true << "1010"
                             << "Check2 cbDoorNo Label3"
                             << "Text1 Label18"
                             << "Check2=Feature2"
                             << "Combo4"
                             << "";
        QTest::newRow("family 2")
            << 2 << "VR5" << false << "1110"
            << "Combo6 Combo4 Check15 Check16 ckRemTogPas Check25 Check26 ckGrp3Users"
            << "Check2 Check22 Check23 ckEntPass"
            << "Combo4=EntryDelay Check15=StatusRelay ckRemPCcom=CommMode "
               "cbDoorAjarTime=DoorAjarDur ckRelayOnAjar=RelayOnAjar cbPRVDur=PRVDur"
            << "Check2 Check22 Check23"
            << "";
        QTest::newRow("family 3") << 3 << "VK2" << false << "1110"
                                  << "Combo6 Check4 Check5"
                                  << "Check22 frVRX"
                                  << "Check16=SounderOff"
                                  << "Check2"
                                  << "Check12=1299 Check14=1298";
        // VR6 and VR7 are family 3 like VK2, but have the VRX frame enabled and swap the third tab
        // for the fourth. Their captions come from different text numbers.
        QTest::newRow("VR6") << 3 << "VR6" << false << "1101"
                             << "frVRX ckEntPass ckExtPass ckPrvEnbl lbPRV cbPRVDur"
                             << "Check4 Check5"
                             << "ckEntPass=EntPass"
                             << ""
                             << "frVRX=2490 ckEntPass=2491 ckExtPass=2492 ckPrvEnbl=2493";
        QTest::newRow("VR7") << 3 << "VR7" << false << "1101"
                             << "frVRX"
                             << "Check4"
                             << "ckPrvEnbl=PrvEnbl"
                             << ""
                             << "frVRX=2494 ckEntPass=2495 ckExtPass=2496 ckPrvEnbl=2497";
        // Two controls are bound to the same field, Feature1. The form has to keep them in step,
        // which exclusiveGroups checks.
        QTest::newRow("VK4")
            << 3 << "VK4" << false << "1100"
            << "ckEnbDoorAjar Label1 cbDoorAjarTime ckAjarSnd ckRelayOnAjar frDoorAjar"
            << "Check4 Check5 frVRX"
            << "ckEnbDoorAjar=Feature1 ckRemRel=Feature1"
            << ""
            << "";
    }
    void shapePerModel()
    {
        QFETCH(int, family);
        QFETCH(QString, model);
        QFETCH(bool, vr1);
        QFETCH(QString, tabs);
        QFETCH(QString, enabled);
        QFETCH(QString, disabled);
        QFETCH(QString, bound);
        QFETCH(QString, unbound);
        QFETCH(QString, captions);
        const FormShape s = shapeFor(datastore::familyOfNumber(family), model, vr1);
        QString usable;
        for (bool t : s.tabEnabled)
            usable += t ? QLatin1Char('1') : QLatin1Char('0');
        QCOMPARE(usable, tabs);
        // Finds a control by its name in the table. An unknown name aborts the run, so a
        // misspelled entry in the data cannot pass unnoticed.
        auto byName = [](const QString& name) {
            for (int i = 0; i < FormControlCount; ++i) {
                if (QLatin1String(controlInfo(static_cast<C>(i)).name) == name)
                    return static_cast<C>(i);
            }
            qFatal("no control %s", qPrintable(name));
        };
        // Skipping empty parts matters for the empty columns: splitting an empty string would
        // otherwise give one empty name, and the lookup would abort.
        for (const QString& n : enabled.split(' ', Qt::SkipEmptyParts))
            QVERIFY2(s[byName(n)].enabled, qPrintable(n));
        for (const QString& n : disabled.split(' ', Qt::SkipEmptyParts))
            QVERIFY2(!s[byName(n)].enabled, qPrintable(n));
        for (const QString& pair : bound.split(' ', Qt::SkipEmptyParts)) {
            const QStringList p = pair.split('=');
            QCOMPARE(s[byName(p[0])].field, p[1]);
        }
        for (const QString& n : unbound.split(' ', Qt::SkipEmptyParts))
            QVERIFY2(s[byName(n)].field.isEmpty(), qPrintable(n));
        for (const QString& pair : captions.split(' ', Qt::SkipEmptyParts)) {
            const QStringList p = pair.split('=');
            QCOMPARE(s[byName(p[0])].captionText, p[1].toInt());
        }
        // These two checks hold for each data row and so need no column of their own: the label
        // belongs to family 1, and Check22 is hidden throughout.
        QCOMPARE(s[C::lbVR2DrNo].visible, family == 1);
        QVERIFY(!s[C::Check22].visible);
    }

    void exclusiveGroups()
    {
        {
            // Relay follows status unticks every relay trigger; the row keeps only StatusRelay.
            Harness h(3, "VK2", allRelaysOn(3));
            // One tick starts the whole rule: StatusRelay becomes True and the relay triggers, all
            // True before, become False in the stored row. A sample of four is checked.
            h.form->setChecked(C::Check15, true);
            QVERIFY(*h.row().StatusRelay);
            for (auto m : {&FeatureRow::Feature6, &FeatureRow::Feature10, &FeatureRow::Feature15,
                           &FeatureRow::Feature17})
                QVERIFY(!*(h.row().*m));
            QVERIFY(!h.form->hasPendingChanges());
        }
        {
            // A remote function unticks the others; the door-ajar box follows remote release.
            FeatureRow r = newLockRow(3, 3);
            r.Feature1 = true;
            Harness h(3, "VK2", r);
            // The box shows Feature1 although the test did not touch it, because it mirrors remote
            // release. When forced lock clears Feature1 further down, the mirror has to follow.
            QVERIFY(h.form->checked(C::ckEnbDoorAjar));
            h.form->setChecked(C::ckForcedLock, true);
            QVERIFY(*h.row().ForceLock);
            QVERIFY(!*h.row().Feature1);
            QVERIFY(!*h.row().PassToggle && !*h.row().DisableUnit && !*h.row().ForceUnlock &&
                    !*h.row().CommMode);
            QVERIFY(!h.form->checked(C::ckEnbDoorAjar));
        }
        {
            // Forced unlock and remote input while enabled exclude each other, both ways.
            Harness h(3, "VK2", newLockRow(3, 3));
            h.form->setChecked(C::Check4, true);
            h.form->setChecked(C::ckfrcLckRem, true);
            QVERIFY(*h.row().ForceUnlock);
            QVERIFY(!*h.row().Feature6);
            // The same pair in the opposite order. The box ticked last wins, and the other is
            // cleared in the row as well as on the form.
            h.form->setChecked(C::Check4, true);
            QVERIFY(*h.row().Feature6);
            QVERIFY(!*h.row().ForceUnlock);
        }
        {
            Harness h(2, "VR5", newLockRow(2, 3));
            // Ticking Check26 after Check25 leaves only G23Pass set, so the earlier choice is
            // withdrawn without the user unticking it.
            h.form->setChecked(C::Check25, true);
            h.form->setChecked(C::Check26, true);
            QVERIFY(!*h.row().G2Pass);
            QVERIFY(*h.row().G23Pass);
        }
        {
            // Privacy and cancel passage exclude each other; privacy enables its duration list.
            Harness h(3, "VR6", newLockRow(3, 3));
            h.form->setChecked(C::ckPrvEnbl, true);
            QVERIFY(h.form->enabled(C::cbPRVDur));
            h.form->setChecked(C::ckExtPass, true);
            // Unticking through the rule must have the same side effect as unticking by hand: the
            // duration list, enabled by privacy, is disabled again.
            QVERIFY(!h.form->checked(C::ckPrvEnbl));
            QVERIFY(!h.form->enabled(C::cbPRVDur));
            QVERIFY(*h.row().ExtPass);
            QVERIFY(!*h.row().PrvEnbl);
        }
    }

    void cascadeWritesOnce()
    {
        // A rule that unticks eleven boxes writes the row once, not once per box.
        Harness h(3, "VK2", allRelaysOn(3));
        h.form->setChecked(C::Check15, true);
        // The form collects the changes of the cascade and commits them together. A store per box
        // would leave the row half changed if one of them failed.
        QCOMPARE(h.stores.size(), 1);
    }

    void vrxRemoteReleaseWaitsForClose()
    {
        // On the VRX models remote release is not committed by its box: it is saved on close.
        Harness h(3, "VR6", newLockRow(3, 3));
        // The mirror box is used here, and Feature1 still counts as changed. The change stays
        // pending until saveOnClose writes it.
        h.form->setChecked(C::ckEnbDoorAjar, true);
        QVERIFY(h.stores.isEmpty());
        QVERIFY(h.form->hasPendingChanges());
        h.form->saveOnClose();
        QVERIFY(*h.row().Feature1);
    }

    void clamps_data()
    {
        // The control travels as an int and is cast back in the test, so one table can cover
        // different lists.
        QTest::addColumn<int>("control");
        QTest::addColumn<int>("family");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("attempts kept") << int(C::Combo1) << 1 << "9"
                                       << "9";
        // An unusable value is replaced by the default of its list, not by the nearest allowed
        // one: 0 attempts become 6, and a lockout of 61 becomes 20 although 60 is allowed.
        QTest::newRow("attempts 0") << int(C::Combo1) << 1 << "0"
                                    << "6";
        QTest::newRow("attempts text") << int(C::Combo1) << 1 << "abc"
                                       << "6";
        QTest::newRow("lockout 60") << int(C::Combo2) << 2 << "60"
                                    << "60";
        QTest::newRow("lockout 61") << int(C::Combo2) << 2 << "61"
                                    << "20";
        // The allowed pass times depend on the family. 3 is not in the list of family 1 and
        // becomes 5, while 5 is not in the list of family 3 and becomes 3.
        QTest::newRow("pass 3 on family 1") << int(C::Combo3) << 1 << "3"
                                            << "5";
        QTest::newRow("pass 5 on family 3") << int(C::Combo3) << 3 << "5"
                                            << "3";
        QTest::newRow("pass 15") << int(C::Combo3) << 3 << "15"
                                 << "15";
        QTest::newRow("delay 45") << int(C::Combo4) << 2 << "45"
                                  << "45";
        // Being within the range is not enough: 44 lies just below the accepted 45 and still falls
        // back to 0.
        QTest::newRow("delay 44") << int(C::Combo4) << 2 << "44"
                                  << "0";
        QTest::newRow("door 96") << int(C::cbDoorNo) << 3 << "96"
                                 << "96";
        QTest::newRow("door 97") << int(C::cbDoorNo) << 3 << "97"
                                 << "1";
        // Only the number at the start is judged. 7 is allowed, so the text comes back complete,
        // words included.
        QTest::newRow("leading number") << int(C::Combo1) << 1 << "7 tries"
                                        << "7 tries";
        QTest::newRow("no clamp on duration") << int(C::cbPRVDur) << 3 << "999"
                                              << "999";
    }
    void clamps()
    {
        QFETCH(int, control);
        QFETCH(int, family);
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(clampListText(static_cast<C>(control), datastore::familyOfNumber(family), text),
                 expected);
    }

    void storedValueOutsideListIsClampedAndSavedOnClose()
    {
        FeatureRow r = newLockRow(1, 3);
        r.Feature16 = 3; // a family-2 value on a family-1 lock
        Harness h(1, "VR2", r);
        // The window shows the corrected value at once, but the row keeps 3 until the close. Just
        // opening the window does not write the correction.
        QCOMPARE(h.form->text(C::Combo3), QStringLiteral("5"));
        QVERIFY(h.stores.isEmpty());
        h.form->saveOnClose();
        QCOMPARE(*h.row().Feature16, 5);
    }

    void listChoiceCommitsAtOnce()
    {
        Harness h(2, "VR5", newLockRow(2, 3));
        // Choosing from a list commits without a close or an explicit commit, unlike the clamped
        // value in the test above.
        h.form->chooseFromList(C::Combo1, QStringLiteral("4"));
        QCOMPARE(*h.row().Feature4, 4);
        h.form->chooseFromList(C::Combo4, QStringLiteral("45"));
        QCOMPARE(*h.row().EntryDelay, 45);
    }

    // The list entry is the stored number minus 1, so 12 selects entry 11 and 24 selects entry 23.
    // Values without an entry, such as 0 and 30, give -1 and stay in the row as they are. Only a
    // Null is replaced, by 1.
    void daylight_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<int>("entry");
        QTest::addColumn<QVariant>("after");
        QTest::newRow("null becomes 1") << QVariant() << 0 << QVariant(1);
        QTest::newRow("0 kept, no entry") << QVariant(0) << -1 << QVariant(0);
        QTest::newRow("12") << QVariant(12) << 11 << QVariant(12);
        QTest::newRow("24") << QVariant(24) << 23 << QVariant(24);
        QTest::newRow("30 kept, no entry") << QVariant(30) << -1 << QVariant(30);
    }
    void daylight()
    {
        QFETCH(QVariant, stored);
        QFETCH(int, entry);
        QFETCH(QVariant, after);
        FeatureRow r = newLockRow(2, 3);
        setColumnValue(r, "DayLight", stored);
        Harness h(2, "VR5", r);
        // The harness cleared its record after the load: read the row itself.
        QCOMPARE(h.form->daylightIndex(), entry);
        QCOMPARE(columnValue(h.row(), "DayLight"), after);
        // The refresh after a receive does the same.
        h.form->refreshAfterReceive(h.stored);
        QCOMPARE(h.form->daylightIndex(), entry);
        h.form->selectDaylight(4);
        // Entry 4 is the fifth in the list, hence 5.
        QCOMPARE(*h.row().DayLight, 5);
    }

    void doorAjarDefaultsAtLoad()
    {
        {
            // Unticking the relay box commits the row, the new trip time with it.
            FeatureRow r = newLockRow(2, 3);
            // With Feature1 off the door-ajar options do not apply, so the load resets them: both
            // boxes are unticked and the trip time goes from 20 back to 10.
            r.Feature1 = false;
            r.DoorAjarDur = QStringLiteral("20");
            r.RelayOnAjar = true;
            r.AjarSound = true;
            Harness h(2, "VR5", r);
            QVERIFY(!*h.row().RelayOnAjar);
            QVERIFY(!*h.row().AjarSound);
            QCOMPARE(*h.row().DoorAjarDur, QStringLiteral("10"));
        }
        {
            // Nothing to untick: the trip time waits for the close.
            FeatureRow r = newLockRow(2, 3);
            r.Feature1 = false;
            r.DoorAjarDur = QStringLiteral("20");
            r.RelayOnAjar = false;
            Harness h(2, "VR5", r);
            // No box changed, so nothing triggered a commit and the row still holds 20. The new
            // value is pending in the form and is written by saveOnClose.
            QCOMPARE(*h.row().DoorAjarDur, QStringLiteral("20"));
            h.form->saveOnClose();
            QCOMPARE(*h.row().DoorAjarDur, QStringLiteral("10"));
        }
    }

    void loadWritesNothingTheUserDidNotChange()
    {
        // Every field Null: the window shows empty boxes and writes none of them back.
        FeatureRow empty;
        // A Null and a False look the same in a box. The form must remember the difference, or
        // closing an untouched window would turn Nulls into False.
        Harness h(1, "VR2", empty);
        h.form->saveOnClose();
        QVERIFY(h.stores.isEmpty());
        // Looks at the row itself, because the record of stores was cleared after the load and
        // would not show a write made there.
        QVERIFY(!h.row().Feature2.has_value());
        QVERIFY(!h.row().Feature6.has_value());
    }

    void duressCode()
    {
        Harness h(3, "VK2", newLockRow(3, 3));
        QVERIFY(FeatureForm::acceptsDuressChar(QLatin1Char('7')));
        // Character 8 is backspace, which must pass the filter so that a digit can be deleted.
        QVERIFY(FeatureForm::acceptsDuressChar(QChar(8)));
        QVERIFY(!FeatureForm::acceptsDuressChar(QLatin1Char('a')));
        QVERIFY(!FeatureForm::acceptsDuressChar(QLatin1Char(' ')));

        // Two digits that begin user 5's code: the message lists the user, the box empties.
        h.prefixAnswer = QStringLiteral(", 005");
        h.form->typeDuress(QStringLiteral("4"));
        // One digit is not yet a prefix, so the check is not made and no message is due. The
        // second digit starts it.
        QCOMPARE(h.form->duressKeyReleased('4'), DuressCheck::NotChecked);
        h.form->typeDuress(QStringLiteral("45"));
        // The message joins text 1301, the typed code, text 1302 and, on a new line, the answer of
        // the prefix check.
        prompt->expectMessage("The duress code 45 starts the codes of:\r\n, 005");
        QCOMPARE(h.form->duressKeyReleased('5'), DuressCheck::Refused);
        QCOMPARE(h.form->text(C::Text1), QString());
        // 73 is the prefix of the new-lock row. A refused code empties the box but must not empty
        // the stored value.
        QCOMPARE(*h.row().Ambush, QStringLiteral("73"));

        // A free prefix is stored at once.
        h.prefixAnswer = QStringLiteral("Good ");
        h.form->typeDuress(QStringLiteral("9x1")); // pasted text keeps its digits
        QCOMPARE(h.form->text(C::Text1), QStringLiteral("91"));
        QCOMPARE(h.form->duressKeyReleased('1'), DuressCheck::Accepted);
        QCOMPARE(*h.row().Ambush, QStringLiteral("91"));

        // A database failure in the check: no message here, the box keeps its text.
        h.prefixAnswer = QStringLiteral("Error");
        h.form->typeDuress(QStringLiteral("12"));
        // Neither accepted nor refused: since the check gave no answer, the typed text stays so
        // that the user can try again.
        QCOMPARE(h.form->duressKeyReleased('2'), DuressCheck::DatabaseFailed);
        QCOMPARE(h.form->text(C::Text1), QStringLiteral("12"));
    }

    void oneDigitDuressCode()
    {
        Harness h(3, "VK2", newLockRow(3, 3));
        h.form->typeDuress(QStringLiteral("7"));
        // Announced once for each attempt, because leaving the box and closing the window both
        // refuse the single digit and both show the message.
        prompt->expectMessage("two digits");
        QVERIFY(!h.form->leaveDuress());
        prompt->expectMessage("two digits");
        QVERIFY(!h.form->mayClose(true));
        // The program closing the window (another lock opens) drops the half-typed code.
        QVERIFY(h.form->mayClose(false));
        h.form->saveOnClose();
        // The half-typed 7 is discarded, so the save after a forced close leaves the old prefix in
        // place.
        QCOMPARE(*h.row().Ambush, QStringLiteral("73"));
    }

    void receivedOneDigitCodeIsNotRefused()
    {
        // Family-1 locks may hold a one-digit prefix: it came from the lock, not from typing.
        FeatureRow r = newLockRow(1, 3);
        // The same single digit as in the test above, but loaded and not typed. The rule of two
        // digits applies to the user's input only, otherwise such a lock's window could not be
        // closed.
        r.Ambush = QStringLiteral("7");
        Harness h(1, "VR2", r);
        QVERIFY(h.form->leaveDuress());
        QVERIFY(h.form->mayClose(true));
    }

    void failedCommitIsReportedAndKept()
    {
        Harness h(3, "VK2", newLockRow(3, 3));
        h.failStores = true;
        prompt->expectMessage("locked");
        // The store throws inside this call. The form catches the error and shows it, so the
        // exception does not reach the caller.
        h.form->setChecked(C::Check3, true);
        // The change must still count as pending after the failure. That is what lets the later
        // commit write it without the box being ticked again.
        QVERIFY(h.form->hasPendingChanges());
        h.failStores = false;
        h.form->commit();
        QVERIFY(*h.row().Feature3);
    }
};

QTEST_GUILESS_MAIN(TestFeatureForm)
#include "tst_featureform.moc"
