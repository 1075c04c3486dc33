// The Workspace's commands on records and mapping tables that need the user's word: each asks
// first, then calls the operation of the tables, and tells what came of it.

#include "app/workspace.h"

#include "base/user_port.h"

// Only installs the hook: nothing is asked until the tables call carryRename, and the bool it
// returns is the user's answer. For 3 lines and 1 order the list reads "pozycji: 3, zamówień: 1";
// with no orders the order part is left out.
void Workspace::askBeforeRename()
{
    m_tables.carryRename = [this](const InvoiceRename &rename) {
        QString what = QStringLiteral("pozycji: %1").arg(rename.lines);
        if (rename.orders > 0)
            what += QStringLiteral(", zamówień: %1").arg(rename.orders);
        return m_port->question(
            QStringLiteral("Zmiana numeru faktury"),
            QStringLiteral("Zmienić numer faktury %1 na %2 także w jej pozycjach i zamówieniu (%3)?\r"
                           "Bez tego numer faktury pozostanie bez zmian.")
                .arg(rename.oldNumber, rename.newNumber, what));
    };
}

bool Workspace::removeRecord(TableKind kind)
{
    DocumentTable &table = *m_tables.table(kind);
    // A table that refuses changes removes nothing, and the user is not asked.
    if (table.refusesChange())
        return false;
    // a record being added or edited is only dropped by the stop, without a question
    if (table.state() == DocumentTable::State::Adding)
        return table.remove();
    // Edits to a record being changed are cancelled before the question, so the text below reads
    // the record as stored. A "no" still leaves those edits dropped.
    if (table.state() == DocumentTable::State::Changing)
        table.cancel();
    // With no current record, or a current record that is not among the presented rows, nothing is
    // asked and nothing is removed.
    if (table.position() < 0 || table.presentedRow(table.position()) < 0)
        return false;
    // This caption, for a single line, is the default; invoices and orders replace it with their
    // own.
    QString caption = QStringLiteral("Usunąć pozycję ?");
    QString text;
    switch (kind) {
    case TableKind::FAK:
        // An invoice is removed only while the link to its lines is on; otherwise the user is
        // told, and false is returned.
        if (!m_tables.lineLinkOn()) {
            m_port->info(applicationTitle(),
                         QStringLiteral("Nie można usunąć faktury przy braku połączenia z pozycjami"));
            return false;
        }
        caption = QStringLiteral("Usunąć fakturę z pozycjami ?");
        text = QStringLiteral("Faktura : ") + table.value(QStringLiteral("P_2A")).toString();
        break;
    case TableKind::ZAM:
        caption = QStringLiteral("Usunąć zamówienie z pozycjami ?");
        text = QStringLiteral("Zamówienie : ") + table.value(QStringLiteral("P_2AZ")).toString();
        break;
    case TableKind::POZ:
        text = QStringLiteral("Usunąć pozycję z Faktury: ") + table.value(QStringLiteral("P_2B")).toString();
        break;
    case TableKind::ZPOZ:
        // An order line's text names the order from the orders table's current record, not from
        // the line itself.
        text =
            QStringLiteral("Usunąć pozycję z Zamówienia: ") + m_tables.orders.value(QStringLiteral("P_2AZ")).toString();
        break;
    }
    if (!m_port->question(caption, text))
        return false;
    return table.remove();
}

void Workspace::eraseInvoices()
{
    // A table that refuses changes returns before the question, so the user is never asked about
    // an erase that could not happen.
    if (m_tables.invoices.refusesChange())
        return;
    if (m_port->question(QStringLiteral("Usuwanie"), QStringLiteral("Usunąć wszystkie pozycje Faktur ?")))
        m_tables.eraseInvoices();
}

void Workspace::eraseOrders()
{
    if (m_tables.orders.refusesChange())
        return;
    if (m_port->question(QStringLiteral("Usuwanie"), QStringLiteral("Usunąć wszystkie pozycje Zamówień ?")))
        m_tables.eraseOrders();
}

void Workspace::connectLines()
{
    // A false from connectLines is reported as an empty invoices table.
    if (!m_tables.connectLines())
        m_port->info(applicationTitle(), QStringLiteral("Tablica Faktur jest jeszcze pusta"));
}

// The mapping file a command works on: the one it was given, else the one the user chooses
// (none: the dialog was cancelled).
static std::optional<QString> mapFile(UserPort *port, const QString &path, bool forSaving)
{
    // A given path is used as it is, with no dialog; otherwise the open or save dialog proposes
    // the suffix "ccv".
    if (!path.isEmpty())
        return path;
    if (forSaving)
        return port->chooseSaveFile(QStringLiteral("Wybierz plik połączenia"), MappingTables::fileFilter(),
                                    QStringLiteral("ccv"));
    return port->chooseOpenFile(QStringLiteral("Wskarz plik połączenia"), MappingTables::fileFilter(),
                                QStringLiteral("ccv"));
}

// A file chosen in the dialog: its failure is told, not returned.
bool Workspace::loadMap(MappingTables::Kind kind, const QString &path)
{
    const std::optional<QString> file = mapFile(m_port, path, false);
    // A cancelled dialog returns true: the user chose to do nothing, and that is not a failure.
    if (!file)
        return true;
    Report report;
    const bool ok = m_maps.loadFile(kind, *file, report);
    tell(report);
    // A failure is always told through the report. It also returns false only when the caller gave
    // the path: loadMap(kind, "a.ccv") failing gives false, while the same failure after the
    // dialog gives true.
    return ok || path.isEmpty();
}

bool Workspace::saveMap(MappingTables::Kind kind, const QString &path)
{
    const std::optional<QString> file = mapFile(m_port, path, true);
    if (!file)
        return true;
    Report report;
    const bool ok = m_maps.saveFile(kind, *file, report);
    tell(report);
    return ok || path.isEmpty();
}

void Workspace::newMap(MappingTables::Kind kind)
{
    // The array is indexed by the kind's numeric value, so each entry must sit at the position of
    // its MappingTables::Kind.
    static const char *const questions[] = {
        "Wymazać bieżący i utworzyć nowy wzorzec Tabeli połączeń Nagłówka ?",
        "Wymazać bieżący i utworzyć nowy wzorzec Tabeli połączeń Faktur ?",
        "Wymazać bieżący i utworzyć nowy wzorzec Tabeli połączeń pozycji faktury ?",
        "Wymazać bieżący i utworzyć nowy wzorzec Tabeli połączeń Zamówień ?",
        "Wymazać bieżący i utworzyć nowy wzorzec Tabeli połączeń pozycji Zamówienia ?",
        "Wymazać bieżący i utworzyć nowy wzorzec Tabeli Podstawień ?",
    };
    // A "yes" rebuilds the chosen mapping table from the current document tables.
    if (m_port->question(QStringLiteral("Nowy wzorzec"), QString::fromUtf8(questions[kind])))
        m_maps.rebuild(kind, m_tables);
}
