#include "app/workspace.h"

#include "app/export_layout.h"
#include "app/json_exchange.h"
#include "app/recovery_copy.h"
#include "validate/schema_download.h"

#include "base/busy.h"
#include "base/program_files.h"
#include "base/safe_file.h"
#include "base/user_port.h"
#include "check/check_report.h"
#include "check/data_checks.h"
#include "check/reconcile.h"
#include "check/schema_findings.h"
#include "check/vat_register.h"
#include "import/external_app.h"
#include "import/import_driver.h"
#include "jpk/jpk_reader.h"
#include "jpk/jpk_template.h"
#include "jpk/jpk_writer.h"
#include "jpk/output_name.h"
#include "ksef/ksef_import.h"
#include "tables/column_sum.h"
#include "validate/schema_elements.h"
#include "validate/schema_locator.h"
#include "validate/validator.h"

#include <QDir>
#include <QScopedValueRollback>
#include <QSet>

Workspace::Workspace(UserPort *port, QObject *parent)
    : QObject(parent), m_port(port), m_controls(this), m_tables(this), m_template(designTemplate())
{
    usePolishForWhatIsShown(); // the top of the core: every front end starts here
    m_tables.setBusyState(&m_busy);
    askBeforeRename();
    m_busy.changed = [this](bool busy) {
        m_tables.setFrozen(busy);
        emit busyChanged(busy);
    };
    // what the last "Sprawdź dane" saw: any change of a record or a header field makes it old
    const auto touched = [this] {
        ++m_dataRevision;
        if (std::exchange(m_dataCheckFresh, false))
            emit dataCheckOutdated();
    };
    // the records changed (a table's signal may only say that it shows others: a detail of
    // another master); outside a command, a change is the user's own work
    const auto tablesTouched = [this, touched] {
        const DocumentTables::Stamp now = m_tables.stamp();
        if (now == m_stamp)
            return;
        m_stamp = now;
        touched();
        if (!m_busy.isBusy())
            noteUserWork();
    };
    // a value put into the open record of the form (not yet stored) is the user's work as well:
    // it counts as a change, and the recovery copy holds the open record as it stands
    const auto pendingTouched = [this, touched] {
        if (m_busy.isBusy())
            return;
        touched();
        noteUserWork();
    };
    for (DocumentTable *table : m_tables.all()) {
        connect(table, &DocumentTable::reset, this, tablesTouched);
        connect(table, &DocumentTable::rowsAppended, this, tablesTouched);
        connect(table, &DocumentTable::rowChanged, this, tablesTouched);
        connect(table, &DocumentTable::rowRemoved, this, tablesTouched);
        connect(table, &DocumentTable::pendingEdited, this, pendingTouched);
    }
    // a command's changes are the command's: what the user changes next is measured from here
    connect(this, &Workspace::busyChanged, this, [this, touched](bool busy) {
        if (busy || m_tables.stamp() == m_stamp)
            return;
        m_stamp = m_tables.stamp();
        touched();
    });
    // of the options, only the header fields are data (a page shown or an option is not)
    QSet<QString> headerKeys;
    for (const QString &name : Controls::headerFieldNames())
        headerKeys.insert(Controls::headerControlKey(name));
    connect(&m_controls, &Controls::changed, this, [this, touched, headerKeys](const QString &key) {
        if (!headerKeys.contains(key))
            return;
        touched();
        noteChangeForRecovery();
    });
}

void Workspace::noteHandEdit(const QString &key)
{
    if (!Controls::isHeaderKey(key) || m_busy.isBusy())
        return;
    // a header field changed by hand is in no file until a JPK file is written: it counts as a
    // change, is kept in the recovery copy and is asked about before anything replaces it
    m_headerEdited = true;
    noteUserWork();
}

void Workspace::noteUserWork()
{
    setUnsaved(true);
    emit userChangedTables();
    noteChangeForRecovery();
}

