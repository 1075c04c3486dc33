/*
 * Turns a command line into a run of named steps over one Workspace. runCommandLine first takes
 * the program's own options from anywhere, then the window options that lead the rest, then steps
 * with their arguments. Each step and its argument count is checked against the static StepDef
 * table, which also feeds commandLineUsage. Each handler returns a Result; its reason goes to
 * stderr and to the ConsolePort's messages file. By default the run stops at the first failure,
 * except that a step failing only on findings still lets a following step that reads them run.
 * --demo bypasses the steps, imports and generates the bundled example in a temporary folder, and
 * returns 0, 1 or 2 like the rest of the run.
 */
#include "cli_runner.h"

#include "console_port.h"

#include "app/workspace.h"
#include "base/input_file.h"
#include "base/program_files.h"
#include "base/safe_file.h"
#include "check/findings.h"
#include "import/mapping_tables.h"
#include "validate/schema_download.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>

// The example files are a resource of this static library: they must be registered by hand.
static void initDemoResources()
{
    // Q_INIT_RESOURCE has to be called outside any namespace, which is why this helper sits at
    // file scope rather than in the anonymous namespace below.
    Q_INIT_RESOURCE(demo);
}

namespace {

// The download window of the command line: progress on stderr.
class ConsoleDownload : public DownloadView
{
public:
    // Only the caption and the address are printed; the middle argument is ignored.
    void setUp(const QString &caption, const QString &, const QString &address) override
    {
        std::fprintf(stderr, "%s: %s\n", caption.toUtf8().constData(), address.toUtf8().constData());
    }
    void begins(qint64) override {}
    // Always returns true, so a download is never cancelled from this view.
    bool progress(const QString &, qint64) override { return true; }
    void over(const QString &text) override { std::fprintf(stderr, "%s\n", text.toUtf8().constData()); }
};

// A step as parsed from the command line: its name and the words collected as its arguments.
struct Step
{
    QString name;
    QStringList args;
};

using Handler = std::function<Result<>(Workspace &, const QStringList &)>;

// One step of the command line: its name, its arguments, its help and what it does. The
// handler says why it failed, if it did.
struct StepDef
{
    const char *name;
    // The parser takes at most maxArgs following words as arguments and refuses the step with
    // fewer than minArgs.
    int minArgs;
    int maxArgs;
    const char *synopsis; // as --help shows it: "import FILE"
    const char *help;
    // Returns an empty Result on success, or a Failure whose reason is printed and logged.
    Handler run;
    // It reads the findings a step before it left (a check that found errors still lets it run).
    bool readsFindings = false;
};

// An import command of the window, offered only in its file layout.
Handler importStep(const char *action, const char *caption, bool (Workspace::*separate)(const QString &))
{
    // The action name, caption and member pointer are captured by value; the action must be
    // enabled for the current file layout, otherwise the step fails before any file is read.
    return [action, caption, separate](Workspace &ws, const QStringList &args) -> Result<> {
        if (!ws.isEnabled(QString::fromLatin1(action)))
            return Failure(QStringLiteral("„%1” nie jest dostępne przy wybranym układzie plików (rb_WspolnyPlik, "
                                          "rb_nag_OsobnyPlik, rb_sp_BrakPliku, chb_Imp_Application)")
                               .arg(QString::fromUtf8(caption)));
        // A null member pointer selects the common-file import (the "import" step), which has its
        // own message.
        if (!separate)
            return ws.importCommonFile(args.at(0)) ? Result<>()
                                                   : Failure(QStringLiteral("%1: import nie powiódł się w całości "
                                                                            "(zob. komunikat)")
                                                                 .arg(args.at(0)));
        // Calls the separate-file import through the member pointer, e.g.
        // &Workspace::importInvoiceFile for "import-invoices".
        if (!(ws.*separate)(args.at(0)))
            return Failure(QStringLiteral("%1: nie zaimportowano pliku w całości").arg(args.at(0)));
        return {};
    };
}

// A "Wczytaj"/"Zachowaj" of a mapping table.
Handler mapStep(bool load)
{
    return [load](Workspace &ws, const QStringList &args) -> Result<> {
        // kindOf gives a negative value for an unknown name; DEF is refused too, so only the five
        // named tables reach loadMap or saveMap.
        const int kind = MappingTables::kindOf(args.at(0));
        if (kind < 0 || kind == MappingTables::DEF)
            return Failure(
                QStringLiteral("nie ma tabeli połączeń „%1” z przyciskami plików (SG_NAG, tab_FAK, tab_POS, tab_ZAM, "
                               "tab_ZPOS)")
                    .arg(args.at(0)));
        const auto k = MappingTables::Kind(kind);
        // args.at(0) is the table name and args.at(1) the file; the same lambda serves load-map
        // and save-map, chosen by the captured flag.
        const bool ok = load ? ws.loadMap(k, args.at(1)) : ws.saveMap(k, args.at(1));
        if (!ok)
            return Failure(QStringLiteral("%1: nie %2 tabeli połączeń (zob. komunikat)")
                               .arg(args.at(1), load ? QStringLiteral("wczytano") : QStringLiteral("zapisano")));
        return {};
    };
}

// "Sprawdź dane" and "Sprawdź plik": each finding printed and recorded as a message of kind "check".
void printFindings(Workspace &ws, const CheckResult &result)
{
    // Relies on the workspace's port being a ConsolePort, which holds because every Workspace in
    // this file is built on one.
    auto *console = static_cast<ConsolePort *>(ws.port());
    // a million findings take a while to print: Ctrl+C stops it at once
    for (qsizetype i = 0; i < result.findings.size() && !ConsolePort::interrupted(); ++i)
        console->check(result.findings.at(i).text());
    // An interrupted listing ends without the error and warning totals.
    if (ConsolePort::interrupted())
        return;
    console->info(QStringLiteral("Kontrola"),
                  QStringLiteral("Błędy: %1, ostrzeżenia: %2").arg(result.errors()).arg(result.warnings()));
}

// A check's step: its findings printed, and the step fails when one of them is an error.
Result<> findingsOf(Workspace &ws, const CheckResult &result)
{
    printFindings(ws, result);
    // ErrorCode::Findings marks a check that ran to its end and found errors, so runCommandLine
    // can still let a following report step run.
    if (result.errors() > 0)
        return Failure(QStringLiteral("znalezione błędy: %1").arg(result.errors()), ErrorCode::Findings);
    return {};
}

const std::vector<StepDef> &steps()
{
    // The order of the entries is the order --help lists them in; only "report" sets
    // readsFindings.
    static const std::vector<StepDef> table = {
        {"set", 1, 1, "set KLUCZ=WARTOŚĆ",
         "ustawia pole okna albo nagłówka (klucz z pliku ustawień, np. ed_NIP_Text=5261040828)",
         [](Workspace &ws, const QStringList &args) -> Result<> {
             const QString &arg = args.at(0);
             // The parser has already required an '=', so eq is never -1; "a=b=c" splits at the
             // first one into key "a" and value "b=c".
             const qsizetype eq = arg.indexOf(u'=');
             return ws.controls().setFromText(arg.left(eq), arg.mid(eq + 1));
         }},
        {"import-json", 1, 1, "import-json PLIK", "dołącza do tabel pola nagłówka i rekordy z pliku JSON",
         [](Workspace &ws, const QStringList &args) -> Result<> { return ws.importJson(args.at(0)); }},
        {"export-json", 1, 1, "export-json PLIK", "zapisuje pola nagłówka i wszystkie rekordy czterech tabel jako JSON",
         [](Workspace &ws, const QStringList &args) -> Result<> { return ws.exportJson(args.at(0)); }},
        {"describe-export", 1, 1, "describe-export PLIK",
         "zapisuje opis układu eksportu (pola, formaty, dozwolone wartości) jako tabele Markdown",
         [](Workspace &ws, const QStringList &args) -> Result<> { return ws.writeExportLayout(args.at(0)); }},
        {"describe-fields", 1, 1, "describe-fields PLIK",
         "zapisuje słowniczek kolumn tabel (pole JPK, opis w schemacie) jako tabele Markdown",
         [](Workspace &ws, const QStringList &args) -> Result<> { return ws.writeFieldGlossary(args.at(0)); }},
        {"generate", 0, 1, "generate [PLIK]", "„Generuj JPK”: zapisuje plik JPK_FA(4), pod nazwą PLIK, jeśli ją podano",
         [](Workspace &ws, const QStringList &args) -> Result<> {
             // A given name overwrites fn_JPK_Text before generating; without one the name already
             // in the control is used.
             if (!args.isEmpty())
                 ws.controls().setText(QStringLiteral("fn_JPK_Text"), args.at(0));
             if (ws.generateJpk())
                 return {};
             // After a failed generate the reason is chosen in order: an empty name, then a file
             // written but not valid against the schema, otherwise a generic message.
             if (ws.lastGenerateHadNoName())
                 return Failure(QStringLiteral("nazwa pliku wynikowego (fn_JPK_Text) jest pusta"));
             // the name the file was written under (the schema's pattern may have corrected it)
             if (ws.lastGenerateWroteInvalidFile())
                 return Failure(
                     QStringLiteral("plik JPK zapisano jako %1, ale nie jest zgodny ze schemą (zob. komunikat)")
                         .arg(QDir::toNativeSeparators(ws.lastWrittenFile())));
             return Failure(QStringLiteral("nie zapisano pliku JPK (zob. komunikat)"));
         }},
        {"import", 1, 1, "import PLIK", "„Importuj Dane”: wspólny plik z nagłówkiem, fakturami i zamówieniami",
         importStep("act_Importuj", "Importuj Dane", nullptr)},
        {"import-header", 1, 1, "import-header PLIK", "„Importuj Naglowek”: osobny plik nagłówka",
         importStep("Act_ImportNaglowek", "Importuj Naglowek", &Workspace::importHeaderFile)},
        {"import-invoices", 1, 1, "import-invoices PLIK", "„Importuj Faktury”: osobny plik faktur",
         importStep("Act_ImportujFaktury", "Importuj Faktury", &Workspace::importInvoiceFile)},
        {"import-orders", 1, 1, "import-orders PLIK", "„Importuj zamówienia”: osobny plik zamówień",
         importStep("act_ImportujZamowienia", "Importuj zamówienia", &Workspace::importOrderFile)},
        {"import-app", 0, 0, "import-app",
         "„Importuj z aplikacji”: uruchamia program użytkownika, potem importuje jego plik wymiany",
         [](Workspace &ws, const QStringList &) -> Result<> {
             if (!ws.isEnabled(QStringLiteral("act_ImportujZAplikacji")))
                 return Failure(
                     QStringLiteral("„Importuj z aplikacji” wymaga wspólnego pliku (rb_WspolnyPlik_Checked=TRUE) i "
                                    "chb_Imp_Application_Checked=TRUE"));
             if (!ws.importThroughApplication())
                 return Failure(QStringLiteral("nie wywołano aplikacji (zob. komunikat)"));
             return {};
         }},
        {"load-xsd", 0, 0, "load-xsd",
         "„Wczytaj …” na stronie „Opis pól:”: schemat, sformatowany, na standardowe wyjście",
         [](Workspace &ws, const QStringList &) -> Result<> {
             ConsoleDownload view;
             QString text;
             // Whatever text was produced goes to stdout, even when the load then reports failure.
             const bool ok = ws.loadSchemaDescriptions(&view, &text);
             if (!text.isEmpty())
                 std::fputs(text.toUtf8().constData(), stdout);
             if (!ok)
                 return Failure(QStringLiteral("nie wczytano opisów pól ze schematu (zob. komunikat)"));
             return {};
         }},
        {"sum", 2, 2, "sum SIATKA POLE",
         "„Suma wg kolumny.” kolumny siatki grid_FAK, grid_POZ, grid_ZAM albo grid_ZPOZ",
         [](Workspace &ws, const QStringList &args) -> Result<> { return ws.sumColumn(args.at(0), args.at(1)); }},
        {"load-map", 2, 2, "load-map SIATKA PLIK",
         "„Wczytaj” tabeli połączeń (SG_NAG, tab_FAK, tab_POS, tab_ZAM, tab_ZPOS) z pliku .ccv albo .csv (UTF-8, "
         "„;”, pierwszy wiersz to nagłówek tabeli — do edycji w arkuszu)",
         mapStep(true)},
        {"save-map", 2, 2, "save-map SIATKA PLIK", "„Zachowaj” tabeli połączeń: .ccv albo .csv (jak wyżej)",
         mapStep(false)},
        {"load", 1, 1, "load PLIK", "wczytuje plik JPK_FA(1)–(4) do pól nagłówka i tabel",
         [](Workspace &ws, const QStringList &args) -> Result<> {
             // a file that cannot be read is said with its reason before the load begins
             if (Result<> readable = checkInput(args.at(0)); !readable)
                 return readable;
             if (!ws.loadJpk(args.at(0)))
                 return Failure(QStringLiteral("%1: nie wczytano pliku (zob. komunikat)").arg(args.at(0)));
             return {};
         }},
        {"import-ksef", 1, 3, "import-ksef ŚCIEŻKA [recursive] [no-schema]",
         "„Importuj e-faktury (KSeF)”: e-faktury FA(3)/FA(2) z pliku .xml, folderu (z podfolderami: recursive) "
         "albo paczki .zip, dołączane do tabel; no-schema pomija sprawdzanie plików ze schemą; krok nie udaje się, "
         "gdy któregoś pliku nie dało się odczytać albo nie zaimportowano żadnej e-faktury",
         [](Workspace &ws, const QStringList &args) -> Result<> {
             // The extra words may come in either order, e.g. "faktury recursive no-schema" gives
             // recursive true and validate false; any other word fails before anything is
             // imported.
             bool recursive = false;
             bool validate = true;
             for (qsizetype k = 1; k < args.size(); ++k) {
                 if (args.at(k) == u"recursive")
                     recursive = true;
                 else if (args.at(k) == u"no-schema")
                     validate = false;
                 else
                     return Failure(
                         QStringLiteral("import-ksef: nieznane słowo „%1” (recursive, no-schema)").arg(args.at(k)));
             }
             if (!ws.importKsef(args.at(0), validate, recursive))
                 // some may be in the tables: the summary says how many, this line only that not all went
                 return Failure(QStringLiteral("%1: nie wszystkie pliki dało się zaimportować jako e-faktury (ile "
                                               "zaimportowano, mówi podsumowanie)")
                                    .arg(args.at(0)));
             return {};
         }},
        {"set-template", 1, 1, "set-template PLIK", "używa tekstu PLIKU (UTF-8) jako wzorca JPK",
         [](Workspace &ws, const QStringList &args) -> Result<> {
             // The template is read with the kMaxSmallFile cap, so an oversized file fails here
             // with its reason.
             const Result<QByteArray> bytes = readFileCapped(args.at(0), kMaxSmallFile);
             if (!bytes)
                 return Failure(bytes.reason());
             const QString text = QString::fromUtf8(*bytes);
             // a template the loader would refuse is refused here, before any file is made of it
             if (const Result<> usable = ws.checkTemplate(text); !usable)
                 return Failure(QStringLiteral("%1: %2").arg(args.at(0), usable.reason()));
             // Stored only after checkTemplate accepted it, so a refused template leaves the
             // previous one in place.
             ws.setJpkTemplate(text);
             return {};
         }},
        {"validate", 1, 1, "validate PLIK", "„Weryfikuj gotowy JPK-FA(4).XML”: sprawdza plik XML ze schemą",
         [](Workspace &ws, const QStringList &args) -> Result<> {
             if (!ws.validateFile(args.at(0)))
                 return Failure(QStringLiteral("%1: nie potwierdzono zgodności ze schemą").arg(args.at(0)));
             return {};
         }},
        {"check", 0, 0, "check",
         "„Sprawdź dane”: kontrole poza schemą (K01–K11) na danych w tabelach; krok nie udaje się przy błędzie",
         [](Workspace &ws, const QStringList &) -> Result<> {
             // A null result means the check did not reach its end; otherwise its findings decide
             // the step.
             const CheckResult *result = ws.checkData();
             if (!result)
                 return Failure(QStringLiteral("kontrola nie doszła do końca"));
             return findingsOf(ws, *result);
         }},
        {"check-file", 1, 1, "check-file PLIK",
         "„Sprawdź plik”: każdy błąd PLIKU względem schemy i jego sumy kontrolne, według rekordów; krok nie udaje "
         "się przy błędzie",
         [](Workspace &ws, const QStringList &args) -> Result<> {
             if (const Result<> checked = ws.checkFile(args.at(0)); !checked)
                 return checked;
             // lastCheck holds the findings checkFile just produced, so they are printed and
             // counted like those of "check".
             return findingsOf(ws, ws.lastCheck()); // the schema errors are the file's findings
         }},
        {"reconcile", 1, 1, "reconcile PLIK",
         "„Uzgodnij z JPK_V7”: porównuje faktury z tabel z ewidencją sprzedaży, jej sumami kontrolnymi i deklaracją "
         "pliku JPK_V7M/JPK_V7K (U01–U14); krok nie udaje się przy błędzie",
         [](Workspace &ws, const QStringList &args) -> Result<> {
             if (const Result<> done = ws.reconcileWithRegister(args.at(0)); !done)
                 return done;
             return findingsOf(ws, ws.lastCheck());
         }},
        {"report", 1, 1, "report PLIK", "ostatnie wyniki kontroli i sumy według stawek jako PLIK.json albo PLIK.html",
         [](Workspace &ws, const QStringList &args) -> Result<> { return ws.writeCheckReport(args.at(0)); }, true},
    };
    return table;
}

// Linear, case-sensitive search by exact name; returns nullptr for an unknown name, which the
// parser also uses to tell a step name from an argument.
const StepDef *findStep(const QString &name)
{
    for (const StepDef &def : steps())
        if (name == QLatin1String(def.name))
            return &def;
    return nullptr;
}

void printErr(const QString &text)
{
    // Control characters are replaced by printable() before reaching the terminal.
    std::fputs((QStringLiteral("tavrix-jpk: ") + ConsolePort::printable(text) + u'\n').toUtf8().constData(), stderr);
}

int usageError(const QString &text)
{
    printErr(text);
    std::fputs(commandLineUsage().toUtf8().constData(), stderr);
    // Exit code 2 is the "wrong call" code listed in the usage text.
    return 2;
}

// The example of the repository, end to end: its settings and its sales export are imported
// in a folder of their own, the JPK file is generated into the current folder and validated.
int runDemo(ConsolePort &port, const QString &programDir)
{
    initDemoResources();
    // The temporary folder and everything copied into it are removed when home goes out of scope;
    // only the JPK file, written to the current folder, remains.
    QTemporaryDir home;
    if (!home.isValid()) {
        printErr(QStringLiteral("nie można utworzyć folderu tymczasowego"));
        return 1;
    }
    const QString settings = home.filePath(QStringLiteral("JPK_FA3_Ustawienia.ini"));
    const QString data = home.filePath(QStringLiteral("sprzedaz_2023_08.txt"));
    if (!QFile::copy(QStringLiteral(":/demo/JPK_FA3_Ustawienia.ini"), settings) ||
        !QFile::copy(QStringLiteral(":/demo/sprzedaz_2023_08.txt"), data)) {
        printErr(QStringLiteral("w programie brak plików przykładu"));
        return 1;
    }
    // Copies out of a Qt resource keep its read-only permissions, so the settings file is made
    // owner-writable for the workspace to use.
    QFile::setPermissions(settings, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // the schema and its catalog travel with the program (beside it, or where it was installed)
    const QString schema = ProgramFiles::mainSchema(programDir);
    // An empty path means no schema was found; the demo continues without copying it.
    if (!schema.isEmpty())
        QFile::copy(schema, home.filePath(QString::fromLatin1(ProgramFiles::kMainSchema)));
    const QStringList catalogs = ProgramFiles::schemaCatalogs(programDir);
    if (!catalogs.isEmpty())
        QFile::link(QFileInfo(catalogs.first()).absolutePath(), home.filePath(QStringLiteral("schemas")));

    Workspace workspace(&port);
    // No window options are passed; the temporary folder serves as the program folder.
    workspace.start({}, home.path());
    std::fputs("Przykład: import pliku sprzedaz_2023_08.txt (Windows-1250, wspólny plik z nagłówkiem, fakturami i "
               "zamówieniem)\n",
               stdout);
    if (!workspace.importCommonFile(data)) {
        printErr(QStringLiteral("nie zaimportowano przykładu"));
        return 1;
    }
    const QString out = QDir::current().absoluteFilePath(QStringLiteral("JPK_FA4_demo.xml"));
    workspace.controls().setText(QStringLiteral("fn_JPK_Text"), out);
    // The verify box is checked, so the generated file is also checked against the schema.
    workspace.controls().setChecked(QStringLiteral("chb_Weryfikuj_Checked"), true);
    if (!workspace.generateJpk()) {
        printErr(QStringLiteral("nie zapisano pliku JPK przykładu"));
        return 1;
    }
    // The name is read back from fn_JPK_Text after generating rather than printing out.
    std::fputs((QStringLiteral("Plik JPK_FA(4): ") + workspace.controls().text(QStringLiteral("fn_JPK_Text")) + u'\n')
                   .toUtf8()
                   .constData(),
               stdout);
    return 0;
}

} // namespace

QString commandLineUsage()
{
    QString text = QStringLiteral(
        "użycie: tavrix-jpk [--home FOLDER] [-cnf:NN] [-k] [-xml] [--yes|--no] [--messages PLIK] [--save] "
        "[--keep-going] [--accept-misread-numbers] [--quiet] KROK...\n"
        "        tavrix-jpk --demo   (importuje wbudowany przykład, zapisuje tu JPK_FA4_demo.xml i sprawdza go)\n"
        "        tavrix-jpk --version | --help\n"
        "opcje:\n"
        "  --home FOLDER        folder programu (plik ustawień, schemat, ustawienia.xml)\n"
        "  -cnf:NN              praca według innej konfiguracji: plik ustawień JPK_FA4_ConfigNN.ini\n"
        "                       zamiast JPK_FA3_Ustawienia.ini (NN: kod konfiguracji, np. -cnf:02)\n"
        "  -k                   (okno) strony ustawień importu widoczne, także gdy ustawienia je ukrywają\n"
        "  -xml                 (okno) pokazuje stronę „Schemat XML” z wzorcem pliku JPK\n"
        "  --yes, --no          odpowiedź na każde pytanie (domyślnie: nie)\n"
        "  --messages PLIK      dopisuje każdy komunikat jako wiersz JSON do PLIKU\n"
        "  --save               zapisuje na końcu plik ustawień, jak zamknięcie okna\n"
        "  --keep-going         wykonuje kolejne kroki także po nieudanym\n"
        "  --accept-misread-numbers\n"
        "                       import przyjmuje liczby odczytane inaczej, niż je zapisano (bez tej opcji\n"
        "                       taki import się nie udaje)\n"
        "  --quiet              bez wiersza postępu (pokazywanego tylko na terminalu)\n"
        "  --version            pokazuje wersję programu\n"
        "kroki:\n");
    for (const StepDef &def : steps())
        text += QStringLiteral("  %1 %2\n").arg(QString::fromUtf8(def.synopsis), -20).arg(QString::fromUtf8(def.help));
    text += QStringLiteral(
        "kod wyjścia: 0 — wszystkie kroki udane; 1 — któryś krok się nie udał (komunikat mówi dlaczego) albo\n"
        "  polecenie się nie zakończyło; 2 — błędne wywołanie; 130 — przerwano klawiszami Ctrl+C (przerwane\n"
        "  polecenie zostawia tabele takie, jakie były; stary plik zastępuje tylko plik zapisany w całości)\n");
    return text;
}

int runCommandLine(const QStringList &args, const QString &defaultHome)
{
    ConsolePort port;
    QString home = defaultHome;
    QStringList windowArgs;
    bool save = false;
    bool keepGoing = false;
    bool acceptMisread = false;
    bool demo = false;
    bool answerGiven = false;
    QString messagesPath;
    // The program's own options may stand anywhere; the window's options stand before the steps.
    QStringList rest;
    // First pass: the program's options may stand anywhere; an unknown "--" word is a usage error,
    // and every other word, including single-dash window options, keeps its order in rest.
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &arg = args.at(i);
        if (arg == u"--home" || arg == u"--messages") {
            if (i + 1 >= args.size())
                return usageError(QStringLiteral("%1 wymaga wartości").arg(arg));
            (arg == u"--home" ? home : messagesPath) = args.at(++i);
        } else if (arg == u"--yes" || arg == u"--no") {
            // With several --yes/--no the last one wins.
            port.setAnswer(arg == u"--yes");
            answerGiven = true;
        } else if (arg == u"--demo") {
            demo = true;
        } else if (arg == u"--save") {
            save = true;
        } else if (arg == u"--keep-going") {
            keepGoing = true;
        } else if (arg == u"--accept-misread-numbers") {
            acceptMisread = true;
        } else if (arg == u"--quiet") {
            port.setQuiet(true);
        } else if (arg == u"--version") {
            std::fputs((QStringLiteral("tavrix-jpk ") + Workspace::programVersion() + u'\n').toUtf8().constData(),
                       stdout);
            return 0;
        } else if (arg == u"--help" || arg == u"-h") {
            std::fputs(commandLineUsage().toUtf8().constData(), stdout);
            return 0;
        } else if (arg.startsWith(u"--")) {
            return usageError(QStringLiteral("nieznana opcja „%1”").arg(arg));
        } else {
            rest << arg;
        }
    }
    qsizetype i = 0;
    // Second pass: the leading words that isOptionArgument accepts become window options; the
    // first other word ends them and begins the steps.
    for (; i < rest.size(); ++i) {
        const QString &arg = rest.at(i);
        if (!isOptionArgument(arg))
            break;
        windowArgs << arg;
        // "-cnf 05": the code may follow as an argument of its own
        if (QStringView(arg).mid(1).compare(u"cnf", Qt::CaseInsensitive) == 0 && i + 1 < rest.size() &&
            !isOptionArgument(rest.at(i + 1)) && !findStep(rest.at(i + 1)))
            windowArgs << rest.at(++i);
    }

