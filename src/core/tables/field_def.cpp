/*
 * Builds the field lists of the four document tables, their table names, and two readings of a
 * field (its decimals and its type text). Small helpers each make a FieldDef of one type: strings
 * carry a size and a label, floats a display format, booleans a rule for nulls, and keys a
 * "hidden" format. tableFields hands out references to lists built once, on the first call, so
 * callers may keep them. fieldDecimals tells quantities from money only by comparing the format
 * with kQuantity, so these two strings double as markers.
 */
#include "tables/field_def.h"

namespace {

// The default format of f(). fieldDecimals gives 2 for it, as for any format other than kQuantity.
const QString kMoney = QStringLiteral(",0.00");
// Any field built with this exact string counts as a quantity: fieldDecimals gives it 6 decimals.
const QString kQuantity = QStringLiteral("0.000000");
// The widths of the JPK_FA(4) schema: its texts (TZnakowyJPK) hold 256 characters, tax
// numbers (TNrIdentyfikacjiPodatkowej) 50; codes keep their own.
constexpr int kText = 256;
constexpr int kTaxNumber = 50;

// A string field. Without a label it is labelled with its own name, so s("RodzajFaktury", 7) shows
// as "RodzajFaktury". Names are read as Latin-1, labels as UTF-8, because the labels carry Polish
// letters.
FieldDef s(const char *name, int size, const char *label = nullptr)
{
    const QString n = QString::fromLatin1(name);
    return FieldDef{n, FieldType::String, size, label ? QString::fromUtf8(label) : n, QString(), false};
}
// A date field; its size stays 0, since only strings use a size.
FieldDef d(const char *name, const char *label)
{
    return FieldDef{QString::fromLatin1(name), FieldType::Date, 0, QString::fromUtf8(label), QString(), false};
}
// A float field. Money is the default; a quantity or rate passes kQuantity, as P_8B and P_12_XII
// do.
FieldDef f(const char *name, const char *label, const QString &format = kMoney)
{
    return FieldDef{QString::fromLatin1(name), FieldType::Float, 0, QString::fromUtf8(label), format, false};
}
// A boolean field that reads a null as false unless told otherwise. Of the fields here, only
// P_106E_3 passes false.
FieldDef b(const char *name, const char *label, bool nullAsFalse = true)
{
    return FieldDef{QString::fromLatin1(name), FieldType::Boolean, 0, QString::fromUtf8(label), QString(), nullAsFalse};
}
// An integer key, labelled with its own name and marked "hidden" through its format.
FieldDef key(const char *name)
{
    const QString n = QString::fromLatin1(name);
    return FieldDef{n, FieldType::Integer, 0, n, QStringLiteral("hidden"), false};
}

} // namespace