void Workspace::setUnsaved(bool unsaved)
{
    if (unsaved == m_unsaved)
        return;
    m_unsaved = unsaved;
    if (!unsaved)
        m_headerEdited = false;
    emit unsavedChanged(unsaved);
}

bool Workspace::importReplaces() const
{
    return !m_controls.checked(QStringLiteral("chb_FAK_append_Checked"));
}

bool Workspace::confirmDiscard(const QString &command)
{
    if (!commitPendingEdit())
        return false;
    m_tables.postPending(); // a record typed in and not yet stored is the user's work too
    const auto tables = m_tables.all();
    const bool empty =
        std::all_of(tables.begin(), tables.end(), [](const DocumentTable *t) { return t->recordCount() == 0; });
    if (!m_unsaved || (empty && !m_headerEdited)) // nothing by hand, or nothing left to lose
        return true;
    const QString text =
        (empty ? QStringLiteral("Nagłówek zawiera zmiany, których nie ma w żadnym zapisanym pliku (pola wpisane "
                                "ręcznie).\r„%1” je odrzuci.\r\rWygenerować najpierw plik JPK, odrzucić zmiany czy "
                                "wrócić do pracy?")
               : QStringLiteral("Tabele zawierają zmiany, których nie ma w żadnym zapisanym pliku (np. poprawki "
                                "wpisane ręcznie).\r„%1” je odrzuci.\r\rWygenerować najpierw plik JPK, odrzucić "
                                "zmiany czy wrócić do pracy?"))
            .arg(command);
    switch (m_port->askAboutUnsaved(command, text)) {
    case UserPort::UnsavedAnswer::WriteFile:
        return generateJpk();
    case UserPort::UnsavedAnswer::Discard:
        return true;
    case UserPort::UnsavedAnswer::Stay:
        break;
    }
    return false;
}

bool Workspace::runLong(const QString &what, bool restoresTables, const std::function<bool()> &work)
{
    if (m_busy.isBusy()) {
        // a second command while one runs (a key or a click let through by the event pumping)
        m_port->failure(applicationTitle(),
                        QStringLiteral("Trwa inne polecenie – „%1” będzie dostępne po jego zakończeniu.").arg(what));
        return false;
    }
    // what the user typed and has not left yet is part of the data the command works on
    if (!commitPendingEdit())
        return false;
    // the user's pending record counts as posted; stored rows stay put while the command runs
    m_tables.postPending();
    m_tables.dropDeletedRows();
    const DocumentTables::Mark mark = m_tables.mark();
    QString stopped; // why the command ended early, told once the tables are the user's again
    {
        const QScopedValueRollback running(m_running, what);
        BusyScope busy(m_busy);
        m_port->clearCancel();
        SchemaLocator::instance().forgetFailedAddresses(); // each command may try the network again
        const QString kept = restoresTables ? QStringLiteral(" Tabele pozostały bez zmian.") : QString();
        auto giveBack = [&] {
            m_port->progressHide();
            m_port->setBusy(false);
            if (restoresTables)
                m_tables.rollBack(mark);
            else
                m_tables.restoreViews(mark);
        };
        try {
            const bool ok = work();
            m_port->clearCancel();
            return ok;
        } catch (const CommandCancelled &stop) {
            giveBack();
            stopped = QStringLiteral("Przerwano: %1.").arg(what) + kept + stop.note;
        } catch (const std::bad_alloc &) {
            giveBack();
            stopped = QStringLiteral("%1: za mało pamięci, polecenie przerwano.").arg(what) + kept;
        } catch (const std::exception &e) {
            giveBack();
            stopped =
                QStringLiteral("%1: polecenie przerwał błąd: ").arg(what) + QString::fromUtf8(e.what()) + u'.' + kept;
        }
        m_port->clearCancel();
    }
    // the box waits for the user with the command over: the recovery copy of what the user had
    // changed before it goes on being written meanwhile
    m_port->failure(applicationTitle(), stopped);
    return false;
}