    QList<Step> steps;
    // Arguments are taken greedily up to maxArgs and stop at the next step name: "sum grid_FAK
    // P_15 check" gives sum two arguments and starts a new step at check, so an argument spelled
    // like a step name cannot be passed.
    while (i < rest.size()) {
        const QString name = rest.at(i++);
        const StepDef *def = findStep(name);
        if (!def)
            return usageError(QStringLiteral("nieznany krok „%1”").arg(name));
        Step step{name, {}};
        while (step.args.size() < def->maxArgs && i < rest.size() && !findStep(rest.at(i)))
            step.args << rest.at(i++);
        if (step.args.size() < def->minArgs)
            return usageError(
                QStringLiteral("krok „%1” wymaga argumentów: %2").arg(name, QString::number(def->minArgs)));
        // Guarantees the '=' that the set handler splits on.
        if (name == u"set" && !step.args.at(0).contains(u'='))
            return usageError(QStringLiteral("set przyjmuje KLUCZ=WARTOŚĆ, a nie „%1”").arg(step.args.at(0)));
        steps << step;
    }
    // --save alone, or --demo, is a valid call without steps.
    if (steps.isEmpty() && !save && !demo)
        return usageError(QStringLiteral("nie podano żadnego kroku"));

    QString messagesProblem;
    // The messages file is opened before any step runs, so every message of the run can be
    // recorded.
    if (!messagesPath.isEmpty() && !port.setMessagesFile(messagesPath, &messagesProblem)) {
        printErr(QStringLiteral("nie można zapisywać pliku komunikatów %1: %2").arg(messagesPath, messagesProblem));
        return 1;
    }
    if (!QDir(home).exists()) {
        printErr(QStringLiteral("folder programu %1 nie istnieje").arg(home));
        return 1;
    }

