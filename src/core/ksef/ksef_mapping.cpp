/*
 * Holds the single table that takes each element of an FA(3) or FA(2) e-invoice to a field of the
 * four tables, plus small translators for the codes those rows meet. rows() is built once and
 * handed out by reference. The walk looks up each element's path in it at its Level, and the How
 * of the row decides how the text is stored. The helpers below serve particular Hows: rate()
 * serves Rate, kind() serves Kind, marginWords() serves MarginKind, and negatedInStorno() serves
 * Before. Every helper takes and returns string_view or compares against fixed lists, so none
 * allocates on a call.
 */
#include "ksef/ksef_mapping.h"

#include <QStringList>
#include <array>

namespace KsefMapping {

namespace {
using L = Level;
using H = How;
// Short aliases so each row of the table fits on one line; they are visible only in this file.
constexpr TableKind FAK = TableKind::FAK;
constexpr TableKind POZ = TableKind::POZ;
constexpr TableKind ZAM = TableKind::ZAM;
constexpr TableKind ZPOZ = TableKind::ZPOZ;
} // namespace

// Rows whose Level is Invoice carry paths from the root's children, such as "Fa/P_2". Rows whose
// Level is Line or OrderLine carry a bare name, such as "P_7", read inside one FaWiersz or
// ZamowienieWiersz. Several rows may name one field. For example, Fa/P_13_4 of 100.00 and
// Fa/P_13_10 of 50.00 both go to P_13_4, which the Amount rule adds up to 150.00.
const std::vector<Row> &rows()
{
    // A function-local static is built on the first call only, and C++ makes that first
    // initialization safe when threads race to it. The rows' strings are literals, so pointers
    // taken from them stay valid for the whole run.
    static const std::vector<Row> table = {
        // the seller
        {L::Invoice, "Podmiot1/PrefiksPodatnika", FAK, "P_4A", H::Text, ""},
        {L::Invoice, "Podmiot1/DaneIdentyfikacyjne/NIP", FAK, "P_4B", H::Text, ""},
        {L::Invoice, "Podmiot1/DaneIdentyfikacyjne/Nazwa", FAK, "P_3C", H::Text, ""},
        {L::Invoice, "Podmiot1/Adres/AdresL1", FAK, "P_3D", H::Address, "AdresL1, AdresL2"},
        {L::Invoice, "Podmiot1/Adres/AdresL2", FAK, "P_3D", H::Address, "AdresL1, AdresL2"},
        {L::Invoice, "Podmiot1/Adres/KodKraju", FAK, "P_3D", H::Country, "dopisany do adresu, gdy nie PL"},
        // the buyer: a Polish NIP, an EU VAT number with its prefix, another identifier, or none
        {L::Invoice, "Podmiot2/DaneIdentyfikacyjne/NIP", FAK, "P_5B", H::Text, ""},
        {L::Invoice, "Podmiot2/DaneIdentyfikacyjne/KodUE", FAK, "P_5A", H::Text, "prefiks VAT UE"},
        {L::Invoice, "Podmiot2/DaneIdentyfikacyjne/NrVatUE", FAK, "P_5B", H::Text, "numer VAT UE bez prefiksu"},
        {L::Invoice, "Podmiot2/DaneIdentyfikacyjne/NrID", FAK, "P_5B", H::Text, "inny identyfikator podatkowy"},
        {L::Invoice, "Podmiot2/DaneIdentyfikacyjne/BrakID", FAK, "", H::Known, "brak identyfikatora: P_5B puste"},
        {L::Invoice, "Podmiot2/DaneIdentyfikacyjne/Nazwa", FAK, "P_3A", H::Text, ""},
        {L::Invoice, "Podmiot2/Adres/AdresL1", FAK, "P_3B", H::Address, "AdresL1, AdresL2"},
        {L::Invoice, "Podmiot2/Adres/AdresL2", FAK, "P_3B", H::Address, "AdresL1, AdresL2"},
        {L::Invoice, "Podmiot2/Adres/KodKraju", FAK, "P_3B", H::Country, "dopisany do adresu, gdy nie PL"},
        // the authorised party: an enforcement authority (RolaPU 1), a bailiff (2) or a tax representative (3)
        {L::Invoice, "PodmiotUpowazniony/RolaPU", FAK, "P_20", H::Authorized,
         "1, 2 → P_20 = true (organ egzekucyjny, komornik sądowy); 3 → P_21 = true (przedstawiciel podatkowy)"},
        {L::Invoice, "PodmiotUpowazniony/DaneIdentyfikacyjne/Nazwa", FAK, "P_20A", H::Authorized,
         "rola 1, 2 → P_20A; rola 3 → P_21A"},
        {L::Invoice, "PodmiotUpowazniony/Adres/AdresL1", FAK, "P_20B", H::Authorized,
         "rola 1, 2 → P_20B; rola 3 → P_21B; AdresL1, AdresL2"},
        {L::Invoice, "PodmiotUpowazniony/Adres/AdresL2", FAK, "P_20B", H::Authorized,
         "rola 1, 2 → P_20B; rola 3 → P_21B; AdresL1, AdresL2"},
        {L::Invoice, "PodmiotUpowazniony/Adres/KodKraju", FAK, "P_20B", H::Authorized,
         "dopisany do adresu, gdy nie PL"},
        {L::Invoice, "PodmiotUpowazniony/DaneIdentyfikacyjne/NIP", FAK, "P_21C", H::Authorized,
         "rola 3 → P_21C; NIP organu egzekucyjnego i komornika nie ma pola w JPK_FA(4)"},
        // the invoice
        {L::Invoice, "Fa/KodWaluty", FAK, "KodWaluty", H::Text, ""},
        {L::Invoice, "Fa/P_1", FAK, "P_1", H::Date, ""},
        {L::Invoice, "Fa/P_2", FAK, "P_2A", H::Text, "numer faktury; także P_2B jej wierszy i P_2AZ zamówienia"},
        {L::Invoice, "Fa/P_6", FAK, "P_6", H::Date, ""},
        {L::Invoice, "Fa/OkresFa/P_6_Do", FAK, "P_6", H::Date,
         "koniec okresu faktury: data dokonania lub zakończenia dostawy (w FA zamiast P_6)"},
        {L::Invoice, "Fa/P_13_1", FAK, "P_13_1", H::Amount, ""},
        {L::Invoice, "Fa/P_14_1", FAK, "P_14_1", H::Amount, ""},
        {L::Invoice, "Fa/P_14_1W", FAK, "P_14_1W", H::Amount, ""},
        {L::Invoice, "Fa/P_13_2", FAK, "P_13_2", H::Amount, ""},
        {L::Invoice, "Fa/P_14_2", FAK, "P_14_2", H::Amount, ""},
        {L::Invoice, "Fa/P_14_2W", FAK, "P_14_2W", H::Amount, ""},
        {L::Invoice, "Fa/P_13_3", FAK, "P_13_3", H::Amount, ""},
        {L::Invoice, "Fa/P_14_3", FAK, "P_14_3", H::Amount, ""},
        {L::Invoice, "Fa/P_14_3W", FAK, "P_14_3W", H::Amount, ""},
        {L::Invoice, "Fa/P_13_4", FAK, "P_13_4", H::Amount, "ryczałt dla taksówek: w JPK_FA(4) część P_13_4"},
        {L::Invoice, "Fa/P_13_10", FAK, "P_13_4", H::Amount,
         "odwrotne obciążenie (art. 17 ust. 1 pkt 7 i 8): w JPK_FA(4) część P_13_4"},
        {L::Invoice, "Fa/P_14_4", FAK, "P_14_4", H::Amount, ""},
        {L::Invoice, "Fa/P_14_4W", FAK, "P_14_4W", H::Amount, ""},
        {L::Invoice, "Fa/P_13_5", FAK, "P_13_5", H::Amount,
         "procedura szczególna (dział XII rozdz. 6a): sprzedaż poza terytorium kraju, część P_13_5"},
        {L::Invoice, "Fa/P_13_8", FAK, "P_13_5", H::Amount, "poza terytorium kraju: część P_13_5"},
        {L::Invoice, "Fa/P_13_9", FAK, "P_13_5", H::Amount,
         "usługi z art. 100 ust. 1 pkt 4 (poza krajem): część P_13_5"},
        {L::Invoice, "Fa/P_14_5", FAK, "P_14_5", H::Amount, ""},
        {L::Invoice, "Fa/P_13_6_1", FAK, "P_13_6", H::Amount, "stawka 0% krajowa: część P_13_6"},
        {L::Invoice, "Fa/P_13_6_2", FAK, "P_13_6", H::Amount, "stawka 0% WDT: część P_13_6"},
        {L::Invoice, "Fa/P_13_6_3", FAK, "P_13_6", H::Amount, "stawka 0% eksport: część P_13_6"},
        {L::Invoice, "Fa/P_13_7", FAK, "P_13_7", H::Amount, ""},
        {L::Invoice, "Fa/P_15", FAK, "P_15", H::Amount, ""},
        {L::Invoice, "Fa/Adnotacje/P_16", FAK, "P_16", H::Flag, ""},
        {L::Invoice, "Fa/Adnotacje/P_17", FAK, "P_17", H::Flag, ""},
        {L::Invoice, "Fa/Adnotacje/P_18", FAK, "P_18", H::Flag, ""},
        {L::Invoice, "Fa/Adnotacje/P_18A", FAK, "P_18A", H::Flag, ""},
        {L::Invoice, "Fa/Adnotacje/Zwolnienie/P_19", FAK, "P_19", H::Flag, ""},
        {L::Invoice, "Fa/Adnotacje/Zwolnienie/P_19A", FAK, "P_19A", H::Text, ""},
        {L::Invoice, "Fa/Adnotacje/Zwolnienie/P_19B", FAK, "P_19B", H::Text, ""},
        {L::Invoice, "Fa/Adnotacje/Zwolnienie/P_19C", FAK, "P_19C", H::Text, ""},
        {L::Invoice, "Fa/Adnotacje/Zwolnienie/P_19N", FAK, "P_19", H::FlagNo, "1 → false"},
        {L::Invoice, "Fa/Adnotacje/NoweSrodkiTransportu/P_22", FAK, "P_22", H::Flag, ""},
        {L::Invoice, "Fa/Adnotacje/NoweSrodkiTransportu/P_22N", FAK, "P_22", H::FlagNo, "1 → false"},
        {L::Invoice, "Fa/Adnotacje/NoweSrodkiTransportu/NowySrodekTransportu/P_22A", FAK, "P_22A", H::Date,
         "pierwszego pojazdu"},
        {L::Invoice, "Fa/Adnotacje/NoweSrodkiTransportu/NowySrodekTransportu/P_22B", FAK, "P_22B", H::Text,
         "pierwszego pojazdu"},
        {L::Invoice, "Fa/Adnotacje/NoweSrodkiTransportu/NowySrodekTransportu/P_22C", FAK, "P_22C", H::Text,
         "pierwszego pojazdu"},
        {L::Invoice, "Fa/Adnotacje/P_23", FAK, "P_23", H::Flag, ""},
        {L::Invoice, "Fa/Adnotacje/PMarzy/P_PMarzy", FAK, "", H::Known, "znacznik; rodzaj procedury niżej"},
        {L::Invoice, "Fa/Adnotacje/PMarzy/P_PMarzy_2", FAK, "P_106E_2", H::Flag, "biura podróży"},
        {L::Invoice, "Fa/Adnotacje/PMarzy/P_PMarzy_3_1", FAK, "P_106E_3", H::MarginKind,
         "true; P_106E_3A: \"procedura marży - towary używane\""},
        {L::Invoice, "Fa/Adnotacje/PMarzy/P_PMarzy_3_2", FAK, "P_106E_3", H::MarginKind,
         "true; P_106E_3A: \"procedura marży - dzieła sztuki\""},
        {L::Invoice, "Fa/Adnotacje/PMarzy/P_PMarzy_3_3", FAK, "P_106E_3", H::MarginKind,
         "true; P_106E_3A: \"procedura marży - przedmioty kolekcjonerskie i antyki\""},
        {L::Invoice, "Fa/Adnotacje/PMarzy/P_PMarzyN", FAK, "P_106E_3", H::FlagNo, "1 → P_106E_2 i P_106E_3 false"},
        {L::Invoice, "Fa/RodzajFaktury", FAK, "RodzajFaktury", H::Kind,
         "VAT, UPR, ROZ → VAT; KOR, KOR_ZAL, KOR_ROZ → KOREKTA; ZAL → ZAL"},
        {L::Invoice, "Fa/PrzyczynaKorekty", FAK, "PrzyczynaKorekty", H::Text, ""},
        {L::Invoice, "Fa/DaneFaKorygowanej/NrFaKorygowanej", FAK, "NrFaKorygowanej", H::Joined, "kilka: po przecinku"},
        {L::Invoice, "Fa/OkresFaKorygowanej", FAK, "OkresFaKorygowanej", H::Text, ""},
        {L::Invoice, "Fa/FakturaZaliczkowa/NrFaZaliczkowej", FAK, "NrFaZaliczkowej", H::Joined, "kilka: po przecinku"},
        {L::Invoice, "Fa/FakturaZaliczkowa/NrKSeFFaZaliczkowej", FAK, "NrFaZaliczkowej", H::AdvanceKsef,
         "numer KSeF faktury zaliczkowej; jej własny numer (P_2), gdy ta faktura jest w tym samym imporcie"},
        {L::Invoice, "Fa/FakturaZaliczkowa/NrKSeFZN", FAK, "", H::Known,
         "znacznik: faktura zaliczkowa wystawiona poza KSeF (jej numer obok)"},
        // the advance invoice's order
        {L::Invoice, "Fa/Zamowienie/WartoscZamowienia", ZAM, "WartoscZamowienia", H::Amount, ""},
        // a line of the invoice (FaWiersz)
        {L::Line, "NrWierszaFa", POZ, "", H::Known, "kolejność wierszy"},
        {L::Line, "StanPrzed", POZ, "", H::Before,
         "wiersz sprzed korekty jako storno: P_8B, P_10, P_11, P_11A ze znakiem przeciwnym"},
        {L::Line, "P_6A", POZ, "", H::LineDate, "P_6 faktury, gdy go nie ma, a wszystkie wiersze mają tę samą datę"},
        {L::Line, "P_7", POZ, "P_7", H::Text, ""},
        {L::Line, "P_8A", POZ, "P_8A", H::Text, ""},
        {L::Line, "P_8B", POZ, "P_8B", H::Amount, ""},
        {L::Line, "P_9A", POZ, "P_9A", H::Amount, ""},
        {L::Line, "P_9B", POZ, "P_9B", H::Amount, ""},
        {L::Line, "P_10", POZ, "P_10", H::Amount, ""},
        {L::Line, "P_11", POZ, "P_11", H::Amount, ""},
        {L::Line, "P_11A", POZ, "P_11A", H::Amount, ""},
        {L::Line, "P_12", POZ, "P_12", H::Rate, "0 KR, 0 WDT, 0 EX → 0; np I, np II → np"},
        {L::Line, "P_12_XII", POZ, "P_12_XII", H::Amount, "stawka OSS w procentach"},
        // a line of the order (ZamowienieWiersz)
        {L::OrderLine, "NrWierszaZam", ZPOZ, "", H::Known, "kolejność wierszy"},
        {L::OrderLine, "StanPrzedZ", ZPOZ, "", H::Before,
         "wiersz zamówienia sprzed korekty jako storno: P_8BZ, P_11NettoZ, P_11VatZ ze znakiem przeciwnym"},
        {L::OrderLine, "P_7Z", ZPOZ, "P_7Z", H::Text, ""},
        {L::OrderLine, "P_8AZ", ZPOZ, "P_8AZ", H::Text, ""},
        {L::OrderLine, "P_8BZ", ZPOZ, "P_8BZ", H::Amount, ""},
        {L::OrderLine, "P_9AZ", ZPOZ, "P_9AZ", H::Amount, ""},
        {L::OrderLine, "P_11NettoZ", ZPOZ, "P_11NettoZ", H::Amount, ""},
        {L::OrderLine, "P_11VatZ", ZPOZ, "P_11VatZ", H::Amount, ""},
        {L::OrderLine, "P_12Z", ZPOZ, "P_12Z", H::Rate, "0 KR, 0 WDT, 0 EX → 0; np I, np II → np"},
    };
    // The reference outlives every caller, because the vector is never rebuilt or changed after
    // its first construction.
    return table;
}

// Only lines (POZ) and order lines (ZPOZ) can hold a storno, so a field of FAK or ZAM always gives
// false. Matching is exact and case-sensitive, and each table has its own list: POZ "P_11" gives
// true, while ZPOZ "P_11" gives false because the order line's value is "P_11NettoZ". Unit prices
// such as P_9A are absent from both lists and keep their sign.
bool negatedInStorno(TableKind table, const QString &field)
{
    // The statics are built once, so a call only scans three or four strings.
    static const QStringList line = {QStringLiteral("P_8B"), QStringLiteral("P_10"), QStringLiteral("P_11"),
                                     QStringLiteral("P_11A")};
    static const QStringList orderLine = {QStringLiteral("P_8BZ"), QStringLiteral("P_11NettoZ"),
                                          QStringLiteral("P_11VatZ")};
    // For example, POZ "P_8B" (quantity 5) is negated to -5, while P_9A (price 20) stays at 20, so
    // -5 × 20 still gives the negated P_11 of -100.
    return (table == TableKind::POZ && line.contains(field)) || (table == TableKind::ZPOZ && orderLine.contains(field));
}

// The result is either a literal or the argument itself. In the second case it points into the
// caller's text and lives only as long as that text does.
std::string_view rate(std::string_view code)
{
    // The three zero-rate codes collapse into one JPK value, so "0 WDT" becomes "0".
    if (code == "0 KR" || code == "0 WDT" || code == "0 EX")
        return "0";
    // Both non-taxable codes collapse the same way, so "np II" becomes "np".
    if (code == "np I" || code == "np II")
        return "np";
    // Any other code passes through unchanged, because the JPK uses the same value for it: "23"
    // stays "23". Matching is exact, so "0 kr" also passes through unchanged.
    return code;
}

// Returns a literal or an empty view, never a view into the argument, so the result outlives the
// caller's text.
std::string_view kind(std::string_view code)
{
    // Plain, simplified and settlement invoices all count as an ordinary VAT invoice in the JPK.
    if (code == "VAT" || code == "UPR" || code == "ROZ")
        return "VAT";
    // Every correction kind becomes KOREKTA, including the correction of an advance invoice
    // (KOR_ZAL).
    if (code == "KOR" || code == "KOR_ZAL" || code == "KOR_ROZ")
        return "KOREKTA";
    if (code == "ZAL")
        return "ZAL";
    // An empty view is the signal for a kind the mapping does not know; callers can test it with
    // empty().
    return {};
}

// Only the end of the name is checked, so both a bare element name and a longer path that ends in
// it give the same words. For example, "Fa/Adnotacje/PMarzy/P_PMarzy_3_2" gives the works-of-art
// wording.
std::string_view marginWords(std::string_view element)
{
    // The second-hand goods case.
    if (element.ends_with("_3_1"))
        return "procedura marży - towary używane";
    // The works-of-art case.
    if (element.ends_with("_3_2"))
        return "procedura marży - dzieła sztuki";
    // Every other element falls here, including "P_PMarzy_3_3", which is the only MarginKind row
    // left after the two above.
    return "procedura marży - przedmioty kolekcjonerskie i antyki";
}

} // namespace KsefMapping