bool Workspace::runViewTask(const QString &what, const std::function<void()> &work)
{
    if (m_busy.isBusy()) {
        m_port->notice(applicationTitle(),
                       QStringLiteral("Trwa inne polecenie – „%1” będzie dostępne po jego zakończeniu.").arg(what));
        return false;
    }
    const QScopedValueRollback running(m_running, what);
    BusyScope busy(m_busy);
    m_port->clearCancel();
    m_port->setBusy(true);
    auto end = [&] {
        m_port->progressHide();
        m_port->setBusy(false);
        m_port->clearCancel();
    };
    try {
        work();
        end();
        return true;
    } catch (const CommandCancelled &) {
        end();
        m_port->notice(applicationTitle(), QStringLiteral("Przerwano: %1.").arg(what));
    } catch (const std::bad_alloc &) {
        end();
        m_port->failure(applicationTitle(), QStringLiteral("%1: za mało pamięci, polecenie przerwano.").arg(what));
    } catch (const std::exception &e) {
        // a fault of the view's work ends the work, not the program: nothing escapes into the
        // event loop
        end();
        m_port->failure(applicationTitle(),
                        QStringLiteral("%1: polecenie przerwał błąd: ").arg(what) + QString::fromUtf8(e.what()) + u'.');
    }
    return false;
}

Result<> Workspace::runLongOperation(const QString &what, bool restoresTables,
                                     const std::function<Result<>()> &operation)
{
    Result<> result;
    const bool finished = runLong(what, restoresTables, [&] {
        result = operation();
        return result.ok();
    });
    // stopped by an exception, the command has told why through the port already
    if (finished || !result)
        return result;
    return Failure(QStringLiteral("%1: polecenie nie zostało wykonane (zob. komunikat)").arg(what));
}

WorkContext Workspace::context()
{
    WorkContext c;
    c.controls = &m_controls;
    c.tables = &m_tables;
    c.maps = &m_maps;
    c.progress = m_port;
    c.busy = &m_busy;
    c.homeDir = m_homeDir;
    c.outputFolder = m_outputFolder;
    c.jpkTemplate = [this] { return m_template; };
    // the check after "Generuj JPK" is part of that command, not a command of its own
    c.closing = [this] { return m_closing; };
    return c;
}

Result<> Workspace::checkTemplate(const QString &text)
{
    return JpkWriter::checkTemplate(text);
}

void Workspace::setJpkTemplate(const QString &text)
{
    if (text == m_template)
        return;
    m_template = text;
    emit templateChanged();
}

bool Workspace::isEnabled(const QString &action) const
{
    if (m_busy.isBusy())
        return false;
    const Controls &c = m_controls;
    if (action == u"act_Importuj")
        return c.isCommonFile() && !c.checked(QStringLiteral("chb_Imp_Application_Checked"));
    if (action == u"Act_ImportNaglowek")
        return c.checked(QStringLiteral("rb_nag_OsobnyPlik_Checked"));
    if (action == u"Act_ImportujFaktury")
        return !c.isCommonFile();
    if (action == u"act_ImportujZAplikacji")
        return c.isCommonFile() && c.checked(QStringLiteral("chb_Imp_Application_Checked"));
    return true;
}