// The lists are function-local statics, so each is built on the first call and the returned
// reference stays valid for the rest of the program.
const QList<FieldDef> &tableFields(TableKind kind)
{
    static const QList<FieldDef> fak = {
        s("KodWaluty", 3, "Waluta"),
        d("P_1", "DataWystawienia"),
        s("P_2A", kText, "NumerFaktury"),
        s("P_3A", kText, "Nabywca"),
        s("P_3B", kText, "AdresNabywcy"),
        s("P_3C", kText, "Sprzedawca"),
        s("P_3D", kText, "AdresSprzedawcy"),
        s("P_4A", 2, "pxNipSprzedawcy"),
        s("P_4B", kTaxNumber, "NipSprzedawcy"),
        s("P_5A", 2, "pxNipNabywcy"),
        s("P_5B", kTaxNumber, "NipNabywcy"),
        d("P_6", "DataDokonania"),
        f("P_13_1", "netto 22;23%"),
        f("P_14_1", "vat 22;23%"),
        f("P_14_1W", "vat 22;23% wPLN"),
        f("P_13_2", "netto 7;8%"),
        f("P_14_2", "vat 7,8%"),
        f("P_14_2W", "vat 7,8% wPLN"),
        f("P_13_3", "netto 5%"),
        f("P_14_3", "vat 5%"),
        f("P_14_3W", "vat 5% wPLN"),
        f("P_13_4", "netto o3; 4%T; oo"),
        f("P_14_4", "vat o3; 4%T,\"0\""),
        f("P_14_4W", "vat o3; 4%T,\"0\" wPLN"),
        f("P_13_5", "netto poza PL"),
        f("P_14_5", "kwOSS"),
        f("P_13_6", "netto 0%"),
        f("P_13_7", "netto ZW"),
        f("P_15", "KwotaOgółem"),
        b("P_16", "MetodaKasowa"),
        b("P_17", "Samofakturowanie"),
        b("P_18", "mOO"),
        b("P_18A", "MPP"),
        b("P_19", "ZwolnionaOdPodatku"),
        s("P_19A", kText, "TreśćPodstawyZwolnienia_A43u1_A113u1"),
        s("P_19B", kText, "TreśćPodstawyZwolnienia_Dyrektywy2006/112/WE"),
        s("P_19C", kText, "TreśćPodstawyZwolnienia_Inna"),
        b("P_20", "FakturaDłuznika_A106c"),
        s("P_20A", kText, "NazwaEgzekutora"),
        s("P_20B", kText, "AdresEgzekutora"),
        b("P_21", "FakturaPrzezPrzedstawiciela"),
        s("P_21A", kText, "Przedstawiciel"),
        s("P_21B", kText, "AdresPrzedstawiciela"),
        s("P_21C", kText, "NipPrzedstawiciela"),
        b("P_22", "WDnŚT"),
        d("P_22A", "WDnŚT_DataDopuszczenia"),
        s("P_22B", kText, "WDNŚT_Przebieg"),
        s("P_22C", kText, "WDNŚT_Roboczogodzin"),
        b("P_23", "TransakcjaTrójstronna"),
        b("P_106E_2", "MarżaWTurystyce_A106e_2"),
        b("P_106E_3", "MarżaSprzedaż_A106e_3", false),
        s("P_106E_3A", kText, "MarżaSprzedaż_A106e_3_Opis"),
        s("RodzajFaktury", 7),
        s("PrzyczynaKorekty", kText),
        s("NrFaKorygowanej", kText),
        s("OkresFaKorygowanej", kText),
        s("NrFaZaliczkowej", kText),
        // the invoice's number in KSeF: the program's own, matched against the VAT register;
        // JPK_FA(4) has no element for it
        s("NrKSeF", 36, "NumerKSeF"),
    };
    static const QList<FieldDef> poz = {
        s("P_2B", kText, "NumerFaktury"),
        s("P_7", kText, "NazwaTowaruLubUsługi"),
        s("P_8A", kText, "Miara"),
        f("P_8B", "Ilość", kQuantity),
        f("P_9A", "c.j.netto"),
        f("P_9B", "c.j.brutto"),
        f("P_10", "KwotaUpustówNieUwzględnionychWCenie"),
        f("P_11", "WartośćTransakcjiNetto"),
        f("P_11A", "WartośćTransakcjiBrutto_dla_A106e_7i8"),
        s("P_12", 2, "StawkaPodatku"),
        f("P_12_XII", "StawkaPodatku OSS", kQuantity),
    };
    // idx must stay the first field. The orders' onNewRecord writes the new number to field 0.
    static const QList<FieldDef> zam = {
        key("idx"),
        s("P_2AZ", kText, "NumerFakturyDoZamówienia"),
        f("WartoscZamowienia", "Wartość zamówienia"),
    };
    // idx_zal holds the idx of the order a line belongs to; orderLines links to orders through
    // this pair.
    static const QList<FieldDef> zpoz = {
        key("idx_zal"),
        s("P_7Z", kText, "Nazwa(rodzaj)Towaru lub usługi"),
        s("P_8AZ", kText, "Miara"),
        f("P_8BZ", "Ilość", kQuantity),
        f("P_9AZ", "c.j.netto"),
        f("P_11NettoZ", "Wartość bez VAT"),
        f("P_11VatZ", "Kwota podatku"),
        s("P_12Z", 2, "StawkaPodatku"),
    };
    switch (kind) {
    case TableKind::FAK:
        return fak;
    case TableKind::POZ:
        return poz;
    case TableKind::ZAM:
        return zam;
    case TableKind::ZPOZ:
        return zpoz;
    }
    // Reached only for a kind outside the four cases. It falls back to the invoice fields.
    return fak;
}

// tableByName matches these names without regard to letter case. An unknown kind gives an empty
// name.
QString tableName(TableKind kind)
{
    switch (kind) {
    case TableKind::FAK:
        return QStringLiteral("mt_FAK_");
    case TableKind::POZ:
        return QStringLiteral("mt_POZ_");
    case TableKind::ZAM:
        return QStringLiteral("mt_ZAM_");
    case TableKind::ZPOZ:
        return QStringLiteral("mt_ZPOZ_");
    }
    return QString();
}

// P_8B, built with kQuantity, gives 6, and P_15, built with the money format, gives 2. A string or
// date has an empty format, so it also gives 2.
int fieldDecimals(const FieldDef &field)
{
    return field.format == kQuantity ? 6 : 2;
}

QString fieldTypeText(const FieldDef &field)
{
    switch (field.type) {
    case FieldType::String:
        // The size goes into the text: P_2A gives "String[256]" and KodWaluty gives "String[3]".
        return QStringLiteral("String[%1]").arg(field.size);
    case FieldType::Date:
        return QStringLiteral("Date");
    case FieldType::Float:
        return QStringLiteral("Float");
    case FieldType::Boolean:
        return QStringLiteral("Boolean");
    case FieldType::Integer:
        return QStringLiteral("Integer");
    }
    return QString();
}
