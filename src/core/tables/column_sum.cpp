/*
 * Builds the message for the total of one amount column. It refuses any field that is not of type
 * Float, sums floatAt over the positions the table presents now (or only the positions in `shown`)
 * and formats the total with sumText. The message also carries the field's stored name and, for a
 * filtered subset, how many of the presented records that subset covers.
 */
#include "tables/column_sum.h"

#include "tables/display_text.h"
#include "tables/document_table.h"

QString sumText(double sum)
{
    return DisplayText::number(sum, 2, true);
}

Result<QString> columnSumText(DocumentTable &table, int field, const std::vector<int> *shown)
{
    const FieldDef &def = table.fields().at(field);
    const QString name = def.label.isEmpty() ? def.name : def.label;
    // The error names the column by its label, or by its stored name when the label is empty.
    if (def.type != FieldType::Float) {
        return Failure(QStringLiteral("Aktywna kolumna [%1] nie jest klasy \"KWOTA\"").arg(name));
    }
    // the records presented now (a linked table: those of the current master), without moving;
    // a filtered grid's: those it shows
    double sum = 0;
    if (shown)
        for (int position : *shown)
            sum += table.floatAt(table.presentedRow(position), field);
    else
        for (int position = 0; position < table.recordCount(); ++position)
            sum += table.floatAt(table.presentedRow(position), field);
    QString text = QStringLiteral("Suma wg pola [%1] = %2\rNazwaXML: <%3/>").arg(name, sumText(sum), def.name);
    if (shown)
        text += QStringLiteral("\rSuma rekordów pokazanych przez filtr: %1 z %2.")
                    .arg(DisplayText::polish().toString(qlonglong(shown->size())),
                         DisplayText::polish().toString(table.recordCount()));
    return text;
}