QString Workspace::disabledReason(const QString &action) const
{
    if (isEnabled(action))
        return QString();
    if (m_busy.isBusy())
        return QStringLiteral("Trwa polecenie „%1” – to będzie dostępne po jego zakończeniu.").arg(m_running);
    const QString headerPage = QStringLiteral("„Ustawienia importu nagłówka”");
    const QString configPage = QStringLiteral("„Ogóle ustawienia pliku importu”");
    if (action == u"act_Importuj") {
        if (m_controls.checked(QStringLiteral("chb_Imp_Application_Checked")))
            return QStringLiteral("„Importuj Dane” jest wyłączone, bo zaznaczono „Importuj poprzez wywołanie "
                                  "aplikacji” na stronie %1; "
                                  "użyj „Importuj z aplikacji”.")
                .arg(configPage);
        return QStringLiteral("„Importuj Dane” wymaga opcji „Nagłowek i Faktury w jednym pliku” na stronie %1.")
            .arg(headerPage);
    }
    if (action == u"Act_ImportNaglowek")
        return QStringLiteral("„Importuj Naglowek” wymaga opcji „Import z osobnego pliku” na stronie %1.")
            .arg(headerPage);
    if (action == u"Act_ImportujFaktury")
        return QStringLiteral(
                   "„Importuj Faktury” działa, gdy faktury są w osobnym pliku: wybierz „Import z osobnego pliku” "
                   "albo „Brak danych do importu” na stronie %1.")
            .arg(headerPage);
    if (action == u"act_ImportujZAplikacji")
        return QStringLiteral("„Importuj z aplikacji” wymaga opcji „Nagłowek i Faktury w jednym pliku” (strona %1) i "
                              "„Importuj poprzez wywołanie aplikacji” (strona %2).")
            .arg(headerPage, configPage);
    return QString();
}

bool Workspace::importThroughApplication(const std::function<void(ExternalApp::Check)> &beforeMessage)
{
    // the checks come before the command: a field left empty is told, and nothing runs
    Report report;
    ExternalApp::Call call;
    const ExternalApp::Check check = ExternalApp::prepareCall(context(), &call, report);
    if (check != ExternalApp::Check::Passed || report.failed()) {
        if (check != ExternalApp::Check::Passed && beforeMessage)
            beforeMessage(check);
        tell(report);
        return false;
    }
    bool failed = false;
    const bool ran = runReplacing(QStringLiteral("Importuj z aplikacji"), [&] {
        ImportDriver driver(context());
        ExternalApp::importThroughApplication(context(), call, driver);
        tell(driver.report());
        failed = driver.report().failed();
        return true;
    });
    return ran && !failed;
}

Result<> Workspace::sumColumn(const QString &grid, const QString &field)
{
    const char *grids[] = {"grid_FAK", "grid_POZ", "grid_ZAM", "grid_ZPOZ"};
    const TableKind kinds[] = {TableKind::FAK, TableKind::POZ, TableKind::ZAM, TableKind::ZPOZ};
    for (int i = 0; i < 4; ++i) {
        if (grid.compare(QLatin1String(grids[i]), Qt::CaseInsensitive) != 0)
            continue;
        DocumentTable &table = *m_tables.table(kinds[i]);
        const int f = table.fieldIndex(field);
        // the grids show no column for P_14_5 and the link keys
        const bool shown = f >= 0 && !(kinds[i] == TableKind::FAK && table.fields().at(f).name == u"P_14_5") &&
                           table.fields().at(f).type != FieldType::Integer;
        if (!shown)
            return Failure(QStringLiteral("siatka %1 nie ma kolumny %2").arg(grid, field));
        const Result<QString> sum = columnSumText(table, f);
        if (!sum) {
            m_port->failure(applicationTitle(), sum.reason());
            return Failure(sum.reason());
        }
        m_port->info(applicationTitle(), *sum);
        return {};
    }
    return Failure(QStringLiteral("nie ma siatki „%1” (grid_FAK, grid_POZ, grid_ZAM, grid_ZPOZ)").arg(grid));
}

void Workspace::columnSum(DocumentTable &table, int field, const std::vector<int> *shown)
{
    const Result<QString> sum = columnSumText(table, field, shown);
    if (sum)
        m_port->info(applicationTitle(), *sum);
    else
        m_port->failure(applicationTitle(), sum.reason());
}

QString Workspace::schemaPrompt() const
{
    return SchemaDownload::prompt(m_homeDir);
}

bool Workspace::loadSchemaDescriptions(DownloadView *view, QString *text)
{
    Report report;
    const bool ok = SchemaDownload::loadDescriptions(m_port, report, view, m_homeDir, m_template, text);
    tell(report);
    return ok;
}

QString Workspace::correctedOutputName(const QString &text)
{
    QString note;
    const QString corrected = correctOutputName(text, &note);
    if (!note.isEmpty())
        m_port->info(applicationTitle(), note);
    return corrected;
}