    if (demo) {
        // The demo answers yes unless --yes or --no was given; an explicit --no is kept.
        if (!answerGiven)
            port.setAnswer(true); // the example may replace its own earlier file
        // The demo uses the program's own folder for its schema files; window options, steps and
        // --save are not used on this path.
        return runDemo(port, QCoreApplication::applicationDirPath());
    }

    Workspace workspace(&port);
    workspace.start(windowArgs, home);
    if (acceptMisread)
        workspace.controls().setChecked(QStringLiteral("chb_PrzyjmijLiczby_Checked"), true);
    // The handler is installed only now, just before the steps run.
    ConsolePort::catchInterrupt();
    int status = 0;
    bool stopAfterThis = false;
    for (qsizetype k = 0; k < steps.size(); ++k) {
        const Step &step = steps.at(k);
        // One rule for every step: it failed when its command says so.
        const Result<> done = findStep(step.name)->run(workspace, step.args);
        const QString error = done.reason();
        // Interruption is tested before the step's error, so an interrupted step ends with 130
        // even if it also failed, and --save is skipped.
        if (ConsolePort::interrupted()) {
            // Ctrl+C: the command stopped with the tables or the old file intact; no more steps
            printErr(step.name + QStringLiteral(": przerwano (Ctrl+C)"));
            return 130;
        }
        if (!error.isEmpty()) {
            printErr(step.name + QStringLiteral(": ") + error);
            // the step's end reaches the messages file too
            port.stepFailed(step.name, error);
            status = 1;
        }
        // Set by the previous step, this means the step just run was the one allowed to read its
        // findings; the loop ends after it whatever its own result.
        if (stopAfterThis)
            break; // the findings' report written: the run ends as the failed step wanted
        // Example without --keep-going: "check report out.json generate" with check failing on
        // findings gives findingsRead true and skippedFrom 2, so "generate" is listed as skipped,
        // report runs, then the loop ends.
        if (!error.isEmpty() && !keepGoing) {
            // a step that ran to its end and found errors leaves them for a step that reads them
            const bool findingsRead = done.code() == ErrorCode::Findings && k + 1 < steps.size() &&
                                      findStep(steps.at(k + 1).name)->readsFindings;
            const qsizetype skippedFrom = findingsRead ? k + 2 : k + 1;
            if (skippedFrom < steps.size()) {
                QStringList skipped;
                for (qsizetype s = skippedFrom; s < steps.size(); ++s)
                    skipped << steps.at(s).name;
                printErr(QStringLiteral("pominięto dalsze kroki po błędzie (--keep-going wykonuje wszystkie): ") +
                         skipped.join(QStringLiteral(", ")));
            }
            if (!findingsRead)
                break;
            stopAfterThis = true;
        }
    }
    // A messages file that failed to take a line makes the status 1 even when every step
    // succeeded.
    if (!port.messagesError().isEmpty()) {
        // a log that lost lines is a failed run: whoever reads it would read a torn record
        printErr(
            QStringLiteral("nie zapisano w całości pliku komunikatów %1: %2").arg(messagesPath, port.messagesError()));
        status = 1;
    }
    // --save runs after failed steps too, but not after Ctrl+C, which returned earlier; the
    // settings are stored first, then the file is written.
    if (save) {
        workspace.storeSettings();
        if (const Result<> saved = workspace.writeSettingsFile(); !saved) {
            printErr(QStringLiteral("--save: ") + saved.reason());
            status = 1;
        }
    }
    return status;
}
