/*
 * Builds the orders page: a row of navigator, counter, import, erase and sum buttons above the
 * orders grid, then a second row and grid for the order lines. Each counter and grid is registered
 * by object name in the context's maps. That registration is how the window finds grid_ZAM and
 * grid_ZPOZ for sums and findings. keepDetailsOfShown ties the line grid to the orders grid
 * through idx and idx_zal.
 */
#include "orders_page.h"

#include "page_includes.h"

OrdersPage::OrdersPage(PageContext &ctx, QWidget *parent) : Page(ctx, parent)
{
    QWidget *page = this;
    auto *layout = new QVBoxLayout(page);
    DocumentTables &t = m_ctx.workspace->tables();
    auto *counter = new QLabel(page);
    counter->setObjectName(QStringLiteral("Label_poz_zam"));
    (*m_ctx.counters).insert(counter->objectName(), counter);
    // These buttons are made from actions the window already created, found by their names.
    QPushButton *importButton = actionButton(m_ctx, "act_ImportujZamowienia", page);
    QPushButton *erase = actionButton(m_ctx, "act_Erase_ZAM", page);
    auto *sumOrders = new QPushButton(utf8Text("Ʃ Wartość Zamówień"), page);
    sumOrders->setObjectName(QStringLiteral("Button_WartoscZamowien"));
    connect(sumOrders, &QPushButton::clicked, this,
            [this] { m_ctx.sumButton(QStringLiteral("grid_ZAM"), QStringLiteral("WartoscZamowienia")); });
    auto *zamNavigator = new DocumentNavigator(&t.orders, page);
    layout->addWidget(row(page, {zamNavigator, counter, importButton, erase, sumOrders}));
    auto *zam = new DocumentGrid(QStringLiteral("grid_ZAM"), &t.orders, {QStringLiteral("idx")}, m_ctx.port, page);
    (*m_ctx.grids).insert(zam->objectName(), zam);
    // Rows of this grid are removed through a command rather than directly.
    m_ctx.removeThroughCommand(zamNavigator, zam);
    layout->addWidget(GridFinder::wrap(zam, page), 2);
    auto *lineCounter = new QLabel(page);
    lineCounter->setObjectName(QStringLiteral("Label_poz_zza"));
    (*m_ctx.counters).insert(lineCounter->objectName(), lineCounter);
    auto *sumOrderLines = new QPushButton(utf8Text("Ʃ Wartość Wierszy"), page);
    sumOrderLines->setObjectName(QStringLiteral("Button_SumaWierszyZaliczek"));
    connect(sumOrderLines, &QPushButton::clicked, this,
            [this] { m_ctx.sumButton(QStringLiteral("grid_ZPOZ"), QStringLiteral("P_11NettoZ")); });
    auto *zpozNavigator = new DocumentNavigator(&t.orderLines, page);
    layout->addWidget(row(page, {zpozNavigator, lineCounter, sumOrderLines}));
    auto *zpoz =
        new DocumentGrid(QStringLiteral("grid_ZPOZ"), &t.orderLines, {QStringLiteral("idx_zal")}, m_ctx.port, page);
    (*m_ctx.grids).insert(zpoz->objectName(), zpoz);
    m_ctx.removeThroughCommand(zpozNavigator, zpoz);
    // The text is the label of the option that limits lines to the filtered orders.
    keepDetailsOfShown(zam, QStringLiteral("idx"), zpoz, QStringLiteral("idx_zal"),
                       utf8Text("tylko wiersze przefiltrowanych zamówień"));
    // The stretches 2 and 3 divide the spare height, so the orders grid gets two fifths and the
    // line grid three fifths.
    layout->addWidget(GridFinder::wrap(zpoz, page), 3);
}