QString Workspace::timestampNow()
{
    return JpkWriter::timestampText(QDateTime::currentDateTime());
}

namespace {

// The main schema first, then the shipped ones it imports; none when the main one is missing.
QStringList schemasWithTheirTypes(const QString &home)
{
    const QString schema = ProgramFiles::mainSchema(home);
    return schema.isEmpty() ? QStringList() : SchemaElements::withFolder(schema, ProgramFiles::installedSchemas());
}

} // namespace

QString Workspace::exportLayout() const
{
    return ExportLayout::markdown(m_controls, m_maps, schemasWithTheirTypes(m_homeDir));
}

Result<> Workspace::writeExportLayout(const QString &path) const
{
    return writeFileSafely(path, exportLayout().toUtf8());
}

Result<> Workspace::writeFieldGlossary(const QString &path) const
{
    return writeFileSafely(path, ExportLayout::fieldGlossary(schemasWithTheirTypes(m_homeDir)).toUtf8());
}

Result<> Workspace::importJson(const QString &path)
{
    return runLongOperation(QStringLiteral("import-json"), true, [&] { return JsonExchange::importFile(*this, path); });
}

Result<> Workspace::exportJson(const QString &path)
{
    Result<> written =
        runLongOperation(QStringLiteral("export-json"), false, [&] { return JsonExchange::exportFile(*this, path); });
    if (written)
        markSaved();
    return written;
}

bool Workspace::runReplacing(const QString &what, const std::function<bool()> &work)
{
    // without "dołącz" the command replaces the records: what the tables hold by hand is asked
    // about first, and once the records came from the file they are saved
    const bool replaces = importReplaces();
    if (replaces && !confirmDiscard(what))
        return false;
    const bool done = runLong(what, true, work);
    if (done && replaces)
        markSaved();
    return done;
}

void Workspace::tell(const Report &report)
{
    for (const Report::Said &said : report.said()) {
        switch (said.kind) {
        case Report::Said::Kind::Info:
            m_port->info(applicationTitle(), said.text);
            break;
        case Report::Said::Kind::Notice:
            m_port->notice(applicationTitle(), said.text);
            break;
        case Report::Said::Kind::Failure:
            m_port->failure(applicationTitle(), said.text);
            break;
        case Report::Said::Kind::Error:
            m_port->error(said.caption, said.text);
            break;
        }
    }
}

std::optional<QString> Workspace::importFileToRead(const QString &path, const QString &what)
{
    if (!path.isEmpty())
        return path;
    return m_port->chooseOpenFile(QStringLiteral("Wskaż plik z danymi do importu ") + what,
                                  QStringLiteral("Tekstowe pliki importu [TXT,CSV] (*.TXT *.txt *.CSV *.csv);;"
                                                 "Wszystkie pliki [*.*] (*)"),
                                  QString());
}

// An import: the file is chosen first, the driver does the work inside the command, and what
// it has to say is told once, when it is over. False when nothing was chosen, the command did
// not run to its end, or the import failed.
bool Workspace::runImport(const QString &what, const QString &path, const QString &fileKind, bool replacing,
                          const std::function<bool(ImportDriver &, const QString &)> &work)
{
    const std::optional<QString> file = importFileToRead(path, fileKind);
    if (!file)
        return false;
    bool failed = false;
    auto run = [&] {
        ImportDriver driver(context());
        const bool ok = work(driver, *file);
        tell(driver.report());
        failed = !ok || driver.report().failed();
        return true; // the records read stay, a failure of some lines or not
    };
    const bool ran = replacing ? runReplacing(what, run) : runLong(what, true, run);
    return ran && !failed;
}

bool Workspace::importCommonFile(const QString &path)
{
    return runImport(QStringLiteral("Importuj Dane"), path, QStringLiteral("Pobrania danych dla Nagłowka i FAKTUR"),
                     true, [](ImportDriver &d, const QString &file) {
                         d.importCommonFile(file);
                         return true;
                     });
}

