/*
 * Builds the "Faktury" page as a vertical splitter, with invoices above and invoice lines below.
 * Each half has a row of navigator, counter and command buttons above its grid. The invoice half
 * nests a tab widget that holds the InvoiceForm and the wrapped invoice grid. Counters and grids
 * go into the context's shared maps under their object names. The form, the inner tabs and the
 * connect/disconnect buttons are left in public members for the window to take over.
 */
#include "invoices_page.h"

#include "page_includes.h"

InvoicesPage::InvoicesPage(PageContext &ctx, QWidget *parent) : Page(ctx, parent)
{
    QWidget *page = this;
    auto *layout = new QVBoxLayout(page);
    DocumentTables &t = m_ctx.workspace->tables();
    auto *split = new QSplitter(Qt::Vertical, page);

    auto *top = new QWidget(split);
    auto *tl = new QVBoxLayout(top);
    tl->setContentsMargins(0, 0, 0, 0);
    auto *counter = new QLabel(top);
    // The object name is the key refreshCounters looks up, so it has to be set before the label is
    // entered in the map.
    counter->setObjectName(QStringLiteral("Label_poz_sp"));
    (*m_ctx.counters).insert(counter->objectName(), counter);
    QPushButton *importButton = actionButton(m_ctx, "Act_ImportujFaktury", top);
    QPushButton *erase = actionButton(m_ctx, "act_Erase_FAK", top);
    auto *sumInvoices = new QPushButton(utf8Text("Ʃ Wartość Faktur"), top);
    sumInvoices->setObjectName(QStringLiteral("Button_WartoscFaktur"));
    // The grid is named by the string it is registered under below, so this must stay equal to the
    // grid's object name.
    connect(sumInvoices, &QPushButton::clicked, this,
            [this] { m_ctx.sumButton(QStringLiteral("grid_FAK"), QStringLiteral("P_15")); });
    auto *fakNavigator = new DocumentNavigator(&t.invoices, top);
    tl->addWidget(row(top, {fakNavigator, counter, importButton, erase, sumInvoices}));
    auto *inner = new QTabWidget(top);
    inner->setObjectName(QStringLiteral("PageControlFaktura"));
    invoiceTabs = inner;
    // The window keeps this form and commits its pending typing before any command reads the
    // tables.
    form = new InvoiceForm(&t.invoices, m_ctx.port, inner);
    inner->addTab(form, utf8Text("Faktura"));
    auto *fakGrid =
        new DocumentGrid(QStringLiteral("grid_FAK"), &t.invoices, {QStringLiteral("P_14_5")}, m_ctx.port, inner);
    (*m_ctx.grids).insert(fakGrid->objectName(), fakGrid);
    m_ctx.removeThroughCommand(fakNavigator, fakGrid);
    inner->addTab(GridFinder::wrap(fakGrid, inner), utf8Text("Lista faktur"));
    // The form tab opens first, even though the grid tab was added last.
    inner->setCurrentIndex(0);
    tl->addWidget(inner, 1);

    auto *bottom = new QWidget(split);
    auto *bl = new QVBoxLayout(bottom);
    bl->setContentsMargins(0, 0, 0, 0);
    auto *lineCounter = new QLabel(bottom);
    lineCounter->setObjectName(QStringLiteral("Label_poz_za"));
    (*m_ctx.counters).insert(lineCounter->objectName(), lineCounter);
    connectButton = new QPushButton(utf8Text("Połącz z fakturami"), bottom);
    connectButton->setObjectName(QStringLiteral("b_POZ_Polacz"));
    disconnectButton = new QPushButton(utf8Text("Rozłącz"), bottom);
    disconnectButton->setObjectName(QStringLiteral("b_POZ_Rozlacz"));
    // Connecting goes through the workspace and disconnecting goes straight to the tables; the
    // window's updateEnables switches both buttons on and off.
    connect(connectButton, &QPushButton::clicked, this, [ws = m_ctx.workspace] { ws->connectLines(); });
    connect(disconnectButton, &QPushButton::clicked, this, [&t] { t.disconnectLines(); });
    auto *sumLines = new QPushButton(utf8Text("Ʃ Wartość Wierszy"), bottom);
    sumLines->setObjectName(QStringLiteral("Button_WartoscWierszyFaktur"));
    connect(sumLines, &QPushButton::clicked, this,
            [this] { m_ctx.sumButton(QStringLiteral("grid_POZ"), QStringLiteral("P_11")); });
    auto *pozNavigator = new DocumentNavigator(&t.invoiceLines, bottom);
    bl->addWidget(row(bottom, {pozNavigator, lineCounter, connectButton, disconnectButton, sumLines}));
    auto *pozGrid = new DocumentGrid(QStringLiteral("grid_POZ"), &t.invoiceLines, {}, m_ctx.port, bottom);
    (*m_ctx.grids).insert(pozGrid->objectName(), pozGrid);
    m_ctx.removeThroughCommand(pozNavigator, pozGrid);
    keepDetailsOfShown(fakGrid, QStringLiteral("P_2A"), pozGrid, QStringLiteral("P_2B"),
                       utf8Text("tylko wiersze przefiltrowanych faktur"));
    bl->addWidget(GridFinder::wrap(pozGrid, bottom), 1);
    // Spare height is shared 3:2: 500 spare pixels give about 300 to the invoices and 200 to the
    // lines.
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    layout->addWidget(split);
}
