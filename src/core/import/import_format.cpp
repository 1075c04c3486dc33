/*
 * Turns the import settings into an ImportFormat and converts input fields into table values.
 * ReadField converts field n of a split line into a ReadValue and appends any text it keeps to a
 * shared char16_t buffer, recording only its offset and length. StoreField later writes that value
 * into the table's pending record. AssignField joins both steps for one field. The texts buffer
 * must outlive every ReadValue that refers to it.
 */
#include "import/import_format.h"

#include "base/characters.h"

#include "base/controls.h"
#include "import/sep_parser.h"
#include "tables/document_table.h"

ImportFormat ImportFormat::fromControls(const Controls &c)
{
    // read for every line of an import: the positions of the options are looked up once
    static const int separator = Controls::indexOf(QStringLiteral("cb_separator_ItemIndex"));
    static const int koma = Controls::indexOf(QStringLiteral("cb_koma_ItemIndex"));
    static const int data = Controls::indexOf(QStringLiteral("cb_data_ItemIndex"));
    static const int trueWords = Controls::indexOf(QStringLiteral("edx_TRUE_Text"));
    static const int falseWords = Controls::indexOf(QStringLiteral("edx_FALSE_Text"));
    static const int zeroNull = Controls::indexOf(QStringLiteral("chb_FloatZeroExNull_Checked"));
    ImportFormat f;
    // Any item index outside 0..3 leaves the separator at code 0.
    switch (c.valueAt(separator).toInt()) {
    case 0:
        f.separator = u'\t';
        break;
    case 1:
        f.separator = u'|';
        break;
    case 2:
        f.separator = u';';
        break;
    case 3:
        f.separator = u',';
        break;
    default:
        f.separator = QChar(0);
        break;
    }
    f.decimal = c.valueAt(koma).toInt() == 0 ? QChar(u',') : QChar(u'.');
    const int date = c.valueAt(data).toInt();
    // Only 0..3 are kept as they are: for example, 2 stays 2, while 7 or -1 both become -1.
    f.dateFormat = date >= 0 && date <= 3 ? date : -1;
    f.trueWords = c.valueAt(trueWords).toString();
    f.falseWords = c.valueAt(falseWords).toString();
    f.floatZeroNull = c.valueAt(zeroNull).toBool();
    return f;
}

ReadValue ReadField(const FieldSplitter &parser, int n, const FieldDef &def, const ImportFormat &format,
                    std::vector<char16_t> &texts)
{
    ReadValue v;
    // Offsets are stored rather than pointers, so a later insert that reallocates texts does not
    // invalidate earlier values.
    auto keep = [&](QStringView text) {
        v.textStart = texts.size();
        v.textLength = size_t(text.size());
        texts.insert(texts.end(), text.utf16(), text.utf16() + text.size());
    };
    switch (def.type) {
    case FieldType::String: {
        const QStringView text = parser.viewAt(n);
        keep(text);
        // The whole text is kept here; Cut only marks that it exceeds def.size.
        if (Characters::longerThan(text, def.size))
            v.assigned = Assigned::Cut;
        break;
    }
    case FieldType::Integer:
        v.integer = parser.intAt(n, 0);
        break;
    case FieldType::Boolean: {
        // a plain substring search, the false words first
        const QString s = parser.stringAt(n, QString()) + u';';
        // With false checked first, a word found in both lists reads as false. A word in neither
        // list leaves set false, so nothing is stored.
        if (format.falseWords.contains(s))
            v.number = 0;
        else if (format.trueWords.contains(s))
            v.number = 1;
        else
            v.set = false;
        break;
    }
    case FieldType::Float: {
        const FieldSplitter::Amount x = parser.amountAt(n, 0);
        v.number = x.value;
        // With floatZeroNull, a zero amount is left unstored, so its field stays empty.
        v.set = !(format.floatZeroNull && x.value == 0);
        if (!x.exact) {
            v.assigned = Assigned::Changed;
            // The original text is kept only for an inexact amount.
            keep(parser.viewAt(n));
        }
        break;
    }
    case FieldType::Date: {
        const QDate date = parser.dateAt(n, QDate(1899, 12, 30));
        // An unreadable date becomes kNoDay, which StoreField turns back into a null QDate.
        v.integer = date.isValid() ? date.toJulianDay() : ReadValue::kNoDay;
        break;
    }
    }
    return v;
}

void StoreField(DocumentTable &table, int field, const ReadValue &value, const std::vector<char16_t> &texts)
{
    // An unset value leaves the pending record's field untouched.
    if (!value.set)
        return;
    switch (table.fields().at(field).type) {
    case FieldType::String:
        table.setText(field, TextOf(value, texts));
        break;
    case FieldType::Integer:
        table.setInteger(field, value.integer);
        break;
    case FieldType::Boolean:
        table.setBoolean(field, value.number != 0);
        break;
    case FieldType::Float:
        table.setFloat(field, value.number);
        break;
    case FieldType::Date:
        table.setDate(field, value.integer == ReadValue::kNoDay ? QDate() : QDate::fromJulianDay(value.integer));
        break;
    }
}

Assigned AssignField(const FieldSplitter &parser, int n, DocumentTable &table, int field, const ImportFormat &format)
{
    // The local buffer lives until StoreField returns, so the view that TextOf builds stays valid.
    std::vector<char16_t> texts;
    const ReadValue value = ReadField(parser, n, table.fields().at(field), format, texts);
    StoreField(table, field, value, texts);
    return value.assigned;
}