bool Workspace::importHeaderFile(const QString &path)
{
    return runImport(QStringLiteral("Importuj Naglowek"), path, QStringLiteral("NAGŁÓWEK"), false,
                     [](ImportDriver &d, const QString &file) { return d.importHeaderFile(file); });
}

bool Workspace::importInvoiceFile(const QString &path)
{
    return runImport(QStringLiteral("Importuj Faktury"), path, QStringLiteral("FAKTURY"), true,
                     [](ImportDriver &d, const QString &file) { return d.importInvoiceFile(file); });
}

bool Workspace::importOrderFile(const QString &path)
{
    return runImport(QStringLiteral("Importuj zamówienia"), path, QStringLiteral("ZAMÓWIENIA"), true,
                     [](ImportDriver &d, const QString &file) { return d.importOrderFile(file); });
}

bool Workspace::generateJpk()
{
    m_generateNoName = false;
    m_generateInvalid = false;
    return runLong(QStringLiteral("Generuj JPK"), false, [&] {
        // where the file goes, and the question about an old one, before anything is written
        Report targetReport;
        JpkWriter::Target target;
        const JpkWriter::Outcome placed = JpkWriter::target(context(), &target, targetReport);
        tell(targetReport);
        m_generateNoName = placed == JpkWriter::Outcome::EmptyName;
        if (placed != JpkWriter::Outcome::Written)
            return false;
        m_controls.setText(QStringLiteral("fn_JPK_Text"), target.name);
        if (QFileInfo::exists(target.path) &&
            !m_port->question(QStringLiteral("Generowanie piku dla JPK_FA (4)"),
                              QStringLiteral("Plik o podanej nazwie %1 istnieje, wymienić go na nowy (nadpisać) ?")
                                  .arg(target.path))) {
            m_port->notice(applicationTitle(),
                           QStringLiteral("Nie wygenerowano pliku JPK: istniejący plik pozostał bez zmian."));
            return false;
        }
        JpkWriter writer(context());
        if (now)
            writer.now = now;
        const JpkWriter::Outcome outcome = writer.write(target.path);
        tell(writer.report());
        if (outcome != JpkWriter::Outcome::Written)
            return false;
        m_lastWrittenFile = writer.writtenFile();
        markSaved(); // the tables are in a file now
        const QString shown = QDir::toNativeSeparators(writer.writtenFile());
        if (!m_controls.checked(QStringLiteral("chb_Weryfikuj_Checked"))) {
            m_port->info(applicationTitle(), QStringLiteral("Utworzono plik JPK_FA \r") + shown);
            return true;
        }
        // the check after writing; a file that fails its schema is no success (the check's
        // message said why)
        try {
            m_generateInvalid = !validateNow(target.path);
        } catch (CommandCancelled &stop) {
            // the new file replaced the old one before its check began: a stop now cannot give
            // the old one back, so the message says what is on the disk
            stop.note = QStringLiteral(" Plik JPK %1 został już zapisany (zastąpił poprzedni), ale nie sprawdzono go "
                                       "ze schemą – sprawdź go poleceniem „Weryfikuj”.")
                            .arg(shown);
            throw;
        }
        return !m_generateInvalid;
    });
}

void Workspace::start(const QStringList &args, const QString &homeDir)
{
    m_homeDir = homeDir;
    m_commandLine = CommandLine::parse(args);
    m_settings.load(QDir(homeDir).filePath(m_commandLine.settingsFileName()));

    if (m_controls.text(QStringLiteral("fn_JPK_Text")).isEmpty())
        m_controls.setText(QStringLiteral("fn_JPK_Text"), QStringLiteral("JPK_FA4.XML"));

    // the default mapping tables, then the stored controls and the stored tables
    m_maps.buildDefaults(m_tables);
    m_controls.restore(m_settings, sectionName());
    m_maps.restoreFromSettings(m_settings, sectionName());

    m_tables.resetCounters();
}

