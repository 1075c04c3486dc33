/*
 * Tests the document tables: invoices, invoice lines, orders and order lines, used alone and
 * through a Workspace. The Workspace sends anything that needs the user's consent to a
 * RecordingPort, which records each message and returns answers queued by the test. The tests
 * cover field definitions, stored values and nulls, the link that shows only the lines of the
 * current invoice or order, deletions and their questions, renames that carry over to lines and
 * orders, and order numbering. They also check text storage through many edits, deletions and
 * dropDeletedRows compaction. A removed row leaves every view at once, but storedCount still
 * counts it until dropDeletedRows runs.
 */
#include "app/workspace.h"
#include "support/recording_port.h"
#include "tables/document_tables.h"

#include <gtest/gtest.h>

namespace {

using Msg = RecordingPort::Message;

class Tables : public ::testing::Test
{
protected:
    // Declared before ws, so the port already exists when ws is built with its address.
    RecordingPort port;
    // the tables as the window holds them: what needs the user's word goes through its commands
    Workspace ws{&port};
    // A reference into ws. It is initialized after ws, so it stays valid for the fixture's whole
    // life.
    DocumentTables &t = ws.tables();

    // Each helper appends, sets its fields and posts, which leaves the new record current.
    void addInvoice(const QString &number)
    {
        t.invoices.append();
        t.invoices.setValue(QStringLiteral("P_2A"), number);
        t.invoices.post();
    }
    // Passing a null invoice leaves P_2B unset, so while the link is on the table fills it from
    // the current invoice.
    void addLine(const QVariant &invoice, const QString &name)
    {
        t.invoiceLines.append();
        t.invoiceLines.setValue(QStringLiteral("P_2B"), invoice);
        t.invoiceLines.setValue(QStringLiteral("P_7"), name);
        t.invoiceLines.post();
    }
    void addOrder(const QString &number)
    {
        t.orders.append();
        t.orders.setValue(QStringLiteral("P_2AZ"), number);
        t.orders.post();
    }
    // Whatever idx is given here is replaced by the current order's idx when the line is posted.
    void addOrderLine(const QVariant &idx)
    {
        t.orderLines.append();
        t.orderLines.setValue(QStringLiteral("idx_zal"), idx);
        t.orderLines.post();
    }
    // FV/1 with three lines, FV/2 with one
    void fill()
    {
        addInvoice(QStringLiteral("FV/1"));
        for (const char *n : {"a", "b", "c"})
            addLine(QStringLiteral("FV/1"), QString::fromLatin1(n));
        addInvoice(QStringLiteral("FV/2"));
        addLine(QStringLiteral("FV/2"), QStringLiteral("d"));
    }
};

TEST_F(Tables, FieldListsAreComplete)
{
    EXPECT_EQ(t.invoices.fieldCount(), 58); // with NrKSeF, the program's own
    EXPECT_EQ(t.invoiceLines.fieldCount(), 11);
    EXPECT_EQ(t.orders.fieldCount(), 3);
    EXPECT_EQ(t.orderLines.fieldCount(), 8);
    // Field lookup ignores case: "p_20b" finds P_20B.
    const FieldDef &p20b = t.invoices.fields().at(t.invoices.fieldIndex(QStringLiteral("p_20b")));
    // every text is as wide as the JPK_FA(4) schema lets its element be
    EXPECT_EQ(p20b.size, 256);
    for (const char *name : {"P_2A", "P_3A", "PrzyczynaKorekty", "NrFaKorygowanej", "OkresFaKorygowanej"})
        EXPECT_EQ(t.invoices.fields().at(t.invoices.fieldIndex(QString::fromLatin1(name))).size, 256) << name;
    EXPECT_EQ(t.invoices.fields().at(t.invoices.fieldIndex(QStringLiteral("P_4B"))).size, 50);
    EXPECT_EQ(t.invoiceLines.fields().at(t.invoiceLines.fieldIndex(QStringLiteral("P_12_XII"))).type, FieldType::Float);
    EXPECT_FALSE(t.invoices.fields().at(t.invoices.fieldIndex(QStringLiteral("P_106E_3"))).nullAsFalse);
    EXPECT_TRUE(t.invoices.fields().at(t.invoices.fieldIndex(QStringLiteral("P_106E_2"))).nullAsFalse);
    // Field 3 of the line table is shown with six decimals.
    EXPECT_EQ(t.invoiceLines.fields().at(3).format, QStringLiteral("0.000000"));
}

TEST_F(Tables, ValuesOfEveryTypeAndNull)
{
    t.invoices.append();
    t.invoices.setValue(QStringLiteral("P_1"), QDate(2023, 8, 25));
    t.invoices.setValue(QStringLiteral("P_15"), -3.456);
    t.invoices.setValue(QStringLiteral("P_16"), true);
    t.invoices.setValue(QStringLiteral("KodWaluty"), QStringLiteral("PLNX")); // cut to the size of 3
    t.invoices.setValue(QStringLiteral("P_2A"), QStringLiteral("x").repeated(300));
    // Posting succeeds even though two values are too long: they are cut to size, not refused.
    ASSERT_TRUE(t.invoices.post());
    EXPECT_EQ(t.invoices.value(QStringLiteral("P_1")).toDate(), QDate(2023, 8, 25));
    EXPECT_DOUBLE_EQ(t.invoices.value(QStringLiteral("P_15")).toDouble(), -3.456);
    EXPECT_EQ(t.invoices.value(QStringLiteral("P_16")), QVariant(true));
    EXPECT_EQ(t.invoices.value(QStringLiteral("KodWaluty")).toString(), QStringLiteral("PLN"));
    // The 300 characters are cut to the 256 that P_2A holds.
    EXPECT_EQ(t.invoices.value(QStringLiteral("P_2A")).toString().size(), 256);
    // Fields never set are still null after the post.
    EXPECT_TRUE(t.invoices.isNull(t.invoices.fieldIndex(QStringLiteral("P_106E_3"))));
    EXPECT_TRUE(t.invoices.isNull(t.invoices.fieldIndex(QStringLiteral("P_3A"))));

    t.invoices.edit();
    t.invoices.setValue(QStringLiteral("P_15"), QVariant());
    t.invoices.setValue(QStringLiteral("P_3A"), QString()); // an empty text is not null
    t.invoices.post();
    EXPECT_TRUE(t.invoices.isNull(t.invoices.fieldIndex(QStringLiteral("P_15"))));
    EXPECT_FALSE(t.invoices.isNull(t.invoices.fieldIndex(QStringLiteral("P_3A"))));

    t.invoices.edit();
    t.invoices.setValue(QStringLiteral("P_15"), 1.0);
    // cancel drops the pending 1.0, so P_15 keeps the null posted before.
    t.invoices.cancel();
    EXPECT_TRUE(t.invoices.isNull(t.invoices.fieldIndex(QStringLiteral("P_15"))));
}

TEST_F(Tables, LineLinkPresentsTheLinesOfTheCurrentInvoice)
{
    fill();
    // The link starts off, so all four lines are shown.
    EXPECT_FALSE(t.lineLinkOn());
    EXPECT_EQ(t.invoiceLines.recordCount(), 4);
    t.linkLinesToInvoices();
    EXPECT_FALSE(t.canConnectLines());
    EXPECT_TRUE(t.canDisconnectLines());
    EXPECT_EQ(t.invoiceLines.recordCount(), 1); // FV/2 is current
    EXPECT_EQ(t.invoiceLineCounterText(), QStringLiteral("pozycji : 1"));
    // Moving the invoice cursor filters the lines again at once.
    t.invoices.first();
    EXPECT_EQ(t.invoiceLines.recordCount(), 3);
    EXPECT_EQ(t.invoiceLineCounterText(), QStringLiteral("pozycji : 3"));
    QStringList names;
    // The lines of FV/1 are walked in the order they were appended.
    for (t.invoiceLines.first(); !t.invoiceLines.atEnd(); t.invoiceLines.next())
        names << t.invoiceLines.value(QStringLiteral("P_7")).toString();
    EXPECT_EQ(names, QStringList({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
    // Disconnecting shows every line again.
    t.disconnectLines();
    EXPECT_EQ(t.invoiceLines.recordCount(), 4);
    EXPECT_EQ(t.invoiceLineCounterText(), QStringLiteral("pozycji : 4"));
}

TEST_F(Tables, NewLineTakesTheCurrentInvoiceNumberUnlessItHasOne)
{
    fill();
    t.linkLinesToInvoices();
    t.invoices.first();
    // With the link on, a line posted without a number takes the current invoice's FV/1, so its
    // view grows from 3 to 4.
    addLine(QVariant(), QStringLiteral("e"));
    EXPECT_EQ(t.invoiceLines.value(QStringLiteral("P_2B")).toString(), QStringLiteral("FV/1"));
    EXPECT_EQ(t.invoiceLines.recordCount(), 4);
    addLine(QStringLiteral("FV/9"), QStringLiteral("f")); // keeps its number and leaves the view
    EXPECT_EQ(t.invoiceLines.recordCount(), 4);
    // storedCount counts all six rows, while recordCount counts only the four the link shows.
    EXPECT_EQ(t.invoiceLines.storedCount(), 6);
    // editing the number of a line moves it to its new invoice
    t.invoiceLines.first();
    t.invoiceLines.edit();
    t.invoiceLines.setValue(QStringLiteral("P_2B"), QStringLiteral("FV/2"));
    t.invoiceLines.post();
    // Line "a" moves to FV/2, so FV/1 keeps b, c and e.
    EXPECT_EQ(t.invoiceLines.recordCount(), 3);
    t.invoices.next();
    // FV/2 now shows d and a, with a first because it was added earlier.
    EXPECT_EQ(t.invoiceLines.recordCount(), 2);
    EXPECT_EQ(t.invoiceLines.value(QStringLiteral("P_7")).toString(), QStringLiteral("a")); // addition order kept
}

TEST_F(Tables, OrdersAreNumberedAndLinesFollowTheCurrentOrder)
{
    addOrder(QStringLiteral("Z/1"));
    addOrderLine(77); // idx_zal set by hand is replaced by the order's idx
    addOrder(QStringLiteral("Z/2"));
    addOrderLine(QVariant());
    addOrderLine(QVariant());
    EXPECT_EQ(t.orders.value(QStringLiteral("idx")).toLongLong(), 2);
    // The current order, Z/2, has two lines.
    EXPECT_EQ(t.orderLines.recordCount(), 2);
    EXPECT_EQ(t.orderLineCounterText(), QStringLiteral("pozycji : 2"));
    t.orders.first();
    EXPECT_EQ(t.orderLines.recordCount(), 1);
    EXPECT_EQ(t.orderLines.value(QStringLiteral("idx_zal")).toLongLong(), 1);
    // orderCounterText counts the orders, while orderLineCounterText counts the current order's
    // lines.
    EXPECT_EQ(t.orderCounterText(), QStringLiteral("Pozycji : 2"));

    // the counter never goes back, not even after erasing all orders
    port.queueAnswer(true);
    // eraseOrders asks first, and the queued yes lets it run.
    ws.eraseOrders();
    EXPECT_EQ(t.orders.storedCount(), 0);
    EXPECT_EQ(t.orderLines.storedCount(), 0);
    addOrder(QStringLiteral("Z/3"));
    // After the erase, numbering goes on from 3, not from 1.
    EXPECT_EQ(t.orders.value(QStringLiteral("idx")).toLongLong(), 3);
    port.queueAnswer(true);
    // Erasing the invoices leaves the order counter alone as well, so the next order gets 4.
    ws.eraseInvoices();
    addOrder(QStringLiteral("Z/4"));
    EXPECT_EQ(t.orders.value(QStringLiteral("idx")).toLongLong(), 4);
}

TEST_F(Tables, DeletingAnInvoiceAsksOnceAndTakesItsLines)
{
    fill();
    t.linkLinesToInvoices();
    t.invoices.first();
    // A single yes answers the single question, and the invoice goes with all three of its lines.
    port.queueAnswer(true);
    ASSERT_TRUE(ws.removeRecord(TableKind::FAK));
    EXPECT_EQ(port.messages, QList<Msg>({{QStringLiteral("question"), QStringLiteral("Usunąć fakturę z pozycjami ?"),
                                          QStringLiteral("Faktura : FV/1")}}));
    t.dropDeletedRows(); // as a command does before it walks the stored rows
    EXPECT_EQ(t.invoices.storedCount(), 1);
    // Only FV/2's line d is left.
    EXPECT_EQ(t.invoiceLines.storedCount(), 1);
    EXPECT_EQ(t.invoiceCounterText(), QStringLiteral("Pozycji : 1"));
    // deletingLines is false again once the removal has returned.
    EXPECT_FALSE(t.deletingLines());
    EXPECT_EQ(t.invoices.value(QStringLiteral("P_2A")).toString(), QStringLiteral("FV/2"));
    EXPECT_EQ(t.invoiceLines.value(QStringLiteral("P_7")).toString(), QStringLiteral("d"));
}

TEST_F(Tables, DeletionsThatAreDeclinedOrRefusedChangeNothing)
{
    struct Case
    {
        const char *what;
        bool linkOn;
        bool answer;
        QList<Msg> messages;
    };
    // With the link off, the removal is refused with an information message and no question. With
    // the link on, a "no" leaves both tables unchanged.
    const Case cases[] = {
        {"link off",
         false,
         true,
         {{QStringLiteral("info"), QStringLiteral("Tavrix JPK_FA(4).XML"),
           QStringLiteral("Nie można usunąć faktury przy braku połączenia z pozycjami")}}},
        {"answered no",
         true,
         false,
         {{QStringLiteral("question"), QStringLiteral("Usunąć fakturę z pozycjami ?"),
           QStringLiteral("Faktura : FV/2")}}},
    };
    for (const Case &c : cases) {
        // Each case gets its own port and workspace, so messages and answers never carry from one
        // case to the next.
        RecordingPort p;
        Workspace w(&p);
        DocumentTables &tables = w.tables();
        tables.invoices.append();
        tables.invoices.setValue(QStringLiteral("P_2A"), QStringLiteral("FV/2"));
        tables.invoices.post();
        tables.invoiceLines.append();
        tables.invoiceLines.post();
        if (c.linkOn)
            tables.linkLinesToInvoices();
        p.queueAnswer(c.answer);
        EXPECT_FALSE(w.removeRecord(TableKind::FAK)) << c.what;
        EXPECT_EQ(p.messages, c.messages) << c.what;
        EXPECT_EQ(tables.invoices.storedCount(), 1) << c.what;
        EXPECT_EQ(tables.invoiceLines.storedCount(), 1) << c.what;
    }
}

TEST_F(Tables, DeletingOneLineAsks)
{
    fill();
    t.linkLinesToInvoices();
    // The first "no" keeps the line. The second call asks again and, answered yes, deletes it.
    port.queueAnswer(false);
    EXPECT_FALSE(ws.removeRecord(TableKind::POZ));
    port.queueAnswer(true);
    EXPECT_TRUE(ws.removeRecord(TableKind::POZ));
    // The question names FV/2, the current invoice, whose line d was the current line.
    EXPECT_EQ(port.messages.at(0), (Msg{QStringLiteral("question"), QStringLiteral("Usunąć pozycję ?"),
                                        QStringLiteral("Usunąć pozycję z Faktury: FV/2")}));
    t.dropDeletedRows(); // as a command does before it walks the stored rows
    // Four lines minus d leaves three stored.
    EXPECT_EQ(t.invoiceLines.storedCount(), 3);
    // FV/2 has no lines left, so the linked counter shows 0.
    EXPECT_EQ(t.invoiceLineCounterText(), QStringLiteral("pozycji : 0"));
}

TEST_F(Tables, DeletingAnOrderAndAnOrderLine)
{
    addOrder(QStringLiteral("Z/1"));
    addOrderLine(QVariant());
    addOrderLine(QVariant());
    addOrder(QStringLiteral("Z/2"));
    addOrderLine(QVariant());
    // Z/1 becomes current, so its two lines are the ones shown.
    t.orders.first();
    port.queueAnswer(true); // the line
    ASSERT_TRUE(ws.removeRecord(TableKind::ZPOZ));
    EXPECT_EQ(port.messages.last(), (Msg{QStringLiteral("question"), QStringLiteral("Usunąć pozycję ?"),
                                         QStringLiteral("Usunąć pozycję z Zamówienia: Z/1")}));
    port.queueAnswer(true); // the order with its remaining line
    // Removing the order takes its one remaining line with a single question, so there are two
    // messages in all.
    ASSERT_TRUE(ws.removeRecord(TableKind::ZAM));
    EXPECT_EQ(port.messages.last(), (Msg{QStringLiteral("question"), QStringLiteral("Usunąć zamówienie z pozycjami ?"),
                                         QStringLiteral("Zamówienie : Z/1")}));
    EXPECT_EQ(port.messages.size(), 2);
    t.dropDeletedRows(); // as a command does before it walks the stored rows
    EXPECT_EQ(t.orders.storedCount(), 1);
    EXPECT_EQ(t.orderLines.storedCount(), 1);
    EXPECT_EQ(t.orderLines.recordCount(), 1); // Z/2's line, now current
}

TEST_F(Tables, ARenamedInvoiceTakesItsLinesAndOrderOnlyWhenTheUserSaysSo)
{
    fill();
    // An order numbered like the invoice, so the rename question counts one order.
    addOrder(QStringLiteral("FV/1"));
    // The number and one more field are changed in the same post, so a declined rename can be seen
    // to keep the other change.
    auto rename = [this](const QString &number) {
        t.invoices.first();
        t.invoices.edit();
        t.invoices.setValue(QStringLiteral("P_2A"), number);
        t.invoices.setValue(QStringLiteral("P_3A"), QString(QStringLiteral("nabywca ") + number));
        return t.invoices.post();
    };
    port.queueAnswer(false);
    // The post succeeds even when the user declines. Only the change of number is held back.
    ASSERT_TRUE(rename(QStringLiteral("FV/9")));
    EXPECT_EQ(port.messages.last(),
              (Msg{QStringLiteral("question"), QStringLiteral("Zmiana numeru faktury"),
                   QStringLiteral("Zmienić numer faktury FV/1 na FV/9 także w jej pozycjach i zamówieniu (pozycji: 3, "
                                  "zamówień: 1)?\rBez tego numer faktury pozostanie bez zmian.")}));
    // the number stays, the rest of the edit is stored
    EXPECT_EQ(t.invoices.value(QStringLiteral("P_2A")).toString(), QStringLiteral("FV/1"));
    EXPECT_EQ(t.invoices.value(QStringLiteral("P_3A")).toString(), QStringLiteral("nabywca FV/9"));
    // The lines keep the old number as their key.
    EXPECT_EQ(t.invoiceLines.rowsWithKey(QStringLiteral("FV/1")).size(), 3u);

    port.queueAnswer(true);
    ASSERT_TRUE(rename(QStringLiteral("FV/9")));
    EXPECT_EQ(t.invoices.value(QStringLiteral("P_2A")).toString(), QStringLiteral("FV/9"));
    EXPECT_EQ(t.invoiceLines.rowsWithKey(QStringLiteral("FV/9")).size(), 3u);
    EXPECT_TRUE(t.invoiceLines.rowsWithKey(QStringLiteral("FV/1")).empty());
    // Accepting also carries the new number into the order's P_2AZ.
    EXPECT_EQ(t.orders.stringAt(0, t.orders.fieldIndex(QStringLiteral("P_2AZ"))), QStringLiteral("FV/9"));
    EXPECT_EQ(port.messages.size(), 2);

    // the tables alone ask no one: without an answer the number stays
    DocumentTables alone;
    alone.invoices.append();
    alone.invoices.setValue(QStringLiteral("P_2A"), QStringLiteral("A/1"));
    alone.invoices.post();
    alone.invoiceLines.append();
    alone.invoiceLines.setValue(QStringLiteral("P_2B"), QStringLiteral("A/1"));
    alone.invoiceLines.post();
    alone.invoices.edit();
    alone.invoices.setValue(QStringLiteral("P_2A"), QStringLiteral("A/2"));
    ASSERT_TRUE(alone.invoices.post());
    EXPECT_EQ(alone.invoices.value(QStringLiteral("P_2A")).toString(), QStringLiteral("A/1"));
    // DocumentTables on its own never reaches the fixture's port, so the count of messages is
    // unchanged.
    EXPECT_EQ(port.messages.size(), 2);
}

TEST_F(Tables, DroppedRowsLeaveTheOthersWholeThroughManyRounds)
{
    // lines with long texts and amounts; every round deletes some and drops them, until the
    // texts no record holds outweigh the rest and the arena is rewritten
    DocumentTable &poz = t.invoiceLines;
    // The bulk path, beginAppend, setNew and commitAppend, fills 300 lines.
    for (int i = 0; i < 300; ++i) {
        poz.beginAppend();
        poz.setNew(QStringLiteral("P_2B"), QStringLiteral("FV/%1").arg(i));
        poz.setNew(QStringLiteral("P_7"), QStringLiteral("towar o długiej nazwie numer %1 ").arg(i).repeated(4));
        poz.setNew(QStringLiteral("P_11"), i + 0.25);
        poz.commitAppend();
    }
    QList<int> alive;
    for (int i = 0; i < 300; ++i)
        alive << i;
    // Each round removes every step-th shown record, going backwards from the end so the positions
    // still to visit do not shift, and alive is kept in step. Worked: with 300 records and step 7,
    // positions 299, 292, ..., 5 are removed, which is 43 records.
    for (const int step : {7, 5, 3, 2, 2, 2}) {
        for (int position = poz.recordCount() - 1; position >= 0; position -= step) {
            poz.moveTo(position);
            ASSERT_TRUE(poz.remove());
            alive.removeAt(position);
        }
        // Once the deleted rows are dropped, stored row numbers match the indexes in alive.
        t.dropDeletedRows();
        ASSERT_EQ(poz.storedCount(), alive.size()) << step;
        for (int row = 0; row < poz.storedCount(); ++row) {
            const int i = alive.at(row);
            ASSERT_EQ(poz.stringAt(row, poz.fieldIndex(QStringLiteral("P_7"))),
                      QStringLiteral("towar o długiej nazwie numer %1 ").arg(i).repeated(4))
                << step << " " << row;
            ASSERT_EQ(poz.floatAt(row, poz.fieldIndex(QStringLiteral("P_11"))), i + 0.25);
        }
    }
}

TEST_F(Tables, ConnectButtonRefusesAnEmptyInvoiceTable)
{
    // With no invoices, connecting only shows information. The link stays off and can still be
    // connected later.
    ws.connectLines();
    EXPECT_EQ(port.messages, QList<Msg>({{QStringLiteral("info"), QStringLiteral("Tavrix JPK_FA(4).XML"),
                                          QStringLiteral("Tablica Faktur jest jeszcze pusta")}}));
    EXPECT_FALSE(t.lineLinkOn());
    EXPECT_TRUE(t.canConnectLines());
}

TEST_F(Tables, EraseAllAsksFirst)
{
    fill();
    // Declined, so nothing is erased.
    port.queueAnswer(false);
    ws.eraseInvoices();
    EXPECT_EQ(t.invoices.storedCount(), 2);
    port.queueAnswer(true);
    ws.eraseInvoices();
    EXPECT_EQ(t.invoices.storedCount(), 0);
    // Erasing the invoices takes the lines with them.
    EXPECT_EQ(t.invoiceLines.storedCount(), 0);
    EXPECT_EQ(port.messages.at(0), (Msg{QStringLiteral("question"), QStringLiteral("Usuwanie"),
                                        QStringLiteral("Usunąć wszystkie pozycje Faktur ?")}));
    // After an erase the counter shows 0 rather than the unset "(*)".
    EXPECT_EQ(t.invoiceCounterText(), QStringLiteral("Pozycji : 0"));
}

TEST_F(Tables, CountersStartUnset)
{
    EXPECT_EQ(t.invoiceCounterText(), QStringLiteral("(*)"));
    EXPECT_EQ(t.invoiceLineCounterText(), QStringLiteral("(*)"));
    EXPECT_EQ(t.orderCounterText(), QStringLiteral("(*)"));
    EXPECT_EQ(t.orderLineCounterText(), QStringLiteral("(*)"));
}

TEST_F(Tables, TextsOfEveryCharacterClassReadBackAsTheyWereSet)
{
    // texts are kept as UTF-8: whether the user sets one, or a worker as UTF-16 or as the
    // UTF-8 of a document, it reads back the same in each form; a field's width counts
    // characters and a cut never splits one; a lone surrogate (no character) is kept for the
    // writer to leave out and say so
    DocumentTable &fak = t.invoices;
    const int p2a = fak.fieldIndex(QStringLiteral("P_2A"));
    const int code = fak.fieldIndex(QStringLiteral("KodWaluty"));                // three characters
    const QString thumb = QString::fromUtf8("\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD"); // two characters, four units
    struct Case
    {
        QString text, stored, cut;
        bool utf8 = true; // whether the text has a UTF-8 form
    };
    // Each case gives the text, what P_2A stores (256 wide), and what is left after KodWaluty's
    // three-character cut. Worked: "xy" + thumb keeps xy and thumb's first character, which is
    // thumb.left(2). Each combining mark counts as one character. The lone-surrogate case has
    // three units and is kept whole.
    const Case cases[] = {
        {QStringLiteral("Żółć gęślą jaźń"), QStringLiteral("Żółć gęślą jaźń"), QStringLiteral("Żół")},
        {QStringLiteral("中文漢字かな"), QStringLiteral("中文漢字かな"), QStringLiteral("中文漢")},
        {thumb + u'x' + thumb, thumb + u'x' + thumb, thumb + u'x'},
        {QStringLiteral("xy") + thumb, QStringLiteral("xy") + thumb, QStringLiteral("xy") + thumb.left(2)},
        {QString::fromUtf8("e\xCC\x81"
                           "a\xCC\xA8"),
         QString::fromUtf8("e\xCC\x81"
                           "a\xCC\xA8"),
         QString::fromUtf8("e\xCC\x81"
                           "a")},
        {QStringLiteral("ﬁ ß Ω\u00A0"), QStringLiteral("ﬁ ß Ω\u00A0"), QStringLiteral("ﬁ ß")},
        {QStringLiteral("a") + QChar(0xD83D) + u'b', QStringLiteral("a") + QChar(0xD83D) + u'b',
         QStringLiteral("a") + QChar(0xD83D) + u'b', false},
        {QStringLiteral("x").repeated(300), QStringLiteral("x").repeated(256), QStringLiteral("xxx")},
    };
    for (const Case &c : cases) {
        // Way 0 goes through setValue and post, way 1 through setText in a bulk append, and way 2
        // through setUtf8Text. Way 2 is skipped when the text has no UTF-8 form.
        for (int way = 0; way < 3; ++way) {
            if (way == 2 && !c.utf8)
                continue;
            SCOPED_TRACE(testing::Message() << c.text.toStdString() << ", way " << way);
            if (way == 0) {
                fak.append();
                fak.setValue(p2a, c.text);
                fak.setValue(code, c.text);
                ASSERT_TRUE(fak.post());
            } else {
                fak.beginAppend();
                for (const int field : {p2a, code}) {
                    if (way == 1)
                        fak.setText(field, c.text);
                    else
                        fak.setUtf8Text(field, QUtf8StringView(c.text.toUtf8()));
                }
                ASSERT_TRUE(fak.commitAppend());
            }
            // The row just added is the last stored row.
            const int row = fak.storedCount() - 1;
            EXPECT_EQ(fak.stringAt(row, p2a), c.stored);
            // textAt and utf8At read the same stored text in its other forms.
            EXPECT_EQ(fak.textAt(row, p2a).view(), c.stored);
            if (c.utf8) {
                EXPECT_EQ(QByteArray(fak.utf8At(row, p2a).data(), fak.utf8At(row, p2a).size()), c.stored.toUtf8());
            }
            EXPECT_EQ(fak.valueAt(row, code).toString(), c.cut);
        }
    }
    // an empty text is no null, in every form
    fak.beginAppend();
    fak.setUtf8Text(p2a, QUtf8StringView(""));
    fak.commitAppend();
    EXPECT_FALSE(fak.isNullAt(fak.storedCount() - 1, p2a));
    EXPECT_TRUE(fak.textAt(fak.storedCount() - 1, p2a).isEmpty());
}

TEST_F(Tables, ManyStringEditsKeepValuesIntact)
{
    // replaced strings leave garbage in the column's arena; compaction must keep every value
    for (int i = 0; i < 200; ++i)
        addLine(QStringLiteral("FV/%1").arg(i % 7), QStringLiteral("name %1").arg(i));
    for (int round = 0; round < 30; ++round) {
        // Each round rewrites every third record, for 30 rounds, so old texts pile up as garbage.
        for (int pos = 0; pos < t.invoiceLines.recordCount(); pos += 3) {
            t.invoiceLines.moveTo(pos);
            t.invoiceLines.setValue(QStringLiteral("P_7"),
                                    QStringLiteral("round %1 row %2 ").arg(round).arg(pos).repeated(3));
            t.invoiceLines.post();
        }
    }
    for (int pos = 0; pos < t.invoiceLines.recordCount(); ++pos) {
        const QString expected =
            pos % 3 == 0 ? QStringLiteral("round 29 row %1 ").arg(pos).repeated(3) : QStringLiteral("name %1").arg(pos);
        // Here column 1 is P_7 and column 0 is P_2B.
        EXPECT_EQ(t.invoiceLines.stringAt(pos, 1), expected);
        EXPECT_EQ(t.invoiceLines.stringAt(pos, 0), QStringLiteral("FV/%1").arg(pos % 7));
    }
    t.linkLinesToInvoices();
    addInvoice(QStringLiteral("FV/3"));
    // Worked: lines with i % 7 == 3 are i = 3, 10, ..., 199, which is 29 lines. The new FV/3
    // becomes current, and the link shows those lines.
    EXPECT_EQ(t.invoiceLines.recordCount(), 29);
}

TEST_F(Tables, RowsThatShareATextKeepTheirOwnThroughEditsDeletionsAndCompaction)
{
    // runs of equal texts (an invoice's number on each of its lines, one unit for all) are kept
    // once; replacing, clearing or deleting one row of a run changes no other row, also after
    // the arena is rewritten
    DocumentTable &poz = t.invoiceLines;
    const int p2b = poz.fieldIndex(QStringLiteral("P_2B"));
    const int p7 = poz.fieldIndex(QStringLiteral("P_7"));
    QStringList numbers, names;
    // Numbers come in runs of five equal texts. Names come in runs of 25 filled and 25 unset, and
    // an unset P_7 reads back as an empty string.
    for (int i = 0; i < 600; ++i) {
        numbers << QStringLiteral("FV/%1/2026").arg(i / 5);
        names << (i % 50 < 25 ? QStringLiteral("usługa księgowa ").repeated(3) : QString());
        poz.beginAppend();
        poz.setNew(QStringLiteral("P_2B"), numbers.last());
        if (!names.last().isEmpty())
            poz.setNew(QStringLiteral("P_7"), names.last());
        poz.commitAppend();
    }
    auto check = [&](const char *when) {
        ASSERT_EQ(poz.storedCount(), numbers.size()) << when;
        for (int row = 0; row < poz.storedCount(); ++row) {
            ASSERT_EQ(poz.stringAt(row, p2b), numbers.at(row)) << when << " " << row;
            ASSERT_EQ(poz.stringAt(row, p7), names.at(row)) << when << " " << row;
        }
    };
    check("appended");
    for (int round = 0; round < 12; ++round) {
        // Each round edits every fourth row, starting at round % 4.
        for (int row = round % 4; row < poz.storedCount(); row += 4) {
            poz.moveTo(row);
            // the same text as its neighbour, another one, or none
            const QString name = round % 3 == 0   ? QString()
                                 : round % 3 == 1 ? QStringLiteral("towar %1 ").arg(row).repeated(4)
                                                  : (row > 0 ? names.at(row - 1) : QStringLiteral("x"));
            // An empty name is written as null, which stringAt also reads back as empty.
            poz.setValue(QStringLiteral("P_7"), name.isEmpty() ? QVariant() : QVariant(name));
            ASSERT_TRUE(poz.post());
            names[row] = name;
        }
        check("edited");
        // Every ninth row is removed, going backwards from a start that moves each round, so the
        // rows below stay where they are until the drop.
        for (int row = poz.storedCount() - 1 - round; row >= 0; row -= 9) {
            poz.moveTo(row);
            ASSERT_TRUE(poz.remove());
            numbers.removeAt(row);
            names.removeAt(row);
        }
        t.dropDeletedRows();
        check("deleted");
    }
}

TEST_F(Tables, DeletedRecordsLeaveEveryViewAtOnceAndTheStoredRowsWhenCounted)
{
    // more than two blocks of the deleted-row bookkeeping, deletions scattered and in a run
    constexpr int kInvoices = 9000;
    // 9000 invoices, each with one line of its own.
    for (int i = 0; i < kInvoices; ++i) {
        addInvoice(QStringLiteral("FV/%1").arg(i));
        addLine(QStringLiteral("FV/%1").arg(i), QStringLiteral("line %1").arg(i));
    }
    t.linkLinesToInvoices();
    // Deleted: every i with i % 7 == 3, the run 4090 to 4199, and the last invoice.
    auto deleted = [](int i) { return i % 7 == 3 || (i >= 4090 && i < 4200) || i == kInvoices - 1; };
    // deleting from the end backwards keeps each target's position simple to find
    for (int i = kInvoices - 1; i >= 0; --i) {
        if (!deleted(i))
            continue;
        ASSERT_TRUE(t.invoices.moveTo(i));
        ASSERT_EQ(t.invoices.value(QStringLiteral("P_2A")).toString(), QStringLiteral("FV/%1").arg(i));
        ASSERT_TRUE(t.invoices.remove()); // the operation itself: no question
    }
    std::vector<int> kept;
    for (int i = 0; i < kInvoices; ++i)
        if (!deleted(i))
            kept.push_back(i);
    // recordCount drops as soon as the records are removed, before any drop.
    ASSERT_EQ(t.invoices.recordCount(), int(kept.size()));
    // presented positions, in order and by jumps, and the lines through the link
    for (int pos : {0, 1, 2, 3, 3500, 3507, 3600, 3499, int(kept.size()) - 1}) {
        ASSERT_TRUE(t.invoices.moveTo(pos));
        EXPECT_EQ(t.invoices.value(QStringLiteral("P_2A")).toString(), QStringLiteral("FV/%1").arg(kept[size_t(pos)]));
        ASSERT_EQ(t.invoiceLines.recordCount(), 1);
        EXPECT_EQ(t.invoiceLines.value(QStringLiteral("P_7")).toString(),
                  QStringLiteral("line %1").arg(kept[size_t(pos)]));
    }
    // presentedRow maps a shown position to its stored row. Column 2 is P_2A.
    for (int pos = 0; pos < int(kept.size()); ++pos)
        ASSERT_EQ(t.invoices.stringAt(t.invoices.presentedRow(pos), 2), QStringLiteral("FV/%1").arg(kept[size_t(pos)]));
    // a bookmark taken before more deletions still finds its record
    t.invoices.moveTo(5000);
    const int mark = t.invoices.bookmark();
    t.invoices.first();
    t.invoices.gotoBookmark(mark);
    // gotoBookmark returns to the marked record's position after the cursor has moved away.
    EXPECT_EQ(t.invoices.position(), 5000);

    // a record added now comes last, and a cancelled one leaves nothing
    addInvoice(QStringLiteral("FV/new"));
    // The new record comes after every kept one.
    EXPECT_EQ(t.invoices.position(), int(kept.size()));
    t.invoices.append();
    t.invoices.setValue(QStringLiteral("P_2A"), QStringLiteral("FV/cancelled"));
    t.invoices.cancel();
    // The cancelled append leaves only FV/new added.
    EXPECT_EQ(t.invoices.recordCount(), int(kept.size()) + 1);

    // counting the stored rows changes nothing; dropping the deleted ones is a step of its own,
    // and the link index follows it
    t.lineLinkOff();
    // 9000 rows plus FV/new: removed rows are still stored.
    ASSERT_EQ(t.invoices.storedCount(), 9001);
    EXPECT_EQ(t.invoices.deletedRows(), 9000 - int(kept.size()));
    t.dropDeletedRows();
    ASSERT_EQ(t.invoices.storedCount(), int(kept.size()) + 1);
    // Removing an invoice also removed its line, so the stored lines now match the kept invoices
    // one to one.
    ASSERT_EQ(t.invoiceLines.storedCount(), int(kept.size()));
    for (size_t r = 0; r < kept.size(); ++r) {
        ASSERT_EQ(t.invoices.stringAt(int(r), 2), QStringLiteral("FV/%1").arg(kept[r]));
        // The line index is rebuilt, so each kept number now points to exactly its new row r.
        ASSERT_EQ(t.invoiceLines.rowsWithKey(QStringLiteral("FV/%1").arg(kept[r])), std::vector<int>{int(r)});
    }
    EXPECT_EQ(t.invoices.stringAt(int(kept.size()), 2), QStringLiteral("FV/new"));
    t.linkLinesToInvoices();
    t.invoices.moveTo(100);
    // After relinking, position 100 shows the line of kept[100].
    EXPECT_EQ(t.invoiceLines.value(QStringLiteral("P_7")).toString(), QStringLiteral("line %1").arg(kept[100]));
}

} // namespace
