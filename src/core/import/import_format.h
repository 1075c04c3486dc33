#pragma once

#include <QChar>
#include <QString>
#include <QtGlobal>
#include <limits>
#include <vector>

class Controls;
class DocumentTable;
class FieldSplitter;
struct FieldDef;

// The import format of page "Ogóle ustawienia pliku importu", taken once when a pass starts.
struct ImportFormat
{
    QChar separator;     // SeparatorChar: TAB, "|", ";", "," or code 0 when no item is chosen
    QChar decimal;       // DecimalChar: "," for item 0, "." otherwise
    int dateFormat = -1; // DateFormatIndex: 0..3, or -1 (detect)
    QString trueWords;
    QString falseWords;
    bool floatZeroNull = false;

    static ImportFormat fromControls(const Controls &controls);
};

// What became of an input field in its table field.
enum class Assigned
{
    AsItIs,
    Cut,     // a text longer than its field, cut to it
    Changed, // an amount from which the conversion dropped more than the format means
};

// An input field converted to the type of its table field, before it is stored: made from the
// split line alone, so a helper thread can make it while this one stores the records before.
struct ReadValue
{
    static constexpr qint64 kNoDay = std::numeric_limits<qint64>::min();
    Assigned assigned = Assigned::AsItIs;
    bool set = true;       // false: nothing is stored (a word that is no boolean, a zero kept empty)
    double number = 0;     // an amount; a boolean as 0 or 1
    qint64 integer = 0;    // an integer; a date's Julian day, kNoDay for no date
    size_t textStart = 0;  // in the texts beside it: a text field's value, or an amount's text as
    size_t textLength = 0; // read when the conversion changed it
};

// Reads input field n (-1: the computed default) as a value of the field's type; its text goes
// to the end of `texts`. Throws ImportError for a date that cannot be read.
ReadValue ReadField(const FieldSplitter &parser, int n, const FieldDef &def, const ImportFormat &format,
                    std::vector<char16_t> &texts);
// Stores a value read by ReadField into a table field of the pending record.
void StoreField(DocumentTable &table, int field, const ReadValue &value, const std::vector<char16_t> &texts);
// The text a value keeps beside it.
inline QStringView TextOf(const ReadValue &value, const std::vector<char16_t> &texts)
{
    return QStringView(texts.data() + value.textStart, qsizetype(value.textLength));
}

// Stores input field n (-1: the computed default) into a table field of the pending record,
// by the field's type. Throws ImportError for a date that cannot be read.
Assigned AssignField(const FieldSplitter &parser, int n, DocumentTable &table, int field, const ImportFormat &format);