void Workspace::storeSettings()
{
    const QString section = sectionName();
    m_settings.setValue(section, QStringLiteral("FormVersion"), QStringLiteral("0"));
    if (storeWindowPlacement)
        storeWindowPlacement(m_settings);
    if (storeGridLayouts)
        storeGridLayouts(m_settings);
    m_controls.store(m_settings, section);
    m_maps.storeInSettings(m_settings, section);
}

Result<> Workspace::writeSettingsFile()
{
    return m_settings.save();
}

namespace {
const QString kJpkFilter = QStringLiteral("Pliki JPK*.XML (*JPK*.XML *JPK*.xml);;Pliki XML (*.XML *.xml)");
}

void Workspace::chooseAndLoadJpk()
{
    if (!commitPendingEdit())
        return;
    if (const auto file =
            m_port->chooseOpenFile(QStringLiteral("Załaduj dane z pliku JPK*.XML"), kJpkFilter, QStringLiteral("XML")))
        loadJpk(*file);
}

bool Workspace::loadJpk(const QString &path)
{
    // the tables hold what the file holds (appended records keep what was unsaved)
    return runReplacing(QStringLiteral("Załaduj dane z pliku JPK*.XML"), [&] {
        // an older structure is converted only when the user agrees, before anything is read
        if (const int version = JpkReader::structureVersion(path); version >= 1 && version < 4) {
            const QString self = QStringLiteral("JPK_FA(%1)").arg(version);
            const QString next = QStringLiteral("JPK_FA(%1)").arg(version + 1);
            if (!m_port->question(
                    QStringLiteral("Wczytywany %1 ?").arg(self),
                    QStringLiteral("Plik zawiera dane %1.\r\nCzy wczytać i przekonwertować na %2 ?").arg(self, next)))
                return false;
        }
        JpkReader reader(context(), !importReplaces());
        const bool loaded = reader.load(path);
        tell(reader.report());
        return loaded;
    });
}

bool Workspace::importKsef(const QString &path, bool validate, bool recursive)
{
    return runLong(QStringLiteral("Importuj e-faktury (KSeF)"), true, [&] {
        KsefImport import(context());
        import.validate = validate;
        import.recursive = recursive;
        const bool imported = import.run(path);
        tell(import.report());
        return imported;
    });
}

void Workspace::chooseAndValidateFile()
{
    if (!commitPendingEdit())
        return;
    const auto file =
        m_port->chooseOpenFile(QStringLiteral("Weryfikuj gotowy JPK-FA(4).XML"), kJpkFilter, QStringLiteral("XML"));
    if (file)
        validateFile(*file);
}

bool Workspace::validateFile(const QString &path)
{
    return runLong(QStringLiteral("Weryfikuj gotowy JPK-FA(4).XML"), false, [&] { return validateNow(path); });
}

bool Workspace::validateNow(const QString &path)
{
    Report report;
    const bool valid = ::validateFile(m_port, m_homeDir, path, report);
    tell(report);
    return valid;
}

const CheckResult *Workspace::checkData()
{
    DataChecks::Header header;
    const QDate from = m_controls.date(QStringLiteral("ed_DataOd_Date"));
    const QDate to = m_controls.date(QStringLiteral("ed_DataDo_Date"));
    header.from = from == zeroDate() ? QDate() : from;
    header.to = to == zeroDate() ? QDate() : to;
    header.nip = m_controls.text(QStringLiteral("ed_NIP_Text"));
    header.today = QDate::currentDate();
    // the elements of Naglowek and Podmiot1 that the schema requires and the window fills
    for (const char *name : {"DataOd", "DataDo", "KodUrzedu", "NIP", "PelnaNazwa", "KodKraju", "Wojewodztwo", "Powiat",
                             "Gmina", "NrDomu", "Miejscowosc", "KodPocztowy"}) {
        const QString key = headerControlKey(QString::fromLatin1(name));
        const bool empty = key.endsWith(QStringLiteral("_Date")) ? m_controls.date(key) == zeroDate()
                                                                 : m_controls.text(key).trimmed().isEmpty();
        if (empty)
            header.missing << QString::fromLatin1(name);
    }
    const bool ran = runLong(QStringLiteral("Sprawdź dane"), false, [&] {
        m_port->setBusy(true);
        CheckResult result;
        result.source = QStringLiteral("dane w tabelach");
        result.findings = DataChecks::run(m_tables, header, m_port, &result.errorCount);
        result.totals = DataChecks::totals(m_tables, m_port);
        result.hasTotals = true;
        result.dataRevision = m_dataRevision;
        m_lastCheck = std::move(result);
        m_dataCheckFresh = true;
        m_port->setBusy(false);
        return true;
    });
    return ran ? &m_lastCheck : nullptr;
}

