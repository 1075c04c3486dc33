#include "tables/document_table.h"

#include <QMap>

#include <gtest/gtest.h>
#include <random>

namespace {

// The rows of each key as a walk over the stored rows finds them, for a table whose key field
// is `field`.
QMap<QString, std::vector<int>> rowsByWalking(const DocumentTable &t, int field)
{
    QMap<QString, std::vector<int>> rows;
    for (int row = 0; row < t.storedCount(); ++row)
        if (!t.isDeletedRow(row) && !t.isNullAt(row, field))
            rows[t.stringAt(row, field)].push_back(row);
    return rows;
}

// Many keys coming, moving and going, in an order no import makes: the index answers as a walk
// over the rows does, for a text key (invoice lines by number) and a number key (order lines by
// the order's index).
TEST(LinkIndex, AnswersAsAWalkOverTheRowsThroughAddsEditsAndDeletions)
{
    struct Case
    {
        TableKind kind;
        const char *field;
        QVariant (*key)(int);
    };
    const Case cases[] = {
        {TableKind::POZ, "P_2B", [](int k) { return QVariant(QStringLiteral("FV/%1/2026").arg(k)); }},
        {TableKind::ZPOZ, "idx_zal", [](int k) { return QVariant(qint64(k)); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.field);
        DocumentTable t(c.kind);
        const int field = t.fieldIndex(QString::fromLatin1(c.field));
        std::mt19937 random(7);
        auto pick = [&](int n) { return int(random() % unsigned(n)); };
        auto check = [&](int step) {
            const QMap<QString, std::vector<int>> expected = rowsByWalking(t, field);
            for (int k = 0; k < 400; ++k) {
                const QString key = DocumentTable::keyText(c.key(k));
                ASSERT_EQ(t.rowsWithKey(key), expected.value(key)) << "step " << step << ", key " << k;
            }
        };
        for (int step = 0; step < 6000; ++step) {
            const int what = pick(10);
            if (what < 5 || t.recordCount() == 0) {
                // runs of the same key, as an export gives them
                const QVariant key = c.key(pick(400));
                for (int n = 1 + pick(4); n > 0; --n) {
                    t.beginAppend();
                    t.setNew(field, key);
                    ASSERT_TRUE(t.commitAppend());
                }
            } else if (what < 8) {
                // another key, or none
                ASSERT_TRUE(t.moveTo(pick(t.recordCount())));
                t.edit();
                t.setValue(field, pick(8) == 0 ? QVariant() : c.key(pick(400)));
                ASSERT_TRUE(t.post());
            } else {
                ASSERT_TRUE(t.moveTo(pick(t.recordCount())));
                ASSERT_TRUE(t.remove());
                if (pick(4) == 0)
                    t.dropDeletedRows();
            }
            if (step % 250 == 0)
                check(step);
        }
        check(-1);
        // cut back to a number of rows, as a rollback does
        t.truncate(t.storedCount() / 3);
        check(-2);
        t.empty();
        check(-3);
    }
}

} // namespace
