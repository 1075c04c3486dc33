/*
 * Shows the schema field descriptions in a wrapping, fixed-width text box under a Wczytaj button.
 * A click loads the descriptions through the workspace with a download window. Any text received
 * is shown even if the load fails, and the button hides after a successful load.
 */
#include "help_page.h"

#include "page_includes.h"

HelpPage::HelpPage(PageContext &ctx, QWidget *parent) : Page(ctx, parent)
{
    QWidget *page = this;
    auto *layout = new QVBoxLayout(page);
    auto *title = new QLabel(utf8Text("Opis pól wg pliku XSD:"), page);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    auto *loadButton = new QPushButton(utf8Text("Wczytaj ..."), page);
    loadButton->setObjectName(QStringLiteral("b_LoadXSD"));
    layout->addWidget(row(page, {title, loadButton}));
    auto *memo = new QPlainTextEdit(m_ctx.workspace->schemaPrompt(), page);
    memo->setObjectName(QStringLiteral("MemoXSD"));
    // each field's description is a paragraph: read whole, not scrolled sideways
    memo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    memo->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    layout->addWidget(memo, 1);
    connect(loadButton, &QPushButton::clicked, this, [this, memo, loadButton] {
        DownloadWindow window(this);
        QString text;
        // Updates stay off while loading and replacing the text, so the box repaints once at the
        // end.
        memo->setUpdatesEnabled(false);
        const bool ok = m_ctx.workspace->loadSchemaDescriptions(&window, &text);
        if (!text.isEmpty())
            memo->setPlainText(text);
        if (ok)
            loadButton->hide(); // the schema is loaded once a run
        memo->setUpdatesEnabled(true);
    });
}