Result<> Workspace::checkFile(const QString &path)
{
    return runLongOperation(QStringLiteral("Sprawdź plik"), false, [&]() -> Result<> {
        m_port->setBusy(true);
        Result<QList<Finding>> findings = SchemaFindings::check(path, m_homeDir, m_port);
        m_port->setBusy(false);
        if (!findings)
            return Failure(findings.reason());
        CheckResult result;
        result.source = path;
        result.findings = std::move(*findings);
        m_lastCheck = std::move(result);
        m_dataCheckFresh = false;
        return {};
    });
}

Result<> Workspace::reconcileWithRegister(const QString &path)
{
    return runLongOperation(QStringLiteral("Uzgodnij z JPK_V7"), false, [&]() -> Result<> {
        Result<VatRegister> reg = readVatRegister(path, m_port);
        if (!reg)
            return Failure(reg.reason());
        Result<CheckResult> reconciled = Reconcile::run(m_tables, *reg, path, m_port);
        if (!reconciled)
            return Failure(reconciled.reason(), reconciled.code());
        m_lastCheck = std::move(*reconciled);
        m_lastCheck.dataRevision = m_dataRevision;
        m_dataCheckFresh = true; // the invoices as they are now: a change makes its findings old
        return {};
    });
}

Result<> Workspace::writeCheckReport(const QString &path)
{
    // a report tells of the data as they are: without a check of them since their last change,
    // the check runs first (a checked file's findings are reported as they are)
    const bool ofTheData = m_lastCheck.source.isEmpty() || m_lastCheck.hasTotals;
    if (ofTheData && (m_lastCheck.source.isEmpty() || m_lastCheck.dataRevision != m_dataRevision) && !checkData())
        return Failure(QStringLiteral("nie sprawdzono danych do końca: raportu nie zapisano"));
    // a reconciliation of invoices changed since is made again against the same register
    if (m_lastCheck.reconciliation && m_lastCheck.dataRevision != m_dataRevision) {
        if (const Result<> again = reconcileWithRegister(m_lastCheck.source); !again)
            return Failure(QStringLiteral("nie uzgodniono ponownie zmienionych danych (%1): raportu nie zapisano")
                               .arg(again.reason()));
    }
    // a report of a million findings takes a while: a command of its own, which "Przerwij" and
    // Ctrl+C stop with the old file kept
    return runLongOperation(QStringLiteral("Zapisz raport"), false,
                            [&] { return CheckReport::write(m_lastCheck, path, m_port); });
}

QString Workspace::configLabelText() const
{
    if (m_commandLine.cnfGiven)
        return QStringLiteral("wywołano konfigurację -cnf:") + m_commandLine.cnf;
    return QStringLiteral("parmater \"-cnf:nn\" - praca wg innej konfiguracji");
}

QString Workspace::aboutText()
{
    return QStringLiteral("Program do generowania pliku JPK_FA4.XML\n"
                          "do wersji wg schematu: Schemat_JPK_FA(4)_v1-0.xsd\n"
                          "z danych tekstowych imortowanych z innych aplikacji\n"
                          "według sposobu określonego przez użytkownika.\n"
                          "Wersja programu: ") +
           programVersion();
}
