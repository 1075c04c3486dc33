/*
 * Helpers the window's pages call while they are built: a row of widgets, a detail grid filtered
 * to the records its master grid shows, a button that follows a window action, a boxed mapping
 * table with its buttons, and one remover shared by a table's navigator and grid. Each helper that
 * takes the PageContext reads or fills the context's registers (actions, named widgets, mapping
 * views), so those pointers must be set before a page is built.
 */
#include "page_context.h"
#include "app/workspace.h"
#include "document_grid.h"
#include "document_navigator.h"

#include "page_includes.h"

#include <memory>
#include <unordered_set>

QWidget *row(QWidget *parent, std::initializer_list<QWidget *> widgets, bool stretch)
{
    auto *w = new QWidget(parent);
    auto *l = new QHBoxLayout(w);
    // Zero margins, so a row nested in another layout adds no padding of its own.
    l->setContentsMargins(0, 0, 0, 0);
    for (QWidget *x : widgets)
        l->addWidget(x);
    if (stretch)
        l->addStretch(1);
    return w;
}

void keepDetailsOfShown(DocumentGrid *master, const QString &masterField, DocumentGrid *detail,
                        const QString &detailField, const QString &caption)
{
    // setKeepRule is given a factory, not a predicate. Each call takes a snapshot of the keys of
    // the records the master shows at that moment and returns a test over detail rows that holds
    // the set through a shared pointer.
    detail->setKeepRule(caption, [master, masterField, detail, detailField] {
        const DocumentModel *shown = master->documentModel();
        const DocumentTable *masters = shown->table();
        const int key = masters->fieldIndex(masterField);
        auto keys = std::make_shared<std::unordered_set<size_t>>();
        keys->reserve(size_t(shown->shownCount()));
        // Each shown position goes through positionOfRow and presentedRow to a master table row,
        // and the hash of that row's key text goes into the set. Example: with FV/1 and FV/3
        // shown, a line whose detailField is FV/2 finds no hash and is dropped.
        for (int r = 0; r < shown->shownCount(); ++r)
            keys->insert(
                qHash(DocumentTable::keyText(masters->valueAt(masters->presentedRow(shown->positionOfRow(r)), key))));
        const DocumentTable *lines = detail->documentModel()->table();
        const int link = lines->fieldIndex(detailField);
        return std::function<bool(int)>([keys, lines, link](int row) {
            return keys->count(qHash(DocumentTable::keyText(lines->valueAt(row, link)))) > 0;
        });
    });
    // The detail grid is the connection's context, so the connection ends with that grid. A detail
    // whose keep rule is off is not filtered again.
    QObject::connect(master, &DocumentGrid::viewChanged, detail, [detail] {
        if (detail->keepOn())
            detail->refreshView();
    });
}

QPushButton *actionButton(PageContext &ctx, const char *action, QWidget *parent)
{
    // The action is looked up by name. The button copies its text once; its enabled and visible
    // state follow each later change of the action.
    QAction *a = ctx.actions->value(QString::fromLatin1(action));
    auto *button = new QPushButton(a->text(), parent);
    QObject::connect(button, &QPushButton::clicked, a, &QAction::trigger);
    QObject::connect(a, &QAction::changed, button, [button, a] {
        button->setEnabled(a->isEnabled());
        button->setVisible(a->isVisible());
    });
    return button;
}

QWidget *mappingBox(PageContext &ctx, const QString &title, int kind)
{
    auto *box = new QGroupBox(title);
    auto *l = new QVBoxLayout(box);
    auto k = MappingTables::Kind(kind);
    auto *view = new MappingGridView(ctx.workspace->maps(), k, box);
    (*ctx.mapViews) << view;
    l->addWidget(view, 1);
    auto *buttons = new QHBoxLayout;
    if (k != MappingTables::DEF) {
        auto *load = new QPushButton(utf8Text("Wczytaj"), box);
        auto *save = new QPushButton(utf8Text("Zachowaj"), box);
        // The lambdas capture the workspace pointer rather than ctx, which is only a reference and
        // need not outlive the box. After a load the view reloads to show the table just read.
        QObject::connect(load, &QPushButton::clicked, box, [workspace = ctx.workspace, k, view] {
            workspace->loadMap(k);
            view->reload();
        });
        QObject::connect(save, &QPushButton::clicked, box, [workspace = ctx.workspace, k] { workspace->saveMap(k); });
        buttons->addWidget(load);
        buttons->addWidget(save);
    }
    const char *newCaption = k == MappingTables::NAG   ? "Domyślne"
                             : k == MappingTables::DEF ? "Wyczyść"
                                                       : "Nowy wzorzec";
    auto *fresh = new QPushButton(utf8Text(newCaption), box);
    if (k == MappingTables::NAG)
        (*ctx.named).insert(QStringLiteral("b_New_NAG"), fresh);
    QObject::connect(fresh, &QPushButton::clicked, box, [workspace = ctx.workspace, k, view] {
        workspace->newMap(k);
        view->reload();
    });
    buttons->addWidget(fresh);
    buttons->addStretch(1);
    l->addLayout(buttons);
    return box;
}

void PageContext::removeThroughCommand(DocumentNavigator *navigator, DocumentGrid *grid) const
{
    // The kind is read once, here, and the same remover goes to both widgets.
    const TableKind kind = navigator->table()->kind();
    const auto remover = [ws = workspace, kind] { ws->removeRecord(kind); };
    navigator->setRemover(remover);
    grid->setRemover(remover);
}
